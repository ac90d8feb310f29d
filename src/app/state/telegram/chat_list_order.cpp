#include "app/state/telegram/chat_list_order.h"

#include "app/state/telegram/chat_list_keys.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel {

std::vector<ChatListOrder::Listed> ChatListOrder::placesOf(const td_api::Chat& chat) {
  std::vector<Listed> places;
  std::vector<std::string> seen;
  for (const auto& position : chat.positions) {
    if (!position || !position->list) continue;
    std::string key = chatListKey(*position->list);
    // A later position for a list already seen is not the chat's place in it.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    if (position->order == 0) continue;
    places.push_back({std::move(key), {position->isPinned, position->order, chat.id}});
  }
  return places;
}

void ChatListOrder::replace(const td_api::Chat* before, const ChatPtr& after) {
  const std::vector<Listed> old = before ? placesOf(*before) : std::vector<Listed>{};
  const std::vector<Listed> next = after ? placesOf(*after) : std::vector<Listed>{};
  for (const Listed& left : old) {
    const bool stays = std::any_of(next.begin(), next.end(), [&](const Listed& kept) {
      return kept.key == left.key && kept.place == left.place;
    });
    if (stays) continue;
    const auto list = lists_.find(left.key);
    if (list == lists_.end()) continue;
    list->second.erase(left.place);
    if (list->second.empty()) lists_.erase(list);
  }
  for (const Listed& entered : next) lists_[entered.key].insert_or_assign(entered.place, after);
}

std::vector<ChatListOrder::ChatPtr> ChatListOrder::chats(const std::string& key) const {
  std::vector<ChatPtr> result;
  const auto list = lists_.find(key);
  if (list == lists_.end()) return result;
  result.reserve(list->second.size());
  for (const auto& [place, chat] : list->second) result.push_back(chat);
  return result;
}

std::size_t ChatListOrder::size(const std::string& key) const {
  const auto list = lists_.find(key);
  return list == lists_.end() ? 0 : list->second.size();
}

}  // namespace norvel
