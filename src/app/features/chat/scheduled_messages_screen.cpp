/*
 * Lists the messages scheduled in one chat and carries out the row menu's actions on them.
 * reload() spawns load(), which fills messages_ and the model's rows from one filtered answer;
 * refresh() then picks the page of the stacked body from bodyState(). A tap on a row's menu button
 * goes from ScheduledList through openMenu() and menu() to act(), which awaits the action and
 * loads again instead of editing the rows in place. The page can be closed while a coroutine
 * waits, so the coroutines hold it in a QPointer and check it before they use it again.
 */
#include "app/features/chat/scheduled_messages_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/date_patterns.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_search_screen.h"
#include "app/features/chat/found_message_rows.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/composer/schedule_time.h"
#include "app/features/messages/content_text.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kScheduledMessagesInset = 16;
constexpr double kScheduledMessagesGlyph = 24;
// Left edge of the text column, 16 + 24 + 16 = 56 px from the row's start.
constexpr double kScheduledMessagesTextLeft = kScheduledMessagesInset + kScheduledMessagesGlyph + 16;
constexpr double kScheduledMessagesPad = 12;
constexpr double kScheduledMessagesTitleSize = 15;
constexpr double kWhenSize = 13;

// Width left for the text between the glyph and the menu button: a row of 400 px leaves 400 - 56 -
// 48 = 296. measureRow() and paintRow() must wrap the title at this same width, or a row would be
// measured for a different number of lines than it draws.
double titleRoom(int width) { return width - kScheduledMessagesTextLeft - ScheduledMessageDelegate::kMenuWidth; }

// The list, which tells a press on a row's menu button apart from one on the rest of the row.
class ScheduledList final : public QListView {
 public:
  ScheduledList(QWidget* parent, std::function<void(std::int64_t)> onMenu)
      : QListView(parent), onMenu_(std::move(onMenu)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The point of the release decides, tested against the same rectangle in which paintRow()
    // draws the button. A hit is accepted here and does not reach QListView, which therefore does
    // not report it as a click on the row.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton &&
        ScheduledMessageDelegate::menuRect(visualRect(index)).contains(event->position().toPoint())) {
      const std::int64_t id = index.data(ListModelBase::IdRole).toLongLong();
      // This runs inside a Qt event handler, which no exception may leave.
      catchAll("scheduled row menu", [&] { onMenu_(id); });
      event->accept();
      return;
    }
    QListView::mouseReleaseEvent(event);
  }

 private:
  std::function<void(std::int64_t)> onMenu_;
};

}  // namespace

QString scheduledTitle(const td_api::Message& message, const TelegramAccount& account, const Strings& strings) {
  QString text = messagePreview(message, TelegramAccountLookup(account), strings);
  // The pair goes first: "a\r\nb" becomes "a b", while replacing the two characters one by one
  // would leave two blanks.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  // The Unicode line and paragraph separators break lines too and would upset the two-line limit
  // of the row.
  text.replace(QChar(0x2028), QLatin1Char(' '));
  text.replace(QChar(0x2029), QLatin1Char(' '));
  return text;
}

QString scheduledWhen(const td_api::Message& message, const Strings& strings) {
  const auto* at = td_api::as<td_api::MessageSchedulingStateSendAtDate>(message.schedulingState.get());
  // A state of any other type ends up here as well, since the cast is the one test made.
  if (at == nullptr) return strings.t(u"scheduled_when_online");
  const QString language = strings.languageCode();
  return formatLocalSkeleton(at->sendDate, language, u"yMMMd") + QLatin1Char(' ') +
         formatLocalSkeleton(at->sendDate, language, u"Hm");
}

// The same keys are spelled again in the entries of menu() and in the branches of act(), so a
// change here has to be made in all three places.
QStringList scheduledMenuValues() {
  return {QStringLiteral("now"), QStringLiteral("reschedule"), QStringLiteral("delete")};
}

