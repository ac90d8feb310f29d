/*
 * Serves a weather look-up by map point and two ways into a chat, by public username and by the
 * support user. The chat tasks read the account first and end with a debug line when that read
 * throws. The question flow runs in a fixed order: confirmation, support user, private chat, then
 * opening it.
 */
#include "app/features/services/service_shortcuts.h"

#include "app/core/async/debug_log.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/features/links/link_router.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

namespace norvel {

namespace {

QCoro::Task<std::shared_ptr<const td_api::CurrentWeather>> currentWeather(Ref ref, WeatherPoint point) {
  // The watch stands outside the try and only TdException is caught, so whatever else is thrown
  // leaves the task as an error, not as an empty result.
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  try {
    auto asking = account->send(
        td_api::GetCurrentWeather(std::make_shared<const td_api::Location>(point.latitude, point.longitude, 0.0)));
    co_return co_await asking;
  } catch (const TdException&) {
  }
  co_return std::shared_ptr<const td_api::CurrentWeather>();
}

}  // namespace

// The point is copied into the inner lambda, which runs after the reference to the key may have
// ended.
const Family<WeatherPoint, AsyncProvider<std::shared_ptr<const td_api::CurrentWeather>>> currentWeatherProvider(
    "currentWeatherProvider",
    [](const WeatherPoint& point) { return [point](Ref ref) { return currentWeather(std::move(ref), point); }; },
    {.autoDispose = true});

QCoro::Task<void> openUsername(QWidget* context, ProviderContainer& container, QString username) {
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container.read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("open username: no account: ") + e.what());
    co_return;
  }
  auto opening = openUsernameChat(context, account, std::move(username));
  co_await opening;
}

QCoro::Task<void> askQuestion(QWidget* context, ProviderContainer& container) {
  // The widget can be destroyed during a wait; this pointer then reads null, so isStillShown() is
  // asked after the confirmation and again after the requests.
  QPointer<QWidget> self(context);
  const Strings strings = stringsOf(context);
  auto asking =
      confirm(context, strings.t(u"ask_question"),
              ConfirmOptions{.message = strings.t(u"ask_question_text"), .confirmLabel = strings.t(u"ask_volunteer")});
  const bool confirmed = co_await asking;
  if (!confirmed || !isStillShown(self)) co_return;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container.read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("ask a question: no account: ") + e.what());
    co_return;
  }
  auto opening = guard(self.data(), [&]() -> QCoro::Task<ChatActions::ChatPtr> {
    auto finding = account->send(td_api::GetSupportUser());
    const auto user = co_await finding;
    auto chatting = ChatActions::openPrivateChat(*account, user->id);
    co_return co_await chatting;
  });
  const auto chat = co_await opening;
  // Nothing can come back in two ways: no result from the guarded call, or a null chat pointer
  // inside a result.
  if (!chat || *chat == nullptr || !isStillShown(self)) co_return;
  openChat(self, ChatId((*chat)->id));
}

}  // namespace norvel
