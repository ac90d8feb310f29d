#pragma once

#include "app/core/formatters/account_lookup.h"

namespace norvel {

class TelegramAccount;

// The formatters' lookups over one account's caches. Borrows the account, which must outlive
// it; made on the spot by whoever formats (a screen, the session scope). UI thread.
class TelegramAccountLookup final : public AccountLookup {
 public:
  explicit TelegramAccountLookup(const TelegramAccount& account) : account_(account) {}

  bool isSavedMessages(const td_api::Chat& chat) const override;
  td_api::User::Ptr privateUser(const td_api::Chat& chat) const override;
  std::int64_t memberCount(const td_api::Chat& chat) const override;
  QString senderName(const td_api::MessageSender* sender) const override;
  QString userName(std::int64_t userId) const override;
  td_api::Chat::Ptr chat(std::int64_t chatId) const override;
  td_api::User::Ptr user(std::int64_t userId) const override;
  std::int64_t onlineMemberCount(std::int64_t chatId) const override;
  std::vector<CurrentChatAction> chatActions(std::int64_t chatId) const override;

 private:
  const TelegramAccount& account_;
};

}  // namespace norvel
