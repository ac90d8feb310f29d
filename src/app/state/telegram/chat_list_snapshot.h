#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace norvel {

// The chats of one state of a chat list in display order as plain pointers, alive (and
// unchanged) while `keeper` is, and their ids (ids[i] is chats[i]->id): reading a list of
// 10,000 chats this way touches no chat's reference count, and the ids no chat's memory.
// Whoever holds the pointers holds the keeper with them. UI thread.
struct ChatListing {
  std::vector<std::int64_t> ids;
  std::vector<const td_api::Chat*> chats;
  std::shared_ptr<const void> keeper;
};

// One state of a chat list: its chats in display order, immutable and shared by every reader,
// so that reading a list of 10,000 chats copies one pointer. A reader keeps the list it read,
// unchanged, however the account's lists change meanwhile. Two snapshots are equal when they
// list the same chat objects in the same order.
class ChatListSnapshot {
 public:
  using ChatPtr = std::shared_ptr<const td_api::Chat>;
  using const_iterator = std::vector<ChatPtr>::const_iterator;

  ChatListSnapshot() = default;
  explicit ChatListSnapshot(std::vector<ChatPtr> chats)
      : chats_(chats.empty() ? nullptr : std::make_shared<const std::vector<ChatPtr>>(std::move(chats))) {}

  const std::vector<ChatPtr>& chats() const { return chats_ ? *chats_ : noChats(); }
  const_iterator begin() const { return chats().begin(); }
  const_iterator end() const { return chats().end(); }
  std::size_t size() const { return chats_ ? chats_->size() : 0; }
  bool empty() const { return size() == 0; }
  const ChatPtr& operator[](std::size_t i) const { return (*chats_)[i]; }
  const ChatPtr& front() const { return chats_->front(); }
  const ChatPtr& back() const { return chats_->back(); }
  // Whether both are the very same shared list (no element compared).
  bool sameListAs(const ChatListSnapshot& other) const { return chats_ == other.chats_; }
  // The same chats as plain pointers, kept alive by this list.
  ChatListing listing() const;

  friend bool operator==(const ChatListSnapshot& a, const ChatListSnapshot& b) {
    return a.chats_ == b.chats_ || a.chats() == b.chats();
  }

 private:
  static const std::vector<ChatPtr>& noChats();
  std::shared_ptr<const std::vector<ChatPtr>> chats_;
};

}  // namespace norvel
