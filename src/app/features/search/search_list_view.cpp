/*
 * Shows painted rows from a model and keeps real widgets lying over some of them. The delegate
 * gets the height of a widget row from widgetHeight(), and placeWidgets() then moves each widget
 * onto the rectangle the layout gave its row. That rectangle changes with scrolling, layout and
 * new rows, so each of these paths ends in placeWidgets().
 */
#include "app/features/search/search_list_view.h"

#include "app/features/search/search_row_delegate.h"
#include "app/state/holder_container.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/ui_theme.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace norvel {

SearchListView::SearchListView(ProviderContainer& container, QWidget* parent) : QListView(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  // paintEvent() fills the background itself.
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(24);
  model_ = new SearchResultsModel(*container.read(clockProvider), this);
  delegate_ = new SearchRowDelegate(container, this);
  delegate_->setWidgetHeight([this](const SearchRow& row, int width) { return widgetHeight(row.id, width); });
  setModel(model_);
  setItemDelegate(delegate_);
}

void SearchListView::setRows(std::vector<SearchRow> rows) {
  model_->set(std::move(rows));
  placeWidgets();
  viewport()->update();
}

void SearchListView::setRowWidget(std::int64_t rowId, QWidget* widget) {
  QPointer<QWidget>& held = widgets_[rowId];
  if (held == widget) return;
  // The view owns the widget, so replacing it, or passing null, also deletes the old one.
  if (held != nullptr) held->deleteLater();
  held = widget;
  if (widget != nullptr) {
    widget->setParent(viewport());
    // Stays hidden until placeWidgets() finds a row with this id.
    widget->hide();
  }
  rowWidgetResized(rowId);
}

QWidget* SearchListView::rowWidget(std::int64_t rowId) const {
  const auto found = widgets_.find(rowId);
  return found == widgets_.end() ? nullptr : found->second.data();
}

void SearchListView::rowWidgetResized(std::int64_t rowId) {
  // The remembered height must go before the layout asks for it again.
  delegate_->forget(static_cast<std::uint64_t>(rowId));
  scheduleDelayedItemsLayout();
}

int SearchListView::widgetHeight(std::int64_t rowId, int width) const {
  QWidget* widget = rowWidget(rowId);
  if (widget == nullptr) return 0;
  // Wrapped content gets taller as the width shrinks, so heightForWidth() is preferred; a negative
  // answer falls back to the size hint.
  const int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
  return height >= 0 ? height : widget->sizeHint().height();
}

void SearchListView::placeWidgets() {
  for (const auto& [id, widget] : widgets_) {
    if (widget == nullptr) continue;
    const int row = model_->rowOf(id);
    if (row < 0) {
      widget->hide();
      continue;
    }
    // visualRect() is in viewport coordinates with the scroll offset already applied, so it holds
    // only until the next scroll.
    const QRect box = visualRect(model_->index(row));
    widget->setGeometry(QRect(0, box.top(), viewport()->width(), box.height()));
    widget->show();
  }
}

void SearchListView::clickRow(int row, QPointF at) {
  if (row < 0 || row >= model_->rowCount()) return;
  const QModelIndex index = model_->index(row);
  scrollTo(index);
  const QRect box = visualRect(index);
  // QPointF(0, 0) counts as null too, so a click there lands in the middle: (150, 20) for a 300 by
  // 40 row.
  if (at.isNull()) at = QPointF(box.width() / 2.0, box.height() / 2.0);
  if (onClick) onClick(model_->rowAt(row), at, QRect(QPoint(0, 0), box.size()));
}

// The inner scope ends this painter before the base class opens its own on the same viewport.
void SearchListView::paintEvent(QPaintEvent* event) {
  {
    QPainter p(viewport());
    p.fillRect(event->rect(), themeOf(this).page);
  }
  QListView::paintEvent(event);
}

void SearchListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid() || !onClick) return;
  const QRect box = visualRect(index);
  const SearchRow row = model_->rowAt(index.row());
  // Made relative to the row: a click at y 130 on a row whose top is at 100 is passed on as y 30.
  onClick(row, event->position() - QPointF(box.topLeft()), QRect(QPoint(0, 0), box.size()));
}

void SearchListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  placeWidgets();
}

void SearchListView::updateGeometries() {
  QListView::updateGeometries();
  placeWidgets();
}

void SearchListView::doItemsLayout() {
  QListView::doItemsLayout();
  placeWidgets();
}

}  // namespace norvel
