/*
 * Shows the affiliate programs already joined and those open to join, and lets the user join one,
 * copy its link or leave it. load() fetches both lists and hands them to rebuild(), which replaces
 * the whole content; the rows it makes start join() or showLink(). After joining or leaving, these
 * call load() again instead of editing the lists in place. The page can close during an await, so
 * the coroutines hold a QPointer and check it before they touch the page again. openAffiliateLink
 * works without the page and opens the chat found for a username and referrer.
 */
#include "app/features/boosts/affiliate_programs_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/home/open_chat.h"
#include "app/features/stickers/sticker_glyphs.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

constexpr Icon kSortGlyph = Icon::Sort;
constexpr Icon kCopyGlyph = Icon::Copy;
constexpr Icon kUnlinkGlyph = Icon::LinkOff;
constexpr int kAvatar = 40;

// The count is written without digit grouping, followed by a star character.
QString stars(std::int64_t count) { return QString::number(count) + QStringLiteral(" \u2B50"); }

}  // namespace

AffiliateProgramsScreen::AffiliateProgramsScreen(ProviderContainer& container,
                                                 std::shared_ptr<const td_api::AffiliateType> affiliate,
                                                 const QWidget* context)
    : SettingsPage(u"affiliate_programs", context),
      container_(container),
      affiliate_(std::move(affiliate)),
      order_(std::make_shared<const td_api::AffiliateProgramSortOrderProfitability>()) {
  setObjectName(QStringLiteral("affiliate_programs_screen"));
  // Fetched once and kept for the life of the page. It can be null, so the methods that use it
  // test it first.
  account_ = readyAccountOf(container_);
  const Strings strings = stringsOf(context);
  sort_ = new QToolButton;
  sort_->setObjectName(QStringLiteral("affiliate_sort"));
  sort_->setAutoRaise(true);
  sort_->setIconSize(QSize(24, 24));
  // The glyph gets its color while it is made, so the callback makes a new icon each time it runs.
  followTheme(sort_,
              [this](const Theme&) { sort_->setIcon(stickers_glyphs::icon(kSortGlyph, onAppBarOf(sort_), 24)); });
  sortMenu_ = new QMenu(sort_);
  sortMenu_->setObjectName(QStringLiteral("affiliate_sort_menu"));
  // The key serves as both the label's text key and the action's object name. The connection
  // captures the order by value, since it outlives this constructor.
  const auto entry = [&](const char16_t* key, std::shared_ptr<const td_api::AffiliateProgramSortOrder> order) {
    QAction* action = sortMenu_->addAction(strings.t(key));
    action->setObjectName(QString::fromUtf16(key));
    QObject::connect(action, &QAction::triggered, this, [this, order] { sortBy(order); });
  };
  entry(u"affiliate_sort_profit", std::make_shared<const td_api::AffiliateProgramSortOrderProfitability>());
  entry(u"affiliate_sort_revenue", std::make_shared<const td_api::AffiliateProgramSortOrderRevenue>());
  entry(u"affiliate_sort_new", std::make_shared<const td_api::AffiliateProgramSortOrderCreationDate>());
  QObject::connect(sort_, &QToolButton::clicked, this,
                   [this] { sortMenu_->popup(sort_->mapToGlobal(QPoint(0, sort_->height()))); });
  appBar()->addAction(sort_);
  spinner_ = new BusySpinner;
  spinner_->setMinimumHeight(160);
  body()->insertWidget(0, spinner_);
  content_ = new QWidget;
  // Hidden until the first rebuild() swaps it with the spinner; a later load leaves the current
  // lists visible while it runs.
  content_->hide();
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  body()->insertWidget(1, content_);
  // Started last because a QCoro task runs at once up to its first suspension: the account, the
  // order and the widgets that load() and rebuild() use must exist by then.
  spawn(guarded(this, load()), "affiliate programs");
}

QString AffiliateProgramsScreen::botName(std::int64_t userId) const {
  return account_ ? QString::fromStdString(account_->userName(UserId(userId))) : QString();
}

