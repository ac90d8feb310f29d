#pragma once

#include <QListView>
#include <QTimer>

#include <functional>
#include <vector>

class QAbstractListModel;

namespace norvel {

// The grid of square cells the sticker and GIF tabs show: a list view in icon mode over a
// plain count of rows, each cell painted by the tab (no widget per cell), so only the cells in
// view are ever painted and only they ask for their files. Cells are as wide as fits at most
// `maxCell`, `spacing` apart, inside `padding`, clipped to corners of `radius`.
//
// A tap on a cell runs onTap with its row; a right click, or holding the button for
// kLongPress, runs onHold instead. Owned by its tab; UI thread only.
class PanelGrid final : public QListView {
 public:
  static constexpr int kLongPress = 500;  // ms

  struct Options {
    int maxCell = 80;
    int spacing = 4;
    int padding = 6;
    double radius = 8;
  };
  using PaintCell = std::function<void(QPainter& painter, const QRect& cell, int row)>;

  PanelGrid(Options options, QWidget* parent = nullptr);
  ~PanelGrid() override;

  // A new list of `count` rows: the view starts again at the top.
  void setCount(int count);
  int count() const;
  void setPaintCell(PaintCell paint) { paint_ = std::move(paint); }
  void setOnTap(std::function<void(int)> tap) { onTap_ = std::move(tap); }
  void setOnHold(std::function<void(int)> hold) { onHold_ = std::move(hold); }

  int cellSize() const { return cell_; }
  // Where row's cell is in the viewport; empty for a row out of range.
  QRect cellRect(int row) const;
  // The rows whose cells are at least partly in view, in order.
  std::vector<int> visibleRows() const;
  // Runs after each scroll and resize, with the rows now in view.
  void setOnViewChanged(std::function<void()> changed) { onViewChanged_ = std::move(changed); }

  const PaintCell& painter() const { return paint_; }
  const Options& options() const { return options_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void relayout();

  Options options_;
  QAbstractListModel* model_ = nullptr;
  int cell_ = 0;
  PaintCell paint_;
  std::function<void(int)> onTap_;
  std::function<void(int)> onHold_;
  std::function<void()> onViewChanged_;
  QTimer hold_;
  int pressed_ = -1;
  bool held_ = false;
};

}  // namespace norvel
