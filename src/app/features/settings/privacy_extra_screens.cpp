/*
 * Backs three privacy pages that work in the same loop: a ViewWatch callback watches a provider,
 * keeps the result in a member and draws the rows from it; a tap starts a coroutine that sends a
 * request through PrivacyActions and then invalidates the provider, so the callback draws the
 * fresh reading. No coroutine here moves a switch or radio mark itself. The new-chat and gift
 * pages also store whether the user is premium on each pass, since their coroutines have no
 * ViewWatch to ask. Coroutines hold a QPointer to their page and check it after waiting.
 */
#include "app/features/settings/privacy_extra_screens.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/settings/privacy_screen.h"
#include "app/features/settings/sessions_screen.h"
#include "app/state/actions/privacy_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr int kLockSize = 18;

}  // namespace

// Watching through `w` ties the calling callback to meProvider, so a page that asks here is drawn
// again when the user's record changes, for instance on becoming premium. A null record
// short-circuits to false.
bool isPremiumUser(ViewWatch& w) {
  const std::shared_ptr<const td_api::User> me = w.watch(meProvider);
  return me && me->isPremium;
}

// ---- new chats ------------------------------------------------------------------------------

NewChatPrivacyScreen::NewChatPrivacyScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"privacy_messages", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("new_chat_privacy"));
  everybody_ = new SettingsRow(strings_, u"privacy_level_everybody", nullptr, SettingsRow::Trailing::Radio);
  everybody_->setObjectName(QStringLiteral("everybody"));
  everybody_->setHandler([this] { spawn(choose(true), "new chat privacy"); });
  contacts_ = new SettingsRow(strings_, u"privacy_level_contacts_premium", nullptr, SettingsRow::Trailing::Radio);
  contacts_->setObjectName(QStringLiteral("contacts_premium"));
  contacts_->setHandler([this] { spawn(choose(false), "new chat privacy"); });
  body()->insertWidget(0, new SettingsGroup(strings_, u"privacy_q_messages", {everybody_, contacts_}));
  body()->insertWidget(1, new GroupHint(strings_, u"privacy_hint_messages"));
  // Made last: show() writes to both rows without a null check, so they have to exist before it
  // can run.
  new ViewWatch(this, container_, [this](ViewWatch& w) { show(w); });
}

// Runs for each change of the user or of the setting. It refreshes premium_ and loaded_, which
// choose() reads later outside of any watch.
void NewChatPrivacyScreen::show(ViewWatch& w) {
  premium_ = isPremiumUser(w);
  // The lock is only a mark. The row stays tappable without premium, and choose() answers the tap
  // with a toast.
  contacts_->setTitleMark(premium_ ? std::nullopt : std::optional<Icon>(Icon::Lock), themeOf(this).scheme.primary,
                          kLockSize);
  const auto settings = w.watch(newChatPrivacyProvider);
  // While a re-read is on its way the rows keep the value read before.
  if (!settings.isLoading()) loaded_ = settings.hasValue() ? settings.value() : nullptr;
  // With nothing loaded, both conditions are false and neither row is marked. With a setting
  // loaded, exactly one of them is true.
  everybody_->setOn(loaded_ && loaded_->allowNewChatsFromUnknownUsers);
  contacts_->setOn(loaded_ && !loaded_->allowNewChatsFromUnknownUsers);
}

// Sends the choice as a complete settings object, because the request replaces both of its values.
// It needs loaded_ for the half the user did not touch, so a tap before the first successful
// reading, or after a failed one, does nothing.
QCoro::Task<void> NewChatPrivacyScreen::choose(bool allowUnknown) {
  if (!loaded_) co_return;
  // Only the restricting choice needs premium; going back to everybody is open to any user.
  if (!allowUnknown && !premium_) {
    showToast(this, strings_.t(u"premium_required"));
    co_return;
  }
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  if (!account) co_return;
  // For example, with unknown users allowed and a price of 5 loaded, a tap on the contacts row
  // sends (false, 5). Leaving the price out would change it along with the choice.
  auto settings =
      std::make_shared<const td_api::NewChatPrivacySettings>(allowUnknown, loaded_->incomingPaidMessageStarCount);
  auto sending = guard(this, [&] { return PrivacyActions::setNewChatPrivacy(*account, settings); });
  co_await sending;
  // The page may have been destroyed during the wait, so it is checked first. Invalidating the
  // provider brings show() back with the stored setting, which is what moves the radio mark.
  if (self) container.invalidate(newChatPrivacyProvider);
}

// ---- gifts ----------------------------------------------------------------------------------

