/*
 * Builds the stars page, from the balance at the top to the list of transactions at the end.
 * Balance and transactions come from one watched request, subscriptions from another, while prices
 * are asked for directly, once for each price section made. The price and subscription sections
 * start hidden and show themselves only when they have something to list. A change to a
 * subscription is sent to the network and then invalidates the watched list, so the rows are
 * rebuilt from the reply and not edited in place. Widgets are replaced as a whole on new data, so
 * pointers to them are reset along with them.
 */
#include "app/features/premium/stars_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/money_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/links/link_opener.h"
#include "app/features/links/link_services.h"
#include "app/features/premium/service_page_views.h"
#include "app/features/services/service_shortcuts.h"
#include "app/routes/admin.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/tile_icon.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace norvel {

namespace {

constexpr Icon kStarsStarGlyph = Icon::StarFilled;
constexpr Icon kStarsGiftGlyph = Icon::Gift;
constexpr Icon kOpenGlyph = Icon::OpenInNew;
constexpr Icon kPlusGlyph = Icon::AddCircle;
constexpr Icon kMinusGlyph = Icon::RemoveCircle;
constexpr Icon kRevenueGlyph = Icon::Money;
constexpr Icon kAffiliateGlyph = Icon::ThumbUp;
constexpr int kMenuRow = 48;
constexpr double kBalanceSize = 38;
constexpr int kBalanceStar = 40;
constexpr int kButtonsWidth = 360;

// The gold of the stars, the same in both themes (white reads on it).
QColor gold() { return QColor::fromRgb(0xF5A623); }
QColor deepGold() { return QColor::fromRgb(0xE07B0B); }

// Asks for the account's own transactions: no subscription filter, no direction, an empty offset
// and a limit of 30, so just the first page. The reply also carries the balance, which is why one
// request feeds both the number at the top and the history.
QCoro::Task<std::shared_ptr<const td_api::StarTransactions>> starTransactions(Ref ref) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  auto asking = account->send(td_api::GetStarTransactions(
      std::make_shared<const td_api::MessageSenderUser>(account->myId().value()), "", nullptr, "", 30));
  co_return co_await asking;
}

// Passing false asks for the subscriptions without narrowing them to the expiring ones; the empty
// offset starts at the first page, and no further page is requested.
QCoro::Task<std::shared_ptr<const td_api::StarSubscriptions>> starSubscriptions(Ref ref) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  auto asking = account->send(td_api::GetStarSubscriptions(false, ""));
  co_return co_await asking;
}

// The row is made without a parent, so the caller has to hand it to a group that takes it over. An
// empty trailing text is not set at all.
SettingsRow* glyphRow(Icon glyph, QColor colour, const QString& title, const QString& trailing = {}) {
  auto* row = new SettingsRow(title, QString(), SettingsRow::Trailing::None);
  row->setLeadingWidget(new TileIcon(glyph, colour));
  if (!trailing.isEmpty()) row->setTrailingText(trailing);
  return row;
}

// takeAt() hands over the layout item, which is deleted here at once. The widget goes through
// deleteLater(), so a row whose handler is still running stays alive until control is back in the
// event loop.
void clear(QVBoxLayout* column) {
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
}

}  // namespace

const AsyncProvider<std::shared_ptr<const td_api::StarTransactions>> starTransactionsProvider(
    "starTransactionsProvider", starTransactions, {.autoDispose = true});
const AsyncProvider<std::shared_ptr<const td_api::StarSubscriptions>> starSubscriptionsProvider(
    "starSubscriptionsProvider", starSubscriptions, {.autoDispose = true});
const Provider<QString> starMarketplaceHostProvider("starMarketplaceHostProvider",
                                                    [](Ref&) { return QStringLiteral("fragment.com"); });

// ---- prices ---------------------------------------------------------------------------------

StarOptionsSection::StarOptionsSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("star_options"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  hide();
  // The load is started once, here, and nothing repeats it: without a ready account, after a
  // failure or with no prices the section stays hidden for its whole life.
  spawn(guarded(this, load()), "star prices");
}

