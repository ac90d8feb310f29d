#pragma once

#include "app/core/async/clock.h"

#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

namespace norvel {

// The line that takes the text input's place while a voice note records (52 px high): a red
// dot blinking every 500 ms, the elapsed time to the tenth of a second with every digit in a
// cell of the same width (so the line does not jitter), and either "slide_to_cancel" with a
// chevron, moving left and fading with the drag, or, once the recording is locked, a red
// "CANCEL" that runs onCancel. Painted; UI thread.
class RecordingInfo final : public QWidget {
 public:
  static constexpr int kHeight = 52;

  explicit RecordingInfo(QWidget* parent = nullptr);

  void setState(std::chrono::milliseconds elapsed, bool locked, double dragX);
  void setOnCancel(std::function<void()> onCancel) { onCancel_ = std::move(onCancel); }
  // The elapsed time as shown: "0:03,4".
  static QString timeText(std::chrono::milliseconds elapsed);
  // Where "CANCEL" takes the click (locked only; empty otherwise).
  QRect cancelRect() const;
  // Opacity and leftward shift of the slide hint for a drag of `dragX` (never above 0).
  static double hintOpacity(double dragX);
  static double hintShift(double dragX);

  QSize sizeHint() const override { return {200, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::chrono::milliseconds elapsed_{0};
  bool locked_ = false;
  double dragX_ = 0;
  std::function<void()> onCancel_;
};

// What the recording overlay draws around the mic button, read at each paint.
struct RecordingLook {
  QPointF buttonCentre;  // in the window's coordinates
  double pulse = 0;      // 0..1: the halo spreads 6 + 14 x pulse px
  bool locked = false;
  bool video = false;
  std::chrono::milliseconds elapsed{0};
};

// The layer above the whole window while a recording runs: the recording button (60 px,
// grown from 48 in 200 ms, in the brand gradient of the accent, with its halo, drawn here so
// that the halo may spread past the row and the window's edge clips nothing of it) and, while
// not locked, the lock hint above it: a narrow pill with a lock over an upward arrow. Every
// mouse event passes through to the window below. Redrawn every 100 ms on `clock`; follows
// the window's size.
class RecordingOverlay final : public QWidget {
 public:
  static constexpr Clock::Duration kTick{100};
  static constexpr double kIdleDiameter = 48;
  static constexpr double kRecordingDiameter = 60;
  static constexpr double kWidestHalo = 20;

  RecordingOverlay(QWidget* window, Clock& clock, std::function<RecordingLook()> look);

  // Where the recording circle goes for a button at `button` in a window of `size`: on the
  // button, moved inwards just as far as the circle with its widest halo needs to stay whole.
  static QPointF circleCentre(QPointF button, QSizeF size);
  // The rectangle of the lock hint above a circle at `centre`.
  static QRectF lockHintRect(QPointF centre);
  static double buttonDiameter(std::chrono::milliseconds elapsed);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void tick();

  Clock& clock_;
  std::function<RecordingLook()> look_;
  Clock::TimerHandle ticker_;
};

// A dark bubble with a short text at the window's right side, its bottom edge 72 px above the
// window's bottom (just above the mic button); mouse events pass through. Whoever shows it
// removes it.
class MicTip final : public QWidget {
 public:
  static constexpr int kBottomGap = 72;

  MicTip(QWidget* window, const QString& text);
  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  QString text_;
};

}  // namespace norvel
