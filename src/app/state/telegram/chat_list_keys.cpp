#include "app/state/telegram/chat_list_keys.h"

#include "tdlib_ex/td_api.h"

#include <charconv>
#include <stdexcept>

namespace norvel {

std::string chatListKey(const td_api::ChatList& list) {
  if (const auto* folder = dynamic_cast<const td_api::ChatListFolder*>(&list)) {
    return "folder:" + std::to_string(folder->chatFolderId);
  }
  if (dynamic_cast<const td_api::ChatListArchive*>(&list)) return "archive";
  return "main";
}

std::shared_ptr<const td_api::ChatList> chatListFromKey(std::string_view key) {
  constexpr std::string_view folderPrefix = "folder:";
  if (key == "archive") return td_api::ChatListArchive::instance();
  if (key.substr(0, folderPrefix.size()) == folderPrefix) {
    const std::string_view digits = key.substr(folderPrefix.size());
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      throw std::invalid_argument("not a chat folder key: " + std::string(key));
    }
    return std::make_shared<td_api::ChatListFolder>(id);
  }
  return td_api::ChatListMain::instance();
}

}  // namespace norvel
