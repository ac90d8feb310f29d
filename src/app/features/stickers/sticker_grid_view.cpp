/*
 * Shows stickers in a grid of square cells that follows the width of the view and reports taps.
 * Model holds the stickers; Delegate looks up the one for a row and lets StickerPictures draw it.
 * setShape() and each resize of the viewport lead to layOutCells(), which works out the cell size
 * that Delegate reads back from the view. With a fixed number of columns the cells share the
 * width, otherwise columnsFor() derives the number from it.
 */
#include "app/features/stickers/sticker_grid_view.h"

#include "app/core/async/task_helpers.h"
#include "app/features/stickers/sticker_pictures.h"
#include "app/widgets/label.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace norvel {

class StickerGridView::Model final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void set(std::vector<StickerPtr> stickers) {
    beginResetModel();
    stickers_ = std::move(stickers);
    endResetModel();
  }
  // The plain pointer is for use within one call, as set() may drop the sticker; shared() is for
  // keeping it longer.
  const td_api::Sticker* at(int row) const { return shared(row).get(); }
  StickerPtr shared(int row) const {
    // Covers the row -1 of an invalid index too, so callers test for null instead of checking
    // bounds.
    if (row < 0 || row >= static_cast<int>(stickers_.size())) return nullptr;
    return stickers_[static_cast<std::size_t>(row)];
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(stickers_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const td_api::Sticker* sticker = at(index.row());
    if (sticker == nullptr) return {};
    if (role == Qt::AccessibleTextRole) return QString::fromStdString(sticker->emoji);
    if (role == Qt::ToolTipRole) return plainToolTip(QString::fromStdString(sticker->emoji));
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
  }

 private:
  std::vector<StickerPtr> stickers_;
};

class StickerGridView::Delegate final : public QStyledItemDelegate {
 public:
  Delegate(const Model* model, StickerPictures* pictures, const StickerGridView* view)
      : QStyledItemDelegate(const_cast<StickerGridView*>(view)), model_(model), pictures_(pictures), view_(view) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const td_api::Sticker* sticker = model_->at(index.row());
    if (sticker == nullptr) return;
    // paint() is const, so the counter is mutable; cellsPainted() reads it.
    ++painted_;
    // The grid box holds the cell with half a gap on every side.
    const double half = view_->shape().gap / 2.0;
    // With a gap of 8, a box from 0 to 100 holds a cell from 4 to 96, and neighbouring cells end
    // up 8 apart.
    const QRectF cell = QRectF(option.rect).adjusted(half, half, -half, -half);
    const Theme& theme = themeOf(view_);
    const int radius = view_->shape().radius;
    if (radius > 0) {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      QPainterPath rounded;
      rounded.addRoundedRect(cell, radius, radius);
      if (option.state & QStyle::State_MouseOver) painter->fillPath(rounded, withOpacity(theme.scheme.onSurface, 0.06));
      // The clip stays on until restore(), so the picture gets the same round corners as the hover
      // fill.
      painter->setClipPath(rounded);
      pictures_->paint(*painter, *sticker, cell, theme);
      painter->restore();
      return;
    }
    pictures_->paint(*painter, *sticker, cell, theme);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {view_->cell() + view_->shape().gap, view_->cell() + view_->shape().gap};
  }

  mutable std::uint64_t painted_ = 0;

 private:
  const Model* model_;
  StickerPictures* pictures_;
  const StickerGridView* view_;
};

StickerGridView::StickerGridView(ProviderContainer& container, QWidget* parent) : QListView(parent) {
  setObjectName(QStringLiteral("sticker_grid"));
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setSpacing(0);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  // The sheet's own colour shows through (the application's rule gives lists the page colour).
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  pictures_ = new StickerPictures(container, viewport(), this);
  model_ = new Model(this);
  setModel(model_);
  // The delegate takes the model and the pictures as plain pointers, so both are made before it.
  delegate_ = new Delegate(model_, pictures_, this);
  setItemDelegate(delegate_);
  // Half a gap of the outer cells' boxes is part of the side margin.
  setViewportMargins(kMargin - kGap / 2, 0, kMargin - kGap / 2, 0);
}

StickerGridView::~StickerGridView() = default;

void StickerGridView::setShape(Shape shape) {
  shape.columns = std::max(0, shape.columns);
  shape.gap = std::max(0, shape.gap);
  // Keeps the edge below from going negative: with a gap of 8, a margin of 2 is raised to 4 and
  // the edge becomes 0.
  shape.margin = std::max(shape.gap / 2, shape.margin);
  shape_ = shape;
  // The hover fill is drawn for rounded cells only, so mouse moves matter only then.
  setMouseTracking(shape_.radius > 0);
  const int edge = shape_.margin - shape_.gap / 2;
  setViewportMargins(edge, edge, edge, edge + std::max(0, shape_.bottomRoom));
  // No computed cell is smaller than 1, so 0 makes layOutCells() apply the grid size even if the
  // result is the same as before.
  cell_ = 0;
  layOutCells();
}

