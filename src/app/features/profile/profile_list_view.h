#pragma once

#include <QElapsedTimer>
#include <QListView>

#include <functional>

namespace norvel {

// A painted list that lies inside a scrolling page: it never scrolls vertically itself but is
// as high as its rows (or its wrapped cells in icon mode), no frame, no selection, the page's
// colour showing through. A release over the row that was pressed is a tap; a press held for
// kHoldMs or a right click is a hold. With `horizontal` the rows are a strip of one line that
// scrolls sideways and keeps the height it is given. UI thread.
class ProfileListView final : public QListView {
 public:
  static constexpr qint64 kHoldMs = 500;

  explicit ProfileListView(QWidget* parent = nullptr, bool horizontal = false);

  std::function<void(int row, QPoint at)> onTap;
  std::function<void(int row)> onHold;
  // Runs before each fit (an icon grid sets its cell size for the width here).
  std::function<void()> beforeFit;

  // Fits the height to the rows now (also done after every change of the model and width).
  void fitHeight();
  // What a press, held for `heldMs`, and its release at `at` do.
  void release(QPoint at, qint64 heldMs);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 public:
  void setModel(QAbstractItemModel* model) override;

 private:
  bool horizontal_;
  int pressedRow_ = -1;
  QElapsedTimer pressed_;
  int fitting_ = 0;
};

}  // namespace norvel

namespace norvel {

class Clock;

// The clock of `context`'s window for the lists' models (the program's clock when it has none).
Clock& listClockOf(const QWidget* context);

// Makes a press held for ProfileListView::kHoldMs, or a right click, on `target` run `onHold`
// instead of its click (the release that ends a hold reaches nobody). Owned by `target`.
void installHold(QWidget* target, std::function<void()> onHold);

}  // namespace norvel
