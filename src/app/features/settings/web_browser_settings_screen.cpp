/*
 * Lets the user choose whether links open inside the program or in an external browser, and edit
 * the sites that go the other way. A tap spawns a coroutine that sends one TDLib request; no
 * handler here changes a row itself. The rows change when the account raises its settings revision
 * and refresh() reads the settings again. The account may be null: the page then shows its empty
 * state and its requests return early.
 */
#include "app/features/settings/web_browser_settings_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr Icon kGlobe = Icon::Language;
constexpr Icon kWebBrowserSettingsAdd = Icon::Add;
constexpr Icon kClearAll = Icon::ClearAll;
// The prompt's field shows the shape of an address, the same in every language.
const QString kAddressHint = QStringLiteral("https://…");

}  // namespace

// A bare host gains the prefix, while text with another scheme, such as http, keeps its own. Blank
// text would become the prefix alone, so addException() turns it away first.
QString siteAddress(const QString& typed) {
  const QString trimmed = typed.trimmed();
  return trimmed.contains(QStringLiteral("://")) ? trimmed : QStringLiteral("https://") + trimmed;
}

WebBrowserSettingsScreen::WebBrowserSettingsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"browser_settings", context), strings_(stringsOf(context)), account_(readyAccount(container)) {
  setObjectName(QStringLiteral("norvel.web_browser"));
  external_ =
      new SettingsRow(strings_, u"browser_open_external", u"browser_open_external_hint", SettingsRow::Trailing::Switch);
  external_->setObjectName(QStringLiteral("browser_open_external"));
  // Asks for the opposite of what the switch shows; refresh() moves the switch once the new
  // settings are reported.
  external_->setHandler([this] { spawn(setExternal(!external_->isOn()), "browser external"); });
  appendToPage(body(), new SettingsGroup(QString(), {external_}));
  // Pages leave for the desktop's browser in both modes here (launchOnDesktop): the note says so.
  auto* note = new GroupHint(strings_, u"browser_desktop_note");
  note->setObjectName(QStringLiteral("browser_desktop_note"));
  appendToPage(body(), note);

  add_ = new SettingsRow(strings_, u"browser_add_site", nullptr, SettingsRow::Trailing::None);
  add_->setObjectName(QStringLiteral("browser_add_site"));
  add_->setLeading(kWebBrowserSettingsAdd, SettingsRow::Tone::Primary);
  // An exception goes against the switch: with it on, the new site is added with openExternal
  // false. The switch is read at the tap, not when the prompt closes.
  add_->setHandler([this] { spawn(addException(!external_->isOn()), "browser add site"); });
  sites_ = new SettingsGroup(QString(), {add_});
  sites_->setObjectName(QStringLiteral("sites"));
  appendToPage(body(), sites_);

  clear_ = new SettingsRow(strings_, u"browser_clear_exceptions", nullptr, SettingsRow::Trailing::None);
  clear_->setObjectName(QStringLiteral("browser_clear_exceptions"));
  clear_->setTitleTone(SettingsRow::Tone::Error);
  clear_->setLeading(kClearAll, SettingsRow::Tone::Error);
  clear_->setHandler([this] { spawn(clearExceptions(), "browser clear"); });
  clearGroup_ = new SettingsGroup(QString(), {clear_});
  appendToPage(body(), clearGroup_);

  // Subscribes only after the widgets refresh() touches exist. The revision number itself is
  // ignored; it just signals that the settings should be read again.
  if (account_) {
    revision_ = account_->webBrowserSettingsRevision.listen(this, [this](const std::int64_t&) { refresh(); });
  }
  refresh();
}

void WebBrowserSettingsScreen::refresh() {
  const auto settings = account_ ? account_->webBrowserSettings : nullptr;
  const bool external = settings && settings->openExternalBrowser;
  external_->setOn(external);
  sites_->setTitle(strings_, external ? u"browser_always_in_app" : u"browser_always_external");
  for (SettingsRow* row : siteRows_) sites_->removeChild(row);
  siteRows_.clear();
  if (settings) {
    int at = 0;
    // Only the list that contradicts the switch is shown, so flipping the switch swaps the rows
    // and the group's title together.
    for (const auto& exception : external ? settings->inAppExceptions : settings->externalExceptions) {
      if (!exception) continue;
      const QString domain = QString::fromStdString(exception->domain);
      const QString title = exception->title.empty() ? domain : QString::fromStdString(exception->title);
      auto* row = new SettingsRow(title, domain, SettingsRow::Trailing::None);
      row->setObjectName(QStringLiteral("site"));
      row->setTitleElided(true);
      row->setLeading(kGlobe, SettingsRow::Tone::Primary);
      row->setCursor(Qt::ArrowCursor);
      // The handler keeps its own copy of the URL, since the settings object it came from can be
      // replaced before the tap.
      row->addRemoveButton(strings_.t(u"delete"), [this, url = QString::fromStdString(exception->url)] {
        spawn(removeException(url), "browser remove site");
      });
      // Site rows fill the indexes from 0, which keeps their order and leaves the add row last.
      // Null entries are skipped without advancing the index.
      sites_->insertChild(at++, row);
      siteRows_.push_back(row);
    }
  }
  // Looks at both lists because clearing empties both. With the switch on, no in-app exceptions
  // and two external ones, no site is listed but the clear row still shows.
  clearGroup_->setVisible(settings && (!settings->inAppExceptions.empty() || !settings->externalExceptions.empty()));
}

// The request carries both settings at once, so the current close button choice is sent along to
// keep it from changing.
QCoro::Task<void> WebBrowserSettingsScreen::setExternal(bool on) {
  // The local copy keeps the account alive while the request is awaited, even if the page goes
  // away.
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const auto settings = account->webBrowserSettings;
  // Before TDLib has reported the settings the close button shows, as it does by default.
  const bool closeButton = settings ? settings->displayCloseButton : true;
  auto changing = guard(this, [&] { return account->send(td_api::ChangeWebBrowserSettings(on, closeButton)); });
  co_await changing;
}

QCoro::Task<void> WebBrowserSettingsScreen::addException(bool openExternal) {
  QPointer<WebBrowserSettingsScreen> self(this);
  auto asking =
      promptText(this, kAddressHint, strings_.t(openExternal ? u"browser_always_external" : u"browser_always_in_app"),
                 {.initial = {}, .keyboard = KeyboardKind::Url, .obscure = false, .multiline = false});
  const std::optional<QString> typed = co_await asking;
  // The page can be closed while the prompt is open, so this check has to come before account_ or
  // any other member is read.
  if (!typed || typed->trimmed().isEmpty() || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  const std::string url = siteAddress(*typed).toStdString();
  auto adding = guard(this, [&] { return account->send(td_api::AddWebBrowserSettingsException(openExternal, url)); });
  co_await adding;
}

// Takes the URL by value so that it lives in the coroutine: a refresh during the request may drop
// the row whose handler supplied it.
QCoro::Task<void> WebBrowserSettingsScreen::removeException(QString url) {
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto removing =
      guard(this, [&] { return account->send(td_api::RemoveWebBrowserSettingsException(url.toStdString())); });
  co_await removing;
}

QCoro::Task<void> WebBrowserSettingsScreen::clearExceptions() {
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto clearing = guard(this, [&] { return account->send(td_api::RemoveAllWebBrowserSettingsExceptions()); });
  co_await clearing;
}

}  // namespace norvel
