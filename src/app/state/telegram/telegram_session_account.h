#pragma once

#include "app/state/session_scope.h"
#include "app/state/telegram/telegram_account.h"

#include <memory>

namespace norvel {

// The holders' and the session scope's view of one TelegramAccount: owns the account and
// answers Account and SessionAccount from its caches, counters and requests. The
// authorization and connection states are mirrored into observables of their own so that
// the holders read plain TDLib objects. UI thread only, like the account.
class TelegramSessionAccount final : public SessionAccount {
 public:
  explicit TelegramSessionAccount(std::unique_ptr<TelegramAccount> account);
  ~TelegramSessionAccount() override;

  TelegramAccount& telegram() const { return *account_; }

  // Starts the slot's TelegramAccount with `environment` and wraps it; the starter that main
  // installs in accountStarterProvider.
  static AccountStarter starter(AccountEnvironment environment = {});

  int slot() const override;
  Observable<td_api::TdObjectPtr>& authState() override { return authState_; }
  Observable<td_api::TdObjectPtr>& connectionState() override { return connectionState_; }
  Counter& usersRevision() override { return account_->usersRevision; }
  Counter& chatListRevision() override { return account_->chatListRevision; }
  Counter& foldersRevision() override { return account_->foldersRevision; }
  Counter& storiesRevision() override { return account_->storiesRevision; }
  Counter& chatRevision(std::int64_t chatId) override { return account_->chatRevision(chatId); }

  td_api::TdObjectPtr me() const override;
  td_api::TdObjectPtr user(std::int64_t userId) const override;
  td_api::TdObjectPtr chat(std::int64_t chatId) const override;
  std::int64_t chatId(const td_api::TdObject& chat) const override;
  std::vector<td_api::TdObjectPtr> chatList(const QString& listKey) const override;
  int unreadInList(const QString& listKey) const override;
  std::vector<td_api::TdObjectPtr> chatFolders() const override;
  std::vector<td_api::TdObjectPtr> storyFeed() const override;

  td_api::TdObjectPtr privateUser(const td_api::TdObject& chat) const override;
  bool isBot(const td_api::TdObject& user) const override;
  bool isGroup(const td_api::TdObject& chat) const override;
  bool isChannel(const td_api::TdObject& chat) const override;
  int unreadFor(const td_api::TdObject& chat) const override;
  bool isMarkedAsUnread(const td_api::TdObject& chat) const override;

  td_api::TdObjectPtr file(std::int32_t fileId) const override;
  bool isDownloaded(const td_api::TdObject& file) const override;
  void startDownload(std::int32_t fileId) override;
  Subscription fileUpdates(std::int32_t fileId, std::function<void(const td_api::TdObjectPtr&)> onFile) override;

  QCoro::Task<void> dispose() override;

  std::int64_t myId() const override;
  QCoro::Task<void> setOnline(bool online) override;
  QCoro::Task<void> refreshAuthState() override;
  Subscription listenMessageEvents(std::function<void(const td_api::TdObjectPtr& update)> onUpdate) override;
  void setArchiveFlags(bool keepDeleted, bool keepEditHistory) override;
  bool isMuted(const td_api::TdObject& chat) const override;
  QCoro::Task<td_api::TdObjectPtr> send(const td_api::TdFunction& request) override;
  QCoro::Task<void> deleteMessages(std::int64_t chatId, std::vector<std::int64_t> messageIds, bool revoke) override;
  QCoro::Task<void> applyCacheLimits(int keepMediaDays, int maxCacheGb) override;

 private:
  std::unique_ptr<TelegramAccount> account_;
  Observable<td_api::TdObjectPtr> authState_;
  Observable<td_api::TdObjectPtr> connectionState_;
  Subscription authSubscription_;
  Subscription connectionSubscription_;
};

// The TelegramAccount behind a holder's account (sharing its ownership), or null when the
// account is not a TelegramSessionAccount.
std::shared_ptr<TelegramAccount> telegramOf(const std::shared_ptr<Account>& account);

}  // namespace norvel
