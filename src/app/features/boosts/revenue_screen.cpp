/*
 * Shows what an owner earns and leads to the withdrawal sites. The first show event starts load(),
 * which gathers the answers in local variables, moves them into the members once the page is known
 * to be still there, and lets rebuild() turn them into rows, graphs and buttons. The buttons start
 * coroutines that prompt for what the request needs, ask the network for an address and hand it to
 * openWithdrawal(), which opens secure addresses only. A page can close during a wait, so the
 * coroutines test a QPointer to it before they use it again. The group price dialog at the end
 * works without the page.
 */
#include "app/features/boosts/revenue_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/money_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/features/boosts/boost_rules.h"
#include "app/features/boosts/row_button.h"
#include "app/features/links/link_opener.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr Icon kOutGlyph = Icon::ArrowOutgoing;
constexpr Icon kRefundGlyph = Icon::ReturnArrow;
constexpr Icon kInGlyph = Icon::ArrowIncoming;
constexpr Icon kAdGlyph = Icon::Campaign;

// Joins a plain Latin-1 prefix with the error's UTF-8 text, so `what` must stay free of other
// characters.
QString errorLine(const char* what, const TdException& error) {
  return QString::fromLatin1(what) + QString::fromStdString(error.what());
}

}  // namespace

RevenueScreen::RevenueScreen(ProviderContainer& container, std::shared_ptr<const td_api::MessageSender> owner,
                             std::optional<std::int64_t> chatId, const QWidget* context)
    : SettingsPage(u"revenue", context), container_(container), owner_(std::move(owner)), chatId_(chatId) {
  setObjectName(QStringLiteral("revenue_screen"));
  // May be null. load() and the withdrawals test it and then end without a request.
  account_ = readyAccountOf(container_);
  empty_ = new Label(stringsOf(context).t(u"revenue_none"));
  empty_->setObjectName(QStringLiteral("revenue_none"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  empty_->setMinimumHeight(200);
  setInk(empty_, Ink::Hint);
  // Said only once both parts are known to be missing, not while they load.
  empty_->hide();
  // Takes place 0 of the body. rebuild() puts the content at place 1 and counts on this label
  // being there, hidden or not.
  body()->insertWidget(0, empty_);
}

std::int64_t RevenueScreen::graphChatId() const {
  if (chatId_) return *chatId_;
  // With a user as owner and no chat id neither branch applies, and the graphs get 0.
  if (const auto* chat = td_api::as<td_api::MessageSenderChat>(owner_.get())) return chat->chatId;
  return 0;
}

void RevenueScreen::showEvent(QShowEvent* event) {
  SettingsPage::showEvent(event);
  // A page gets a show event each time it comes back into view. The flag is set before the load
  // starts, so a second event during the waits does not ask again or build the rows twice.
  if (started_) return;
  started_ = true;
  spawn(guarded(this, load()), "revenue");
}

QCoro::Task<void> RevenueScreen::load() {
  QPointer<QWidget> self(this);
  if (!account_ || !owner_) co_return;
  // Read before the first wait, because the theme is looked up through the page, which may be gone
  // later.
  const bool dark = themeOf(this).isDark();
  // Both parts are asked for together; every answer is awaited, so none is left behind. The
  // answers are kept here until the page is known to be still there.
  const std::shared_ptr<TelegramAccount> account = account_;
  // Like the account, copied out of the page: between the first wait and the check at the end this
  // coroutine reads no member.
  const std::optional<std::int64_t> chatId = chatId_;
  std::shared_ptr<const td_api::ChatRevenueStatistics> chatRevenue;
  std::shared_ptr<const td_api::StarRevenueStatistics> starRevenue;
  std::vector<std::shared_ptr<const td_api::ChatRevenueTransaction>> transactions;
  // Sent first but awaited last, so the star answer does not wait for the chat answers to be asked
  // for.
  auto askingStars = account->send(td_api::GetStarRevenueStatistics(owner_, dark));
  if (chatId) {
    auto askingChat = account->send(td_api::GetChatRevenueStatistics(*chatId, dark));
    // One request for at most 50 entries; the page asks for no further ones.
    auto listing = account->send(td_api::GetChatRevenueTransactions(*chatId, "", 50));
    // Each answer has its own try block. A failure leaves only its own variable empty, and the
    // awaits after it still run.
    try {
      chatRevenue = co_await askingChat;
    } catch (const TdException& error) {
      debugLog(errorLine("chat revenue unavailable: ", error).toStdString());
    }
    try {
      const auto listed = co_await listing;
      // Transactions belong to the TON part: without it they are not shown.
      if (listed && chatRevenue) transactions = listed->transactions;
    } catch (const TdException& error) {
      debugLog(errorLine("chat revenue transactions unavailable: ", error).toStdString());
    }
  }
  try {
    starRevenue = co_await askingStars;
  } catch (const TdException& error) {
    debugLog(errorLine("star revenue unavailable: ", error).toStdString());
  }
  // From here on members are written, so a page closed during the waits must end the load here.
  if (!isStillShown(self)) co_return;
  chatRevenue_ = std::move(chatRevenue);
  starRevenue_ = std::move(starRevenue);
  transactions_ = std::move(transactions);
  rebuild();
}

// Builds the page from the stored answers. It appends to the row and graph lists and inserts a new
// content widget without removing an earlier one, so it relies on running once, which started_
// ensures.
void RevenueScreen::rebuild() {
  if (!chatRevenue_ && !starRevenue_) {
    empty_->show();
    return;
  }
  const Strings strings = stringsOf(this);
  // Has no parent until the last line puts it into the body, so the column is filled before it
  // becomes part of the page.
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Both parts use the same button text; the object name tells the two buttons apart.
  const auto button = [&](const char* name) {
    return rowButton(strings.t(u"revenue_withdraw"), QString::fromLatin1(name), this);
  };
  if (chatRevenue_) {
    column->addWidget(new SectionHeader(strings.t(u"revenue_ads")));
    // The amount may be missing while the statistics are there: the row then shows 0 TON and gets
    // no withdrawal button.
    const td_api::ChatRevenueAmount* amount = chatRevenue_->revenueAmount.get();
    const QString currency = amount ? QString::fromStdString(amount->cryptocurrency) : QStringLiteral("TON");
    tonRow_ = new SettingsRow(
        formatTon(amount ? amount->availableAmount : 0, currency),
        strings.t(u"revenue_total", {{QStringLiteral("n"), formatTon(amount ? amount->totalAmount : 0, currency)}}),
        SettingsRow::Trailing::None);
    tonRow_->setObjectName(QStringLiteral("ton_amount"));
    // Without permission to withdraw tonWithdraw_ stays null, which withButton() takes as a row
    // without a button.
    if (amount && amount->withdrawalEnabled) {
      tonWithdraw_ = button("ton_withdraw");
      QObject::connect(tonWithdraw_, &QPushButton::clicked, this,
                       [this] { spawn(guarded(this, withdrawTon()), "withdraw ton"); });
    }
    // The order in this list is the order in the group: the amount, the two graphs, then the
    // transactions.
    std::vector<QWidget*> children{withButton(tonRow_, tonWithdraw_)};
    for (const auto& graph : {std::pair{u"revenue_graph", chatRevenue_->revenueGraph},
                              std::pair{u"revenue_by_hour", chatRevenue_->revenueByHourGraph}}) {
      // Chat statistics are only asked for when a chat id was given, so this is that channel's id
      // here.
      auto* card = new StatGraphCard(graphChatId(), strings.t(graph.first), graph.second);
      graphs_.push_back(card);
      children.push_back(card);
    }
    for (const auto& transaction : transactions_) {
      if (!transaction) continue;
      const td_api::ChatRevenueTransactionType* type = transaction->type.get();
      // Only withdrawals and refunds are told apart; any other type falls through to the incoming
      // arrow.
      const Icon glyph = td_api::as<td_api::ChatRevenueTransactionTypeFragmentWithdrawal>(type) != nullptr ? kOutGlyph
                         : td_api::as<td_api::ChatRevenueTransactionTypeFragmentRefund>(type) != nullptr ? kRefundGlyph
                                                                                                         : kInGlyph;
      auto* row = new SettingsRow(
          formatTon(transaction->cryptocurrencyAmount, QString::fromStdString(transaction->cryptocurrency)), QString(),
          SettingsRow::Trailing::None);
      row->setObjectName(QStringLiteral("revenue_transaction"));
      row->setLeading(glyph, SettingsRow::Tone::Primary);
      transactionRows_.push_back(row);
      children.push_back(row);
    }
    column->addWidget(new SettingsGroup(QString(), std::move(children)));
  }
  if (starRevenue_) {
    column->addWidget(new SectionHeader(strings.t(u"revenue_stars")));
    const td_api::StarRevenueStatus* status = starRevenue_->status.get();
    // Stays null when the status or its amount is missing; revenueStarText() is handed the null
    // and the button below counts it as 0.
    const td_api::StarAmount* available = status ? status->availableAmount.get() : nullptr;
    starRow_ = new SettingsRow(
        revenueStarText(available),
        strings.t(u"revenue_total",
                  {{QStringLiteral("n"), revenueStarText(status ? status->totalAmount.get() : nullptr)}}),
        SettingsRow::Trailing::None);
    starRow_->setObjectName(QStringLiteral("star_amount"));
    // The button needs permission and no waiting time left: with nextWithdrawalIn at 3600 the
    // balance is shown without a button. This is decided once, so the button does not appear by
    // itself when the time runs out on an open page.
    if (status && status->withdrawalEnabled && status->nextWithdrawalIn == 0) {
      starWithdraw_ = button("star_withdraw");
      // Copied into the click handler, so the prompt names the whole stars known when the page was
      // built.
      const std::int64_t stars = available ? available->starCount : 0;
      QObject::connect(starWithdraw_, &QPushButton::clicked, this,
                       [this, stars] { spawn(guarded(this, withdrawStars(stars)), "withdraw stars"); });
    }
    std::vector<QWidget*> children{withButton(starRow_, starWithdraw_)};
    auto* card = new StatGraphCard(graphChatId(), strings.t(u"revenue_graph"), starRevenue_->revenueByDayGraph);
    graphs_.push_back(card);
    children.push_back(card);
    const auto* user = td_api::as<td_api::MessageSenderUser>(owner_.get());
    // The signed-in user's own revenue gets no advertising row. With account 7, owner user 7 has
    // none, while owner user 9 has one, and so does an owner that is a chat, for which `user` is
    // null.
    if (user == nullptr || (account_ && user->userId != account_->myId().value())) {
      adRow_ = new SettingsRow(strings, u"revenue_ad_account", nullptr, SettingsRow::Trailing::Chevron);
      adRow_->setObjectName(QStringLiteral("revenue_ad_account"));
      adRow_->setLeading(kAdGlyph, SettingsRow::Tone::Primary);
      adRow_->setHandler([this] { spawn(guarded(this, openAdAccount()), "ad account"); });
      children.push_back(adRow_);
    }
    column->addWidget(new SettingsGroup(QString(), std::move(children)));
  }
  body()->insertWidget(1, content_);
}

// Asks for the two-step password with hidden input. A cancelled prompt and an empty entry both
// give nullopt, so callers have one case to stop on. It uses no member after the wait; the callers
// check the page themselves.
QCoro::Task<std::optional<std::string>> RevenueScreen::askPassword() {
  const Strings strings = stringsOf(this);
  PromptOptions options;
  options.obscure = true;
  auto asking = promptText(this, strings.t(u"password"), strings.t(u"revenue_withdraw"), options);
  const std::optional<QString> password = co_await asking;
  if (!password || password->isEmpty()) co_return std::nullopt;
  co_return password->toStdString();
}

// Opens an address from the network in the browser. Callers check that the page is still shown
// before they call, since a refusal needs the page for its toast.
QCoro::Task<void> RevenueScreen::openWithdrawal(std::shared_ptr<const td_api::HttpUrl> address) {
  if (!address) co_return;
  // The network's withdrawal and advertising sites take the account's password: anything but a
  // secure address is not opened.
  const QUrl url(QString::fromStdString(address->url), QUrl::StrictMode);
  // Strict parsing makes a malformed address invalid instead of repairing it. A plain http address
  // fails on the scheme, and an https one without a host fails on the last test.
  if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) {
    debugLog("revenue address refused: not https");
    showToast(this, stringsOf(this).t(u"err_GENERIC"));
    co_return;
  }
  auto opening = openOutside(this, url);
  co_await opening;
}

// Asks for the amount, then the password, then the withdrawal address, and ends quietly when a
// prompt is cancelled. `available` only fills the prompt's text.
QCoro::Task<void> RevenueScreen::withdrawStars(std::int64_t available) {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  const Strings strings = stringsOf(this);
  PromptOptions options;
  options.keyboard = KeyboardKind::Number;
  // With 250 available the prompt reads as a star followed by (≤ 250).
  auto asking = promptText(this, QStringLiteral("\u2B50 (\u2264 ") + QString::number(available) + u')',
                           strings.t(u"revenue_withdraw"), options);
  const std::optional<QString> typed = co_await asking;
  if (!typed || !isStillShown(self)) co_return;
  const std::optional<std::int64_t> stars = wholeNumber(*typed);
  // Zero and negative amounts end here, before the password is asked for.
  if (!stars || *stars <= 0) co_return;
  auto passwording = askPassword();
  std::optional<std::string> password = co_await passwording;
  if (!password || !isStillShown(self)) co_return;
  const std::int64_t count = *stars;
  auto withdrawing =
      guard(this, [&] { return account_->send(td_api::GetStarWithdrawalUrl(owner_, count, std::move(*password))); });
  const auto address = co_await withdrawing;
  // An empty result means there is no address to open.
  if (!address || !isStillShown(self)) co_return;
  co_await openWithdrawal(*address);
}

// Asks for no amount, as the request carries only the chat and the password. Without a chat id
// there is no TON revenue to withdraw, so it ends at once.
QCoro::Task<void> RevenueScreen::withdrawTon() {
  QPointer<QWidget> self(this);
  if (!account_ || !chatId_) co_return;
  auto passwording = askPassword();
  std::optional<std::string> password = co_await passwording;
  if (!password || !isStillShown(self)) co_return;
  const std::int64_t chatId = *chatId_;
  auto withdrawing =
      guard(this, [&] { return account_->send(td_api::GetChatRevenueWithdrawalUrl(chatId, std::move(*password))); });
  const auto address = co_await withdrawing;
  if (!address || !isStillShown(self)) co_return;
  co_await openWithdrawal(*address);
}

// Needs no password prompt, but its address passes the same https check as the withdrawals.
QCoro::Task<void> RevenueScreen::openAdAccount() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  auto asking = guard(this, [&] { return account_->send(td_api::GetStarAdAccountUrl(owner_)); });
  const auto address = co_await asking;
  if (!address || !isStillShown(self)) co_return;
  co_await openWithdrawal(*address);
}

QCoro::Task<void> setGroupMessagePrice(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                       std::int64_t current) {
  QPointer<QWidget> from(context);
  if (!account) co_return;
  const Strings strings = stringsOf(context);
  PromptOptions options;
  // The present price is filled in, so confirming the prompt unchanged sends the same price again.
  options.initial = QString::number(current);
  options.keyboard = KeyboardKind::Number;
  auto asking = promptText(context, QStringLiteral("\u2B50 (0 = ") + strings.t(u"free") + u')',
                           strings.t(u"group_message_price"), options);
  const std::optional<QString> typed = co_await asking;
  // `context` is used again by the guard below, so it has to be still shown.
  if (!typed || !isStillShown(from)) co_return;
  const std::optional<std::int64_t> stars = wholeNumber(*typed);
  // Zero passes here, unlike in withdrawStars(), because it makes messages free.
  if (!stars || *stars < 0) co_return;
  const std::int64_t count = *stars;
  auto setting = guard(context, [&] { return account->send(td_api::SetChatPaidMessageStarCount(chatId, count)); });
  co_await setting;
}

}  // namespace norvel
