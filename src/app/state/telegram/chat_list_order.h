#pragma once

#include "app/core/ids.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "tdlib_ex/td_api_fwd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace norvel {

// The chats of every chat list in the order a list shows them, kept up to date one chat at a
// time so that reading a list is a copy, not a sort of every cached chat.
//
// A chat is in a list when its first position for that list has an order other than 0. The
// order is TDLib's: pinned positions first, then the greater order, then the greater chat id
// (TDLib orders by the pair of order and id, so two chats never tie). Pinned positions keep
// their own order value.
//
// A list's snapshot is made on the first read after it changed and shared until it changes
// again. A listing (plain pointers) is made on each read; every chat object the order lets go
// of while a listing's keeper lives (replaced, removed, or the order destroyed) is kept by that
// keeper until it goes. Owned by the account, which reports every replacement of a cached
// chat; UI thread.
class ChatListOrder {
 public:
  using ChatPtr = std::shared_ptr<const td_api::Chat>;

  // `before` gave way to `after` in the cache (`before` null for a new chat, `after` null for
  // a chat that left it). Both must have the same id when both are given.
  void replace(const td_api::Chat* before, const ChatPtr& after);
  // The chats of the list with key `key` (chatListKey) in display order; empty for a list
  // with no chat.
  ChatListSnapshot chats(const std::string& key) const;
  // The same chats as plain pointers, with a keeper of its own: no reference count is touched.
  ChatListing listing(const std::string& key) const;
  std::size_t size(const std::string& key) const;

  ChatListOrder() = default;
  ChatListOrder(const ChatListOrder&) = delete;
  ChatListOrder& operator=(const ChatListOrder&) = delete;
  ~ChatListOrder();

 private:
  struct Place {
    bool pinned = false;
    std::int64_t order = 0;
    ChatId chatId;
    bool operator==(const Place&) const = default;
  };
  // The chat lives in slots_[slot]: an entry is plain bytes, so shifting a list's entries is a
  // copy of memory rather than a reference-counted move per entry.
  struct Entry {
    Place place;
    std::uint32_t slot = 0;
  };
  static_assert(std::is_trivially_copyable_v<Entry>);
  struct Before {
    bool operator()(const Place& a, const Place& b) const {
      if (a.pinned != b.pinned) return a.pinned;
      if (a.order != b.order) return a.order > b.order;
      return a.chatId > b.chatId;
    }
    bool operator()(const Entry& a, const Place& b) const { return (*this)(a.place, b); }
  };
  struct Listed {
    std::string key;
    Place place;
  };
  static std::vector<Listed> placesOf(const td_api::Chat& chat);
  std::uint32_t hold(const ChatPtr& chat);
  void release(std::uint32_t slot);
  // Puts `chat` in `slot`, handing the chat it held to the live keepers.
  void put(std::uint32_t slot, ChatPtr chat);
  // Hands `chat`, which the order no longer holds in `slot`, to every live keeper.
  void letGo(ChatPtr chat) const;

  // What a listing's keeper holds: the chats let go of since the listing was read.
  struct Keeper {
    std::vector<ChatPtr> kept;
  };

  // Each list sorted by Before: read front to back far more often than changed, and one
  // change moves a few pointers rather than rebalancing a tree of scattered nodes.
  std::unordered_map<std::string, std::vector<Entry>> lists_;
  // The chat of every entry of every list, by the entry's slot; freeSlots_ are unused.
  std::vector<ChatPtr> slots_;
  std::vector<std::uint32_t> freeSlots_;
  // The snapshot of each list read since it last changed.
  mutable std::unordered_map<std::string, ChatListSnapshot> snapshots_;
  // The keepers of the listings read; the expired ones are dropped when a chat is let go of.
  mutable std::vector<std::weak_ptr<Keeper>> keepers_;
};

}  // namespace norvel
