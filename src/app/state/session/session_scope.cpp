/*
 * Turns the events of the signed-in account into side effects, handing sounds, notifications,
 * gallery saves and file checks to the callbacks of SessionServices. A new message meets the file
 * guard first: a blocked one goes to quarantine and no further, the others go on to auto-save and
 * then to a sound or a notification. Settings are read from the container when an event is
 * handled, so a changed switch applies to the next event. The spawned coroutines share ownership
 * of what they use and may outlive the scope; the alive_ flag tells a quarantine whether it may
 * still touch the container.
 */
#include "app/state/session/session_scope.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/chat_sounds.h"
#include "app/core/tdlib/td_client.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/file_guard_journal.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/account_journals.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel {

QCoro::Task<void> CallService::startCall(std::int64_t userId, bool video) {
  // The account is used only before the wait, so a detach while TDLib is answering does not
  // disturb this coroutine.
  if (account_ == nullptr) co_return;
  auto calling = account_->send(td_api::CreateCall(userId, video));
  co_await calling;
}

namespace {

using td_api::Json;
using td_api::TdObjectPtr;

// Takes a JSON integer or a decimal string, since TDLib's JSON writes 64-bit values as strings: 42
// and "42" both give 42. A missing key, another type or a text such as "4x" gives 0, so callers
// cannot tell an absent value from a real zero.
std::int64_t intOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_string()) {
    bool ok = false;
    const qlonglong v = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
    return ok ? v : 0;
  }
  return 0;
}

QString textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The file of a message's content, for the four kinds the file guard judges.
struct MessageFile {
  std::int32_t fileId = 0;
  QString fileName;
  Json copy;  // the file as the message holds it
};

// Empty when the content is missing, is of another type or does not have the expected nesting.
// TDLib puts the file under the same key twice, so a document's file is found at
// content.document.document.
std::optional<MessageFile> fileOf(const Json& message) {
  const auto content = message.find("content");
  if (content == message.end() || !content->is_object()) return std::nullopt;
  const QString type = textOf(*content, "@type");
  const char* media = nullptr;
  const char* file = nullptr;
  if (type == u"messageVideo") media = file = "video";
  if (type == u"messageDocument") media = file = "document";
  if (type == u"messageAudio") media = file = "audio";
  if (type == u"messageAnimation") media = file = "animation";
  if (!media) return std::nullopt;
  const auto m = content->find(media);
  if (m == content->end() || !m->is_object()) return std::nullopt;
  const auto f = m->find(file);
  if (f == m->end() || !f->is_object()) return std::nullopt;
  // The id comes from the inner file object, the name from the media object around it. A missing
  // name stays empty and does not reject the file.
  return MessageFile{static_cast<std::int32_t>(intOf(*f, "id")), textOf(*m, "file_name"), *f};
}

std::int64_t downloadedSize(const Json& file) {
  const auto local = file.find("local");
  return local != file.end() && local->is_object() ? intOf(*local, "downloaded_size") : 0;
}

std::shared_ptr<SessionServices> defaultServices() {
  auto services = std::make_shared<SessionServices>();
  services->playSound = [](const QString& sound) { spawn(ChatSounds::instance().play(sound), "chat sound"); };
  services->calls = std::make_shared<CallService>();
  return services;
}

}  // namespace

QString userLabel(const td_api::TdObject& user) {
  const Json j = user.toJson();
  // With only one of the names set the joining blank ends up at one end, and trimming removes it:
  // "Ada" and "" give "Ada".
  return QString(textOf(j, "first_name") + u' ' + textOf(j, "last_name")).trimmed();
}

std::shared_ptr<SessionServices> defaultSessionServices(Ref& ref) {
  auto services = defaultServices();
  services->checkMessage = [](const FileGuardSettings& guard, const td_api::TdObject& message, std::int64_t myId) {
    // An object that is not a Message gets no verdict, so it passes as not blocked.
    const auto* m = dynamic_cast<const td_api::Message*>(&message);
    return m ? norvel::checkMessage(guard, *m, myId) : std::nullopt;
  };
  // The closure outlives `ref`'s build call, so it keeps the container itself. It is a plain
  // pointer: the services must not be asked about the lock once the container is gone.
  ProviderContainer* container = &ref.container();
  services->appLockEnabled = [container] {
    try {
      return container->read(appLockProvider).enabled;
    } catch (const std::exception&) {
      // No secure store to build the lock on: the stored switch still says whether it is on.
      return container->read(sharedPreferencesProvider)->getBool(lock_keys::enabled).value_or(false);
    }
  };
  return services;
}

