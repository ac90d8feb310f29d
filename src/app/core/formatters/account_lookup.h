#pragma once

#include "tdlib_ex/td_api.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace norvel {

// One current chat action: who acts (a user id or a chat id; 0 for other senders) and what.
struct CurrentChatAction {
  std::int64_t senderId = 0;
  td_api::ChatAction::Ptr action;
};

// What the chat and message formatters read of a signed-in account: its caches and the few
// lookups over them. The account implements it; tests hand in a table of their own. Read on
// the UI thread; nothing here sends a request.
class AccountLookup {
 public:
  virtual ~AccountLookup() = default;

  // The private chat with the account's own user.
  virtual bool isSavedMessages(const td_api::Chat& chat) const = 0;
  // The cached user of a private or secret chat; nullptr otherwise or when not cached.
  virtual td_api::User::Ptr privateUser(const td_api::Chat& chat) const = 0;
  // Of the chat's cached supergroup, else its cached basic group, else 0.
  virtual std::int64_t memberCount(const td_api::Chat& chat) const = 0;
  // userName of a user sender, the cached title of a chat sender, else the empty text.
  virtual QString senderName(const td_api::MessageSender* sender) const = 0;
  // Empty for a user not cached, "Deleted Account" for a deleted one, else the full name.
  virtual QString userName(std::int64_t userId) const = 0;

  virtual td_api::Chat::Ptr chat(std::int64_t chatId) const = 0;
  virtual td_api::User::Ptr user(std::int64_t userId) const = 0;
  // 0 when TDLib has not reported one.
  virtual std::int64_t onlineMemberCount(std::int64_t chatId) const = 0;
  // The chat's current actions in the order they arrived, one per sender.
  virtual std::vector<CurrentChatAction> chatActions(std::int64_t chatId) const = 0;
};

}  // namespace norvel
