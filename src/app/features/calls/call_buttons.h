#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

class QPainter;

namespace norvel {

struct CallColors;
struct Theme;

// The symbols of the call page, glyphs of the program's icon font.
enum class CallGlyph { Handset, HangUp, Camera, CameraOff, Mic, MicOff, SpeakerLoud, SpeakerQuiet, Star };
void paintCallGlyph(QPainter& painter, CallGlyph glyph, const QRectF& box, const QColor& colour);

// A control of the call page: a painted 64 px circle with a 30 px symbol and a small label
// under it. Its fill is green or red for answering and ending, else white while highlighted
// (the symbol near-black) and translucent white while not. The colours are read from the
// window's theme at paint time. A disabled button is drawn faded and ignores clicks.
class RoundButton final : public QAbstractButton {
 public:
  enum class Fill { Plain, Accept, Decline };

  static constexpr int kCircle = 64;
  static constexpr int kGlyph = 30;

  RoundButton(CallGlyph glyph, QString label, Fill fill = Fill::Plain, QWidget* parent = nullptr);

  CallGlyph glyph() const { return glyph_; }
  void setGlyph(CallGlyph glyph);
  QString label() const { return label_; }
  void setLabel(const QString& label);
  Fill fill() const { return fill_; }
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
  bool highlighted_ = false;
  QPixmap cache_;
  QString cacheKey_;
};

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