// Collects both kinds of price into a plain list before it makes any widget. The requests run one
// after the other, and a failure of either drops everything, so the section never shows half of
// the prices.
QCoro::Task<void> StarOptionsSection::load() {
  // Taken before the first suspension, since the widget may be destroyed while a reply is awaited.
  // Until the check after the requests only locals are used; the account is held by its own shared
  // pointer.
  QPointer<QWidget> self(this);
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) co_return;
  struct Price {
    bool giveaway;
    std::int64_t stars;
    std::int64_t amount;
    QString currency;
  };
  std::vector<Price> prices;
  try {
    auto own = account->send(td_api::GetStarPaymentOptions());
    const auto options = co_await own;
    auto giveaways = account->send(td_api::GetStarGiveawayPaymentOptions());
    const auto giveawayOptions = co_await giveaways;
    for (const auto& option : options->options) {
      // Null entries and options marked as additional are left out; of the giveaway options below
      // only the default ones are kept. Own prices are added first and so stay above the
      // giveaways.
      if (option && !option->isAdditional) {
        prices.push_back({false, option->starCount, option->amount, QString::fromStdString(option->currency)});
      }
    }
    for (const auto& option : giveawayOptions->options) {
      if (option && option->isDefault) {
        prices.push_back({true, option->starCount, option->amount, QString::fromStdString(option->currency)});
      }
    }
  } catch (const TdException&) {
    co_return;  // the section stays absent
  }
  // The widget check has to come before anything that touches a member or `this`, as this is the
  // first such use after the requests.
  if (!isStillShown(self) || prices.empty()) co_return;
  const Strings strings = stringsOf(this);
  column_->addWidget(new SectionHeader(strings.t(u"stars_prices")));
  std::vector<QWidget*> children;
  for (const Price& price : prices) {
    // An own price of 500 stars is titled "500 ⭐"; a giveaway of 500 gets " · " and the word for a
    // giveaway after it. The money on the right is marked "≈".
    QString title = QString::number(price.stars) + QStringLiteral(" \u2B50");
    if (price.giveaway) title += QStringLiteral(" \u00B7 ") + strings.t(u"giveaway");
    auto* row = glyphRow(price.giveaway ? kStarsGiftGlyph : kStarsStarGlyph, gold(), title,
                         QStringLiteral("\u2248 ") + formatMoney(price.amount, price.currency, strings.languageCode()));
    row->setObjectName(price.giveaway ? QStringLiteral("giveaway_price") : QStringLiteral("own_price"));
    // rows_ only points at the price rows, which belong to the group made below. The marketplace
    // row joins `children` but not rows_, so the count of rows_ is the count of prices.
    rows_.push_back(row);
    children.push_back(row);
  }
  marketplace_ = glyphRow(kOpenGlyph, tile_colour::blue(), strings.t(u"stars_buy_fragment"));
  marketplace_->setObjectName(QStringLiteral("stars_buy_fragment"));
  // The host is read at the tap and not when the row is built; scheme and path are fixed here.
  marketplace_->setHandler([this] {
    QUrl page;
    page.setScheme(QStringLiteral("https"));
    page.setHost(container_.read(starMarketplaceHostProvider));
    page.setPath(QStringLiteral("/stars/buy"));
    openOutsideFrom(this, page);
  });
  children.push_back(marketplace_);
  column_->addWidget(new SettingsGroup(QString(), std::move(children)));
  QWidget::show();
}

// ---- subscriptions --------------------------------------------------------------------------

StarSubscriptionsSection::StarSubscriptionsSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("star_subscriptions"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  hide();
  // The watch is set up after the layout and the initial hide(), because its callback fills
  // column_ and may make the section visible.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    const auto value = w.watch(starSubscriptionsProvider);
    // While reloading after a change the rows stay as they were.
    if (value.isLoading()) return;
    // A failed request is passed on as null, which empties and hides the section, even if it had
    // rows before.
    show(value.hasValue() ? value.value() : nullptr);
  });
}

// Looks the menu up by subscription id and returns null for an unknown one. The pointer holds only
// until the next rebuild, since each menu belongs to its row.
QMenu* StarSubscriptionsSection::menuOf(const QString& id) const {
  for (const auto& [key, menu] : menus_) {
    if (key == id) return menu;
  }
  return nullptr;
}

