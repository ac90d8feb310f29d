/*
 * Builds the statistics page of a chat and that of a single post, and paints the grid of headline
 * numbers. Each page's constructor takes its widgets from buildFrame, whose stack starts on a
 * spinner, and spawns load(). load() awaits TDLib, checks that the page is still shown, then
 * either switches the stack to its text or fills the column and switches to that. The page can be
 * closed while a request runs, so code after an await may touch members only once that check has
 * passed. On the chat page, show() also records the ids of the posts it lists, and openPost turns
 * a row's index back into an id to push the second page.
 */
#include "app/features/admin/statistics_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/stat_charts/stat_graph_card.h"
#include "app/features/home/open_chat.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/avatar.h"
#include "app/widgets/busy_spinner.h"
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
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace norvel {

using namespace td_api;

namespace {

// The gap serves both between the two columns and between rows. heightForWidth and paintEvent both
// compute with it and with kCellHeight, so a change to the spacing in one of them must be made in
// the other, or the last row is cut off.
constexpr int kCellGap = 12;
constexpr int kCellHeight = 64;
constexpr int kSide = 16;

// The page body both statistics pages share: the app bar over a stack of a spinner, a centred
// text and a scrolling column on the grouped background.
struct StatisticsFrame {
  // The order in the stack is fixed by buildFrame: 0 is the spinner, 1 the text, 2 the scroll
  // area. The pages rely on it when they call setCurrentIndex(2).
  QStackedLayout* stack = nullptr;
  QWidget* spinner = nullptr;
  // The chat page uses this label for TDLib's error message, the post page for a fixed text set in
  // its constructor.
  QLabel* text = nullptr;
  // Parent for everything a page adds later; `column` is its layout, so widgets appear from top to
  // bottom in the order they are added.
  QWidget* content = nullptr;
  QVBoxLayout* column = nullptr;
};

// Fills `screen` and returns plain pointers. The widgets belong to their Qt parents, so the struct
// may be copied and dropped freely. Theme values come from `context`, because `screen` is still
// being constructed and is in no window yet.
StatisticsFrame buildFrame(QWidget* screen, const QString& title, const QWidget* context) {
  StatisticsFrame frame;
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new AppBar(title, screen);
  bar->titleLabel()->setFont(themeOf(context).font(20, 600));
  outer->addWidget(bar);
  auto* body = new QWidget(screen);
  // The first widget added to a QStackedLayout becomes the current one, so adding the spinner
  // first makes it show until a page switches the stack.
  frame.stack = new QStackedLayout(body);
  frame.spinner = new BusySpinner(body);
  frame.stack->addWidget(frame.spinner);
  frame.text = new Label(body);
  frame.text->setObjectName(QStringLiteral("statistics_text"));
  // Plain text keeps a message that contains angle brackets or ampersands as it is written; a
  // QLabel left to guess could read it as rich text.
  frame.text->setTextFormat(Qt::PlainText);
  frame.text->setAlignment(Qt::AlignCenter);
  frame.text->setWordWrap(true);
  frame.text->setContentsMargins(24, 0, 24, 0);
  setInk(frame.text, Ink::Hint);
  frame.stack->addWidget(frame.text);
  auto* scroll = new QScrollArea(body);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the column follow the width of the viewport. As the horizontal scroll bar is off, content
  // kept at its own size could be cut off with no way to reach it.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent: setWidget below hands it to the scroll area, which then owns it. The
  // column layout is installed before that call, as QScrollArea requires for the widget to become
  // visible.
  frame.content = new QWidget;
  frame.content->setObjectName(QStringLiteral("statisticsBody"));
  // The screen paints the grouped background behind the scrolling column: nothing in between
  // fills. (No style sheet: it would send every card and chart of the page through the style
  // sheet machinery, which costs a good part of the page's opening.)
  frame.content->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  frame.column = new QVBoxLayout(frame.content);
  frame.column->setContentsMargins(0, 8, 0, 16);
  frame.column->setSpacing(12);
  scroll->setWidget(frame.content);
  frame.stack->addWidget(scroll);
  outer->addWidget(body, 1);
  return frame;
}

// A card of the column, inset from the page's sides.
QWidget* inset(QWidget* child, QWidget* parent) {
  // Adding `child` to the layout makes it a child of the box, so the two are destroyed together
  // and hiding the box hides the card as well.
  auto* box = new QWidget(parent);
  auto* row = new QVBoxLayout(box);
  row->setContentsMargins(kSide, 0, kSide, 0);
  row->addWidget(child);
  return box;
}

bool themeIsDark(const QWidget* context) { return themeOf(context).isDark(); }

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

// A missing value keeps the cell's zeros: the grid then paints the number for 0 and, as value and
// previous are equal and growth is 0, no change text.
ValueGrid::Cell cellOf(const Strings& strings, QStringView key, const std::shared_ptr<const StatisticalValue>& value) {
  ValueGrid::Cell cell;
  cell.label = strings.t(key);
  if (value) {
    cell.value = value->value;
    cell.previous = value->previousValue;
    cell.growth = value->growthRatePercentage;
  }
  return cell;
}

// Takes charge of `page`: with no navigator above `from` the page is deleted here, otherwise it is
// handed to the navigator. Callers must not use the pointer afterwards.
QCoro::Task<void> pushPage(QWidget* from, QWidget* page) {
  Navigator* navigator = Navigator::of(from);
  if (navigator == nullptr) {
    delete page;
    co_return;
  }
  auto pushing = navigator->push<std::any>(page);
  co_await pushing;
}

// `account` is taken by value so that the coroutine holds its own reference while the request
// runs, even if the page that started it goes away.
QCoro::Task<void> openMember(QWidget* view, std::shared_ptr<TelegramAccount> account, std::int64_t userId) {
  if (!account) co_return;
  // The view may be destroyed during the await below. The QPointer becomes null in that case, and
  // it is checked before `view` is used again.
  QPointer<QWidget> self(view);
  auto opening = guard(view, [&] { return ChatActions::openPrivateChat(*account, userId); });
  const auto chat = co_await opening;
  // Two levels are tested: the guarded call may have given no result, and the result may itself be
  // a null chat. Either way nothing opens.
  if (!chat || !*chat || !isStillShown(self)) co_return;
  openChat(view, ChatId((*chat)->id));
}

}  // namespace

ValueGrid::ValueGrid(std::vector<Cell> cells, QWidget* parent) : QWidget(parent), cells_(std::move(cells)) {
  setObjectName(QStringLiteral("value_grid"));
  // The grid paints itself and has no layout, so the surrounding layout learns its height from
  // heightForWidth; the policy flag announces that.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Both conditions must hold for an empty result. A cell that went from 0 to 40 with a growth of 0
// still gets a text, ending in "(0.0%)". Only a rise gets a sign here; for a drop the difference
// passed to compactNumber is already negative. The two leading spaces separate the text from the
// value, since paintEvent draws it directly behind.
QString ValueGrid::changeText(const Cell& cell) {
  if (cell.growth == 0 && cell.value == cell.previous) return {};
  return QStringLiteral("  ") + (rise(cell) ? QStringLiteral("+") : QString()) +
         compactNumber(cell.value - cell.previous) + QStringLiteral(" (") + oneDecimal(cell.growth) +
         QStringLiteral("%)");
}

QColor ValueGrid::riseColor() { return QColor(0x4C, 0xAF, 0x50); }

// The width plays no part, as there are always two columns. Rows are rounded up: 5 or 6 cells give
// 3 rows, so 3 * 64 + 2 * 12 = 216. An empty grid is answered apart, because the formula would
// give it -12.
int ValueGrid::heightForWidth(int) const {
  const int rows = static_cast<int>((cells_.size() + 1) / 2);
  return rows == 0 ? 0 : rows * kCellHeight + (rows - 1) * kCellGap;
}

QSize ValueGrid::sizeHint() const { return {360, heightForWidth(360)}; }

void ValueGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const Theme& theme = themeOf(this);
  // At a width of 360 each cell gets (360 - 12) / 2 = 174 and the second column starts at 186. The
  // lower bound of 0 covers a widget narrower than the gap, which would otherwise give a negative
  // width.
  const int cellWidth = std::max(0, (width() - kCellGap) / 2);
  const QFont valueFont = theme.font(22, 700);
  const QFont changeFont = theme.font(12);
  const QFont labelFont = theme.font(13);
  const QFontMetrics valueMetrics(valueFont);
  const QFontMetrics changeMetrics(changeFont);
  const QFontMetrics labelMetrics(labelFont);
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    const Cell& cell = cells_[i];
    const int column = static_cast<int>(i % 2);
    const int row = static_cast<int>(i / 2);
    const QRect box(column * (cellWidth + kCellGap), row * (kCellHeight + kCellGap), cellWidth, kCellHeight);
    const QString value = compactNumber(cell.value);
    // Capped at the cell's width. A value too long for its cell is elided below and reaches the
    // cap, so the test before the change text fails and nothing is drawn over the value.
    const int valueWidth = std::min(valueMetrics.horizontalAdvance(value), box.width());
    const int baseline = box.top() + valueMetrics.ascent() + 4;
    p.setFont(valueFont);
    p.setPen(theme.text);
    p.drawText(QPoint(box.left(), baseline), valueMetrics.elidedText(value, Qt::ElideRight, box.width()));
    const QString change = changeText(cell);
    if (!change.isEmpty() && valueWidth < box.width()) {
      p.setFont(changeFont);
      p.setPen(rise(cell) ? riseColor() : theme.error);
      // Value and change share one baseline, so the small type lines up with the large. The change
      // gets only what the value leaves: with 174 for the cell and 60 for the value, it is elided
      // at 114.
      p.drawText(QPoint(box.left() + valueWidth, baseline),
                 changeMetrics.elidedText(change, Qt::ElideRight, box.width() - valueWidth));
    }
    p.setFont(labelFont);
    p.setPen(theme.hint);
    p.drawText(QRect(box.left(), baseline + valueMetrics.descent() + 4, box.width(), labelMetrics.height()),
               Qt::AlignLeft | Qt::AlignTop, labelMetrics.elidedText(cell.label, Qt::ElideRight, box.width()));
  }
}

