/*
 * Shows a call's text messages in a panel and lets the user write, delete and report them. Each
 * session change runs refresh, which syncs the model; the model's insert or reset signals then
 * make the list measure rows, move its prefix sums of row tops and adjust the scroll range.
 * Painting turns those tops into viewport positions and lays out texts only for the rows it
 * reaches. Scrolling near the top runs the other way: the panel asks the model for older messages,
 * and the resulting insert comes back to the list. A hidden list puts layout off until it is
 * shown, so row positions are current only after that.
 */
#include "app/features/calls/video_chat_messages.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/messages/content_text.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kVideoChatMessagesInset = 16;
constexpr double kVideoChatMessagesPad = 6;
constexpr double kVideoChatMessagesNameSize = 14;
constexpr double kTextSize = 14;
// Counted into the stars' width, so both the wrapped text and the elided name end this far before
// the price.
constexpr double kStarsGap = 12;
constexpr double kPanelShare = 0.6;
constexpr int kScrollStep = 20;
constexpr int kBottomSlack = 4;  // this close to the end counts as following the newest message

// Plain text format is set because QStaticText otherwise guesses, and a message holding something
// like "<b>" would be drawn as rich text. Preparing with the font here moves the layout cost out
// of the first draw.
QStaticText laidOutText(const QString& text, const QFont& font) {
  QStaticText out(text);
  out.setTextFormat(Qt::PlainText);
  out.setPerformanceHint(QStaticText::AggressiveCaching);
  out.prepare(QTransform(), font);
  return out;
}

// A message without text gives an empty string; its row still gets a sender line.
QString plainTextOf(const td_api::GroupCallMessage& message) {
  return message.text != nullptr ? QString::fromStdString(message.text->text) : QString();
}

}  // namespace

// ---- the model ---------------------------------------------------------------------------------

void GroupCallMessagesModel::sync(const std::vector<MessagePtr>& messages) {
  const std::size_t shown = rows_.size();
  const std::size_t end = first_ + shown;
  const bool appended =
      shown > 0 && messages.size() >= end && messages[first_] == rows_.front() && messages[end - 1] == rows_.back();
  if (appended) {
    if (messages.size() == end) return;
    // Rows are numbered from first_, not from the session's start: with first_ 300, 200 rows shown
    // and 501 messages, the new one is row 501 - 300 - 1 = 200.
    beginInsertRows({}, static_cast<int>(shown), static_cast<int>(messages.size() - first_) - 1);
    rows_.insert(rows_.end(), messages.begin() + static_cast<std::ptrdiff_t>(end), messages.end());
    endInsertRows();
    return;
  }
  // Nothing shown and nothing to show: no reset, so the view does no work.
  if (shown == 0 && messages.empty()) return;
  // Keeps the reader's loaded history across a reset. A first sync of 1000 messages shows 200 with
  // first_ 800; if 400 were shown and one of the 1000 is deleted, 399 would not do: 400 are kept
  // and first_ becomes 599.
  const std::size_t keep = std::min(messages.size(), std::max<std::size_t>(kFirstRows, shown));
  beginResetModel();
  first_ = messages.size() - keep;
  rows_.assign(messages.begin() + static_cast<std::ptrdiff_t>(first_), messages.end());
  endResetModel();
}

// Grows the window of rows towards the front. A first_ above zero implies that rows exist, because
// a reset leaves messages out only beyond the 200 or more it keeps; that is why front() may be
// read in the check below.
int GroupCallMessagesModel::showOlder(const std::vector<MessagePtr>& messages, int count) {
  // Only over the messages sync last saw: their front must still be the first row.
  if (first_ == 0 || count < 1 || first_ >= messages.size() || messages[first_] != rows_.front()) return 0;
  // Fewer than asked for when the start is near: first_ 50 and count 200 put in 50 rows, and
  // first_ becomes 0.
  const std::size_t added = std::min(first_, static_cast<std::size_t>(count));
  beginInsertRows({}, 0, static_cast<int>(added) - 1);
  rows_.insert(rows_.begin(), messages.begin() + static_cast<std::ptrdiff_t>(first_ - added),
               messages.begin() + static_cast<std::ptrdiff_t>(first_));
  // Must change before endInsertRows: that call runs the list's slot at once, the slot may move
  // the scroll bar, and the bar's signal can lead back into showOlder, which needs first_ to match
  // the rows.
  first_ -= added;
  endInsertRows();
  return static_cast<int>(added);
}