// Rebuilds the section from scratch. group_ and menus_ are reset together with the layout, because
// they point into widgets that have just been scheduled for deletion; on an empty list they stay
// reset and the section is hidden.
void StarSubscriptionsSection::show(const std::shared_ptr<const td_api::StarSubscriptions>& subscriptions) {
  clear(column_);
  group_ = nullptr;
  menus_.clear();
  if (!subscriptions || subscriptions->subscriptions.empty()) {
    hide();
    return;
  }
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  AppScope* scope = AppScope::of(this);
  // Declared outside the conditional because `clock` may refer to it until the end of the
  // function, when the section is not inside an AppScope.
  SystemClock systemClock;
  const Clock& clock = scope != nullptr ? static_cast<const Clock&>(scope->clock()) : systemClock;
  const Strings strings = stringsOf(this);
  std::vector<QWidget*> rows;
  for (const auto& subscription : subscriptions->subscriptions) {
    if (!subscription) continue;
    // The title stays empty when there is no ready account or the chat is not found; the row is
    // still made, so the subscription can be managed. find() gives a pointer to a pointer, hence
    // the two null checks.
    QString title;
    if (account) {
      if (const auto* chat = account->chats.find(subscription->chatId); chat != nullptr && *chat != nullptr) {
        title = QString::fromStdString((*chat)->title);
      }
    }
    const QString date = formatChatTime(subscription->expirationDate, strings.languageCode(), clock);
    const std::int64_t stars = subscription->pricing ? subscription->pricing->starCount : 0;
    // With a price of 100 the line starts "100 ⭐ · ", followed by the date as an end for a
    // cancelled subscription or as a renewal for a running one. A subscription without pricing
    // counts as 0 stars.
    const QString subtitle = QString::number(stars) + QStringLiteral(" \u2B50 \u00B7 ") +
                             strings.t(subscription->isCanceled ? u"subscription_ends" : u"subscription_renews",
                                       {{QStringLiteral("date"), date}});
    auto* row = new SettingsRow(title, subtitle, SettingsRow::Trailing::None);
    const QString id = QString::fromStdString(subscription->id);
    row->setObjectName(QStringLiteral("subscription_") + id);
    row->setLeadingWidget(new ChatAvatar(container_, subscription->chatId, 40, false));
    row->setTrailingText(QStringLiteral("\u22EE"), 18);
    row->setTrailingTextStyle(SettingsRow::Tone::Hint);
    // The row is the menu's parent, so clearing the rows also removes the menus.
    auto* menu = new QMenu(row);
    menu->setObjectName(QStringLiteral("subscription_menu"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; }").arg(kMenuRow - 16));
    // Adds one menu entry. `value` serves both as the object name and as the action word that
    // change() compares, so the two places must agree. The lambda itself captures by reference and
    // is used only within this pass of the loop, whereas the click handler copies the id and the
    // word because it runs later.
    const auto entry = [&](const char16_t* key, const char* value) {
      QAction* action = menu->addAction(strings.t(key));
      action->setObjectName(QString::fromLatin1(value));
      const QString chosen = QString::fromLatin1(value);
      QObject::connect(action, &QAction::triggered, this, [this, id, chosen, action] {
        // One request per choice: the entry waits for the reloaded list.
        action->setEnabled(false);
        spawn(guarded(this, change(id, chosen)), "star subscription");
      });
    };
    // Cancel and renew exclude each other by the current state; rejoin is offered in both.
    if (!subscription->isCanceled) {
      entry(u"subscription_cancel", "cancel");
    } else {
      entry(u"subscription_renew", "renew");
    }
    entry(u"subscription_rejoin", "rejoin");
    row->setHandler([row, menu] {
      // Lines the menu up with the right edge of the row, at half its height: a row 360 wide and a
      // menu 200 wide give x = 160. A menu wider than the row starts at 0 and not left of it.
      menu->popup(row->mapToGlobal(QPoint(std::max(0, row->width() - menu->sizeHint().width()), row->height() / 2)));
    });
    menus_.emplace_back(id, menu);
    rows.push_back(row);
  }
  group_ = new SettingsGroup(strings, u"star_subscriptions", std::move(rows));
  column_->addWidget(group_);
  // Qualified because this class has a show() of its own that takes the subscriptions and hides
  // the one of QWidget.
  QWidget::show();
}

// Sends one menu choice and then asks for the list again. The strings are taken by value, since
// the coroutine outlives the click that started it. The reload matters to the menu as well: the
// chosen entry was disabled and stays so until show() builds new rows.
QCoro::Task<void> StarSubscriptionsSection::change(QString id, QString action) {
  const std::shared_ptr<TelegramAccount> account = readyAccountOf(container_);
  if (!account) co_return;
  const std::string subscription = id.toStdString();
  if (action == u"rejoin") {
    auto sending = guard(this, [&] { return account->send(td_api::ReuseStarSubscription(subscription)); });
    co_await sending;
  } else {
    // "cancel" sends true and "renew" sends false through the same request; any word other than
    // "rejoin" and "cancel" would count as a renewal.
    const bool cancel = action == u"cancel";
    auto sending = guard(this, [&] { return account->send(td_api::EditStarSubscription(subscription, cancel)); });
    co_await sending;
  }
  // The list shows the network's word on the change, whatever came of it.
  container_.invalidate(starSubscriptionsProvider);
}

// ---- the page -------------------------------------------------------------------------------

StarsScreen::StarsScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"telegram_stars", context), container_(container) {
  setObjectName(QStringLiteral("stars_screen"));
  const Strings strings = stringsOf(context);
  // Counts the widgets placed so far, because the earnings card is optional and shifts all that
  // follows. Inserting by index also keeps whatever the body already holds below these blocks.
  int at = 0;
  body()->insertWidget(
      at++, new Hero(kStarsStarGlyph, {gold(), deepGold()}, strings.t(u"telegram_stars"), strings.t(u"stars_intro")));

  auto* balanceBox = new QWidget;
  auto* balanceColumn = new QVBoxLayout(balanceBox);
  balanceColumn->setContentsMargins(16, 16, 16, 16);
  balanceColumn->setSpacing(8);
  auto* line = new QHBoxLayout;
  line->addStretch(1);
  auto* star = new Label(balanceBox);
  star->setPixmap(iconPixmap(Icon::StarFilled, gold(), kBalanceStar));
  line->addWidget(star);
  // Starts with the same ellipsis that show() sets while the transactions are loading.
  balance_ = new Label(QStringLiteral("\u2026"), balanceBox);
  balance_->setObjectName(QStringLiteral("stars_balance_value"));
  balance_->setFont(themeOf(context).font(kBalanceSize, 700));
  setInk(balance_, Ink::Text);
  line->addWidget(balance_);
  line->addStretch(1);
  balanceColumn->addLayout(line);
  auto* caption = new Label(strings.t(u"stars_balance"), balanceBox);
  caption->setAlignment(Qt::AlignHCenter);
  setInk(caption, Ink::Hint);
  balanceColumn->addWidget(caption);
  // One above the other, as wide as the card allows: the labels are long in some languages.
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  auto* buy = new QPushButton(strings.t(u"stars_buy"), balanceBox);
  buy->setObjectName(QStringLiteral("stars_buy"));
  buy->setMinimumHeight(themeOf(context).controlHeight);
  auto* gift = new QPushButton(strings.t(u"stars_gift"), balanceBox);
  gift->setObjectName(QStringLiteral("stars_gift"));
  gift->setFlat(true);
  gift->setIcon(QIcon(iconPixmap(Icon::Group, themeOf(context).scheme.primary, 20)));
  setLook(gift, Look::TextButton);
  gift->setMinimumHeight(themeOf(context).controlHeight);
  // Both buttons share one handler: buying and gifting go on in the bot's chat, and this page
  // sends no payment request itself.
  for (QPushButton* button : {buy, gift}) {
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, this, [this] {
      spawn(openUsername(this, container_, QStringLiteral("PremiumBot")), "stars premium bot");
    });
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMaximumWidth(kButtonsWidth);
    buttons->addWidget(button, 0, Qt::AlignHCenter);
  }
  balanceColumn->addLayout(buttons);
  body()->insertWidget(at++, new SettingsGroup(QString(), {balanceBox}));

  // The account's own revenue and affiliate programs, once their screens are registered; opened
  // without a chat, they are the account's own.
  std::vector<QWidget*> earnings;
  for (const auto& [key, page, glyph, colour] :
       {std::tuple{u"revenue", openerOf(routes::admin::Revenue{}), kRevenueGlyph, tile_colour::green()},
        std::tuple{u"affiliate_programs", openerOf(routes::admin::AffiliatePrograms{}), kAffiliateGlyph,
                   tile_colour::violet()}}) {
    // A page whose route is not registered gets no row. If neither is registered, the card is left
    // out and `at` does not advance.
    if (!hasRoute(container_, page.name)) continue;
    auto* row = glyphRow(glyph, colour, strings.t(key));
    row->setObjectName(QString::fromUtf16(key));
    // The opener is copied into the handler, as the tuples exist only for the length of the loop.
    row->setHandler([this, open = page.open] { spawn(open(this), "stars page destination"); });
    earnings.push_back(row);
  }
  if (!earnings.empty()) body()->insertWidget(at++, new SettingsGroup(QString(), std::move(earnings)));

  options_ = new StarOptionsSection(container_);
  body()->insertWidget(at++, options_);
  subscriptions_ = new StarSubscriptionsSection(container_);
  body()->insertWidget(at++, subscriptions_);
  // The history's fixed place behind everything else: 4 without the earnings card (header,
  // balance, prices, subscriptions), 5 with it. Hidden sections count too, as they are in the
  // layout from the start.
  historyAt_ = at;
  // Set up last, because show() writes to balance_ and inserts at historyAt_, and both must be
  // ready by then.
  new ViewWatch(this, container_, [this](ViewWatch& w) { show(w.watch(starTransactionsProvider)); });
}