// Ends by spawning load(), which uses the stack, the text and the column, so the frame's pointers
// must be stored before that call.
ChatStatisticsScreen::ChatStatisticsScreen(ProviderContainer& container, const QWidget* context, std::int64_t chatId)
    : container_(container), account_(container.read(accountProvider)), chatId_(chatId) {
  setObjectName(QStringLiteral("chatStatistics"));
  // The brightness of the window the page opens in: the page itself is in none yet.
  dark_ = themeIsDark(context);
  const StatisticsFrame frame = buildFrame(this, stringsOf(context).t(u"statistics"), context);
  stack_ = frame.stack;
  spinner_ = frame.spinner;
  error_ = frame.text;
  content_ = frame.content;
  column_ = frame.column;
  spawn(load(), "chat statistics");
}

// Call it once per page: show() appends to the column, `cards_` and `posts_` without clearing
// them, so a second answer would be added below the first. Without an account nothing is sent and
// the stack stays on the spinner.
QCoro::Task<void> ChatStatisticsScreen::load() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  std::shared_ptr<const ChatStatistics> answer;
  try {
    auto reading = account_->send(GetChatStatistics(chatId_, dark_));
    answer = co_await reading;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // Comes before anything else in the handler: once the page is gone its members must not be
    // touched, and a failure of any kind is dropped. Of a page still shown, only a TDLib failure
    // becomes text; other exceptions go on to whoever runs the task.
    if (!isStillShown(self)) co_return;
    const auto td = asTdFailure(failure);
    if (!td) std::rethrow_exception(failure);
    error_->setText(td->message);
    stack_->setCurrentWidget(error_);
    co_return;
  }
  if (!isStillShown(self)) co_return;
  show(std::move(answer));
}