// A flat list: a valid parent is a row, and rows have no children.
int GroupCallMessagesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant GroupCallMessagesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != IdRole) return {};
  const MessagePtr& message = at(index.row());
  return message != nullptr ? QVariant::fromValue(static_cast<qint64>(message->messageId)) : QVariant();
}

// ---- the rows ----------------------------------------------------------------------------------

GroupCallMessageList::GroupCallMessageList(const calls::GroupCallSession& session, GroupCallMessagesModel* model,
                                           QWidget* parent)
    : QAbstractScrollArea(parent), session_(session), model_(model) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(kScrollStep);
  connect(model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { inserted(first, last); });
  // atBottom is evaluated before layOutAll changes the range, so it still answers for the rows as
  // they were before the reset.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { layOutAll(atBottom()); });
  followTheme(this, [this](const Theme& theme) {
    // Only the text scale changes row heights; for a mere change of colours the repaint is enough.
    if (theme.textScale != scale_) layOutAll(atBottom());
    viewport()->update();
  });
  layOutAll(true);
}

GroupCallMessageList::~GroupCallMessageList() = default;

QString GroupCallMessageList::senderOf(const td_api::GroupCallMessage& message) const {
  return QString::fromStdString(session_.account().senderName(message.senderId.get()));
}

QString GroupCallMessageList::starsOf(const td_api::GroupCallMessage& message) {
  if (message.paidMessageStarCount < 1) return {};
  return QString::number(message.paidMessageStarCount) + QStringLiteral(" ⭐");
}

// Measures a row on the first request and answers from heights_ afterwards. The price narrows the
// text: at width 360 a free message has 360 - 32 = 328 to wrap in, and one whose stars take 40
// with their gap has 288. A name line of 17 over text 34 high gives 6 + 17 + 34 + 6 = 63. The room
// must be computed as in paintedOf, or the lines drawn would not fit the height reserved.
int GroupCallMessageList::heightOf(const td_api::GroupCallMessage& message) const {
  if (auto it = heights_.find(message.messageId); it != heights_.end()) return it->second;
  const Theme& theme = themeOf(this);
  const QFont nameFont = theme.font(kVideoChatMessagesNameSize, 600);
  const double room = std::max(1.0, width_ - 2 * kVideoChatMessagesInset - starsOf(message, theme).width);
  const double name = std::ceil(QFontMetricsF(nameFont).height());
  const WrappedText text = WrappedText::of(plainTextOf(message), theme.font(kTextSize), room);
  const int height = static_cast<int>(std::ceil(kVideoChatMessagesPad + name + text.height() + kVideoChatMessagesPad));
  ++measurements_;
  heights_.emplace(message.messageId, height);
  return height;
}

const GroupCallMessageList::Stars& GroupCallMessageList::starsOf(const td_api::GroupCallMessage& message,
                                                                 const Theme& theme) const {
  // Laying out the star takes a font fallback each time: a call's paid messages mostly share one price.
  auto [it, added] = stars_.try_emplace(std::max<std::int64_t>(0, message.paidMessageStarCount));
  if (added && it->first > 0) {
    const QFont font = theme.font(kVideoChatMessagesNameSize, 600);
    const QString text = starsOf(message);
    it->second.text = laidOutText(text, font);
    it->second.width = QFontMetricsF(font).horizontalAdvance(text) + kStarsGap;
  }
  return it->second;
}