// Draws one state of the request: an ellipsis while loading, a dash after a failure or a null
// reply, otherwise the balance and the history. The old history card is dropped first in every
// case, so a state without transactions leaves none behind and two cards never stay side by side.
void StarsScreen::show(const AsyncValue<std::shared_ptr<const td_api::StarTransactions>>& value) {
  if (history_ != nullptr) {
    history_->deleteLater();
    history_ = nullptr;
  }
  if (value.isLoading()) {
    balance_->setText(QStringLiteral("\u2026"));
    return;
  }
  const std::shared_ptr<const td_api::StarTransactions> stars = value.hasValue() ? value.value() : nullptr;
  if (!stars) {
    balance_->setText(QStringLiteral("\u2014"));
    return;
  }
  // A reply without an amount is shown as a balance of 0, unlike a failed one, which gets the
  // dash.
  balance_->setText(formatCount(stars->starAmount ? stars->starAmount->starCount : 0));
  if (stars->transactions.empty()) return;
  AppScope* scope = AppScope::of(this);
  SystemClock systemClock;
  const Clock& clock = scope != nullptr ? static_cast<const Clock&>(scope->clock()) : systemClock;
  const Strings strings = stringsOf(this);
  std::vector<QWidget*> rows;
  for (const auto& transaction : stars->transactions) {
    if (!transaction) continue;
    const std::int64_t amount = transaction->starAmount ? transaction->starAmount->starCount : 0;
    auto* row = new SettingsRow(formatChatTime(transaction->date, strings.languageCode(), clock), QString(),
                                SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("transaction"));
    row->setLeading(amount < 0 ? kMinusGlyph : kPlusGlyph, SettingsRow::Tone::Primary);
    // Only the plus has to be added, since number() writes the minus itself: 50 gives "+50 ⭐" and
    // -20 gives "-20 ⭐". Zero has no sign but takes the plus glyph and the positive tone, because
    // both of those test for less than zero.
    row->setTrailingText((amount > 0 ? QStringLiteral("+") : QString()) + QString::number(amount) +
                         QStringLiteral(" \u2B50"));
    row->setTrailingTextStyle(amount < 0 ? SettingsRow::Tone::Error : SettingsRow::Tone::Positive);
    rows.push_back(row);
  }
  history_ = new SettingsGroup(strings, u"stars_history", std::move(rows));
  body()->insertWidget(historyAt_, history_);
}

}  // namespace norvel