// Uses `account_` without a test, which holds because show() is reached only from load(), after
// its check for an account. A null period adds no line.
void ChatStatisticsScreen::addPeriod(const DateRange* period) {
  if (period == nullptr) return;
  const Strings strings = stringsOf(this);
  const Clock& clock = account_->clock();
  auto* line = new Label(formatChatTime(period->startDate, strings.languageCode(), clock) + QStringLiteral(" – ") +
                             formatChatTime(period->endDate, strings.languageCode(), clock),
                         content_);
  line->setObjectName(QStringLiteral("statistics_period"));
  line->setTextFormat(Qt::PlainText);
  setInk(line, Ink::Hint);
  column_->addWidget(inset(line, content_));
}

// `key` serves as both the text key of the title and the card's object name.
void ChatStatisticsScreen::addCard(const QString& key, const std::shared_ptr<const StatisticalGraph>& graph) {
  auto* card = new StatGraphCard(chatId_, stringsOf(this).t(key), graph, content_);
  card->setObjectName(key);
  cards_.push_back(card);
  // Hiding only the card would leave the empty box in the column, with the column's spacing of 12
  // on both sides of it. A hidden box takes up neither height nor spacing.
  auto* box = inset(card, content_);
  // The card hides itself when its graph cannot be had; its inset goes with it.
  connect(card, &StatGraphCard::resolved, box, [card, box] {
    if (card->state() == StatGraphCard::State::Failed) box->setVisible(false);
  });
  column_->addWidget(box);
}