const GroupCallMessageList::Painted& GroupCallMessageList::paintedOf(const td_api::GroupCallMessage& message,
                                                                     const Theme& theme) const {
  // A name read anew: the sender may have been renamed since the row was laid out.
  const QString sender = senderOf(message);
  // A renamed sender rebuilds the entry but not the height: the name is elided to one line, so its
  // length never affects the row.
  auto it = painted_.find(message.messageId);
  if (it != painted_.end() && it->second.sender == sender) return it->second;
  // The whole cache is dropped at 512 entries rather than tracking which rows were used last. A
  // reference returned earlier may therefore dangle after the next call; paintEvent uses each one
  // only within its own loop step.
  if (it == painted_.end() && painted_.size() >= kMaxPainted) painted_.clear();
  Painted& row = painted_[message.messageId];
  const QFont nameFont = theme.font(kVideoChatMessagesNameSize, 600);
  const QFontMetricsF nameMetrics(nameFont);
  const Stars& stars = starsOf(message, theme);
  // The pointer stays good while stars_ grows, since unordered_map keeps its elements in place on
  // a rehash. Only clearing stars_ would break it.
  row.stars = &stars;
  const double room = std::max(1.0, width_ - 2 * kVideoChatMessagesInset - stars.width);
  row.sender = sender;
  row.name = laidOutText(nameMetrics.elidedText(sender, Qt::ElideRight, room), nameFont);
  const WrappedText text = WrappedText::of(plainTextOf(message), theme.font(kTextSize), room);
  row.lines.clear();
  row.lines.reserve(static_cast<std::size_t>(text.lines.size()));
  for (const QString& line : text.lines) row.lines.push_back(laidOutText(line, text.font));
  return row;
}

void GroupCallMessageList::layOutAll(bool keepBottom) {
  // Not shown, the list has no width of its own yet (a sheet is built before it opens): the rows
  // are measured once it is shown.
  if (!isVisible()) {
    pending_ = true;
    return;
  }
  // Cleared before measuring, as inserted ignores new rows while it is set.
  pending_ = false;
  const int width = viewport()->width();
  const double scale = themeOf(this).textScale;
  // Heights and laid-out lines hold for one width and scale, so a change of either drops them. The
  // stars depend on the scale alone. painted_ must go whenever stars_ does, because its rows point
  // into stars_.
  if (width != width_ || scale != scale_) {
    heights_.clear();
    painted_.clear();
    if (scale != scale_) stars_.clear();
    width_ = width;
    scale_ = scale;
  }
  const int rows = model_->rowCount();
  // tops_ has one entry more than there are rows: heights 63 and 46 give 0, 63, 109. The last
  // entry is the total height and exists even for no rows, so back() is valid at any time.
  tops_.assign(1, 0);
  tops_.reserve(static_cast<std::size_t>(rows) + 1);
  for (int row = 0; row < rows; ++row) {
    const auto& message = model_->at(row);
    tops_.push_back(tops_.back() + (message != nullptr ? heightOf(*message) : 0));
  }
  updateRange();
  if (keepBottom) scrollToBottom();
  viewport()->update();
}

