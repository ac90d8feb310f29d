#include "app/state/formatting/session_services.h"

#include "app/core/formatters/message_formatters.h"
#include "app/core/notifications.h"
#include "app/core/push.h"
#include "app/l10n/strings.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/live_location.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

QString sessionChatTitle(const TelegramAccount& account, const td_api::TdObject& chat, const QString& localeCode) {
  const auto* typed = dynamic_cast<const td_api::Chat*>(&chat);
  if (!typed) return {};
  return chatTitle(*typed, TelegramAccountLookup(account), Strings(localeCode));
}

std::shared_ptr<SessionServices> programSessionServices(Ref& ref) {
  auto services = defaultSessionServices(ref);
  ProviderContainer* container = &ref.container();
  services->chatTitle = [container](const td_api::TdObject& chat, const QString& localeCode) {
    return sessionChatTitle(*container->read(accountProvider), chat, localeCode);
  };
  services->messageIdChanged = [](std::int64_t chatId, std::int64_t oldId, std::int64_t newId) {
    LiveLocationService::instance().onMessageIdChanged(chatId, oldId, newId);
  };
  services->registerPush = [] { PushService::instance().registerDevice(); };
  services->setNotificationOpen = [](std::function<void(std::int64_t)> open) {
    MessageNotifier::instance().setOpenChat(std::move(open));
  };
  services->notifierStartUp = [] { MessageNotifier::instance().start(); };
  services->showNotification = [](const td_api::TdObjectPtr& message, bool preview) {
    MessageNotifier::instance().show(message, preview);
  };
  services->clearNotifications = [] { MessageNotifier::instance().clear(); };
  return services;
}

}  // namespace norvel
