#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

class QPainter;

namespace norvel {

struct CallColors;
struct Theme;

// The symbols of the call page, glyphs of the program's icon font.
enum class CallGlyph {
  Handset,
  HangUp,
  Camera,
  CameraOff,
  Mic,
  MicOff,
  SpeakerLoud,
  SpeakerQuiet,
  Star,
  // The video chat screen, its sheets and its bar.
  RaisedHand,
  Back,
  SoundWave,
  Copy,
  Refresh,
  Event,
};
void paintCallGlyph(QPainter& painter, CallGlyph glyph, const QRectF& box, const QColor& colour);

// A control of the call page and the video chat screen: a painted circle (64 px with a 30 px
// symbol unless told otherwise) and a small label under it. Its fill is green or red for
// answering and ending, blue or amber for a microphone that is off or asks to speak, else white
// while highlighted (the symbol near-black) and translucent white while not. The colours are
// read from the window's theme at paint time. A disabled button is drawn faded and ignores
// clicks.
class RoundButton final : public QAbstractButton {
 public:
  enum class Fill { Plain, Accept, Decline, MicOff, HandRaised };

  static constexpr int kCircle = 64;
  static constexpr int kGlyph = 30;

  struct Shape {
    int circle = kCircle;
    int glyph = kGlyph;
  };
  // The video chat screen's proportions: the symbol 0.45 of the circle.
  static constexpr Shape circleOf(int diameter) { return {diameter, (diameter * 45 + 50) / 100}; }

  RoundButton(CallGlyph glyph, QString label, Fill fill = Fill::Plain, QWidget* parent = nullptr,
              Shape shape = Shape{kCircle, kGlyph});

  CallGlyph glyph() const { return glyph_; }
  void setGlyph(CallGlyph glyph);
  QString label() const { return label_; }
  void setLabel(const QString& label);
  Fill fill() const { return fill_; }
  void setFill(Fill fill);
  int circle() const { return shape_.circle; }
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // Whether the label fits the button's width unelided.
  bool labelFits() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  void paintButton(QPainter& painter, const Theme& theme, const CallColors& colors) const;

  CallGlyph glyph_;
  QString label_;
  Fill fill_;
  Shape shape_;
  bool highlighted_ = false;
  QPixmap cache_;
  QString cacheKey_;
};

// The round controls of the video chat screen are the call page's.
using CircleButton = RoundButton;

// One of the five rating stars.
class StarButton final : public QAbstractButton {
 public:
  static constexpr int kSize = 44;
  explicit StarButton(int rating, QWidget* parent = nullptr);
  int rating() const { return rating_; }
  QSize sizeHint() const override { return {kSize, kSize}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int rating_;
};

// A borderless text over the page: the key emojis and "skip". `pixelSize` is the text's size.
class CallTextButton final : public QAbstractButton {
 public:
  CallTextButton(double pixelSize, int weight, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;

  double pixelSize_;
  int weight_;
  QPixmap cache_;
  QString cacheKey_;
};

}  // namespace norvel
