#include "app/features/chat/message_list_view.h"

#include "app/core/async/unhandled.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_message_model.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// Movement before a press becomes a drag, so clicks stay clicks (as SwipeToReply has it).
constexpr int kSlop = 6;

}  // namespace

MessageListView::MessageListView(QWidget* parent) : QListView(parent) {
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(false);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(false);
  verticalScrollBar()->setSingleStep(24);
  viewport()->setAutoFillBackground(false);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    checkExactRows();
    Q_EMIT moved();
  });
  // What its rows build once per process is readied a step at each turn of the loop: a list
  // made ahead of the tap on a chat is made while the loop is idle, and the chat's first frame
  // finds it. Not once the list shows a chat, whose first frame it would delay.
  prepareRows();
  back_ = new QVariantAnimation(this);
  back_->setDuration(200);
  back_->setStartValue(0.0);
  back_->setEndValue(1.0);
  QEasingCurve easeOut(QEasingCurve::BezierSpline);
  easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  back_->setEasingCurve(easeOut);
  connect(back_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { setSwipe(releaseOffset_ * (1.0 - value.toDouble())); });
  connect(back_, &QVariantAnimation::finished, this, [this] {
    repaintSwiped();
    swipedRow_.reset();
    swipeOffset_ = 0;
  });
}

MessageListView::~MessageListView() { back_->stop(); }

void MessageListView::prepareRows() {
  QTimer::singleShot(0, this, [this] {
    if (model_ != nullptr) return;
    bool more = false;
    catchAll("chat rows ahead",
             [this, &more] { more = ChatMessageDelegate::prepareNext(themeOf(this), stringsOf(this)); });
    if (more) prepareRows();
  });
}

void MessageListView::setMessageModel(ChatMessageModel* model) {
  model_ = model;
  // Connected before QListView's own handlers: the place is taken from the last layout before
  // they ask for a new one (indexAt would run that layout first, over the rows about to change).
  connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
    changing_ = true;
    rememberPlace();
  });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] {
    changing_ = true;
    rememberPlace();
  });
  connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { changing_ = true; });
  connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { changing_ = true; });
  for (const auto ended : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(model, ended, this, [this] { changing_ = false; });
  }
  connect(model, &QAbstractItemModel::rowsMoved, this, [this] { changing_ = false; });
  connect(model, &QAbstractItemModel::layoutChanged, this, [this] { changing_ = false; });
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    anchor_.reset();
    stickToBottom_ = true;
  });
  setModel(model);
}

int MessageListView::extentAbove() const { return verticalScrollBar()->value(); }

int MessageListView::extentBelow() const { return verticalScrollBar()->maximum() - verticalScrollBar()->value(); }

bool MessageListView::atBottom() const { return extentBelow() <= 1; }

std::pair<int, int> MessageListView::exactRows(bool beforeLayout) const {
  const int count = model_ == nullptr ? 0 : model_->rowCount();
  // As many rows as the last layout shows; while rows that came or went are not laid out yet,
  // as many as it showed then; before any, as many of the lowest rows as fit. (A guess short of
  // the rows shown after the layout is made good by the layout's own check of them.)
  int shown = shown_;
  const QModelIndex shownTop = indexAt(QPoint(0, 0));
  const QModelIndex shownBottom = indexAt(QPoint(0, viewport()->height() - 1));
  if (shownTop.isValid() && shownBottom.isValid()) {
    shown = shownBottom.row() - shownTop.row() + 1;
    shown_ = shown;
  }
  if (shown <= 0) shown = viewport()->height() / kLowestRow + 1;
  int first = count - shown;
  if (anchor_) {
    const int row = model_->rowOf(anchor_->first);
    if (row >= 0) first = row;
  } else if (stickToBottom_ && beforeLayout && count > 0) {
    // The layout keeps to the newest: the rows that fill the view from there, measured now (the
    // layout finds their sizes kept), however many it showed before (the loading row alone, or
    // rows of another height).
    shown = rowsFillingFromBottom();
    first = count - shown;
  } else if (!stickToBottom_ && shownTop.isValid()) {
    first = shownTop.row();
  }
  return {std::max(0, first - kExactMargin), first + shown + kExactMargin};
}