const Provider<std::shared_ptr<SessionServices>> sessionServicesProvider("sessionServicesProvider",
                                                                         defaultSessionServices);

SessionScopeState::SessionScopeState(ProviderContainer& container, AppLifecycle lifecycle,
                                     std::function<void()> callChanged, std::function<void(std::int64_t)> openChat)
    : container_(container),
      account_(container.read(accountProvider)),
      services_(container.read(sessionServicesProvider)),
      lifecycle_(lifecycle) {
  // The rest of the class uses `calls` without a null check and relies on this line. The service
  // is stored in the shared object, so other holders of it see the same one.
  if (!services_->calls) services_->calls = std::make_shared<CallService>();
  configureArchive();
  updatePresence();
  // The open callback is set before the start-up step, so a notification that start-up reports as
  // opened finds it in place.
  if (services_->setNotificationOpen) services_->setNotificationOpen(std::move(openChat));
  if (services_->notifierStartUp) services_->notifierStartUp();
  eventSubscription_ =
      account_->messageEvents().listen([this](const TelegramAccount::UpdatePtr& update) { onMessageEvent(update); });
  if (services_->registerPush) services_->registerPush();
  // The call service keeps only a pointer to the account. The scope's own reference keeps it valid
  // until the destructor detaches.
  services_->calls->attach(*account_);
  if (callChanged) {
    callSubscription_ = services_->calls->currentCall().listen(
        [callChanged](const std::shared_ptr<CallSessionRef>&) { callChanged(); });
  }

  const AppSettings settings = container_.read(settingsProvider);
  // One positive limit is enough: 0 days with 5 GB starts a cleanup, 0 and 0 does not.
  if (settings.keepMediaDays > 0 || settings.maxCacheGb > 0) {
    // A coroutine lambda loses its captures when the lambda object dies, so this one captures
    // nothing and takes its values as parameters, which live in the coroutine itself.
    auto cleanup = [](std::shared_ptr<TelegramAccount> account, int days, int gb) -> QCoro::Task<void> {
      try {
        auto applying = SettingsActions::applyCacheLimits(*account, days, gb);
        co_await applying;
      } catch (...) {
        debugLog("storage cleanup failed: " + failureText(std::current_exception()));
      }
    };
    spawn(cleanup(account_, settings.keepMediaDays, settings.maxCacheGb), "storage cleanup");
  }

  // Changes only, never the current value.
  holders_.push_back(
      container_.listen(settingsProvider, [this](const AppSettings&, const AppSettings&) { configureArchive(); }));
  using UserPtr = std::shared_ptr<const td_api::User>;
  holders_.push_back(container_.listen(meProvider, [this](const UserPtr&, const UserPtr& me) {
    if (!me) return;
    container_.notifier(accountSlotsProvider).setLabel(static_cast<int>(account_->slot()), userLabel(*me));
  }));
  holders_.push_back(container_.listen(
      openChatProvider, [this](const std::optional<std::int64_t>&, const std::optional<std::int64_t>& chatId) {
        // Leaving a chat reports an empty id and clears nothing.
        if (chatId && services_->clearNotifications) services_->clearNotifications(*chatId);
      }));
}

// The flag falls first, so a suspended quarantine finds it down when it resumes. The subscriptions
// go next, because their callbacks capture `this`.
SessionScopeState::~SessionScopeState() {
  *alive_ = false;
  holders_.clear();
  for (auto& [chatId, watch] : readWatches_) watch.cancel();
  eventSubscription_.cancel();
  callSubscription_.cancel();
  // An exception leaving a destructor would end the program, so a failing detach is only reported.
  try {
    services_->calls->detach();
  } catch (...) {
    reportUnhandled(std::current_exception(), "call service detach");
  }
}

void SessionScopeState::configureArchive() {
  const AppSettings settings = container_.read(settingsProvider);
  account_->archive().setKept(settings.keepDeleted, settings.keepEditHistory);
}