void ChatStatisticsScreen::addHeading(const QString& key) {
  auto* heading = new SectionHeader(stringsOf(this).t(key), content_);
  heading->setObjectName(key);
  column_->addWidget(heading);
}

// Returns the row without placing it: show() collects the rows of a section and gives them to one
// SettingsGroup. Like addPeriod, it needs a non-null `account_`.
QWidget* ChatStatisticsScreen::addUserRow(std::int64_t userId, const QString& subtitle) {
  auto* row = new SettingsRow(QString::fromStdString(account_->userName(UserId(userId))), subtitle,
                              SettingsRow::Trailing::None);
  row->setObjectName(QStringLiteral("member_%1").arg(userId));
  auto* avatar = new Avatar(container_, userAvatarData(account_->users.value(userId).get(), 40, true, this), row);
  row->setLeadingWidget(avatar);
  // The screen is the connection's context, so no click arrives after its destruction. The task
  // receives its own copy of the account pointer.
  connect(row, &SettingsRow::clicked, this,
          [this, userId] { spawn(openMember(this, account_, userId), "open a member's chat"); });
  return row;
}

// Chooses the layout by the concrete type of the answer, channel or supergroup, and fills the
// column from top to bottom. The stack is switched last, so the page appears complete.
void ChatStatisticsScreen::show(std::shared_ptr<const ChatStatistics> statistics) {
  statistics_ = std::move(statistics);
  const Strings strings = stringsOf(this);
  if (auto channel = td_api::as<ChatStatisticsChannel>(statistics_)) {
    addPeriod(channel->period.get());
    values_ = new ValueGrid({cellOf(strings, u"stat_followers", channel->memberCount),
                             cellOf(strings, u"stat_views_per_post", channel->meanMessageViewCount),
                             cellOf(strings, u"stat_shares_per_post", channel->meanMessageShareCount),
                             cellOf(strings, u"stat_reactions_per_post", channel->meanMessageReactionCount),
                             cellOf(strings, u"stat_views_per_story", channel->meanStoryViewCount),
                             cellOf(strings, u"stat_reactions_per_story", channel->meanStoryReactionCount)},
                            content_);
    column_->addWidget(inset(values_, content_));
    auto* notifications = new SettingsRow(strings, u"stat_notifications_on", nullptr, SettingsRow::Trailing::None);
    notifications->setObjectName(QStringLiteral("stat_notifications_on"));
    notifications->setTrailingText(oneDecimal(channel->enabledNotificationsPercentage) + u'%');
    column_->addWidget(new SettingsGroup({}, {notifications}, content_));
    // The order here is the order of the cards on the page and in `cards_`.
    const std::pair<const char16_t*, std::shared_ptr<const StatisticalGraph>> graphs[] = {
        {u"stat_growth", channel->memberCountGraph},
        {u"stat_followers_graph", channel->joinGraph},
        {u"stat_notifications", channel->muteGraph},
        {u"stat_views_by_hour", channel->viewCountByHourGraph},
        {u"stat_views_by_source", channel->viewCountBySourceGraph},
        {u"stat_new_followers_by_source", channel->joinBySourceGraph},
        {u"stat_languages", channel->languageGraph},
        {u"stat_interactions", channel->messageInteractionGraph},
        {u"stat_reactions", channel->messageReactionGraph},
        {u"stat_story_interactions", channel->storyInteractionGraph},
    };
    for (const auto& [key, graph] : graphs) addCard(QString::fromUtf16(key), graph);
    if (!channel->recentInteractions.empty()) {
      addHeading(QStringLiteral("stat_recent_posts"));
      std::vector<QWidget*> rows;
      for (const auto& interaction : channel->recentInteractions) {
        if (!interaction) continue;
        // Entries about something other than a message, such as a story, are left out: the page
        // behind a row needs a message id.
        const auto* message = td_api::as<ChatStatisticsObjectTypeMessage>(interaction->objectType.get());
        if (message == nullptr) continue;
        const QString title = QStringLiteral("👁 %1   ↪ %2   ❤ %3")
                                  .arg(interaction->viewCount)
                                  .arg(interaction->forwardCount)
                                  .arg(interaction->reactionCount);
        auto* row = new SettingsRow(title, {}, SettingsRow::Trailing::Chevron);
        row->setObjectName(QStringLiteral("post_%1").arg(message->messageId));
        row->setLeading(Icon::Book);
        // Taken before the push, so it is the slot the id is about to fill. It counts the rows
        // shown, not the entries received: for a message, a story and a message, the last row gets
        // index 1.
        const int index = static_cast<int>(posts_.size());
        posts_.push_back(message->messageId);
        connect(row, &SettingsRow::clicked, this, [this, index] { openPost(index); });
        rows.push_back(row);
      }
      if (!rows.empty()) column_->addWidget(new SettingsGroup({}, rows, content_));
    }
  } else if (auto group = td_api::as<ChatStatisticsSupergroup>(statistics_)) {
    addPeriod(group->period.get());
    values_ = new ValueGrid(
        {cellOf(strings, u"stat_members", group->memberCount), cellOf(strings, u"stat_messages", group->messageCount),
         cellOf(strings, u"stat_viewing_members", group->viewerCount),
         cellOf(strings, u"stat_posting_members", group->senderCount)},
        content_);
    column_->addWidget(inset(values_, content_));
    const std::pair<const char16_t*, std::shared_ptr<const StatisticalGraph>> graphs[] = {
        {u"stat_growth", group->memberCountGraph},
        {u"stat_members_graph", group->joinGraph},
        {u"stat_new_members_by_source", group->joinBySourceGraph},
        {u"stat_languages", group->languageGraph},
        {u"stat_messages", group->messageContentGraph},
        {u"stat_actions", group->actionGraph},
        {u"stat_by_hour", group->dayGraph},
        {u"stat_by_weekday", group->weekGraph},
    };
    for (const auto& [key, graph] : graphs) addCard(QString::fromUtf16(key), graph);
    if (!group->topSenders.empty()) {
      std::vector<QWidget*> rows;
      for (const auto& sender : group->topSenders) {
        // The null check skips the sender but not the section, and the rows keep the order of
        // TDLib's list.
        if (sender) rows.push_back(addUserRow(sender->userId, strings.count(u"messages", sender->sentMessageCount)));
      }
      addHeading(QStringLiteral("stat_top_members"));
      column_->addWidget(new SettingsGroup({}, rows, content_));
    }
    if (!group->topAdministrators.empty()) {
      std::vector<QWidget*> rows;
      for (const auto& admin : group->topAdministrators) {
        if (!admin) continue;
        rows.push_back(addUserRow(
            admin->userId,
            strings.t(u"stat_admin_actions", {{QStringLiteral("d"), QString::number(admin->deletedMessageCount)},
                                              {QStringLiteral("b"), QString::number(admin->bannedUserCount)},
                                              {QStringLiteral("r"), QString::number(admin->restrictedUserCount)}})));
      }
      addHeading(QStringLiteral("stat_top_admins"));
      column_->addWidget(new SettingsGroup({}, rows, content_));
    }
    if (!group->topInviters.empty()) {
      std::vector<QWidget*> rows;
      for (const auto& inviter : group->topInviters) {
        if (!inviter) continue;
        rows.push_back(addUserRow(
            inviter->userId,
            strings.t(u"stat_invited", {{QStringLiteral("n"), QString::number(inviter->addedMemberCount)}})));
      }
      addHeading(QStringLiteral("stat_top_inviters"));
      column_->addWidget(new SettingsGroup({}, rows, content_));
    }
  } else {
    // An answer of neither kind shows the text instead of an empty column, and returns before the
    // switch to the scroll area.
    error_->setText(strings.t(u"nothing_here"));
    stack_->setCurrentWidget(error_);
    return;
  }
  // The stretch takes up the spare height, so a short page keeps its cards at the top instead of
  // spreading them out.
  column_->addStretch(1);
  // The scroll area is chosen by index because the frame keeps no pointer to it; `content_` lies
  // inside it and is not itself a widget of the stack.
  stack_->setCurrentIndex(2);
}

