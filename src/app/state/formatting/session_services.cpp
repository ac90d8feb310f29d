#include "app/state/formatting/session_services.h"

#include "app/core/formatters/message_formatters.h"
#include "app/core/notifications.h"
#include "app/core/push.h"
#include "app/l10n/strings.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/live_location.h"
#include "app/state/settings_notifier.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

QString sessionChatTitle(const TelegramAccount& account, const td_api::TdObject& chat, const QString& localeCode) {
  const auto* typed = dynamic_cast<const td_api::Chat*>(&chat);
  if (!typed) return {};
  return chatTitle(*typed, TelegramAccountLookup(account), Strings(localeCode));
}

std::optional<MessageNotification> describeNotification(const TelegramAccount& account, const td_api::TdObject& message,
                                                        bool preview, const Strings& strings) {
  const auto* typed = dynamic_cast<const td_api::Message*>(&message);
  if (!typed) return std::nullopt;
  const TelegramAccount::ChatPtr chat = account.chats.value(typed->chatId);
  if (!chat) return std::nullopt;
  const TelegramAccountLookup lookup(account);
  MessageNotification out;
  out.chatId = typed->chatId;
  out.messageId = typed->id;
  out.openLabel = strings.t(u"open_chat");
  // Without a preview (previews off, the app locked or a hidden chat) the notification names
  // neither the chat nor the sender and shows no photo: the product's name and a neutral text,
  // so that a locked screen does not reveal which chat wrote.
  if (!preview) {
    out.title = QStringLiteral("NORVEL");
    out.body = strings.t(u"new_message_notification");
    return out;
  }
  out.title = chatTitle(*chat, lookup, strings);
  // As the chat list shows it: groups name the sender in front of the preview.
  out.body = messagePreview(*typed, lookup, strings);
  if (account.isGroup(*chat) && !isServiceMessage(*typed)) {
    const QString sender = lookup.senderName(typed->senderId.get());
    if (!sender.isEmpty()) out.body = sender + QStringLiteral(": ") + out.body;
  }
  // The chat's photo when it is already on disk (the account's copy of the file is the newest).
  if (chat->photo && chat->photo->small) {
    td_api::File::Ptr file = account.files.value(chat->photo->small->id);
    if (!file) file = chat->photo->small;
    if (file->local && file->local->isDownloadingCompleted) out.imagePath = QString::fromStdString(file->local->path);
  }
  return out;
}

std::shared_ptr<SessionServices> programSessionServices(Ref& ref) {
  return programSessionServicesOn(ref, MessageNotifier::instance());
}

std::shared_ptr<SessionServices> programSessionServicesOn(Ref& ref, MessageNotifier& on) {
  MessageNotifier* notifier = &on;
  auto services = defaultSessionServices(ref);
  ProviderContainer* container = &ref.container();
  services->chatTitle = [container](const td_api::TdObject& chat, const QString& localeCode) {
    return sessionChatTitle(*container->read(accountProvider), chat, localeCode);
  };
  services->messageIdChanged = [](std::int64_t chatId, std::int64_t oldId, std::int64_t newId) {
    LiveLocationService::instance().onMessageIdChanged(chatId, oldId, newId);
  };
  services->registerPush = [] { PushService::instance().registerDevice(); };
  services->setNotificationOpen = [notifier](std::function<void(std::int64_t)> open) {
    notifier->setOpenChat(std::move(open));
  };
  services->notifierStartUp = [notifier] { notifier->start(); };
  services->showNotification = [container, notifier](const td_api::TdObjectPtr& message, bool preview) {
    if (!message) return;
    const Strings strings(container->read(settingsProvider).localeCode);
    if (auto notification = describeNotification(*container->read(accountProvider), *message, preview, strings)) {
      notifier->show(*notification);
    }
  };
  services->clearNotifications = [notifier](std::int64_t chatId) { notifier->clear(chatId); };
  services->notificationChatRead = [notifier](std::int64_t chatId, std::int64_t lastRead) {
    notifier->chatRead(chatId, lastRead);
  };
  services->notificationMessagesDeleted = [notifier](std::int64_t chatId, const std::vector<std::int64_t>& ids) {
    notifier->messagesDeleted(chatId, ids);
  };
  return services;
}

}  // namespace norvel