ScheduledMessageDelegate::ScheduledMessageDelegate(std::shared_ptr<TelegramAccount> account, QObject* parent)
    : PaintedDelegate(parent), account_(std::move(account)) {}

QRect ScheduledMessageDelegate::menuRect(const QRect& row) {
  // QRect::right() is the last pixel inside the rectangle, hence the + 1: a row at 0 with width
  // 400 has right() 399, and the button starts at 352 and covers its last 48 pixels.
  return QRect(row.right() + 1 - kMenuWidth, row.top(), kMenuWidth, row.height());
}

QSize ScheduledMessageDelegate::measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                                           const Theme& theme) const {
  const td_api::Message* message = foundMessageAt(index);
  // A row without a message or account is measured as one line; paintRow() draws nothing for it.
  int lines = 1;
  if (message != nullptr && account_) {
    const QString title = scheduledTitle(*message, *account_, stringsOf(option.widget));
    lines = static_cast<int>(
        WrappedText::of(title, theme.font(kScheduledMessagesTitleSize), titleRoom(width), 2).lines.size());
  }
  // Padding, title lines, a gap of 2, the time line, padding and 1 px for the divider. With a
  // title line of 20 and a time line of 17, one line gives 12 + 20 + 2 + 17 + 12 + 1 = 64 and two
  // give 84. max(1, lines) keeps room for a line when the title is empty, and 56 is the least
  // height.
  const double height =
      kScheduledMessagesPad +
      std::ceil(QFontMetricsF(theme.font(kScheduledMessagesTitleSize)).height()) * std::max(1, lines) + 2 +
      std::ceil(QFontMetricsF(theme.font(kWhenSize)).height()) + kScheduledMessagesPad + 1;
  return {width, static_cast<int>(std::max(56.0, height))};
}

void ScheduledMessageDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                        const Theme& theme) const {
  const td_api::Message* message = foundMessageAt(index);
  if (message == nullptr || !account_) return;
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  paintRowBackground(&p, option, theme);
  const QRect r = option.rect;
  const Strings strings = stringsOf(option.widget);
  const WrappedText title = WrappedText::of(scheduledTitle(*message, *account_, strings),
                                            theme.font(kScheduledMessagesTitleSize), titleRoom(r.width()), 2);
  const QFont whenFont = theme.font(kWhenSize);
  const double whenHeight = std::ceil(QFontMetricsF(whenFont).height());
  const double block = title.height() + 2 + whenHeight;
  // Centres the text block in the height without the divider's pixel, but never closer than the
  // padding to the top. In a row of 64 with a block of 39 this is (64 - 1 - 39) / 2 = 12.
  const double top = r.top() + std::max(kScheduledMessagesPad, (r.height() - 1 - block) / 2);
  paintGlyph(p, MessageGlyph::Schedule,
             QRectF(r.left() + kScheduledMessagesInset, r.top() + (r.height() - kScheduledMessagesGlyph) / 2,
                    kScheduledMessagesGlyph, kScheduledMessagesGlyph),
             theme.hint);
  const double left = r.left() + kScheduledMessagesTextLeft;
  title.paint(p, QPointF(left, top), titleRoom(r.width()), theme.text);
  p.setFont(whenFont);
  p.setPen(theme.hint);
  const QRectF whenBox(left, top + title.height() + 2, titleRoom(r.width()), whenHeight);
  p.drawText(whenBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(whenFont).elidedText(scheduledWhen(*message, strings), Qt::ElideRight, whenBox.width()));
  const QRect menu = menuRect(r);
  paintGlyph(p, MessageGlyph::MoreVert, QRectF(menu.center().x() - 11.5, menu.center().y() - 11.5, 24, 24), theme.hint);
  if (index.row() + 1 < index.model()->rowCount()) {
    // Fills the row's last pixel line, the one measureRow() added for it.
    p.fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), theme.divider.color);
  }
  p.restore();
}