void SessionScopeState::updatePresence() {
  // Online needs both the front state and ghost mode off; Inactive already counts as offline.
  const bool online = lifecycle_ == AppLifecycle::Resumed && !container_.read(settingsProvider).ghostMode;
  spawn(account_->setOnline(online), "set online");
}

void SessionScopeState::lifecycleChanged(AppLifecycle lifecycle) {
  // Stored before updatePresence(), which reads it.
  lifecycle_ = lifecycle;
  updatePresence();
  if (lifecycle == AppLifecycle::Resumed) spawn(account_->refreshAuthState(), "refresh authorization state");
}

void SessionScopeState::play(const QString& sound) const {
  if (services_->playSound) services_->playSound(sound);
}

void SessionScopeState::onMessageEvent(const TdObjectPtr& update) {
  if (!update) return;
  const std::string_view type = update->getConstructor();
  if (type == "updateMessageSendSucceeded") {
    onSendSucceeded(update);
  } else if (type == "updateNewMessage") {
    // A failed cast passes null on, and onNewMessage ignores that.
    auto typed = std::dynamic_pointer_cast<const td_api::UpdateNewMessage>(update);
    onNewMessage(typed ? std::static_pointer_cast<const td_api::TdObject>(typed->message) : nullptr);
  } else if (type == "updateDeleteMessages") {
    onMessagesDeleted(update);
  }
}

void SessionScopeState::onMessagesDeleted(const TdObjectPtr& update) {
  const auto* deleted = dynamic_cast<const td_api::UpdateDeleteMessages*>(update.get());
  // Messages only dropped from TDLib's memory are still there.
  if (!deleted || deleted->fromCache || !services_->notificationMessagesDeleted) return;
  services_->notificationMessagesDeleted(deleted->chatId, deleted->messageIds);
}

// One watch for each chat, made at its first notification and kept until the scope ends, so
// repeated notifications do not pile up listeners.
void SessionScopeState::watchReads(std::int64_t chatId) {
  if (!services_->notificationChatRead || readWatches_.contains(chatId)) return;
  // The chat's counter is raised once its read state (among other fields) is in the cache.
  readWatches_[chatId] = account_->chatRevision(ChatId(chatId)).listen([this, chatId](const std::int64_t&) {
    // The read position is taken from the cache when the counter fires, not when the watch was
    // made.
    if (const TelegramAccount::ChatPtr chat = account_->chats.value(chatId)) {
      services_->notificationChatRead(chatId, chat->lastReadInboxMessageId);
    }
  });
}

void SessionScopeState::onSendSucceeded(const TdObjectPtr& update) {
  const Json j = update->toJson();
  const auto message = j.find("message");
  if (message != j.end() && message->is_object() && services_->messageIdChanged) {
    // A message being sent has a temporary id until the server accepts it. Whoever stored the old
    // id needs this pair to find the message again.
    services_->messageIdChanged(intOf(*message, "chat_id"), intOf(j, "old_message_id"), intOf(*message, "id"));
  }
  const AppSettings settings = container_.read(settingsProvider);
  if (settings.chatSounds && lifecycle_ == AppLifecycle::Resumed) play(settings.sendSound);
}

