#pragma once

#include "app/core/async/observable.h"
#include "app/core/ids.h"
#include "app/state/telegram/telegram_account.h"

#include <cstdint>

namespace norvel {

// The tests' own access to an account's caches and its local changes, to set a scene up
// without an update or to drive one step of the update handling: the program reads the caches
// only through the account's const views, and only the account's update handling and its
// friends make the local changes.
struct AccountCacheAccess {
  static auto& of(TelegramAccount& account) { return account.caches_; }

  static void takeUpdate(TelegramAccount& account, const td_api::TdObjectPtr& object) { account.takeUpdate(object); }
  static void markList(TelegramAccount& account) { account.markList(); }
  static void clearChatAction(TelegramAccount& account, ChatId chatId, std::int64_t senderId) {
    account.clearChatAction(chatId, senderId);
  }
  static void markReadLocally(TelegramAccount& account, ChatId chatId) { account.markReadLocally(chatId); }
  // The chat's counter, to raise it as a mark of the chat would.
  static Counter& chatRevision(TelegramAccount& account, ChatId chatId) { return account.chatCounter(chatId); }

  // The local changes' types, for the checks of the ids they take.
  using MarkChat = decltype(&TelegramAccount::markChat);
  using SetPosition = decltype(&TelegramAccount::setPosition);
  using ClearChatAction = decltype(&TelegramAccount::clearChatAction);
  using MarkReadLocally = decltype(&TelegramAccount::markReadLocally);
};

}  // namespace norvel
