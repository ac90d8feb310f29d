/*
 * Shows the account's call history, in full or only the missed calls, and lets the user call back,
 * clear the history, start a conference or join one by link. load() asks TDLib for the call
 * messages and hands them to show(), which keeps them, fills the model and picks the spinner, the
 * empty text or the list. Painting, tool tips and callBack() all turn a row's message into a
 * CallEntry through callEntryOf(), so they agree on whether a row can be called back. Each load
 * takes a number from a shared counter, and only the newest may change the page.
 */
#include "app/features/calls/calls_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/value_formatters.h"
#include "app/features/calls/conference_calls.h"
#include "app/features/chat/call_options.h"
#include "app/features/chat/pull_to_refresh.h"
#include "app/features/messages/content_text.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painters.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace norvel {

namespace {

constexpr double kInset = 16;
constexpr double kPad = 10;
constexpr double kTitleSize = 16;
constexpr double kLineSize = 14;
constexpr double kArrow = 15;
constexpr double kCallGlyph = 24;
constexpr int kEmptyMargin = 32;
constexpr int kSegmentHeight = 40;
constexpr int kSegmentMaxWidth = 240;
constexpr Icon kSweepGlyph = Icon::DeleteSweep;
constexpr Icon kGroupAddGlyph = Icon::GroupAdd;

// The distance from a row's left edge to its text: the inset, the avatar and a gap of 14. The
// divider below a row starts at the same distance.
double textLeft() { return kInset + CallRowDelegate::kAvatar + 14; }

// The type id is compared before the static_cast, so a message with no content or with other
// content gives null. The result points into the message and is valid only while the message
// lives.
const td_api::MessageCall* callOf(const td_api::Message& message) {
  const td_api::MessageContent* content = message.content.get();
  return content != nullptr && content->getId() == td_api::MessageCall::ID
             ? static_cast<const td_api::MessageCall*>(content)
             : nullptr;
}

// The bitmap is made dpr times larger and told its ratio, so the painting stays in logical units:
// size 24 at dpr 2 gives 48 by 48 pixels, drawn as 24 by 24.
QIcon glyphIcon(Icon glyph, const QColor& colour, int size, double dpr) {
  QPixmap pixmap(QSize(size, size) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  paintContentGlyph(p, glyph, QRectF(0, 0, size, size), colour);
  p.end();
  return QIcon(pixmap);
}

QToolButton* barButton(QWidget* parent, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIconSize(QSize(24, 24));
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// The list, which tells a release on a row's call button apart from one on the rest of the row.
class CallsList final : public QListView {
 public:
  CallsList(QWidget* parent, CallsScreen& screen) : QListView(parent), screen_(screen) {}
  // QAbstractScrollArea keeps setViewportMargins protected, so this opens just the bottom margin
  // to the screen.
  void setBottomRoom(int room) { setViewportMargins(0, 0, 0, room); }

 protected:
  // A left release inside the button area of a row is handled here and does not reach QListView;
  // any other release keeps the view's usual handling. The area is tested without asking whether
  // the row has a user to call, because callBack() turns such rows away itself.
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QModelIndex index = indexAt(event->position().toPoint());
    const CallRow* row = index.isValid() ? CallsModel::shownAt(index) : nullptr;
    if (row == nullptr || event->button() != Qt::LeftButton ||
        !CallRowDelegate::buttonRect(visualRect(index)).contains(event->position().toPoint())) {
      QListView::mouseReleaseEvent(event);
      return;
    }
    // The copy stays valid even if the model's rows are replaced while callBack() runs.
    const CallRow call = *row;
    event->accept();
    catchAll("call back", [&] { screen_.callBack(call); });
  }

 private:
  CallsScreen& screen_;
};

}  // namespace

// Reduces a call message to what a row shows and what calling back needs; a message that is not a
// call gives nullopt. userId is filled only for a private chat, so a value above 0 later means
// that the call can be returned. If the account does not hold the chat, title and userId keep
// their defaults.
std::optional<CallEntry> callEntryOf(const td_api::Message& message, const TelegramAccount& account,
                                     const Strings& strings, const Clock& clock) {
  const td_api::MessageCall* call = callOf(message);
  if (call == nullptr) return std::nullopt;
  CallEntry entry;
  entry.outgoing = message.isOutgoing;
  entry.video = call->isVideo;
  const std::int32_t reason = call->discardReason != nullptr ? call->discardReason->getId() : 0;
  // An outgoing call never counts as missed, whatever its reason. An incoming one does when it was
  // missed or declined; without a reason the id is 0 and the call is not marked.
  entry.missed = !message.isOutgoing &&
                 (reason == td_api::CallDiscardReasonMissed::ID || reason == td_api::CallDiscardReasonDeclined::ID);
  if (const auto chat = account.chats.value(message.chatId)) {
    entry.title = QString::fromStdString(chat->title);
    if (chat->type != nullptr && chat->type->getId() == td_api::ChatTypePrivate::ID) {
      entry.userId = static_cast<const td_api::ChatTypePrivate*>(chat->type.get())->userId;
    }
  }
  entry.line = formatChatTime(message.date, strings.languageCode(), clock);
  // A duration of 0 leaves only the time on the line, while 75 seconds adds the dot and the
  // formatted length after it.
  if (call->duration > 0) {
    entry.line += QStringLiteral(" · ") + formatDuration(std::chrono::seconds(call->duration));
  }
  return entry;
}

// ---- the rows ----------------------------------------------------------------------------------

CallRowDelegate::CallRowDelegate(const CallsScreen& screen, QAbstractItemView* view)
    : PaintedDelegate(view), screen_(screen), avatars_(new RowAvatarPainter(view, screen.sharedAccount(), this)) {}

// Painting, tool tips and clicks all use this rectangle, so the area that reacts is the one that
// is drawn. QRect::right() is left + width - 1, hence the + 1: in a row from 0 with width 400, a
// button 50 wide starts at 350 and ends flush with the row.
QRect CallRowDelegate::buttonRect(const QRect& row) {
  return QRect(row.right() + 1 - kButtonWidth, row.top(), kButtonWidth, row.height());
}

// The entry needs the account, the message and the clock of the AppScope found from the context
// widget. If one is missing the result is nullopt, and the row is then neither painted nor given a
// button tip.
std::optional<CallEntry> CallRowDelegate::entryOf(const CallRow& row, const QWidget* context) const {
  const TelegramAccount* account = screen_.account();
  const AppScope* scope = AppScope::of(context);
  if (account == nullptr || row.message == nullptr || scope == nullptr) return std::nullopt;
  return callEntryOf(*row.message, *account, stringsOf(context), scope->clock());
}

// The height depends on the theme alone, not on the index, and the list's
// setUniformItemSizes(true) relies on that. It is the larger of the text block and the avatar,
// plus 10 above and below: a text block of 42 beside an avatar of 48 gives 68.
QSize CallRowDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width,
                                  const Theme& theme) const {
  const double text = std::ceil(QFontMetricsF(theme.font(kTitleSize, 500)).height()) + 4 +
                      std::ceil(QFontMetricsF(theme.font(kLineSize)).height());
  return {width, static_cast<int>(std::max<double>(text, kAvatar) + 2 * kPad)};
}