// With three posts, indexes 0 to 2 are accepted and anything else is ignored; the method is
// public, so the index need not come from a row.
void ChatStatisticsScreen::openPost(int index) {
  if (index < 0 || index >= static_cast<int>(posts_.size())) return;
  // The post's page reads the account as it is made: a tap while it starts again does nothing.
  if (!readyAccountOf(container_)) return;
  // The new page starts its own requests while it is constructed, before pushPage looks for a
  // navigator. From here on pushPage is in charge of it.
  spawn(pushPage(this, new MessageStatisticsScreen(container_, this, chatId_, posts_[static_cast<std::size_t>(index)])),
        "post statistics");
}

// Sets the text for the failure case in advance, so load() only has to switch the stack to it.
MessageStatisticsScreen::MessageStatisticsScreen(ProviderContainer& container, const QWidget* context,
                                                 std::int64_t chatId, std::int64_t messageId)
    : container_(container), account_(container.read(accountProvider)), chatId_(chatId), messageId_(messageId) {
  setObjectName(QStringLiteral("messageStatistics"));
  dark_ = themeIsDark(context);
  const StatisticsFrame frame = buildFrame(this, stringsOf(context).t(u"stat_post"), context);
  stack_ = frame.stack;
  spinner_ = frame.spinner;
  empty_ = frame.text;
  frame.text->setText(stringsOf(context).t(u"nothing_here"));
  content_ = frame.content;
  column_ = frame.column;
  // Read once per opening: a rebuild of the page (a theme or language change) reads nothing.
  spawn(load(), "post statistics");
}

