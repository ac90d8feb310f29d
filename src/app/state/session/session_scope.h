#pragma once

#include "app/core/async/observable.h"
#include "app/core/async/subscription.h"
#include "app/core/file_guard.h"
#include "app/state/holder_container.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

// The application's lifecycle as the platform reports it.
enum class AppLifecycle { Resumed, Inactive, Hidden, Paused, Detached };

// A one-to-one call as the call service offers it; compared by identity.
class CallSessionRef {
 public:
  virtual ~CallSessionRef() = default;
  friend bool operator==(const CallSessionRef& a, const CallSessionRef& b) { return &a == &b; }
};

// The process-wide call service: attached to the signed-in account, its current call. This
// base only asks TDLib for calls; the call screens and the media of a call are a later layer's.
class CallService {
 public:
  virtual ~CallService() = default;
  virtual void attach(TelegramAccount& account) { account_ = &account; }
  // Ends every call and forgets the account.
  virtual void detach() { account_ = nullptr; }
  Observable<std::shared_ptr<CallSessionRef>>& currentCall() { return currentCall_; }
  // Asks TDLib to call the user (CreateCall with the one protocol the program offers) and
  // completes when TDLib answers with the call's id; does nothing without an attached account.
  // TDLib's refusal passes on to the caller.
  virtual QCoro::Task<void> startCall(std::int64_t userId, bool video);

 private:
  Observable<std::shared_ptr<CallSessionRef>> currentCall_;
  TelegramAccount* account_ = nullptr;  // from attach to detach
};

// The services the scope hands its work to. They are built by other parts of the program;
// every member left empty does nothing (checkMessage: no verdict; chatTitle: the chat's title).
struct SessionServices {
  std::function<std::optional<FileVerdict>(const FileGuardSettings& guard, const td_api::TdObject& message,
                                           std::int64_t myId)>
      checkMessage;
  std::function<QCoro::Task<void>(TelegramAccount& account, td_api::TdObjectPtr message, QStringList saveToGallery)>
      autoSaveToGallery;
  std::function<void(const QString& sound)> playSound;
  // The live-location service: a sent message changed its id.
  std::function<void(std::int64_t chatId, std::int64_t oldMessageId, std::int64_t newMessageId)> messageIdChanged;
  // The message notifier: its open callback, start-up, show and clearing steps (the clearing
  // step with the chat that opened), and the withdrawal of a notification whose chat was read
  // up to a message or whose messages are gone.
  std::function<void(std::function<void(std::int64_t chatId)> open)> setNotificationOpen;
  std::function<void()> notifierStartUp;
  std::function<void(const td_api::TdObjectPtr& message, bool preview)> showNotification;
  std::function<void(std::int64_t chatId)> clearNotifications;
  std::function<void(std::int64_t chatId, std::int64_t lastReadInboxMessageId)> notificationChatRead;
  std::function<void(std::int64_t chatId, const std::vector<std::int64_t>& messageIds)> notificationMessagesDeleted;
  std::function<void()> registerPush;
  std::function<bool()> appLockEnabled;
  // The chat's title in the language `localeCode`.
  std::function<QString(const td_api::TdObject& chat, const QString& localeCode)> chatTitle;
  std::shared_ptr<CallService> calls;
};
// The services this layer can build: the file guard's check, the chat sounds and the app
// lock's switch; everything else empty.
std::shared_ptr<SessionServices> defaultSessionServices(Ref& ref);
// The scope's services; the default is defaultSessionServices. The program puts in what the
// layers above build (the chat titles of the account's formatter).
extern const Provider<std::shared_ptr<SessionServices>> sessionServicesProvider;

// The signed-in account's session: presence with the application's lifecycle and ghost mode,
// the archive's flags from the settings, the handling of new and sent messages (file guard
// and quarantine, gallery auto-save, sounds, notification), the call service, the storage
// limits once, and the slot's label from the user's name. A notified chat's notification is
// withdrawn when the chat opens, when it is read up to the notified message (also on another
// device) and when that message is deleted.
//
// Created by the session view when the account of the slot is ready (accountProvider; fails
// with its StateError when there is none), destroyed with it; the account is read once at
// creation and kept. UI thread only. Quarantines run on after later
// events; one that ends after the scope is gone writes no journal entry.
class SessionScopeState {
 public:
  // `callChanged` runs whenever the call service's current call changes (the view opens and
  // closes the call page); `openChat` is the notifier's open callback.
  SessionScopeState(ProviderContainer& container, AppLifecycle lifecycle, std::function<void()> callChanged = {},
                    std::function<void(std::int64_t chatId)> openChat = {});
  ~SessionScopeState();
  SessionScopeState(const SessionScopeState&) = delete;
  SessionScopeState& operator=(const SessionScopeState&) = delete;

  // didChangeAppLifecycleState: presence, and the authorization state when back in front.
  void lifecycleChanged(AppLifecycle lifecycle);
  AppLifecycle lifecycle() const { return lifecycle_; }
  TelegramAccount& account() { return *account_; }
  CallService* calls() const { return services_->calls.get(); }

 private:
  void configureArchive();
  void updatePresence();
  void onMessageEvent(const td_api::TdObjectPtr& update);
  void onNewMessage(const td_api::TdObjectPtr& message);
  void onSendSucceeded(const td_api::TdObjectPtr& update);
  void onMessagesDeleted(const td_api::TdObjectPtr& update);
  // Follows the chat of a notification for reads made elsewhere.
  void watchReads(std::int64_t chatId);
  void play(const QString& sound) const;
  static QCoro::Task<void> quarantine(std::shared_ptr<TelegramAccount> account,
                                      std::shared_ptr<SessionServices> services, ProviderContainer* container,
                                      std::shared_ptr<bool> alive, td_api::TdObjectPtr message,
                                      FileGuardSettings guard);

  ProviderContainer& container_;
  std::shared_ptr<TelegramAccount> account_;
  std::shared_ptr<SessionServices> services_;
  AppLifecycle lifecycle_;
  Subscription eventSubscription_;
  Subscription callSubscription_;
  std::vector<ProviderContainer::Subscription> holders_;
  std::map<std::int64_t, Subscription> readWatches_;  // by chat that was notified
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "<first name> <last name>" without blanks at either end.
QString userLabel(const td_api::TdObject& user);

}  // namespace norvel
