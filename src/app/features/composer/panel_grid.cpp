/*
 * Shows a grid of equal square cells over a model that knows only their number; what a cell paints
 * and what a tap or hold does come from callbacks. relayout derives the cell size from the
 * viewport's width, and the delegate, the grid step and cellRect all use that one size. A new
 * count, a resize and a scroll each report a changed view, after which visibleRows tells what is
 * on screen. A left press starts the hold timer, and its release counts as a tap only if the timer
 * has not fired and the pointer stayed in the cell.
 */
#include "app/features/composer/panel_grid.h"

#include "app/core/async/unhandled.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace norvel {

namespace {

class CountModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  int count = 0;
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count; }
  QVariant data(const QModelIndex& index, int role) const override {
    return role == Qt::UserRole ? QVariant(index.row()) : QVariant();
  }
  // Resets even when the number stays the same, since the rows may now stand for other things.
  void reset(int n) {
    beginResetModel();
    count = n;
    endResetModel();
  }
};

class CellDelegate final : public QStyledItemDelegate {
 public:
  explicit CellDelegate(PanelGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

  // The bare cell, without the gap; the grid size set in relayout adds the spacing.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {grid_.cellSize(), grid_.cellSize()};
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!grid_.painter()) return;
    const int size = grid_.cellSize();
    // Centres the square in the area the view gives: 76 px for a cell of 72 leaves 2 px on each
    // side. cellRect does the same sum, so both name the same pixels.
    const QRect cell(option.rect.x() + (option.rect.width() - size) / 2,
                     option.rect.y() + (option.rect.height() - size) / 2, size, size);
    // The view paints its cells with one painter, so the clip set here must be undone before the
    // next cell.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(cell), grid_.options().radius, grid_.options().radius);
    // The callback can fill the whole square and still gets rounded corners.
    painter->setClipPath(clip);
    catchAll("grid cell", [&] { grid_.painter()(*painter, cell, index.row()); });
    painter->restore();
  }

 private:
  PanelGrid& grid_;
};

}  // namespace

PanelGrid::PanelGrid(Options options, QWidget* parent) : QListView(parent), options_(options) {
  setObjectName(QStringLiteral("panel_grid"));
  auto* model = new CountModel(this);
  model_ = model;
  setModel(model);
  setItemDelegate(new CellDelegate(*this));
  setViewMode(QListView::IconMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  // The gap is already part of the grid size, so the list adds none of its own.
  setSpacing(0);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // The padding is taken off the viewport, so the width that relayout reads is already without it.
  setViewportMargins(options_.padding, options_.padding, options_.padding, options_.padding);
  hold_.setSingleShot(true);
  hold_.setInterval(kLongPress);
  connect(&hold_, &QTimer::timeout, this, [this] {
    catchAll("grid hold", [this] {
      if (pressed_ < 0) return;
      // Set before the callback, so the release that follows is not taken for a tap.
      held_ = true;
      // The row is copied because pressed_ may change while the callback runs.
      const int row = pressed_;
      if (onHold_) onHold_(row);
    });
  });
  relayout();
}

PanelGrid::~PanelGrid() = default;

void PanelGrid::setCount(int count) {
  static_cast<CountModel*>(model_)->reset(count);
  verticalScrollBar()->setValue(0);
  relayout();
  // Runs last, so a callback that asks for visibleRows sees the new count, scroll position and
  // cell size.
  if (onViewChanged_) onViewChanged_();
}

int PanelGrid::count() const { return static_cast<CountModel*>(model_)->count; }

void PanelGrid::relayout() {
  // The width the list lays its cells out in: with a scroll bar shown as needed it keeps the
  // style's scroll bar extent free, shown or not, and that may be more than the bar takes.
  int width = viewport()->width();
  if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
      style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, verticalScrollBar()) == 0) {
    width = std::min(width, maximumViewportSize().width() -
                                style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar()));
  }
  width = std::max(1, width);
  // As many columns as cells of at most maxCell (and their gaps) need. The list wraps a step
  // (the cell and its gap) that reaches its right edge, so the steps, last gap included, stay
  // short of the width: a pixel more would wrap a column early and leave a hole at the end.
  const int step = options_.maxCell + options_.spacing;
  // With a width of 360, cells of at most 72 and a gap of 4, the step is 76 and 435 / 76 gives 5
  // columns. The cell is then 359 / 5 - 4 = 67, and five steps of 71 take 355 px, short of the
  // width.
  const int columns = std::max(1, (width + step - 1) / step);
  const int cell = std::max(1, (width - 1) / columns - options_.spacing);
  // Stops when the size is unchanged, so a resize that the layout itself causes does not start
  // another layout without need.
  if (cell == cell_) return;
  cell_ = cell;
  setGridSize(QSize(cell + options_.spacing, cell + options_.spacing));
  doItemsLayout();
}

void PanelGrid::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  relayout();
  if (onViewChanged_) onViewChanged_();
}

void PanelGrid::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  if (onViewChanged_) onViewChanged_();
}

// In viewport coordinates; an empty rectangle for a row out of range.
QRect PanelGrid::cellRect(int row) const {
  if (row < 0 || row >= count()) return {};
  const QRect box = visualRect(model_->index(row, 0));
  return QRect(box.x() + (box.width() - cell_) / 2, box.y() + (box.height() - cell_) / 2, cell_, cell_);
}

std::vector<int> PanelGrid::visibleRows() const {
  std::vector<int> rows;
  const QRect view = viewport()->rect();
  const QModelIndex first = indexAt(QPoint(1, 1));
  // Starts at the cell in the top left corner to avoid walking a long list from its beginning. If
  // no cell is there, it starts at 0 and the intersection test sorts the rows out.
  for (int row = first.isValid() ? first.row() : 0; row < count(); ++row) {
    const QRect box = visualRect(model_->index(row, 0));
    // Rows run from top to bottom, so the first one below the view ends the search.
    if (box.top() > view.bottom()) break;
    if (box.intersects(view)) rows.push_back(row);
  }
  return rows;
}

void PanelGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::RightButton) {
    // A right click acts as a hold at once, without the timer and without touching a left press.
    if (index.isValid() && onHold_) catchAll("grid hold", [&] { onHold_(index.row()); });
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // The event is not passed on to QListView, so its clicked signal stays silent and taps are told
  // through onTap_ alone. A press beside the cells is kept as -1 and starts no timer.
  pressed_ = index.isValid() ? index.row() : -1;
  held_ = false;
  if (pressed_ >= 0) hold_.start();
}

void PanelGrid::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ < 0) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  // Leaving the cell gives the press up for good: coming back to it brings neither a hold nor a
  // tap.
  if (!index.isValid() || index.row() != pressed_) {
    hold_.stop();
    pressed_ = -1;
  }
}

void PanelGrid::mouseReleaseEvent(QMouseEvent* event) {
  hold_.stop();
  // Cleared before onTap_ runs, so the callback finds no press pending if it changes the grid.
  const int pressed = std::exchange(pressed_, -1);
  if (event->button() != Qt::LeftButton || pressed < 0 || held_) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  // The release is checked against the cell again, as the pointer may have left it without a move
  // event in between.
  if (index.isValid() && index.row() == pressed && onTap_) catchAll("grid tap", [&] { onTap_(pressed); });
}

}  // namespace norvel