StickerGridView::StickerPtr StickerGridView::stickerAt(int row) const { return model_->shared(row); }

void StickerGridView::mousePressEvent(QMouseEvent* event) {
  pressed_ = indexAt(event->position().toPoint()).row();
  QListView::mousePressEvent(event);
}

void StickerGridView::mouseReleaseEvent(QMouseEvent* event) {
  const int row = indexAt(event->position().toPoint()).row();
  // Pressing row 3 and releasing on row 4 is no tap. The test for row >= 0 keeps a press and a
  // release that both missed, -1 and -1, from counting as one.
  const bool tapped = event->button() == Qt::LeftButton && row >= 0 && row == pressed_;
  pressed_ = -1;
  QListView::mouseReleaseEvent(event);
  if (!tapped || !onTap) return;
  StickerPtr sticker = model_->shared(row);
  if (sticker) catchAll("sticker cell", [&] { onTap(std::move(sticker)); });
}

void StickerGridView::setStickers(std::vector<StickerPtr> stickers) {
  // With nulls gone, count() equals the number of stickers that can be drawn and tapped.
  std::erase(stickers, nullptr);
  model_->set(std::move(stickers));
}

int StickerGridView::count() const { return model_->rowCount(); }

std::uint64_t StickerGridView::cellsPainted() const { return delegate_->painted_; }

int StickerGridView::columnsFor(int width) {
  // The grid boxes span the width less the margins, and half a gap more on either side.
  const int room = std::max(0, width - 2 * kMargin + kGap);
  // Rounds up, so cells shrink instead of growing past kMaxCell. If kMaxCell + kGap were 100, a
  // room of 250 would give (250 + 99) / 100 = 3 columns.
  return std::max(1, (room + kMaxCell + kGap - 1) / (kMaxCell + kGap));
}

int StickerGridView::cellFor(int width) {
  const int room = std::max(0, width - 2 * kMargin + kGap);
  return std::clamp(room / columnsFor(width) - kGap, 1, kMaxCell);
}

bool StickerGridView::viewportEvent(QEvent* event) {
  // Runs before the base class handles the resize, so that it already finds the new grid size.
  if (event->type() == QEvent::Resize) layOutCells();
  return QListView::viewportEvent(event);
}

int StickerGridView::layoutWidth() const {
  // The width the list wraps its rows at: it keeps room for the scroll bar whether or not the
  // bar shows, so the cells never change when it comes or goes.
  int width = maximumViewportSize().width();
  // A scroll bar that overlaps the contents takes no width, so room is kept only when the overlap
  // is 0.
  if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
      style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, verticalScrollBar()) == 0) {
    width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  }
  return width;
}

void StickerGridView::layOutCells() {
  // One pixel is kept free: the list wraps a row whose boxes fill its width exactly.
  int cell = 0;
  if (shape_.columns > 0) {
    // The room of the cells is the view's width less the margins (and the scroll bar's room),
    // whatever side margins centre a row of capped cells.
    const int edge = shape_.margin - shape_.gap / 2;
    // The current margins are added back because layoutWidth() is already without them. The room
    // therefore doesn't depend on how an earlier call centred the row.
    const int room = layoutWidth() + viewportMargins().left() + viewportMargins().right() - 2 * edge;
    cell = std::max(1, (room - 1) / shape_.columns - shape_.gap);
    if (shape_.maxCell > 0) cell = std::min(cell, shape_.maxCell);
    // With 4 columns, gap 8, margin 12 and a cap of 160, a room of 800 gives 799 / 4 - 8 = 191,
    // capped to 160. Then 799 - 4 * 168 = 127 is spare, so the left margin is 8 + 63 = 71 and the
    // right one 8 + 64 = 72.
    const int spare = std::max(0, room - 1 - shape_.columns * (cell + shape_.gap));
    const int left = edge + spare / 2;
    // New margins resize the viewport, which calls this method again through viewportEvent(). The
    // second pass finds the same left margin and stops there.
    if (viewportMargins().left() != left) {
      setViewportMargins(left, edge, edge + spare - spare / 2, edge + std::max(0, shape_.bottomRoom));
    }
  } else {
    // cellFor() takes the margins off and adds a gap, so the opposite is done first: its room
    // comes out as layoutWidth() - 1.
    cell = cellFor(layoutWidth() - 1 + 2 * kMargin - kGap);
  }
  // The grid width is compared as well, since a changed gap can leave the cell size as it was.
  if (cell == cell_ && gridSize().width() == cell + shape_.gap) return;
  cell_ = cell;
  setGridSize(QSize(cell_ + shape_.gap, cell_ + shape_.gap));
  scheduleDelayedItemsLayout();
}

}  // namespace norvel