void AffiliateProgramsScreen::sortBy(std::shared_ptr<const td_api::AffiliateProgramSortOrder> order) {
  if (!order) return;
  // Stored before load() starts, because load() copies the order before its first await.
  order_ = std::move(order);
  // The lists on screen stay until both answers of the new order are in.
  spawn(guarded(this, load()), "affiliate programs");
}

// Sends the two requests one after the other and stores the results only when both have arrived,
// so joined_ and available_ come from the same load. On failure or when overtaken it leaves both
// untouched, and the lists on screen stay.
QCoro::Task<void> AffiliateProgramsScreen::load() {
  QPointer<QWidget> self(this);
  if (!account_) co_return;
  // Each load takes a new ticket. If the user picks two orders quickly, the first load finds after
  // its awaits that its ticket is no longer the newest and drops its lists, even when its answers
  // arrive last.
  const std::uint64_t ticket = loads_.next();
  // Past an await the page may be gone: the requests read copies, never the page.
  const std::shared_ptr<TelegramAccount> account = account_;
  const std::shared_ptr<const td_api::AffiliateType> affiliate = affiliate_;
  const std::shared_ptr<const td_api::AffiliateProgramSortOrder> order = order_;
  std::shared_ptr<const td_api::ConnectedAffiliatePrograms> joined;
  std::shared_ptr<const td_api::FoundAffiliatePrograms> available;
  try {
    auto joining = account->send(td_api::GetConnectedAffiliatePrograms(affiliate, "", 50));
    joined = co_await joining;
    // A page closed meanwhile asks for nothing more.
    if (!isStillShown(self)) co_return;
    auto searching = account->send(td_api::SearchAffiliatePrograms(affiliate, order, "", 50));
    available = co_await searching;
  } catch (const TdException&) {
    // An overtaken load fails silently, since a newer one is already under way.
    if (isStillShown(self) && loads_.isNewest(ticket)) showError(this, std::current_exception());
    co_return;
  }
  // A load that a later one overtook (an earlier sort order) brings lists nobody asked for now.
  if (!isStillShown(self) || !loads_.isNewest(ticket)) co_return;
  joined_ = std::move(joined);
  available_ = std::move(available);
  rebuild();
}

// Builds the content anew from the stored lists and does nothing until both are present. The
// joined section appears only when there are joined programs, while the header of the available
// section is shown even above an empty list.
void AffiliateProgramsScreen::rebuild() {
  if (!joined_ || !available_) return;
  spinner_->hide();
  content_->show();
  // takeAt passes the layout item to the caller, so it is deleted here. The widget goes through
  // deleteLater, which waits for the event loop, so a row still handling an event is not destroyed
  // under it.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // These pointers refer to the widgets just given up for deletion, so they are reset before new
  // rows are added. joinedHeader_ stays null when nothing is joined.
  joinedRows_.clear();
  availableRows_.clear();
  joinedHeader_ = nullptr;
  const Strings strings = stringsOf(this);
  auto* hint = new Label(strings.t(u"affiliate_hint"));
  hint->setObjectName(QStringLiteral("affiliate_hint"));
  hint->setWordWrap(true);
  hint->setContentsMargins(16, 12, 16, 4);
  setInk(hint, Ink::Hint);
  column_->addWidget(hint);
  if (!joined_->programs.empty()) {
    joinedHeader_ = new SectionHeader(strings.t(u"affiliate_my"));
    joinedHeader_->setObjectName(QStringLiteral("affiliate_my"));
    column_->addWidget(joinedHeader_);
    std::vector<QWidget*> rows;
    for (const auto& program : joined_->programs) {
      // Null entries are skipped, so there can be fewer rows than programs.
      if (!program) continue;
      auto* row = new SettingsRow(botName(program->botUserId),
                                  affiliateCommission(program->parameters.get(), strings) + QStringLiteral(" \u00B7 ") +
                                      stars(program->revenueStarCount),
                                  SettingsRow::Trailing::Chevron);
      row->setObjectName(QStringLiteral("joined_program"));
      row->setTitleElided(true);
      row->setLeadingWidget(new UserAvatar(container_, program->botUserId, kAvatar, true));
      // The handler shares ownership of its program, which therefore stays valid after a later
      // load replaces joined_.
      row->setHandler([this, program] { spawn(guarded(this, showLink(program)), "affiliate link"); });
      joinedRows_.push_back(row);
      rows.push_back(row);
    }
    column_->addWidget(new SettingsGroup(QString(), std::move(rows)));
  }
  auto* availableHeader = new SectionHeader(strings.t(u"affiliate_available"));
  availableHeader->setObjectName(QStringLiteral("affiliate_available"));
  column_->addWidget(availableHeader);
  std::vector<QWidget*> rows;
  for (const auto& program : available_->programs) {
    if (!program) continue;
    auto* row = new SettingsRow(botName(program->botUserId),
                                affiliateCommission(program->info ? program->info->parameters.get() : nullptr, strings),
                                SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("available_program"));
    row->setTitleElided(true);
    row->setLeadingWidget(new UserAvatar(container_, program->botUserId, kAvatar, true));
    row->setTrailingText(strings.t(u"affiliate_join"));
    row->setTrailingTextStyle(SettingsRow::Tone::Primary);
    row->setHandler([this, program] { spawn(guarded(this, join(program)), "join an affiliate program"); });
    availableRows_.push_back(row);
    rows.push_back(row);
  }
  if (!rows.empty()) column_->addWidget(new SettingsGroup(QString(), std::move(rows)));
}