QCoro::Task<void> MessageStatisticsScreen::load() {
  if (!account_) co_return;
  QPointer<QWidget> self(this);
  std::shared_ptr<const MessageStatistics> statistics;
  std::shared_ptr<const PublicForwards> forwards;
  std::exception_ptr failure;
  // Both go out before either answer is awaited, and both are awaited, so neither is left
  // running after the page has moved on.
  auto reading = account_->send(GetMessageStatistics(chatId_, messageId_, dark_));
  // Only the total count is read from this answer, so a limit of 1 is enough.
  auto counting = account_->send(GetMessagePublicForwards(chatId_, messageId_, "", 1));
  try {
    statistics = co_await reading;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    forwards = co_await counting;
  } catch (...) {
    // Keeps the failure of the first request if there was one; the second one's is then dropped.
    if (!failure) failure = std::current_exception();
  }
  if (!isStillShown(self)) co_return;
  // Tested after the page check, so failures of a closed page end silently. A TDLib failure falls
  // through to the fixed text below, without its message.
  if (failure && !asTdFailure(failure)) std::rethrow_exception(failure);
  // Both answers are needed: if either one is missing, the whole page gives way to the text, even
  // though the other arrived.
  if (failure || !statistics || !forwards) {
    stack_->setCurrentWidget(empty_);
    co_return;
  }
  const Strings strings = stringsOf(this);
  auto* goTo = new SettingsRow(strings, u"message_go_to", nullptr, SettingsRow::Trailing::None);
  goTo->setObjectName(QStringLiteral("message_go_to"));
  goTo->setLeading(Icon::OpenInNew, SettingsRow::Tone::Primary);
  connect(goTo, &SettingsRow::clicked, this, [this] { openChat(this, ChatId(chatId_), MessageId(messageId_)); });
  goTo_ = goTo;
  auto* shares = new SettingsRow(strings, u"stat_public_shares", nullptr, SettingsRow::Trailing::None);
  shares->setObjectName(QStringLiteral("stat_public_shares"));
  shares->setLeading(Icon::Share, SettingsRow::Tone::Primary);
  shares->setTrailingText(QString::number(forwards->totalCount));
  shares_ = shares;
  column_->addWidget(new SettingsGroup({}, {goTo, shares}, content_));
  const std::pair<const char16_t*, std::shared_ptr<const StatisticalGraph>> graphs[] = {
      {u"stat_interactions", statistics->messageInteractionGraph},
      {u"stat_reactions", statistics->messageReactionGraph},
  };
  // The same steps as in the chat page's addCard, including the box that disappears with a failed
  // card.
  for (const auto& [key, graph] : graphs) {
    auto* card = new StatGraphCard(chatId_, strings.t(key), graph, content_);
    card->setObjectName(QString::fromUtf16(key));
    cards_.push_back(card);
    auto* box = inset(card, content_);
    connect(card, &StatGraphCard::resolved, box, [card, box] {
      if (card->state() == StatGraphCard::State::Failed) box->setVisible(false);
    });
    column_->addWidget(box);
  }
  column_->addStretch(1);
  // Index 2 is the scroll area, as on the chat page; switching after the last widget is added
  // avoids showing a half-filled column.
  stack_->setCurrentIndex(2);
}

}  // namespace norvel
