/*
 * Turns a button, link or join query into an open mini-app: a coroutine gets the address from the
 * account, pushes the screen and waits until it closes. The flows end in showScreen;
 * openInlineWebApp calls it directly because its answer carries a launch id, while the others go
 * through pushWebApp, which passes none. No state is kept between calls: what a flow needs after a
 * wait lives in its coroutine frame.
 */
#include "app/features/webapp/web_app_flows.h"

#include "app/features/links/link_services.h"
#include "app/features/webapp/web_app_screen.h"
#include "app/state/actions/bot_actions.h"
#include "app/state/actions/link_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

namespace norvel {

namespace {

QCoro::Task<void> showScreen(QWidget* context, QString url, std::int64_t botUserId,
                             std::optional<std::int64_t> launchId) {
  // Checked before the screen is allocated: without a navigator, or with the context no longer
  // shown, the flow simply ends.
  Navigator* root = rootNavigatorOf(context);
  if (root == nullptr || !isStillShown(context)) co_return;
  auto shown = root->push(new WebAppScreen(context, std::move(url), botUserId, launchId));
  co_await shown;
}

std::shared_ptr<const td_api::WebAppOpenParameters> parametersOf(const QWidget* context) {
  return webAppParameters(themeParametersOf(context));
}

}  // namespace

QCoro::Task<void> pushWebApp(QWidget* context, QString url, std::int64_t botUserId) {
  auto shown = showScreen(context, std::move(url), botUserId, std::nullopt);
  co_await shown;
}

QCoro::Task<void> openInlineWebApp(QWidget* context, AccountPtr account, std::int64_t botUserId, std::int64_t chatId,
                                   QString url) {
  // The widget may be destroyed while the coroutine is suspended; the QPointer then reads null,
  // where the raw context would dangle. After the first co_await only view may be used.
  QPointer<QWidget> view(context);
  const auto theme = themeParametersOf(context);
  const std::string address = url.toStdString();
  // Capturing by reference holds because account, address and theme sit in the coroutine frame and
  // outlive the await below.
  auto opening = guard(context, [&] { return BotActions::openWebApp(*account, chatId, botUserId, address, theme); });
  const auto info = co_await opening;
  if (!info || !*info || !isStillShown(view)) co_return;
  const std::shared_ptr<const td_api::WebAppInfo> answer = *info;
  // A missing url becomes an empty address and the screen is still pushed, so the launch id
  // reaches it in either case.
  auto shown =
      showScreen(view, answer->url ? QString::fromStdString(answer->url->url) : QString(), botUserId, answer->launchId);
  co_await shown;
}

QCoro::Task<void> openKeyboardWebApp(QWidget* context, AccountPtr account, std::int64_t botUserId, QString url) {
  QPointer<QWidget> view(context);
  const auto theme = themeParametersOf(context);
  const std::string address = url.toStdString();
  auto asking = guard(context, [&] { return BotActions::webAppUrl(*account, botUserId, address, theme); });
  const std::optional<std::string> answer = co_await asking;
  if (!answer || !isStillShown(view)) co_return;
  auto shown = pushWebApp(view, QString::fromStdString(*answer), botUserId);
  co_await shown;
}

QCoro::Task<void> openWebAppLink(QWidget* context, AccountPtr account,
                                 std::shared_ptr<const td_api::InternalLinkTypeWebApp> link) {
  if (!link) co_return;
  QPointer<QWidget> view(context);
  auto searching = guard(context, [&] { return LinkActions::publicChat(*account, link->botUsername); });
  const auto chat = co_await searching;
  if (!chat || !*chat || !isStillShown(view)) co_return;
  // No user comes back unless the chat is a private one, which ends the flow here for groups and
  // channels.
  const TelegramAccount::UserPtr bot = account->privateUser(**chat);
  if (!bot) co_return;
  const std::int64_t botId = bot->id;
  auto finding = guard(view, [&] { return account->send(td_api::SearchWebApp(botId, link->webAppShortName)); });
  const auto found = co_await finding;
  if (!found || !*found || !isStillShown(view)) co_return;
  const td_api::FoundWebApp& app = **found;
  const bool asksWrite = app.requestWriteAccess;
  bool allowWrite = false;
  // With skipConfirmation set and no write access asked, there is no dialog and allowWrite stays
  // false. With skipConfirmation set and write access asked, the dialog still appears.
  if (!app.skipConfirmation || asksWrite) {
    const Strings strings = stringsOf(view);
    const QString name = QString::fromStdString(account->userName(UserId(botId)));
    ConfirmOptions options;
    options.message =
        strings.t(asksWrite ? u"bot_write_access_ask" : u"webapp_open_ask", {{QStringLiteral("bot"), name}});
    options.confirmLabel = strings.t(u"open");
    auto asking = confirm(view, app.webApp ? QString::fromStdString(app.webApp->title) : name, options);
    const bool agreed = co_await asking;
    if (!agreed || !isStillShown(view)) co_return;
    // Agreeing to the plain opening question grants nothing more: this turns true only if the
    // question shown was the one about write access.
    allowWrite = asksWrite;
  }
  // Read after the dialog, so a theme changed while it was open is the one sent.
  const auto parameters = parametersOf(view);
  // Passed as the chat of the request: in TDLib the chat with oneself has the account's own user
  // id.
  const std::int64_t self = account->myId().value();
  auto asking = guard(view, [&] {
    return account->send(
        td_api::GetWebAppLinkUrl(self, botId, link->webAppShortName, link->startParameter, allowWrite, parameters));
  });
  const auto url = co_await asking;
  if (!url || !*url || !isStillShown(view)) co_return;
  auto shown = pushWebApp(view, QString::fromStdString((*url)->url), botId);
  co_await shown;
}

// The caller must pass a matching pair: queryId goes only into the request, botUserId only to the
// screen.
QCoro::Task<void> openGuardBotWebApp(QWidget* context, AccountPtr account, std::int64_t botUserId,
                                     std::int64_t queryId) {
  QPointer<QWidget> view(context);
  const auto parameters = parametersOf(context);
  auto asking = guard(context, [&] { return account->send(td_api::GetGuardBotWebAppUrl(queryId, parameters)); });
  const auto url = co_await asking;
  if (!url || !*url || !isStillShown(view)) co_return;
  auto shown = pushWebApp(view, QString::fromStdString((*url)->url), botUserId);
  co_await shown;
}

void addWebAppLinkServices(LinkServices& services) {
  // The lambdas capture nothing and are no coroutines themselves; each moves its arguments on and
  // returns the flow's own task.
  services.openInlineWebApp = [](QWidget* from, AccountPtr account, std::int64_t botUserId, std::int64_t chatId,
                                 QString url) {
    return openInlineWebApp(from, std::move(account), botUserId, chatId, std::move(url));
  };
  services.openKeyboardWebApp = [](QWidget* from, AccountPtr account, std::int64_t botUserId, QString url) {
    return openKeyboardWebApp(from, std::move(account), botUserId, std::move(url));
  };
  services.openWebAppLink = [](QWidget* from, AccountPtr account,
                               std::shared_ptr<const td_api::InternalLinkTypeWebApp> link) {
    return openWebAppLink(from, std::move(account), std::move(link));
  };
  services.openGuardBotWebApp = [](QWidget* from, AccountPtr account, std::int64_t botUserId, std::int64_t queryId) {
    return openGuardBotWebApp(from, std::move(account), botUserId, queryId);
  };
}

}  // namespace norvel