// Asks for consent, connects the program, reloads the lists and then shows the new link. The
// connected program is held in a local, so the reload cannot take it away before showLink() gets
// it.
QCoro::Task<void> AffiliateProgramsScreen::join(std::shared_ptr<const td_api::FoundAffiliateProgram> program) {
  QPointer<QWidget> self(this);
  if (!program || !account_) co_return;
  const Strings strings = stringsOf(this);
  const QString rate = affiliateCommission(program->info ? program->info->parameters.get() : nullptr, strings);
  auto asking = confirm(this, botName(program->botUserId),
                        {.message = strings.t(u"affiliate_join_hint", {{QStringLiteral("rate"), rate}}),
                         .confirmLabel = strings.t(u"affiliate_join"),
                         .destructive = false});
  const bool yes = co_await asking;
  if (!yes || !isStillShown(self)) co_return;
  const std::int64_t bot = program->botUserId;
  auto joining = guard(this, [&] { return account_->send(td_api::ConnectAffiliateProgram(affiliate_, bot)); });
  const auto joined = co_await joining;
  // The outer test covers a request that gave no result, the inner one a result that holds a null
  // object.
  if (!joined || !*joined || !isStillShown(self)) co_return;
  // Awaited before the sheet opens, so the lists behind it have had their chance to refresh.
  co_await load();
  if (!isStillShown(self)) co_return;
  co_await showLink(*joined);
}