// The entry is built anew at each paint from the account's current chat, so a changed title needs
// only a repaint and no change to the model.
void CallRowDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                               const Theme& theme) const {
  const CallRow* row = CallsModel::shownAt(index);
  TelegramAccount* account = screen_.account();
  if (row == nullptr || account == nullptr) return;
  const std::optional<CallEntry> entry = entryOf(*row, option.widget);
  if (!entry) return;
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect;
  const QRectF avatar(r.left() + kInset, r.top() + (r.height() - kAvatar) / 2.0, kAvatar, kAvatar);
  avatars_->paint(
      p, avatar,
      chatAvatarData(account, account->chats.value(row->message->chatId).get(), kAvatar, false, option.widget), theme,
      option.widget);

  const double left = r.left() + textLeft();
  const QRect button = buttonRect(r);
  // Text stops at the button when the row can be called back, and otherwise runs on to the right
  // inset. The lower bound of 0 keeps a very narrow row from giving a negative width.
  const double room = std::max(0.0, (entry->userId > 0 ? button.left() : r.right() - kInset) - left);
  const QFont titleFont = theme.font(kTitleSize, 500);
  const QFont lineFont = theme.font(kLineSize);
  const QFontMetricsF title(titleFont);
  const QFontMetricsF line(lineFont);
  const double titleHeight = std::ceil(title.height());
  const double lineHeight = std::ceil(line.height());
  // Centres both lines and the gap of 4 as one block: in a row 68 high, lines of 20 and 18 make a
  // block of 42 that starts 13 below the top.
  double y = r.top() + (r.height() - titleHeight - 4 - lineHeight) / 2.0;
  p.setFont(titleFont);
  p.setPen(entry->missed ? theme.error : theme.text);
  p.drawText(QRectF(left, y, room, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             title.elidedText(entry->title, Qt::ElideRight, room));
  y += titleHeight + 4;
  const QRectF arrow(left, y + (lineHeight - kArrow) / 2.0, kArrow, kArrow);
  paintContentGlyph(p, entry->outgoing ? content_glyph::kCallMade : content_glyph::kCallReceived, arrow,
                    entry->missed ? theme.error : chatColors(theme).online);
  // The arrow stands only on the second line, so that line starts further right than the title and
  // loses the same width from its room.
  const double lineLeft = arrow.right() + 4;
  const double lineRoom = std::max(1.0, left + room - lineLeft);
  p.setFont(lineFont);
  p.setPen(theme.hint);
  p.drawText(QRectF(lineLeft, y, lineRoom, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             line.elidedText(entry->line, Qt::ElideRight, lineRoom));
  if (entry->userId > 0) {
    const QPointF c = QRectF(button).center();
    paintContentGlyph(p, entry->video ? content_glyph::kVideocam : content_glyph::kCall,
                      QRectF(c.x() - kCallGlyph / 2, c.y() - kCallGlyph / 2, kCallGlyph, kCallGlyph),
                      theme.scheme.primary);
  }
  // The last row gets no divider, since nothing follows it.
  if (index.row() + 1 < index.model()->rowCount()) paintDivider(p, QRectF(r), theme.divider.color, left - r.left());
  p.restore();
}

// Only the button of a row that can be called back has its own tip; everything else goes to the
// base class. The event position and visualRect() are both in viewport coordinates, so they can be
// compared directly.
bool CallRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index) {
  const CallRow* row = CallsModel::shownAt(index);
  if (event->type() == QEvent::ToolTip && view != nullptr && row != nullptr &&
      buttonRect(view->visualRect(index)).contains(event->pos())) {
    const std::optional<CallEntry> entry = entryOf(*row, view);
    if (entry && entry->userId > 0) {
      QToolTip::showText(event->globalPos(), plainToolTip(stringsOf(view).t(entry->video ? u"call_video" : u"call_voice")), view);
      return true;
    }
  }
  return PaintedDelegate::helpEvent(event, view, option, index);
}

// ---- the selector ------------------------------------------------------------------------------

CallsSegment::CallsSegment(Side side, QWidget* parent) : QAbstractButton(parent), side_(side) {
  // Checkable, auto-exclusive buttons under one parent act as a group: checking one unchecks the
  // other, and clicking the checked one leaves it on. Both halves must therefore share their
  // parent.
  setCheckable(true);
  setAutoExclusive(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CallsSegment::sizeHint() const {
  const Theme& theme = themeOf(this);
  const int text = QFontMetrics(theme.font(theme.typography.labelLarge.size, 500)).horizontalAdvance(this->text());
  return {text + 32, kSegmentHeight};
}

void CallsSegment::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset of 0.5 puts the outline, 1 wide, on pixel centres so that it stays sharp. At a
  // height of 40 the box is 39 high, the radius 19.5, and the pill reaches 20.5 past the inner
  // edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = box.height() / 2;
  // The outer corners are round, the inner edge straight: the pill is drawn past that edge and
  // clipped to this half.
  const QRectF pill = side_ == Side::Left ? box.adjusted(0, 0, radius + 1, 0) : box.adjusted(-radius - 1, 0, 0, 0);
  QPainterPath shape;
  shape.addRoundedRect(pill, radius, radius);
  p.setClipRect(rect());
  if (isChecked()) {
    p.fillPath(shape, theme.scheme.secondaryContainer);
  } else if (underMouse() || hasFocus()) {
    p.fillPath(shape, withOpacity(theme.text, 0.06));
  }
  p.setPen(QPen(theme.outline, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(shape);
  // The clip cuts off the pill's inner end, so neither half outlines the seam. The right half
  // alone draws it, which keeps the line between the halves single.
  if (side_ == Side::Right) p.drawLine(box.topLeft(), box.bottomLeft());
  const QFont font = theme.font(theme.typography.labelLarge.size, 500);
  p.setFont(font);
  p.setPen(isChecked() ? theme.scheme.onSecondaryContainer : theme.text);
  const QRectF label = box.adjusted(12, 0, -12, 0);
  p.drawText(label, Qt::AlignCenter | Qt::TextSingleLine,
             QFontMetricsF(font).elidedText(text(), Qt::ElideRight, label.width()));
}

// ---- the screen --------------------------------------------------------------------------------

CallsScreen::CallsScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(QStringLiteral("calls_screen"));
  try {
    account_ = container_.read(accountProvider);
  } catch (...) {
    account_ = nullptr;  // no account: the list stays empty
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new AppBar(QString(), this);
  column->addWidget(bar_);
  joinButton_ = barButton(bar_, QStringLiteral("conference_join"));
  connect(joinButton_, &QToolButton::clicked, this,
          [this] { spawn(joinConferenceByLink(this), "join conference by link"); });
  bar_->addAction(joinButton_);
  clearButton_ = barButton(bar_, QStringLiteral("calls_clear"));
  connect(clearButton_, &QToolButton::clicked, this, [this] { spawn(clear(), "clear calls"); });
  bar_->addAction(clearButton_);

  auto* segments = new QWidget(this);
  auto* segmentRow = new QHBoxLayout(segments);
  segmentRow->setContentsMargins(16, 8, 16, 8);
  segmentRow->setSpacing(0);
  all_ = new CallsSegment(CallsSegment::Side::Left, segments);
  all_->setObjectName(QStringLiteral("calls_all"));
  all_->setChecked(true);
  missed_ = new CallsSegment(CallsSegment::Side::Right, segments);
  missed_->setObjectName(QStringLiteral("calls_missed"));
  // On a wide window the selector keeps the width a phone gives it.
  all_->setMaximumWidth(kSegmentMaxWidth);
  missed_->setMaximumWidth(kSegmentMaxWidth);
  segmentRow->addWidget(all_, 1);
  segmentRow->addWidget(missed_, 1);
  // Once both halves have reached their maximum width, this spacer takes what is left over.
  segmentRow->addStretch(0);
  connect(all_, &QAbstractButton::clicked, this, [this] { setOnlyMissed(false); });
  connect(missed_, &QAbstractButton::clicked, this, [this] { setOnlyMissed(true); });
  column->addWidget(segments);

  auto* body = new QWidget(this);
  body_ = new QStackedLayout(body);
  spinner_ = new BusySpinner(body);
  spinner_->setObjectName(QStringLiteral("spinner"));
  empty_ = newBodyMessage(body, QStringLiteral("nothing_here"), kEmptyMargin);
  list_ = new CallsList(body, *this);
  list_->setObjectName(QStringLiteral("calls_list"));
  setUpMessageList(list_);
  list_->setUniformItemSizes(true);
  model_ = new CallsModel(*container.read(clockProvider), this);
  delegate_ = new CallRowDelegate(*this, list_);
  list_->setModel(model_);
  list_->setItemDelegate(delegate_);
  body_->addWidget(spinner_);
  body_->addWidget(empty_);
  body_->addWidget(list_);
  column->addWidget(body, 1);
  // A pull runs the same load() as opening the page, so it becomes the newest load and overrules
  // one still waiting.
  pull_ = new PullToRefresh(list_, [this] { return load(); });

  fab_ = new StickerFab(kGroupAddGlyph, this);
  fab_->setObjectName(QStringLiteral("conference_new"));
  connect(fab_, &QAbstractButton::clicked, this, [this] { spawn(startConference(this, nullptr), "new conference"); });

  followTexts(this, [this] {
    const Strings strings = stringsOf(this);
    bar_->setTitle(strings.t(u"calls"));
    joinButton_->setToolTip(plainToolTip(strings.t(u"conference_join")));
    clearButton_->setToolTip(plainToolTip(strings.t(u"calls_clear")));
    all_->setText(strings.t(u"calls_all"));
    missed_->setText(strings.t(u"calls_missed"));
    empty_->setText(strings.t(u"nothing_here"));
    fab_->setLabel(strings.t(u"conference_new"));
    // The new label can change the button's size hint, so the room is measured after the label is
    // set. The rows build their texts while painting, so the repaint below is enough to bring them
    // into the new language.
    placeBottomRoom();
    list_->viewport()->update();
  });
  followTheme(this, [this](const Theme&) {
    const QColor ink = onAppBarOf(this);
    // Both icons are made in one fixed ink colour, so they have to be made again when the theme
    // changes.
    joinButton_->setIcon(icon(Icon::Link, ink, 24));
    clearButton_->setIcon(glyphIcon(kSweepGlyph, ink, 24, devicePixelRatioF()));
    update();
  });
  // This must stay at the end of the constructor: show() uses the model and the stacked pages, and
  // load() calls show() before its first wait when there is no account.
  show(std::nullopt);
  spawn(load(), "calls history");
}

CallsScreen::~CallsScreen() = default;

QString CallsScreen::bodyState() const {
  if (body_->currentWidget() == spinner_) return QStringLiteral("loading");
  if (body_->currentWidget() == empty_) return QStringLiteral("empty");
  return QStringLiteral("list");
}

void CallsScreen::setOnlyMissed(bool onlyMissed) {
  // Qt does not let the checked button of an exclusive group be unchecked directly, so when missed
  // calls are chosen from code it is the second call, checking missed_, that releases all_.
  all_->setChecked(!onlyMissed);
  missed_->setChecked(onlyMissed);
  if (onlyMissed == onlyMissed_) return;
  // The field is set before load(), which reads it to choose the kind of calls. The old rows give
  // way to the spinner at once, so rows of the other kind are not left under the new selection.
  onlyMissed_ = onlyMissed;
  show(std::nullopt);
  spawn(load(), "calls history");
}

QCoro::Task<void> CallsScreen::load() {
  QPointer<CallsScreen> self(this);
  // If load 4 is still waiting when load 5 starts, loads_ is 5 by the time answer 4 arrives, and
  // that answer is dropped.
  const std::uint64_t mine = ++loads_;
  const std::shared_ptr<TelegramAccount> account = account_;
  if (account == nullptr) {
    // An empty vector, unlike nullopt, means that loading is over, so the page shows the empty
    // text and not the spinner.
    show(std::vector<std::shared_ptr<const td_api::Message>>{});
    co_return;
  }
  const bool missed = onlyMissed_;
  auto asking = guard(this, [&] { return account->send(td_api::SearchCallMessages(missed, std::string(), kLimit)); });
  // The page may be destroyed during this wait. That is why self is tested first afterwards,
  // before loads_ or any other member is read.
  const auto answer = co_await asking;
  // Only the newest load fills the list: an answer overtaken by a later load (the selector
  // switched, a refresh pulled) would show the other kind or older rows.
  if (!isStillShown(self) || mine != loads_) co_return;
  if (!answer) {
    // A failed refresh keeps what is shown; guard told the user why.
    if (!messages_) show(std::vector<std::shared_ptr<const td_api::Message>>{});
    co_return;
  }
  std::vector<std::shared_ptr<const td_api::Message>> messages;
  // A null answer leaves the vector empty and so ends in the empty text.
  if (*answer != nullptr) messages = (*answer)->messages;
  show(std::move(messages));
}

// Nothing is deleted until the user confirms. Each wait is followed by a check of self before the
// page is used again, because it can go away while the dialog or the request is open.
QCoro::Task<void> CallsScreen::clear() {
  QPointer<CallsScreen> self(this);
  const Strings strings = stringsOf(this);
  auto asking = confirm(this, strings.t(u"calls_clear"),
                        {.message = strings.t(u"calls_clear_hint"), .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(self)) co_return;
  const std::shared_ptr<TelegramAccount> account = account_;
  if (account == nullptr) co_return;
  // The false is TDLib's revoke flag: the messages are deleted for this user only, not for the
  // other parties. The outcome is not examined; the reload that follows shows whatever history
  // TDLib still holds.
  auto clearing = guard(this, [&] { return account->send(td_api::DeleteAllCallMessages(false)); });
  co_await clearing;
  if (!isStillShown(self)) co_return;
  auto loading = load();
  co_await loading;
}

// Works from the row's message, not from what was painted, and returns a video call with video and
// a voice call with voice. Rows without a private user end here without effect, which matters
// because CallsList also passes on releases where no button is drawn.
void CallsScreen::callBack(const CallRow& row) {
  if (account_ == nullptr || row.message == nullptr) return;
  const AppScope* scope = AppScope::of(this);
  if (scope == nullptr) return;
  const std::optional<CallEntry> entry = callEntryOf(*row.message, *account_, stringsOf(this), scope->clock());
  if (!entry || entry->userId <= 0) return;
  spawn(startTelegramCall(this, UserId(entry->userId), entry->video), "call back");
}

// The argument carries three states: nullopt for still loading, an empty vector for nothing found,
// and messages to list. messages_ changes only here, so load() can tell from it whether an earlier
// answer is on the page and should survive a failed refresh. Null messages and those that are not
// calls get no row, so an answer made up only of these shows the empty text.
void CallsScreen::show(std::optional<std::vector<std::shared_ptr<const td_api::Message>>> messages) {
  messages_ = std::move(messages);
  std::vector<CallRow> rows;
  if (messages_) {
    for (const auto& message : *messages_) {
      if (message != nullptr && callOf(*message) != nullptr)
        rows.push_back({chatMessageRowId(ChatId(message->chatId), MessageId(message->id)), message});
    }
  }
  // The rows go in before the page is chosen, because rowCount() below decides between the empty
  // text and the list.
  model_->setRows(std::move(rows));
  if (!messages_) {
    body_->setCurrentWidget(spinner_);
  } else if (model_->rowCount() == 0) {
    body_->setCurrentWidget(empty_);
  } else {
    body_->setCurrentWidget(list_);
  }
}

// The cast holds because the constructor makes list_ a CallsList. With a button 56 high and a
// margin of 16, the list would keep 88 free at the bottom. It has to run again whenever the
// button's height may have changed.
void CallsScreen::placeBottomRoom() {
  // The last row scrolls clear of the floating button, whose corner covers the call buttons.
  static_cast<CallsList*>(list_)->setBottomRoom(fab_->sizeHint().height() + 2 * StickerFab::kMargin);
}

void CallsScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The button is not in the column layout but a sibling of the widgets there, and it overlaps the
  // list, so it is raised to stay visible and clickable.
  fab_->raise();
}

}  // namespace norvel