void SessionScopeState::onNewMessage(const TdObjectPtr& message) {
  if (!message) return;
  const AppSettings settings = container_.read(settingsProvider);
  if (services_->checkMessage) {
    // Outgoing messages are checked as well, since the test for them comes further down.
    if (services_->checkMessage(settings.fileGuard, *message, account_->myId().value())) {
      // A blocked message is neither saved nor notified.
      spawn(quarantine(account_, services_, &container_, alive_, message, settings.fileGuard), "file guard");
      return;
    }
  }
  // Saving comes before the notification filters, so messages of muted chats and outgoing ones are
  // offered to it too.
  if (services_->autoSaveToGallery) {
    // The parameters keep the services and the account alive while the save is suspended; the save
    // itself gets the account by reference.
    auto save = [](std::shared_ptr<SessionServices> services, std::shared_ptr<TelegramAccount> account,
                   TdObjectPtr message, QStringList kinds) -> QCoro::Task<void> {
      try {
        auto saving = services->autoSaveToGallery(*account, message, kinds);
        co_await saving;
      } catch (...) {
        debugLog("auto-save failed: " + failureText(std::current_exception()));
      }
    };
    spawn(save(services_, account_, message, settings.saveToGallery), "auto-save");
  }
  const Json j = message->toJson();
  // With notifications switched off the receive sound below is skipped too, even in the open chat.
  if (j.value("is_outgoing", false) || !settings.notificationsEnabled) return;
  const std::int64_t chatId = intOf(j, "chat_id");
  const TelegramAccount::ChatPtr chat = account_->chats.value(chatId);
  // A chat missing from the cache is treated like a muted one.
  if (!chat || account_->isMuted(*chat)) return;
  const std::optional<std::int64_t> openChat = container_.read(openChatProvider);
  // No open chat compares unequal to any id. Outside the front state the open chat gets a
  // notification like the others.
  if (lifecycle_ == AppLifecycle::Resumed && openChat == chatId) {
    if (settings.chatSounds) play(settings.receiveSound);
    return;
  }
  if (!services_->showNotification) return;
  // The default service reports the lock's switch, not whether the app is locked at this moment,
  // so previews stay off as long as the lock is enabled.
  const bool locked = services_->appLockEnabled && services_->appLockEnabled();
  const auto& hidden = settings.hiddenChatIds;
  // All three conditions must hold: with previews on and the lock off, a chat listed in
  // hiddenChatIds still gets a notification without preview.
  const bool preview =
      settings.messagePreview && !locked && std::find(hidden.begin(), hidden.end(), chatId) == hidden.end();
  watchReads(chatId);
  services_->showNotification(message, preview);
}

// Static, with all it needs as parameters, because it can resume after the scope is destroyed.
// `container` is not owned and may be used only after the `alive` check.
QCoro::Task<void> SessionScopeState::quarantine(std::shared_ptr<TelegramAccount> account,
                                                std::shared_ptr<SessionServices> services, ProviderContainer* container,
                                                std::shared_ptr<bool> alive, TdObjectPtr message,
                                                FileGuardSettings guard) {
  const Json j = message->toJson();
  const std::optional<MessageFile> file = fileOf(j);
  // Without a file there is nothing to remove, and no journal entry is written.
  if (!file) co_return;
  const std::int64_t chatId = intOf(j, "chat_id");
  const std::int64_t messageId = intOf(j, "id");
  bool deleted = false;
  // A refusal by TDLib at any step skips the remaining ones but not the journal entry below, which
  // then says the message was not deleted.
  try {
    // The download is stopped before the size is looked at, so that it does not go on filling the
    // file that is about to be deleted.
    auto cancelling = account->send(td_api::CancelDownloadFile(file->fileId));
    co_await cancelling;
    // The account's current copy of the file, not the message's: bytes that arrived after
    // the message did count too.
    const TdObjectPtr cached = account->files.value(file->fileId);
    const std::int64_t downloaded = cached ? downloadedSize(cached->toJson()) : downloadedSize(file->copy);
    if (downloaded > 0) {
      auto deleting = account->send(td_api::DeleteFile(file->fileId));
      co_await deleting;
    }
    if (guard.autoDelete) {
      // The caller passes on only that there was a verdict, so it is asked for again here to learn
      // whether it allows deletion.
      const std::optional<FileVerdict> verdict =
          services->checkMessage ? services->checkMessage(guard, *message, account->myId().value()) : std::nullopt;
      if (verdict && verdict->deletable()) {
        auto asking = account->send(td_api::GetMessageProperties(chatId, messageId));
        const std::shared_ptr<const td_api::MessageProperties> properties = co_await asking;
        if (properties && properties->canBeDeletedOnlyForSelf) {
          auto removing = ChatActions::deleteMessages(*account, chatId, {messageId}, false);
          co_await removing;
          // Set only after the deletion was answered without an error.
          deleted = true;
        }
      }
    }
  } catch (const TdException& e) {
    debugLog("file guard: " + e.toString());
    deleted = false;
  }
  // Checked after the last wait. Nothing below suspends, so on the UI thread the scope cannot go
  // away between this check and the use of the container.
  if (!*alive) co_return;
  const TelegramAccount::ChatPtr chat = account->chats.value(chatId);
  QString title;
  if (chat) {
    const QString locale = container->read(settingsProvider).localeCode;
    title = services->chatTitle ? services->chatTitle(*chat, locale) : textOf(chat->toJson(), "title");
  }
  container->notifier(blockedFilesProvider).add({file->fileName, title, intOf(j, "date"), deleted});
}

}  // namespace norvel
