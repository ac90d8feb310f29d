#include "app/state/formatting/telegram_account_lookup.h"

#include "app/state/telegram/telegram_account.h"

namespace norvel {

bool TelegramAccountLookup::isSavedMessages(const td_api::Chat& chat) const { return account_.isSavedMessages(chat); }

td_api::User::Ptr TelegramAccountLookup::privateUser(const td_api::Chat& chat) const {
  return account_.privateUser(chat);
}

std::int64_t TelegramAccountLookup::memberCount(const td_api::Chat& chat) const { return account_.memberCount(chat); }

QString TelegramAccountLookup::senderName(const td_api::MessageSender* sender) const {
  return QString::fromStdString(account_.senderName(sender));
}

QString TelegramAccountLookup::userName(std::int64_t userId) const {
  return QString::fromStdString(account_.userName(UserId(userId)));
}

td_api::Chat::Ptr TelegramAccountLookup::chat(std::int64_t chatId) const { return account_.chats.value(chatId); }

td_api::User::Ptr TelegramAccountLookup::user(std::int64_t userId) const { return account_.users.value(userId); }

std::int64_t TelegramAccountLookup::onlineMemberCount(std::int64_t chatId) const {
  return account_.onlineMemberCounts.value(chatId);
}

std::vector<CurrentChatAction> TelegramAccountLookup::chatActions(std::int64_t chatId) const {
  std::vector<CurrentChatAction> actions;
  if (const auto* bySender = account_.chatActions.find(chatId)) {
    actions.reserve(bySender->size());
    for (const auto& [senderId, active] : *bySender) actions.push_back({active.senderId, active.action});
  }
  return actions;
}

}  // namespace norvel