// Extends tops_ for rows the model already holds, measuring only those. While a layout is pending
// it does nothing, since layOutAll will take in every row later.
void GroupCallMessageList::inserted(int first, int last) {
  if (pending_) return;
  // Read before the range changes; afterwards the old value would lie short of the new maximum and
  // the list would stop following.
  const bool following = atBottom();
  const int count = last - first + 1;
  const int before = tops_.back();
  std::vector<int> heights;
  heights.reserve(static_cast<std::size_t>(count));
  for (int row = first; row <= last; ++row) {
    const auto& message = model_->at(row);
    heights.push_back(message != nullptr ? heightOf(*message) : 0);
  }
  int added = 0;
  for (const int height : heights) added += height;
  const auto at = tops_.begin() + first;
  // first equals the old row count here, tops_ having one entry more than that.
  if (first + 1 == static_cast<int>(tops_.size())) {
    // At the end, the usual case: nothing above moves.
    for (const int height : heights) tops_.push_back(tops_.back() + height);
  } else {
    // Puts the new tops in and moves the rest down. With tops 0, 63, 109 and heights 40 and 50
    // inserted at row 0, put is 0, 40, the old entries become 90, 153, 199, and the result is 0,
    // 40, 90, 153, 199.
    std::vector<int> put(static_cast<std::size_t>(count));
    int top = *at;
    for (int i = 0; i < count; ++i) {
      put[static_cast<std::size_t>(i)] = top;
      top += heights[static_cast<std::size_t>(i)];
    }
    // Has to run before the insert below, which may reallocate tops_ and invalidate the iterator.
    for (auto below = at; below != tops_.end(); ++below) *below += added;
    tops_.insert(tops_.begin() + first, put.begin(), put.end());
  }
  QScrollBar* bar = verticalScrollBar();
  const int value = bar->value();
  // The range grows first, because the scroll bar clamps any value to its present maximum.
  updateRange();
  if (following) {
    scrollToBottom();
  } else if (first == 0 && before > 0) {
    // Older rows above: what was shown stays where it was.
    bar->setValue(value + added);
  }
  viewport()->update();
}

// The range ends where the last row touches the view's bottom: rows 1000 high in a view of 400
// scroll from 0 to 600, and rows that fit give 0 to 0.
void GroupCallMessageList::updateRange() {
  QScrollBar* bar = verticalScrollBar();
  const int page = viewport()->height();
  bar->setPageStep(page);
  bar->setRange(0, std::max(0, tops_.back() - page));
}

// With a maximum of 600, values from 596 up count as the bottom. Rows that fit the view have a
// maximum of 0 and so are always at the bottom.
bool GroupCallMessageList::atBottom() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->value() >= bar->maximum() - kBottomSlack;
}

void GroupCallMessageList::scrollToBottom() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

// Rows 109 high in a view of 400 start at 291; once the rows fill the view this is 0.
int GroupCallMessageList::offset() const { return std::max(0, viewport()->height() - tops_.back()); }

// The reverse of rowAt: content position to viewport position, less the scroll value, plus the
// offset.
QRect GroupCallMessageList::rowRect(int row) const {
  if (row < 0 || row + 1 >= static_cast<int>(tops_.size())) return {};
  const int top = tops_[static_cast<std::size_t>(row)] - verticalScrollBar()->value() + offset();
  return {0, top, viewport()->width(), tops_[static_cast<std::size_t>(row) + 1] - tops_[static_cast<std::size_t>(row)]};
}

int GroupCallMessageList::rowAt(QPoint point) const {
  const int y = point.y() + verticalScrollBar()->value() - offset();
  // Also covers an empty list, whose total height is 0, and the blank space above short content.
  if (y < 0 || y >= tops_.back() || point.x() < 0 || point.x() >= viewport()->width()) return -1;
  // The last top not below y.
  const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
  // A point on a boundary belongs to the lower row: for tops 0, 63, 109 and y 63, upper_bound
  // finds 109 at index 2, giving row 1. Rows of no height are passed over, as their top equals the
  // next one.
  return static_cast<int>(after - tops_.begin()) - 1;
}