ScheduledMessagesScreen::ScheduledMessagesScreen(ProviderContainer& container, std::int64_t chatId, QWidget* parent)
    : QWidget(parent), container_(container), account_(container.read(accountProvider)), chatId_(chatId) {
  setObjectName(QStringLiteral("scheduled_messages"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  auto* body = new QWidget(this);
  body_ = new QStackedLayout(body);
  errorLabel_ = newBodyMessage(body, QStringLiteral("scheduled_error"), 24);
  spinner_ = new BusySpinner(body);
  list_ = new ScheduledList(body, [this](std::int64_t id) { openMenu(id); });
  list_->setObjectName(QStringLiteral("scheduled_list"));
  setUpMessageList(list_);
  model_ = new FoundMessagesModel(*container.read(clockProvider), this);
  delegate_ = new ScheduledMessageDelegate(account_, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  refresher_ = new PullRefresh(list_, [this] { reload(); });
  // refresh() selects these pages by widget and not by index, so the empty view can be replaced
  // later and land at another index.
  body_->addWidget(errorLabel_);
  body_->addWidget(spinner_);
  body_->addWidget(list_);
  column->addWidget(body, 1);

  followTexts(this, [this, body] {
    const Strings strings = stringsOf(this);
    bar_->setTitle(strings.t(u"scheduled_messages"));
    // The empty view holds its texts as they were made: a new language makes it anew.
    QWidget* before = empty_;
    empty_ = new EmptyState(Icon::Schedule, strings.t(u"scheduled_empty"), QString(), nullptr, body);
    empty_->setObjectName(QStringLiteral("scheduled_empty"));
    body_->addWidget(empty_);
    if (before != nullptr) {
      body_->removeWidget(before);
      before->deleteLater();
    }
    // Titles and times depend on the language, so what the delegate holds for the rows is dropped
    // before they are shown again.
    delegate_->forgetAll();
    // Has to follow the swap: removing the page that is showing makes the stacked layout switch to
    // another one, and this selects the right one again.
    refresh();
  });
  reload();
}

ScheduledMessagesScreen::~ScheduledMessagesScreen() = default;

QString ScheduledMessagesScreen::bodyState() const {
  // The error is tested first and load() does not clear it, so it wins over messages_ even when a
  // later load succeeds.
  if (error_) return QStringLiteral("error");
  if (!messages_) return QStringLiteral("spinner");
  return messages_->empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

void ScheduledMessagesScreen::refresh() {
  const QString state = bodyState();
  if (state == u"error") {
    errorLabel_->setText(*error_);
    body_->setCurrentWidget(errorLabel_);
  } else if (state == u"spinner") {
    body_->setCurrentWidget(spinner_);
  } else if (state == u"empty") {
    body_->setCurrentWidget(empty_);
  } else {
    body_->setCurrentWidget(list_);
  }
}

void ScheduledMessagesScreen::reload() { spawn(load(QPointer<ScheduledMessagesScreen>(this)), "scheduled messages"); }

QCoro::Task<void> ScheduledMessagesScreen::load(QPointer<ScheduledMessagesScreen> self) {
  if (!self) co_return;
  // Counts loads as they start, so failed ones are included.
  ++self->loads_;
  // A copy of the pointer in the coroutine keeps the account alive during the request, even if the
  // page is destroyed.
  const std::shared_ptr<TelegramAccount> account = self->account_;
  std::vector<MessagePtr> answer;
  std::exception_ptr failure;
  try {
    auto asking = ScheduledActions::scheduledMessages(*account, self->chatId_);
    answer = co_await asking;
  } catch (...) {
    // Kept for later, because the page must be checked before the failure may touch it; for a page
    // no longer shown the failure is dropped.
    failure = std::current_exception();
  }
  if (!self || !isStillShown(self.data())) co_return;
  // Comes before the branches so that the pull ends after a failure as well as after an answer.
  if (self->refresher_ != nullptr) self->refresher_->finished();
  if (failure) {
    // Failures that did not come from TDLib are not shown as text but passed on out of the
    // coroutine.
    if (!asTdFailure(failure)) std::rethrow_exception(failure);
    // The namespace is needed: the class has its own errorText(), which would hide the free
    // function.
    self->error_ = norvel::errorText(self.data(), failure);
    self->refresh();
    co_return;
  }
  // The code below and the search in openMenu() dereference each message without a check, so null
  // entries have to go first.
  std::erase_if(answer, [](const MessagePtr& message) { return message == nullptr; });
  std::vector<FoundMessageRow> rows;
  rows.reserve(answer.size());
  // The rows share the messages and must be built before the vector is moved into messages_. Both
  // then hold the same ids, which lets openMenu() search one and menu() the other.
  for (const MessagePtr& message : answer) rows.push_back({message->id, message});
  self->messages_ = std::move(answer);
  self->delegate_->forgetAll();
  self->model_->setRows(std::move(rows));
  self->refresh();
}

void ScheduledMessagesScreen::openMenu(std::int64_t messageId) {
  if (!messages_) return;
  const auto found = std::find_if(messages_->begin(), messages_->end(),
                                  [messageId](const MessagePtr& message) { return message->id == messageId; });
  if (found == messages_->end()) return;
  // Passes the shared pointer by value, so the message outlives a reload that replaces messages_
  // while the menu is open.
  spawn(menu(QPointer<ScheduledMessagesScreen>(this), *found), "scheduled row menu");
}

QCoro::Task<void> ScheduledMessagesScreen::menu(QPointer<ScheduledMessagesScreen> self, MessagePtr message) {
  if (!self) co_return;
  const int row = self->model_->rowOf(message->id);
  if (row < 0) co_return;
  // The menu hangs from the row's button: a bare anchor there, gone with the menu.
  const QRect button = ScheduledMessageDelegate::menuRect(self->list_->visualRect(self->model_->index(row)));
  auto* anchor = new QWidget(self->list_->viewport());
  // Takes the upper half of the button: in a row of 64 px the anchor is 32 high.
  anchor->setGeometry(button.adjusted(0, 0, 0, -button.height() / 2));
  std::vector<ChatMenuEntry> entries{
      {QStringLiteral("now"), QStringLiteral("send_now"), MessageGlyph::Forward},
      {QStringLiteral("reschedule"), QStringLiteral("reschedule"), MessageGlyph::Schedule},
      {QStringLiteral("delete"), QStringLiteral("delete"), MessageGlyph::DeleteOutline, false, true},
  };
  auto* popup = new ChatMenu(self, entries, false);
  popup->setObjectName(QStringLiteral("scheduled_row_menu"));
  auto picking = popup->pick(anchor);
  const std::optional<QString> value = co_await picking;
  delete anchor;
  if (!value || !isStillShown(self.data())) co_return;
  auto acting = self->act(std::move(message), *value);
  co_await acting;
}

QCoro::Task<void> ScheduledMessagesScreen::act(MessagePtr message, QString value) {
  // Taken before the first wait, since `this` may be gone after any of them; for the same reason
  // the account is held in a local and the message in a parameter.
  QPointer<ScheduledMessagesScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (value == u"now") {
    auto sending = guard(this, [&] { return ScheduledActions::sendScheduledNow(*account, message); });
    co_await sending;
  } else if (value == u"reschedule") {
    auto picking = pickScheduleTime(this);
    const std::optional<std::int64_t> date = co_await picking;
    // The time picker may stay open for long, so the page is checked again before guard gets it.
    if (!date || !isStillShown(self.data())) co_return;
    auto moving = guard(this, [&] { return ScheduledActions::reschedule(*account, message, *date); });
    co_await moving;
  } else if (value == u"delete") {
    auto deleting =
        guard(this, [&] { return ChatActions::deleteMessages(*account, message->chatId, {message->id}, true); });
    co_await deleting;
  } else {
    // An unknown value changes nothing, so it also skips the reload.
    co_return;
  }
  // What guard returned is not looked at: once it is back, the list is loaded again and shows what
  // TDLib now holds.
  if (isStillShown(self.data())) reload();
}

}  // namespace norvel
