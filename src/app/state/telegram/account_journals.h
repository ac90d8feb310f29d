#pragma once

#include "app/core/ids.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace norvel {

// What the account hands to the archive of deleted and edited messages. The account creates
// it for the file "velq_archive.json" of its data directory, loads it in start() before any
// update is applied, feeds it from the update handler (before the matching message event is
// delivered) and saves it at once in dispose(). This base keeps nothing.
class AccountMessageArchive {
 public:
  virtual ~AccountMessageArchive() = default;
  virtual QCoro::Task<void> load();
  virtual QCoro::Task<void> save();
  virtual void remember(const std::shared_ptr<const td_api::Message>& message) {}
  virtual void onSendSucceeded(const std::shared_ptr<const td_api::Message>& message, MessageId oldMessageId) {}
  virtual void onEdited(ChatId chatId, MessageId messageId, std::int64_t editDate) {}
  virtual void onContentChanged(ChatId chatId, MessageId messageId,
                                const std::shared_ptr<const td_api::MessageContent>& content) {}
  virtual void onDeleted(ChatId chatId, const std::vector<MessageId>& messageIds) {}
  // Whether deleted messages and earlier versions of edited ones are kept (the settings).
  virtual void setKept(bool keepDeleted, bool keepEditHistory) {}
  // How to tell a secret chat, whose messages must never be kept; set once by the account.
  virtual void setSecretChatTest(std::function<bool(ChatId)> isSecret) {}
  // What the user's own requests tell it: messages the user deletes are not kept, and a chat
  // being cleared keeps nothing that is deleted meanwhile. Each clear reports its own outcome
  // under the mark its start returned, so a failed one drops nothing and withdraws only its
  // own mark, never that of another clear of the same chat.
  virtual void markOwnDelete(ChatId chatId, const std::vector<MessageId>& messageIds) {}
  virtual std::uint64_t markChatCleared(ChatId chatId) { return 0; }
  virtual void chatClearFinished(ChatId chatId, std::uint64_t clearMark, bool succeeded) {}
};

// What the account hands to the contact change log: created for "velq_contact_changes.json",
// loaded in start() after the archive, told of every updateUser after the user cache took
// it, and saved at once in dispose() after the archive. This base keeps nothing.
class AccountContactLog {
 public:
  virtual ~AccountContactLog() = default;
  virtual QCoro::Task<void> load();
  virtual QCoro::Task<void> save();
  virtual void onUser(const std::shared_ptr<const td_api::User>& user) {}
};

}  // namespace norvel
