#pragma once

#include "app/features/search/search_results_model.h"

#include <QListView>
#include <QPointer>

#include <functional>
#include <map>

namespace norvel {

class ProviderContainer;
class SearchRowDelegate;

// The one scrolling list of the search page and of its recent chats panel: painted rows of a
// SearchResultsModel, with the few widgets of Widget rows (a strip, wrapped chips) lying over
// their rows and following them as the list scrolls and lays out. A click on a painted row
// calls onClick with the row and the point in the row's rectangle. Owned by its screen; UI
// thread.
class SearchListView final : public QListView {
 public:
  SearchListView(ProviderContainer& container, QWidget* parent = nullptr);

  SearchResultsModel* rows() const { return model_; }
  SearchRowDelegate* rowDelegate() const { return delegate_; }

  // Moves the list to `rows`.
  void setRows(std::vector<SearchRow> rows);
  // The widget that lies over the Widget row `rowId` (the view keeps it, hidden while the row
  // is not listed); null forgets it.
  void setRowWidget(std::int64_t rowId, QWidget* widget);
  QWidget* rowWidget(std::int64_t rowId) const;
  // The row `rowId`'s widget changed its height.
  void rowWidgetResized(std::int64_t rowId);

  std::function<void(const SearchRow& row, const QPointF& at, const QRect& rowRect)> onClick;

  // Clicks row `row` at `at` in its rectangle (its middle when null) as a person would.
  void clickRow(int row, QPointF at = {});

  void doItemsLayout() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;

 private:
  void placeWidgets();
  int widgetHeight(std::int64_t rowId, int width) const;

  SearchResultsModel* model_;
  SearchRowDelegate* delegate_;
  std::map<std::int64_t, QPointer<QWidget>> widgets_;
};

}  // namespace norvel