const AsyncProvider<std::shared_ptr<const td_api::GiftSettings>> giftSettingsProvider =
    accountReading("giftSettingsProvider", &PrivacyActions::giftSettings);

// Stacks a load state view above the content and keeps the content hidden until show() has
// settings to draw, so no switch is seen in a state that was not read.
GiftPrivacyScreen::GiftPrivacyScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"privacy_gifts", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("gift_privacy"));
  state_ = new LoadStateView(context);
  body()->insertWidget(0, state_);
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  body()->insertWidget(1, content_);

  button_ = new SettingsRow(strings_, u"gift_button", nullptr, SettingsRow::Trailing::Switch);
  button_->setObjectName(QStringLiteral("gift_button"));
  button_->setHandler([this] { spawn(setButton(!button_->isOn()), "gift button"); });
  column->addWidget(new SettingsGroup(QString(), {button_}));
  column->addWidget(new GroupHint(strings_, u"gift_button_hint"));

  // The order here must match the Kind enum and the `on` array in show(), since the index is all
  // that links them. Index 2, for example, is the "gift_unique" row, Kind::Unique and
  // upgradedGifts. kinds_ holds five entries, so a new kind also means a larger array and loop
  // bounds.
  const QStringView keys[] = {u"gift_limited", u"gift_unlimited", u"gift_unique", u"gift_channels", u"gift_premium"};
  std::vector<QWidget*> rows;
  for (int i = 0; i < 5; ++i) {
    auto* row = new SettingsRow(strings_, keys[i], nullptr, SettingsRow::Trailing::Switch);
    row->setObjectName(keys[i].toString());
    const auto kind = static_cast<Kind>(i);
    // `row` and `kind` are captured by value because both are locals of this loop pass. The tap
    // asks for the opposite of what the switch shows.
    row->setHandler([this, row, kind] { spawn(setKind(kind, !row->isOn()), "gift kind"); });
    kinds_[i] = row;
    rows.push_back(row);
  }
  column->addWidget(new SettingsGroup(strings_, u"gift_types", std::move(rows)));
  column->addWidget(new GroupHint(strings_, u"gift_types_hint"));
  content_->hide();
  new ViewWatch(this, container_, [this](ViewWatch& w) { show(w); });
}

// Builds a new object instead of editing, as the loaded settings are shared and const. An empty
// optional in `types` means "keep the old value": if only limited gifts were accepted and `types`
// has premium = true, the result accepts limited gifts and premium and nothing else.
std::shared_ptr<const td_api::GiftSettings> GiftPrivacyScreen::withTypes(const td_api::GiftSettings& settings,
                                                                         Types types) {
  // Stands in when the settings carry no accepted types, so the value_or calls below have
  // something to fall back on. It must outlive `was`, which may refer to it.
  const td_api::AcceptedGiftTypes none;
  const td_api::AcceptedGiftTypes& was = settings.acceptedGiftTypes ? *settings.acceptedGiftTypes : none;
  // The arguments go unlimited first, then limited, the reverse of the first two entries of Kind.
  // All five are bools, so a swap would compile unnoticed.
  auto accepted = std::make_shared<const td_api::AcceptedGiftTypes>(
      types.unlimited.value_or(was.unlimitedGifts), types.limited.value_or(was.limitedGifts),
      types.upgraded.value_or(was.upgradedGifts), types.channels.value_or(was.giftsFromChannels),
      types.premium.value_or(was.premiumSubscription));
  return std::make_shared<const td_api::GiftSettings>(settings.showGiftButton, std::move(accepted));
}

// Turns a reading into one of three displays: loading, error or the switches. loaded_ is non-null
// only while the switches are shown, and setButton() and setKind() rely on that to refuse work
// without settings.
void GiftPrivacyScreen::show(ViewWatch& w) {
  premium_ = isPremiumUser(w);
  const auto settings = w.watch(giftSettingsProvider);
  if (settings.isLoading()) {
    // A re-read after a change keeps the switches as they were read before.
    if (!loaded_) state_->showLoading();
    return;
  }
  // A reading without an error may still hold a null pointer; it is treated as a failure with an
  // empty text. Dropping loaded_ also means the next read shows the loading state again instead of
  // leaving the error up.
  if (settings.hasError() || !settings.value()) {
    loaded_ = nullptr;
    content_->hide();
    state_->showError(settings.hasError() ? errorText(strings_, settings.error()) : QString());
    return;
  }
  loaded_ = settings.value();
  state_->showNothing();
  content_->show();
  button_->setOn(loaded_->showGiftButton);
  const td_api::AcceptedGiftTypes none;
  const td_api::AcceptedGiftTypes& types = loaded_->acceptedGiftTypes ? *loaded_->acceptedGiftTypes : none;
  // In the order of Kind, not in the order of the AcceptedGiftTypes constructor, because the loop
  // below uses the index into kinds_.
  const bool on[] = {types.limitedGifts, types.unlimitedGifts, types.upgradedGifts, types.giftsFromChannels,
                     types.premiumSubscription};
  for (int i = 0; i < 5; ++i) kinds_[i]->setOn(on[i]);
}

