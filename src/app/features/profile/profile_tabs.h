#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace norvel {

// One tab a profile can open on: its text key and the TDLib class id of its ProfileTab kind.
struct ProfileTabEntry {
  const char16_t* key;
  std::int32_t kind;
};

// The eight tabs in the order they are offered: posts, gifts, media, files, links, music,
// voice, GIFs.
const std::vector<ProfileTabEntry>& profileTabs();

// The text key of the entry of the same kind as `tab` (tabs have no fields: the kind is all
// there is to compare); nothing for no tab or a kind outside the eight, which callers show
// as "auto".
std::optional<QString> profileTabLabel(const td_api::ProfileTab* tab);

}  // namespace norvel
