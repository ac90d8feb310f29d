#include "app/state/telegram/chat_list_order.h"

#include "app/state/telegram/chat_list_keys.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>
#include <utility>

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
    places.push_back({std::move(key), {position->isPinned, position->order, ChatId(chat.id)}});
  }
  return places;
}

const std::vector<ChatListSnapshot::ChatPtr>& ChatListSnapshot::noChats() {
  static const std::vector<ChatPtr> none;
  return none;
}

ChatListing ChatListSnapshot::listing() const {
  ChatListing out;
  out.ids.resize(size());
  out.chats.resize(size());
  for (std::size_t i = 0; i < size(); ++i) {
    out.chats[i] = (*chats_)[i].get();
    out.ids[i] = out.chats[i]->id;
  }
  out.keeper = chats_;
  return out;
}

ChatListOrder::~ChatListOrder() {
  // Listings read from this order still point at its chats.
  if (keepers_.empty()) return;
  for (ChatPtr& chat : slots_) letGo(std::move(chat));
}

void ChatListOrder::letGo(ChatPtr chat) const {
  if (!chat || keepers_.empty()) return;
  std::erase_if(keepers_, [](const std::weak_ptr<Keeper>& keeper) { return keeper.expired(); });
  for (const std::weak_ptr<Keeper>& weak : keepers_) {
    if (const std::shared_ptr<Keeper> keeper = weak.lock()) keeper->kept.push_back(chat);
  }
}

void ChatListOrder::put(std::uint32_t slot, ChatPtr chat) { letGo(std::exchange(slots_[slot], std::move(chat))); }

std::uint32_t ChatListOrder::hold(const ChatPtr& chat) {
  if (freeSlots_.empty()) {
    slots_.push_back(chat);
    return static_cast<std::uint32_t>(slots_.size() - 1);
  }
  const std::uint32_t slot = freeSlots_.back();
  freeSlots_.pop_back();
  slots_[slot] = chat;
  return slot;
}

void ChatListOrder::release(std::uint32_t slot) {
  put(slot, nullptr);
  freeSlots_.push_back(slot);
}

void ChatListOrder::replace(const td_api::Chat* before, const ChatPtr& after) {
  const std::vector<Listed> old = before ? placesOf(*before) : std::vector<Listed>{};
  const std::vector<Listed> next = after ? placesOf(*after) : std::vector<Listed>{};
  // A list the chat leaves or enters, or whose object for it is replaced, is a new list.
  if (!snapshots_.empty()) {
    for (const Listed& listed : old) snapshots_.erase(listed.key);
    for (const Listed& listed : next) snapshots_.erase(listed.key);
  }
  // Lists the chat changes its place in: it is shifted there in one pass over the entries
  // between its two places, rather than erased and inserted again (two passes over the rest).
  std::vector<const std::string*> shifted;
  for (const Listed& left : old) {
    const bool stays = std::any_of(
        next.begin(), next.end(), [&](const Listed& kept) { return kept.key == left.key && kept.place == left.place; });
    if (stays) continue;
    const auto list = lists_.find(left.key);
    if (list == lists_.end()) continue;
    std::vector<Entry>& entries = list->second;
    const auto at = std::lower_bound(entries.begin(), entries.end(), left.place, Before{});
    if (at == entries.end() || !(at->place == left.place)) continue;
    const auto again =
        std::find_if(next.begin(), next.end(), [&](const Listed& entered) { return entered.key == left.key; });
    if (again != next.end()) {
      const auto to = std::lower_bound(entries.begin(), entries.end(), again->place, Before{});
      if (to == entries.end() || !(to->place == again->place)) {
        const auto from = at - entries.begin();
        auto place = to - entries.begin();
        const std::uint32_t slot = at->slot;
        if (place > from) {
          --place;
          std::move(at + 1, entries.begin() + place + 1, at);
        } else {
          std::move_backward(entries.begin() + place, at, at + 1);
        }
        entries[static_cast<std::size_t>(place)] = Entry{again->place, slot};
        put(slot, after);
        shifted.push_back(&left.key);
        continue;
      }
    }
    release(at->slot);
    entries.erase(at);
    if (entries.empty()) lists_.erase(list);
  }
  for (const Listed& entered : next) {
    if (std::any_of(shifted.begin(), shifted.end(), [&](const std::string* key) { return *key == entered.key; }))
      continue;
    std::vector<Entry>& entries = lists_[entered.key];
    const auto at = std::lower_bound(entries.begin(), entries.end(), entered.place, Before{});
    if (at != entries.end() && at->place == entered.place) {
      put(at->slot, after);
    } else {
      entries.insert(at, Entry{entered.place, hold(after)});
    }
  }
}

ChatListSnapshot ChatListOrder::chats(const std::string& key) const {
  const auto list = lists_.find(key);
  if (list == lists_.end()) return {};
  if (const auto made = snapshots_.find(key); made != snapshots_.end()) return made->second;
  std::vector<ChatPtr> result;
  result.reserve(list->second.size());
  for (const Entry& entry : list->second) result.push_back(slots_[entry.slot]);
  return snapshots_.emplace(key, ChatListSnapshot(std::move(result))).first->second;
}

ChatListing ChatListOrder::listing(const std::string& key) const {
  ChatListing out;
  const auto list = lists_.find(key);
  if (list == lists_.end()) return out;
  const std::vector<Entry>& entries = list->second;
  out.ids.resize(entries.size());
  out.chats.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out.ids[i] = entries[i].place.chatId.value();
    out.chats[i] = slots_[entries[i].slot].get();
  }
  auto keeper = std::make_shared<Keeper>();
  std::erase_if(keepers_, [](const std::weak_ptr<Keeper>& kept) { return kept.expired(); });
  keepers_.push_back(keeper);
  out.keeper = std::move(keeper);
  return out;
}

std::size_t ChatListOrder::size(const std::string& key) const {
  const auto list = lists_.find(key);
  return list == lists_.end() ? 0 : list->second.size();
}

}  // namespace norvel
