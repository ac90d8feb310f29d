#pragma once

#include "app/widgets/list_model_base.h"

#include <QElapsedTimer>
#include <QListView>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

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
// A value row's hold (a press held or a right click): puts `text()` on the clipboard with the
// toast "copied"; with `shareable` (a link) it first offers copying or sharing it. An empty text
// does nothing. Owned by `row`; UI thread.
void installCopyHold(QWidget* row, std::function<QString()> text, bool shareable);

}  // namespace norvel

namespace norvel {

class TelegramAccount;

// The rows of one of the profile's painted lists, replaced as a whole by `show`; the delegates
// read the rows and the account. UI thread.
template <ListRow Row>
class ProfileRowsModel : public RowListModel<Row> {
 public:
  using RowListModel<Row>::RowListModel;
  std::shared_ptr<TelegramAccount> account;

  void show(std::vector<Row> rows) {
    next_ = std::move(rows);
    this->requestRebuild();
    this->rebuildNow();
  }

 protected:
  void rebuild() override { this->apply(next_); }
  QVariant rowData(const Row&, int) const override { return {}; }

 private:
  std::vector<Row> next_;
};

// What a list's place shows while the list is not shown: a spinner while it loads, else a
// centred message (an error in the error colour, anything else in the hint colour), with a
// "retry" button under an error when asked for. UI thread.
class ProfileLoadState final : public QWidget {
 public:
  explicit ProfileLoadState(QWidget* parent = nullptr);

  std::function<void()> onRetry;

  void showLoading();
  void showMessage(const QString& text, bool error, bool retry = false);
  bool loading() const;
  // The message shown; empty while loading.
  QString message() const;
  bool retryShown() const;
  QPushButton* retryButton() const { return retry_; }

 private:
  QProgressBar* spinner_;
  QLabel* message_;
  QPushButton* retry_;
};

}  // namespace norvel
