#pragma once

#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class QSizeGrip;
class QToolButton;

namespace norvel {

// The program's own picture-in-picture on a desktop: a small frameless window that stays above
// the other windows and holds `content` (a video with its controls), which it owns. It opens
// near the bottom right of the screen `near` is on, `kWidth` logical pixels wide at the video's
// aspect ratio (16:9 when `videoSize` is empty). A press anywhere the content does not take
// (outside its buttons) and a drag move it, through the window manager where it offers that;
// the grip in the bottom-right corner resizes it, down to `kMinWidth` wide. The close button
// and Escape close it; `onClosed` runs once, whatever closed it (the owner deleting it too).
//
//   auto* pip = new PipWindow(new MyVideoView(player), player->state().naturalSize, this);
//   pip->onClosed = [this] { backFromPip(); };
//   pip->show();
//
// UI thread only.
class PipWindow final : public QWidget {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kMinWidth = 200;
  static constexpr int kMinHeight = 120;
  static constexpr int kMargin = 24;  // from the screen's edges

  PipWindow(QWidget* content, QSize videoSize, const QWidget* near);
  ~PipWindow() override;

  std::function<void()> onClosed;

  QWidget* content() const { return content_; }
  QToolButton* closeButton() const { return close_; }
  QSizeGrip* sizeGrip() const { return grip_; }
  // The size it opens at for a video of `videoSize`.
  static QSize openingSize(QSize videoSize);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  void closed();

  QWidget* content_ = nullptr;
  QToolButton* close_ = nullptr;
  QSizeGrip* grip_ = nullptr;
  // Where a drag the window moves by itself began: the press's global point and the window's.
  std::optional<std::pair<QPoint, QPoint>> drag_;
  bool closed_ = false;
};

}  // namespace norvel