void GroupCallMessageList::paintEvent(QPaintEvent* event) {
  const Theme& theme = themeOf(this);
  QPainter p(viewport());
  const QRect dirty = event->rect();
  const int shift = offset() - verticalScrollBar()->value();
  const int rows = static_cast<int>(tops_.size()) - 1;
  // rowAt gives -1 when the dirty area begins in the space above short content; painting then
  // starts from row 0.
  const int firstRow = std::max(0, rowAt(QPoint(0, std::max(0, dirty.top()))));
  // A laid-out text is drawn as laid out only in the painter's font of its layout.
  const QFont nameFont = theme.font(kVideoChatMessagesNameSize, 600);
  const QFont textFont = theme.font(kTextSize);
  // Rounded up just as in heightOf, so the text starts where the measured height assumes.
  const double nameHeight = std::ceil(QFontMetricsF(nameFont).height());
  const double lineHeight = std::ceil(QFontMetricsF(textFont).height());
  for (int row = firstRow; row < rows; ++row) {
    const int top = tops_[static_cast<std::size_t>(row)] + shift;
    if (top > dirty.bottom()) break;
    const auto& message = model_->at(row);
    if (message == nullptr) continue;
    const Painted& painted = paintedOf(*message, theme);
    p.setFont(nameFont);
    p.setPen(theme.text);
    p.drawStaticText(
        QPointF(kVideoChatMessagesInset, top + kVideoChatMessagesPad + (nameHeight - painted.name.size().height()) / 2),
        painted.name);
    if (painted.stars->width > 0) {
      const QStaticText& stars = painted.stars->text;
      p.setPen(theme.hint);
      // Aligned to the right inset: stars 30 wide in a list of 360 start at 314.
      p.drawStaticText(QPointF(width_ - kVideoChatMessagesInset - stars.size().width(),
                               top + kVideoChatMessagesPad + (nameHeight - stars.size().height()) / 2),
                       stars);
    }
    p.setFont(textFont);
    p.setPen(theme.secondaryText);
    double y = top + kVideoChatMessagesPad + nameHeight;
    for (const QStaticText& line : painted.lines) {
      p.drawStaticText(QPointF(kVideoChatMessagesInset, y + (lineHeight - line.size().height()) / 2), line);
      y += lineHeight;
    }
  }
}

// Carries out the layout put off while hidden, and starts at the newest message. Qt marks a widget
// visible before sending this event, so layOutAll does not put it off again.
void GroupCallMessageList::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  if (pending_) layOutAll(true);
}

void GroupCallMessageList::resizeEvent(QResizeEvent* event) {
  // Taken before updateRange, which would change the maximum that atBottom compares with.
  const bool following = atBottom();
  QAbstractScrollArea::resizeEvent(event);
  // A new width means new line breaks, so all rows are laid out again; a change of height alone
  // moves only the scroll range.
  if (pending_ || !isVisible() || viewport()->width() != width_) {
    layOutAll(following);
    return;
  }
  updateRange();
  if (following) scrollToBottom();
}

// Nothing has to be moved, as paintEvent reads the scroll value itself.
void GroupCallMessageList::scrollContentsBy(int, int) { viewport()->update(); }

// ---- the panel ---------------------------------------------------------------------------------