// Shows one joined program in a bottom sheet and acts on the choice after the sheet has closed.
// The sheet's rows only close it with a word, "copy" or "disconnect"; the work is done here, where
// the page can be checked first.
QCoro::Task<void> AffiliateProgramsScreen::showLink(std::shared_ptr<const td_api::ConnectedAffiliateProgram> program) {
  QPointer<QWidget> self(this);
  if (!program || !account_) co_return;
  const std::int64_t bot = program->botUserId;
  auto refreshing = guard(this, [&] { return account_->send(td_api::GetConnectedAffiliateProgram(affiliate_, bot)); });
  // The row's data may be older than the server's, so the counts and the link are fetched again.
  // When that brings nothing, the program passed in is shown as it is.
  if (const auto fresh = co_await refreshing; fresh && *fresh) program = *fresh;
  if (!isStillShown(self)) co_return;
  const Strings strings = stringsOf(this);
  const Theme& theme = themeOf(this);
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("affiliate_link_sheet"));
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(0);
  auto* title = new Label(botName(bot), sheet);
  title->setObjectName(QStringLiteral("affiliate_bot"));
  title->setFont(theme.font(17, 700));
  title->setContentsMargins(16, 8, 16, 0);
  setInk(title, Ink::Text);
  column->addWidget(title);
  auto* rate = new Label(affiliateCommission(program->parameters.get(), strings), sheet);
  rate->setContentsMargins(16, 2, 16, 8);
  setInk(rate, Ink::Hint);
  column->addWidget(rate);
  // Adds a row with a label and a value; the key gives both the label and the object name.
  const auto dense = [&](const char16_t* key, const QString& value) {
    auto* row = new SettingsRow(strings, key, nullptr, SettingsRow::Trailing::None, sheet);
    row->setObjectName(QString::fromUtf16(key));
    row->setTrailingText(value);
    column->addWidget(row);
  };
  dense(u"affiliate_users", QString::number(program->userCount));
  dense(u"affiliate_earned", stars(program->revenueStarCount));
  const QString url = QString::fromStdString(program->url);
  auto* link = new SettingsRow(url, QString(), SettingsRow::Trailing::None, sheet);
  link->setObjectName(QStringLiteral("affiliate_copy"));
  link->setLeading(kCopyGlyph, SettingsRow::Tone::Primary);
  // The value is wrapped as a QString to match the type that showBottomSheet is asked for below.
  link->setHandler([sheet] { Navigator::close(sheet, std::any(QStringLiteral("copy"))); });
  column->addWidget(link);
  // A program that is already disconnected still shows its figures and link but has no row for
  // leaving.
  if (!program->isDisconnected) {
    auto* unlink = new SettingsRow(strings, u"affiliate_disconnect", nullptr, SettingsRow::Trailing::None, sheet);
    unlink->setObjectName(QStringLiteral("affiliate_disconnect"));
    unlink->setLeading(kUnlinkGlyph, SettingsRow::Tone::Error);
    unlink->setTitleTone(SettingsRow::Tone::Error);
    unlink->setHandler([sheet] { Navigator::close(sheet, std::any(QStringLiteral("disconnect"))); });
    column->addWidget(unlink);
  }
  auto choosing = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await choosing;
  // An empty result means the sheet was closed without a choice, so nothing happens.
  if (!chosen || !isStillShown(self)) co_return;
  if (*chosen == u"copy") {
    // Copies the same text the row showed, taken from the refreshed program.
    copyText(this, url);
    showToast(this, strings.t(u"link_copied"));
    co_return;
  }
  if (*chosen != u"disconnect") co_return;
  // Leaving a program ends its link for every user it would still bring: asked first.
  auto asking =
      confirm(this, strings.t(u"affiliate_disconnect"),
              {.message = botName(bot), .confirmLabel = strings.t(u"affiliate_disconnect"), .destructive = true});
  const bool yes = co_await asking;
  if (!yes || !isStillShown(self)) co_return;
  // The request names the program by its link, not by its bot. The original string is sent rather
  // than the QString made for display.
  const std::string address = program->url;
  auto leaving = guard(this, [&] { return account_->send(td_api::DisconnectAffiliateProgram(affiliate_, address)); });
  co_await leaving;
  // The result of the request is not examined: the reload runs either way, and the lists then show
  // what the server reports.
  if (isStillShown(self)) co_await load();
}

// Looks up the chat behind an affiliate link and opens it; without an account or a chat found it
// ends without opening anything. The strings and the account are taken by value because the
// coroutine can outlive the caller's own copies.
QCoro::Task<void> openAffiliateLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString username,
                                    QString referrer) {
  // The context is a plain pointer that may dangle after the await, so this QPointer is tested
  // before the context is used again.
  QPointer<QWidget> from(context);
  if (!account) co_return;
  const std::string name = username.toStdString();
  const std::string ref = referrer.toStdString();
  // Capturing by reference works here because the name and the referrer live in the coroutine's
  // frame, which lasts through the await.
  auto asking = guard(context, [&] { return account->send(td_api::SearchChatAffiliateProgram(name, ref)); });
  const auto chat = co_await asking;
  if (!chat || !*chat || !isStillShown(from)) co_return;
  openChat(context, ChatId((*chat)->id));
}

}  // namespace norvel