int MessageListView::rowsFillingFromBottom() const {
  const int count = model_->rowCount();
  // The viewport's height once rows fill it: a short chat's band above them goes then.
  const int room = height() - bottomRoom_;
  if (room <= 0 || itemDelegate() == nullptr) return viewport()->height() / kLowestRow + 1;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  int filled = 0;
  int row = count - 1;
  for (; row >= 0 && filled < room; --row) {
    // Named before it is measured, so that its height is measured rather than estimated.
    exactRows_(row, count - 1);
    filled += itemDelegate()->sizeHint(option, model_->index(row)).height() + 2 * spacing();
  }
  return std::max(1, count - 1 - row);
}

void MessageListView::checkExactRows() {
  if (!exactRows_ || model_ == nullptr || inLayout_) return;
  const auto [first, last] = exactRows(false);
  if (!exactRows_(first, last)) return;
  exactOwed_ = true;
  scheduleDelayedItemsLayout();
}

void MessageListView::rememberPlace() {
  if (inLayout_) return;                  // rows have no places while QListView lays them out
  if (anchor_ || stickToBottom_) return;  // the first change of a batch knows the place
  // A page of newer messages comes below what is read: the view stays with it rather than
  // skip the page.
  if (model_ == nullptr || model_->rowCount() == 0 || (atBottom() && !model_->followingNewerPage())) {
    stickToBottom_ = true;
    return;
  }
  QModelIndex top = indexAt(QPoint(0, 0));
  if (!top.isValid()) return;
  // The loading row stays above every page: the place is the first message's under it, or a
  // view scrolled to the very top would keep showing the loading row and page on without end.
  if (model_->rowAt(top.row()).kind == MessageRow::Kind::Loading && top.row() + 1 < model_->rowCount()) {
    top = model_->index(top.row() + 1);
  }
  anchor_ = std::make_pair(model_->rowAt(top.row()).id, visualRect(top).top());
}

void MessageListView::restorePlace() {
  if (stickToBottom_) {
    anchor_.reset();
    // A layout still owed runs first, and keeps to the bottom too (not to the top it is at).
    scrollToBottom();
    stickToBottom_ = false;
    return;
  }
  if (!anchor_) return;
  const auto [id, offset] = *anchor_;
  anchor_.reset();
  const int row = model_ == nullptr ? -1 : model_->rowOf(id);
  if (row < 0) return;
  const QRect now = visualRect(model_->index(row));
  verticalScrollBar()->setValue(verticalScrollBar()->value() + now.top() - offset);
}

void MessageListView::doItemsLayout() {
  exactOwed_ = false;
  // Rows whose height changed since the last layout keep what is shown where it was too: the
  // place is taken from the last layout, unless a change of the rows took it already.
  if (!laying_) rememberPlace();
  // Rows that cannot fit bring the scroll bar, which narrows every row: it comes before they are
  // measured rather than after, which would measure them again at the narrower width. Its range
  // set by the layout keeps it once it is as needed again.
  const bool barAhead = model_ != nullptr && !inLayout_ && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                        !verticalScrollBar()->isVisibleTo(this) &&
                        qint64{model_->rowCount()} * kLowestRow > height() - bottomRoom_;
  if (barAhead) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The band above a short chat is the last layout's: rows that came since may fill it. The
  // rows are laid out in the whole height, so that the scroll bar comes only if they do not fit
  // there, rather than for a band that goes (which would measure every row at two widths); the
  // band is set again below.
  const bool settles = !laying_ && !changing_ && !inLayout_;
  if (settles && viewportMargins().top() > 0) setMarginsOnly(QMargins(0, 0, 0, bottomRoom_));
  if (exactRows_ && model_ != nullptr) {
    const auto [first, last] = exactRows(true);
    exactRows_(first, last);
  }
  {
    inLayout_ = true;
    const auto done = qScopeGuard([this] { inLayout_ = false; });
    QListView::doItemsLayout();
  }
  if (barAhead) setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A layout the model's change asked for midway (QListView's indexAt lays out what is
  // pending) only lays the rows out: restoring the place or emitting `moved` there would let a
  // listener change the model inside its own change. The layout after the change does the rest.
  if (changing_) {
    scheduleDelayedItemsLayout();
    return;
  }
  // A layout asked for by a listener of `moved` (or by the margins below) only lays the rows
  // out: when the rows' heights at the width with and without the scroll bar put the content on
  // either side of the window's height, the margins would change back and forth without end.
  if (laying_) return;
  laying_ = true;
  const auto done = qScopeGuard([this] { laying_ = false; });
  // A chat shorter than the window sits at the bottom, next to the field, as it grows from
  // there.
  const int gap = std::max(0, height() - bottomRoom_ - contentsSize().height());
  const QMargins margins(0, gap, 0, bottomRoom_);
  if (margins != viewportMargins()) setMarginsOnly(margins);
  restorePlace();
  // The rows shown now are measured before they are painted, whatever the rows named before.
  checkExactRows();
  Q_EMIT moved();
}

void MessageListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  // QListView lays every row out again for any change of values; rows that keep their heights
  // are only repainted.
  bool kept = keepsHeight_ && topLeft.isValid() && bottomRight.isValid() && !inLayout_ && !changing_;
  for (int r = topLeft.row(); kept && r <= bottomRight.row(); ++r) kept = keepsHeight_(topLeft.siblingAtRow(r));
  if (kept) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
  } else {
    QListView::dataChanged(topLeft, bottomRight, roles);
  }
}

void MessageListView::setBottomRoom(int room) {
  room = std::max(0, room);
  if (room == bottomRoom_) return;
  const bool bottom = atBottom();
  bottomRoom_ = room;
  if (bottom) stickToBottom_ = true;
  scheduleDelayedItemsLayout();
}

void MessageListView::setMarginsOnly(const QMargins& margins) {
  settingMargins_ = true;
  const auto done = qScopeGuard([this] { settingMargins_ = false; });
  setViewportMargins(margins);
}

void MessageListView::resizeEvent(QResizeEvent* event) {
  const bool bottom = atBottom();
  if (settingMargins_ && event->size().width() == event->oldSize().width()) {
    // Rows are as tall at any height of the viewport: the layout that set the margins places
    // them, where QListView would lay every row out again.
    QAbstractItemView::resizeEvent(event);
  } else {
    QListView::resizeEvent(event);
  }
  if (bottom) stickToBottom_ = true;
}

bool MessageListView::event(QEvent* event) {
  // The room above a short chat is the list's own, outside the viewport.
  const bool handled = QListView::event(event);
  const QMargins margins = viewportMargins();
  if (paintsBackground_ && event->type() == QEvent::Paint && (margins.top() > 0 || margins.bottom() > 0)) {
    QPainter p(this);
    const QColor background = chatColorsOf(this).background;
    p.fillRect(QRect(0, 0, width(), margins.top()), background);
    p.fillRect(QRect(0, height() - margins.bottom(), width(), margins.bottom()), background);
  }
  return handled;
}

void MessageListView::setPaintsBackground(bool paints) {
  if (paints == paintsBackground_) return;
  paintsBackground_ = paints;
  // The program's style sheet fills every list with the page colour: not this one's. A rule of
  // that sheet, not a sheet of the list's own, which would style the list and its parts again.
  setProperty("norvelBackdrop", paints ? QStringLiteral("false") : QStringLiteral("true"));
  if (testAttribute(Qt::WA_WState_Polished)) {
    style()->unpolish(this);
    style()->polish(this);
  }
  update();
  viewport()->update();
}

void MessageListView::paintEvent(QPaintEvent* event) {
  // Shown rows are painted at their measured heights.
  if (exactOwed_) layoutNow();
  if (paintsBackground_) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), chatColorsOf(this).background);
  }
  QListView::paintEvent(event);
}

}  // namespace norvel