QCoro::Task<void> GiftPrivacyScreen::setButton(bool on) {
  if (!loaded_) co_return;
  // The accepted types are handed over as the same shared pointer, so they go back as they were
  // read, even when null. There is no premium check on this path.
  auto settings = std::make_shared<const td_api::GiftSettings>(on, loaded_->acceptedGiftTypes);
  auto saving = _save(std::move(settings));
  co_await saving;
}

QCoro::Task<void> GiftPrivacyScreen::setKind(Kind kind, bool on) {
  if (!loaded_) co_return;
  if (!premium_) {
    showToast(this, strings_.t(u"premium_required"));
    co_return;
  }
  // Starts with all five optionals empty and fills the one for `kind`. Turning off channels gives
  // channels = false and four empty values, which withTypes() takes from loaded_.
  Types types;
  switch (kind) {
    case Kind::Limited:
      types.limited = on;
      break;
    case Kind::Unlimited:
      types.unlimited = on;
      break;
    case Kind::Unique:
      types.upgraded = on;
      break;
    case Kind::Channels:
      types.channels = on;
      break;
    case Kind::Premium:
      types.premium = on;
      break;
  }
  auto saving = _save(withTypes(*loaded_, types));
  co_await saving;
}

// The common end of setButton() and setKind(). `settings` is taken by value so that the
// coroutine's own frame keeps it alive while the request, whose lambda captures by reference, is
// running.
QCoro::Task<void> GiftPrivacyScreen::_save(std::shared_ptr<const td_api::GiftSettings> settings) {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container);
  if (!account) co_return;
  auto sending = guard(this, [&] { return PrivacyActions::setGiftSettings(*account, settings); });
  co_await sending;
  if (self) container.invalidate(giftSettingsProvider);
}

// ---- connected websites ---------------------------------------------------------------------

