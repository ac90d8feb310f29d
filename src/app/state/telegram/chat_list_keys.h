#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <memory>
#include <string>
#include <string_view>

namespace norvel {

// The text names of TDLib chat lists, used as map keys wherever lists are compared:
// "main", "archive" and "folder:<id>". Two lists are the same list exactly when their keys
// are equal.
std::string chatListKey(const td_api::ChatList& list);

// The list a key names: "archive", "folder:<id>", and the main list for every other key
// ("main", "hidden", the empty text, ...). Throws std::invalid_argument for "folder:"
// followed by anything but a decimal integer.
std::shared_ptr<const td_api::ChatList> chatListFromKey(std::string_view key);

}  // namespace norvel