namespace norvel {

void MessageListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QListView::mousePressEvent(event);
    return;
  }
  event->accept();
  holdTimer_.reset();
  gesture_ = Gesture::None;
  pressedRow_.reset();
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid() || model_ == nullptr) return;
  gesture_ = Gesture::Pressed;
  pressAt_ = event->position().toPoint();
  lastAt_ = event->position();
  pressedRow_ = model_->rowAt(index.row()).id;
  AppScope* scope = AppScope::of(this);
  Clock& clock = scope != nullptr ? scope->clock() : static_cast<Clock&>(systemClock_);
  const auto hold = std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval());
  holdTimer_ = clock.singleShot(hold, this, [this] {
    if (gesture_ != Gesture::Pressed) return;
    gesture_ = Gesture::Held;
    catchAll("message hold", [this] { Q_EMIT held(pressAt_); });
  });
}

void MessageListView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || gesture_ == Gesture::None) {
    QListView::mouseMoveEvent(event);
    return;
  }
  event->accept();
  const QPointF at = event->position();
  if (gesture_ == Gesture::Pressed) {
    const QPoint moved = at.toPoint() - pressAt_;
    if (std::abs(moved.x()) < kSlop && std::abs(moved.y()) < kSlop) return;
    holdTimer_.reset();
    const QModelIndex index =
        model_ != nullptr && pressedRow_ ? model_->index(model_->rowOf(*pressedRow_)) : QModelIndex();
    const bool horizontal = std::abs(moved.x()) > std::abs(moved.y());
    if (!horizontal || !index.isValid() || !canSwipe_ || !canSwipe_(index)) {
      gesture_ = Gesture::Moved;
      return;
    }
    gesture_ = Gesture::Swiping;
    back_->stop();
    if (swipedRow_ != pressedRow_) {
      repaintSwiped();
      swipeOffset_ = 0;
    }
    swipedRow_ = pressedRow_;
  }
  if (gesture_ != Gesture::Swiping) return;
  const double dx = at.x() - lastAt_.x();
  lastAt_ = at;
  // Harder to pull the further it goes, as SwipeToReply pulls.
  setSwipe(std::clamp(swipeOffset_ - dx * (1.0 - swipeOffset_ / (kSwipeMax * 1.4)), 0.0, kSwipeMax));
}

void MessageListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QListView::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  const Gesture gesture = gesture_;
  const std::optional<std::int64_t> row = pressedRow_;
  const bool second = secondClick_;
  endGesture();
  if (model_ == nullptr || !row) return;
  const QModelIndex index = model_->index(model_->rowOf(*row));
  if (gesture == Gesture::Swiping) {
    const bool armed = swipeArmed();
    releaseOffset_ = swipeOffset_;
    back_->stop();
    back_->start();
    if (armed && index.isValid()) Q_EMIT swipedToReply(index);
    return;
  }
  // A tap is a press and a release on the same row.
  if (gesture == Gesture::Pressed && index.isValid() && indexAt(event->position().toPoint()) == index) {
    if (second) {
      Q_EMIT doubleTapped(index, event->position().toPoint());
    } else {
      Q_EMIT tapped(index, event->position().toPoint());
    }
  }
}

void MessageListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Never an editor: the second click is a press of its own, told apart on release.
  mousePressEvent(event);
  secondClick_ = event->button() == Qt::LeftButton && gesture_ == Gesture::Pressed;
}

void MessageListView::endGesture() {
  secondClick_ = false;
  holdTimer_.reset();
  gesture_ = Gesture::None;
  pressedRow_.reset();
}

void MessageListView::setSwipe(double offset) {
  swipeOffset_ = offset;
  repaintSwiped();
}

void MessageListView::repaintSwiped() {
  if (!swipedRow_ || model_ == nullptr) return;
  const int row = model_->rowOf(*swipedRow_);
  if (row >= 0) viewport()->update(visualRect(model_->index(row)));
}

}  // namespace norvel

#include "moc_message_list_view.cpp"