namespace {

constexpr Icon kGlobeGlyph = Icon::Globe;
constexpr int kGlobeSize = 72;

// The globe of the empty list, in the primary colour at 60 %, as the empty states draw theirs.
class Globe final : public QWidget {
 public:
  Globe() { setFixedSize(kGlobeSize, kGlobeSize); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintGlyph(p, kGlobeGlyph, QRectF(rect()), withOpacity(themeOf(this).scheme.primary, 0.6));
  }
};

// The centred globe and "no_connected_websites".
QWidget* noWebsitesView(const Strings& strings, const QWidget* context) {
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("no_connected_websites"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(32, 32, 32, 32);
  // This stretch and the equal one after the text keep the globe and its caption vertically
  // centred at any page height.
  column->addStretch(1);
  column->addWidget(new Globe, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* text = new Label(strings.t(u"no_connected_websites"));
  text->setAlignment(Qt::AlignHCenter);
  text->setWordWrap(true);
  text->setFont(themeOf(context).font(themeOf(context).typography.titleMedium));
  setInk(text, Ink::Title);
  column->addWidget(text);
  column->addStretch(1);
  return view;
}

const AsyncProvider<std::shared_ptr<const td_api::ConnectedWebsites>> websitesProvider =
    accountReading("websitesProvider", &PrivacyActions::websites);

}  // namespace

ConnectedWebsitesScreen::ConnectedWebsitesScreen(ProviderContainer& container, const QWidget* context)
    : PrivacyListPage(container, u"connected_websites", context) {
  setObjectName(QStringLiteral("connected_websites"));
  // The empty view is replaced before the ViewWatch is made, so the first showEmpty() already
  // finds the globe.
  setEmptyView(noWebsitesView(strings_, context));
  // The page passes on taps on Action and Person rows only, so the hint and title rows never get
  // here. A Person row's id is the website's id, which is what disconnect() looks up.
  onTap = [this](const PrivacyListRow& row) {
    if (row.id == kDisconnectAllRow) {
      spawn(disconnectAll(), "disconnect all websites");
    } else if (row.kind == PrivacyListRow::Kind::Person) {
      spawn(disconnect(row.id), "disconnect website");
    }
  };
  new ViewWatch(this, container_, [this](ViewWatch& w) { showWebsites(w); });
}

// Draws the list from the latest reading and keeps the websites for disconnect(). shown_ records
// whether the last finished reading succeeded: while it is true, a re-read leaves the rows or the
// empty state in place; after a failure, a new read shows the loading state.
void ConnectedWebsitesScreen::showWebsites(ViewWatch& w) {
  const auto websites = w.watch(websitesProvider);
  w.watch(usersRevisionProvider);  // the bots' names
  if (websites.isLoading()) {
    if (!shown_) showLoading();
    return;
  }
  if (websites.hasError()) {
    shown_ = false;
    showFailure(errorText(strings_, websites.error()));
    return;
  }
  shown_ = true;
  // Cleared first, so a reading with a null pointer ends up as an empty list and not as the
  // websites from before.
  websites_.clear();
  if (websites.value()) websites_ = websites.value()->websites;
  if (websites_.empty()) {
    showEmpty();
    return;
  }
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  const AppScope* scope = AppScope::of(this);
  std::vector<PrivacyListRow> rows;
  rows.push_back({.id = kDisconnectAllRow,
                  .kind = PrivacyListRow::Kind::Action,
                  .text = strings_.t(u"disconnect_all_websites"),
                  .glyph = privacy_glyph::raisedHand,
                  .error = true});
  rows.push_back({.id = kHintRow, .kind = PrivacyListRow::Kind::Hint, .text = strings_.t(u"connected_websites_hint")});
  rows.push_back(
      {.id = kTitleRow, .kind = PrivacyListRow::Kind::Title, .text = strings_.t(u"connected_websites_list")});
  const auto qs = [](const std::string& text) { return QString::fromStdString(text); };
  for (const auto& site : websites_) {
    PrivacyListRow row{.id = site->id, .kind = PrivacyListRow::Kind::Person, .text = qs(site->domainName)};
    const QString bot = account ? qs(account->userName(UserId(site->botUserId))) : QString();
    // Two lines joined by a line feed, which the delegate splits into separate text lines: "bot,
    // browser, platform" and then "IP address — place".
    row.lines = bot + QStringLiteral(", ") + qs(site->browser) + QStringLiteral(", ") + qs(site->platform) +
                QLatin1Char('\n') + qs(site->ipAddress) + QString::fromUtf8(" — ") + qs(site->location);
    row.userId = site->botUserId;
    row.avatarSize = 40;
    row.semiBold = true;
    row.end = PrivacyListRow::End::Time;
    // Without an AppScope there is no clock to format against. The text then stays empty, and the
    // delegate leaves out the time and gives its room to the domain.
    if (scope != nullptr) row.endText = formatChatTime(site->lastActiveDate, strings_.languageCode(), scope->clock());
    rows.push_back(std::move(row));
  }
  showRows(std::move(rows));
}

void ConnectedWebsitesScreen::reread() { container_.invalidate(websitesProvider); }

QCoro::Task<void> ConnectedWebsitesScreen::disconnectAll() {
  QPointer<QWidget> self(this);
  auto asking =
      confirm(this, strings_.t(u"disconnect_all_websites"), {.message = {}, .confirmLabel = {}, .destructive = true});
  // The page can be closed while the question is open, so an answer counts only if the page is
  // still shown. Members are not touched before this check.
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto sending = guard(this, [&] { return PrivacyActions::disconnectAllWebsites(*account); });
  co_await sending;
  if (self) reread();
}

QCoro::Task<void> ConnectedWebsitesScreen::disconnect(std::int64_t websiteId) {
  QPointer<QWidget> self(this);
  // The domain is copied before the question is asked, because a re-read during the wait may
  // replace websites_. If the id is no longer in the list, the title is empty.
  QString domain;
  for (const auto& site : websites_) {
    if (site->id == websiteId) domain = QString::fromStdString(site->domainName);
  }
  auto asking = confirm(this, domain,
                        {.message = strings_.t(u"disconnect_website_confirm"),
                         .confirmLabel = strings_.t(u"disconnect"),
                         .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  // The account is fetched after the answer, not before the question, so the request uses the one
  // that is ready at that moment.
  const std::shared_ptr<TelegramAccount> account = readyAccount(container_);
  if (!account) co_return;
  auto sending = guard(this, [&] { return PrivacyActions::disconnectWebsite(*account, websiteId); });
  co_await sending;
  if (self) reread();
}

}  // namespace norvel
