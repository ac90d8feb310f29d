#include "app/features/chat/message_list_view.h"

#include "app/features/chat/chat_message_model.h"
#include "app/widgets/theme_style.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace norvel {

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
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Q_EMIT moved(); });
}

void MessageListView::setMessageModel(ChatMessageModel* model) {
  model_ = model;
  setModel(model);
  connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { rememberPlace(); });
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { rememberPlace(); });
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    anchor_.reset();
    stickToBottom_ = true;
  });
}

int MessageListView::extentAbove() const { return verticalScrollBar()->value(); }

int MessageListView::extentBelow() const { return verticalScrollBar()->maximum() - verticalScrollBar()->value(); }

bool MessageListView::atBottom() const { return extentBelow() <= 1; }

void MessageListView::rememberPlace() {
  if (anchor_ || stickToBottom_) return;  // the first change of a batch knows the place
  if (model_ == nullptr || model_->rowCount() == 0 || atBottom()) {
    stickToBottom_ = true;
    return;
  }
  const QModelIndex top = indexAt(QPoint(0, 0));
  if (!top.isValid()) return;
  anchor_ = std::make_pair(model_->rowAt(top.row()).id, visualRect(top).top());
}

void MessageListView::restorePlace() {
  if (stickToBottom_) {
    stickToBottom_ = false;
    anchor_.reset();
    scrollToBottom();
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
  QListView::doItemsLayout();
  // A chat shorter than the window sits at the bottom, next to the field, as it grows from
  // there.
  const int gap = std::max(0, height() - contentsSize().height());
  if (gap != viewportMargins().top()) setViewportMargins(0, gap, 0, 0);
  restorePlace();
  Q_EMIT moved();
}

void MessageListView::resizeEvent(QResizeEvent* event) {
  const bool bottom = atBottom();
  QListView::resizeEvent(event);
  if (bottom) stickToBottom_ = true;
}

bool MessageListView::event(QEvent* event) {
  // The room above a short chat is the list's own, outside the viewport.
  const bool handled = QListView::event(event);
  if (event->type() == QEvent::Paint && viewportMargins().top() > 0) {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), viewportMargins().top()), chatColorsOf(this).background);
  }
  return handled;
}

void MessageListView::paintEvent(QPaintEvent* event) {
  {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), chatColorsOf(this).background);
  }
  QListView::paintEvent(event);
}

}  // namespace norvel