VideoChatMessagesPanel::VideoChatMessagesPanel(QWidget* screen, std::shared_ptr<calls::GroupCallSession> session,
                                               QWidget* parent)
    : QWidget(parent), screen_(screen), session_(std::move(session)) {
  setObjectName(QStringLiteral("video_chat_messages_panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 12);
  column->setSpacing(8);
  model_ = new GroupCallMessagesModel(this);
  // The list keeps only a reference to the session; the panel's session_ is what keeps it alive
  // while the list paints.
  list_ = new GroupCallMessageList(*session_, model_, this);
  list_->setObjectName(QStringLiteral("messages"));
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The list and the empty line have equal stretch and are never shown together, so whichever is
  // visible fills the space above the input.
  column->addWidget(list_, 100);
  empty_ = new Label(this);
  empty_->setObjectName(QStringLiteral("video_chat_messages_empty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  setInk(empty_, Ink::Hint);
  column->addWidget(empty_, 100);

  input_ = new QWidget(this);
  auto* row = new QHBoxLayout(input_);
  row->setContentsMargins(16, 0, 8, 0);
  row->setSpacing(4);
  field_ = new QLineEdit(input_);
  field_->setObjectName(QStringLiteral("message_field"));
  field_->setMaxLength(kMaxLength);
  setLook(field_, Look::CardField);
  send_ = new QToolButton(input_);
  send_->setObjectName(QStringLiteral("send"));
  send_->setAutoRaise(true);
  send_->setIconSize(QSize(24, 24));
  send_->setCursor(Qt::PointingHandCursor);
  row->addWidget(field_, 1);
  row->addWidget(send_);
  column->addWidget(input_);
  off_ = new Label(this);
  off_->setObjectName(QStringLiteral("video_chat_messages_off"));
  off_->setAlignment(Qt::AlignCenter);
  off_->setWordWrap(true);
  off_->setContentsMargins(16, 8, 16, 8);
  setInk(off_, Ink::Hint);
  column->addWidget(off_);

  connect(send_, &QToolButton::clicked, this, [this] { spawn(send(), "video chat message"); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { spawn(send(), "video chat message"); });
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const int row = list_->rowAt(at);
    if (row < 0) return;
    spawn(messageMenu(model_->at(row)), "video chat message sheet");
  });
  // Fires for scrolling by the user and also when the list sets the value itself after an insert.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) { showOlderAtTop(value); });
  followTexts(this, [this] { refresh(); });
  followTheme(send_, [this](const Theme& theme) { send_->setIcon(icon(Icon::Send, theme.scheme.primary, 24)); });
  changes_ = session_->listen(this, [this] { catchAll("video chat messages", [this] { refresh(); }); });
  setMinimumHeight(sizeHint().height());
  refresh();
}

VideoChatMessagesPanel::~VideoChatMessagesPanel() = default;

// Reads the session's present state at each call, so send checks the rights of that moment and not
// those of the last refresh. Without call data nothing is offered.
bool VideoChatMessagesPanel::inputOffered() const {
  const td_api::GroupCall* call = session_->groupCall().get();
  return call != nullptr && call->canSendMessages && (call->areMessagesAllowed || call->canBeManaged);
}

void VideoChatMessagesPanel::refresh() {
  // Comes first, since the row count decides between list and empty line. The first message
  // reaches a hidden list as a reset, which only marks the layout pending; showing the list below
  // then carries it out.
  model_->sync(session_->messages());
  const Strings strings = stringsOf(this);
  const td_api::GroupCall* call = session_->groupCall().get();
  const bool any = model_->rowCount() > 0;
  list_->setVisible(any);
  empty_->setVisible(!any);
  empty_->setText(strings.t(u"video_chat_messages_empty"));
  const bool offered = inputOffered();
  input_->setVisible(offered);
  off_->setVisible(!offered);
  off_->setText(strings.t(u"video_chat_messages_off"));
  // A price below 1, or no call data, shows the ordinary hint instead of the cost.
  const std::int64_t price = call != nullptr ? call->paidMessageStarCount : 0;
  field_->setPlaceholderText(price < 1
                                 ? strings.t(u"message_hint")
                                 : strings.t(u"paid_messages_cost", {{QStringLiteral("n"), QString::number(price)}}));
  send_->setToolTip(plainToolTip(strings.t(u"send")));
}

void VideoChatMessagesPanel::showOlderAtTop(int value) {
  // Loads one view's height ahead of the top: in a view of 400, values of 400 and less bring in up
  // to 200 more rows. The list then raises the value by their height, which usually takes it out
  // of this range.
  if (!model_->hasOlder() || value > list_->viewport()->height()) return;
  // The list keeps what is shown in place as the rows come in above.
  model_->showOlder(session_->messages(), GroupCallMessagesModel::kFirstRows);
}

QCoro::Task<void> VideoChatMessagesPanel::send() {
  // The panel can be closed while the request runs. The local session pointer keeps the session
  // for the request, and self tells afterwards whether field_ still exists.
  QPointer<VideoChatMessagesPanel> self(this);
  const QString text = field_->text().trimmed();
  // Text of blanks only is empty after trimming and is not sent. The rights are checked too,
  // because Return reaches here without the button.
  if (text.isEmpty() || !inputOffered()) co_return;
  const std::shared_ptr<calls::GroupCallSession> session = session_;
  auto sending = guard(this, [&] { return session->sendMessage(text); });
  const auto sent = co_await sending;
  if (!sent || self == nullptr) co_return;
  field_->clear();
}

// Takes the message by value, so the coroutine holds it even if its row leaves the model while the
// sheet is open.
QCoro::Task<void> VideoChatMessagesPanel::messageMenu(std::shared_ptr<const td_api::GroupCallMessage> message) {
  QPointer<QWidget> view = screen_;
  const std::shared_ptr<calls::GroupCallSession> session = session_;
  const std::shared_ptr<const td_api::GroupCall> call = session->groupCall();
  // Either right opens the sheet: the message's own, or the call's right to delete messages, which
  // also adds the row for the whole sender.
  if (message == nullptr || call == nullptr || !(message->canBeDeleted || call->canDeleteMessages)) co_return;
  const Strings strings = stringsOf(this);
  auto* sheet = new SheetColumn(QStringLiteral("video_chat_message_sheet"));
  sheet->addRow(MessageGlyph::Delete, strings.t(u"delete"), QStringLiteral("one"))
      ->setObjectName(QStringLiteral("delete"));
  if (call->canDeleteMessages) {
    sheet->addRow(MessageGlyph::Delete, strings.t(u"delete_all_from_user"), QStringLiteral("all"))
        ->setObjectName(QStringLiteral("delete_all_from_user"));
  }
  // Read once the sheet is gone: the box goes with it.
  auto spam = std::make_shared<bool>(false);
  // In line with the rows' icons, clear of the window's bottom edge.
  auto* boxRow = new QWidget;
  auto* boxLayout = new QHBoxLayout(boxRow);
  boxLayout->setContentsMargins(20, 4, 16, 16);
  auto* box = new QCheckBox(strings.t(u"report_spam"), boxRow);
  box->setObjectName(QStringLiteral("report_spam"));
  boxLayout->addWidget(box);
  QObject::connect(box, &QCheckBox::toggled, box, [spam](bool on) { *spam = on; });
  sheet->addWidget(boxRow);
  auto picking = showBottomSheet<QString>(this, sheet);
  const std::optional<QString> chosen = co_await picking;
  // Closing the sheet without a choice ends here. From the await on, only locals are used and no
  // member of the panel, so this part does not depend on the panel still being open.
  if (!chosen || !isStillShown(view)) co_return;
  const std::int64_t id = call->id;
  if (*chosen == u"one") {
    auto deleting = guard(view, [&] {
      // The spam flag goes along with either choice; the box alone, without a row picked, sends
      // nothing.
      return session->account().send(
          td_api::DeleteGroupCallMessages(id, std::vector<std::int64_t>{message->messageId}, *spam));
    });
    co_await deleting;
  } else if (*chosen == u"all") {
    auto deleting = guard(view, [&] {
      return session->account().send(td_api::DeleteGroupCallMessagesBySender(id, message->senderId, *spam));
    });
    co_await deleting;
  }
}

// A window 900 high gives a panel of 540. Without a navigator the height is taken as 640, which
// gives 384.
QSize VideoChatMessagesPanel::sizeHint() const {
  const Navigator* root = rootNavigatorOf(screen_ != nullptr ? screen_.data() : this);
  const int height = root != nullptr ? root->height() : 640;
  return {QWidget::sizeHint().width(), static_cast<int>(height * kPanelShare)};
}

void VideoChatMessagesPanel::showEvent(QShowEvent* event) {
  // The sheet keeps its share of the window however little it holds.
  setMinimumHeight(sizeHint().height());
  QWidget::showEvent(event);
  list_->scrollToBottom();
}

}  // namespace norvel
