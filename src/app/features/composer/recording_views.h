#pragma once

#include "app/core/async/clock.h"

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

class QAbstractButton;
class QPainter;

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
  // A video note's: the latest square picture (null before the first), whether its light is
  // on and its camera faces the user, and where the composer is in the window.
  QImage picture;
  bool torch = false;
  bool frontCamera = true;
  QRectF composerArea;
};

// The two buttons of a video note on the recording overlay.
struct VideoNoteActions {
  std::function<void()> switchCamera;
  std::function<void()> toggleFlash;
};

class VideoNoteControls;

// The layer above the whole window while a recording runs: the recording button (60 px,
// grown from 48 in 200 ms, in the brand gradient of the accent, with its halo, drawn here so
// that the halo may spread past the row and the window's edge clips nothing of it) and, while
// not locked, the lock hint above it: a narrow pill with a lock over an upward arrow. Every
// mouse event passes through to the window below. Redrawn every 100 ms on `clock`; follows
// the window's size.
//
// For a video note (`actions` given) it also darkens the window but for the composer (black at
// 60 %, or white while the light of a camera facing the user is on: the screen is the light),
// shows the camera's picture in a circle of min(0.9 x width, 420) px a quarter of the way above
// the centre inside a ring that fills in 60 s (white; the accent on the white light), and keeps
// a pill with the switch-camera and light buttons at the bottom left above the composer: a
// widget of its own beside the layer, the only part that takes the mouse.
class RecordingOverlay final : public QWidget {
 public:
  static constexpr Clock::Duration kTick{100};
  static constexpr double kIdleDiameter = 48;
  static constexpr double kRecordingDiameter = 60;
  static constexpr double kWidestHalo = 20;

  static constexpr double kMaxPreview = 420;
  static constexpr double kRingGap = 6;
  static constexpr double kRingWidth = 3;
  static constexpr std::chrono::milliseconds kLongestNote{60000};
  // Colours of the camera's own surroundings, the same in every theme.
  static constexpr QRgb kBackdrop = 0x99000000;  // black at 60 %
  static constexpr QRgb kScreenLight = 0xFFFFFFFF;
  static constexpr QRgb kRing = 0xFFFFFFFF;

  RecordingOverlay(QWidget* window, Clock& clock, std::function<RecordingLook()> look, VideoNoteActions actions = {});
  ~RecordingOverlay() override;

  // Where the recording circle goes for a button at `button` in a window of `size`: on the
  // button, moved inwards just as far as the circle with its widest halo needs to stay whole.
  static QPointF circleCentre(QPointF button, QSizeF size);
  // The rectangle of the lock hint above a circle at `centre`.
  static QRectF lockHintRect(QPointF centre);
  static double buttonDiameter(std::chrono::milliseconds elapsed);
  // The square of the round preview with its ring, in a window of `size`: min(0.9 x width,
  // 420) + 12 px across, centred across and a quarter of the way from the centre to the top.
  static QRectF previewRect(QSizeF size);
  // How much of the ring is drawn: the elapsed part of 60 s, 0..1.
  static double ringValue(std::chrono::milliseconds elapsed);
  VideoNoteControls* controls() const { return controls_.data(); }
  // Draws anew and brings the controls up to date at once, without waiting for the tick.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void tick();
  void paintVideo(QPainter& p, const RecordingLook& look);

  Clock& clock_;
  std::function<RecordingLook()> look_;
  Clock::TimerHandle ticker_;
  QPointer<VideoNoteControls> controls_;
};

// The dark pill of a video note's controls: switch camera, and the light (a lit amber glyph
// while on, an unlit white one otherwise). Placed by the recording overlay.
class VideoNoteControls final : public QWidget {
 public:
  static constexpr QRgb kPill = 0xCC1B1D21;
  static constexpr QRgb kGlyph = 0xFFFFFFFF;
  static constexpr QRgb kLit = 0xFFFFB020;  // amber
  static constexpr QRgb kHover = 0x26FFFFFF;
  static constexpr QRgb kPressed = 0x4DFFFFFF;
  static constexpr int kButton = 44;
  static constexpr int kInset = 4;
  static constexpr int kGap = 12;  // above the composer

  VideoNoteControls(QWidget* window, VideoNoteActions actions);
  // Follows the overlay's look: the light's state and the place above the composer.
  void follow(const RecordingLook& look);
  QAbstractButton* switchButton() const { return switch_; }
  QAbstractButton* flashButton() const { return flash_; }
  bool lit() const { return lit_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* switch_ = nullptr;
  QAbstractButton* flash_ = nullptr;
  bool lit_ = false;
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
