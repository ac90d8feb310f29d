/*
 * Builds a list view arranged as a wrapping grid and returns it without a parent, model or
 * delegate, so the caller has to add those and set the cell size.
 */
#include "app/features/gifts/gift_grid.h"

#include <QListView>

namespace norvel {

QListView* newGiftGrid(const QString& objectName, QObject* viewportFilter) {
  auto* grid = new QListView;
  grid->setObjectName(objectName);
  grid->setFrameShape(QFrame::NoFrame);
  grid->setViewMode(QListView::IconMode);
  grid->setMovement(QListView::Static);
  grid->setResizeMode(QListView::Adjust);
  grid->setWrapping(true);
  // With uniform sizes the view can measure one item and use the result for the rest.
  grid->setUniformItemSizes(true);
  grid->setSpacing(0);
  grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setMouseTracking(true);
  grid->viewport()->setAutoFillBackground(false);
  grid->viewport()->installEventFilter(viewportFilter);
  return grid;
}

}  // namespace norvel
