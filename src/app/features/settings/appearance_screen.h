#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <vector>

class QLabel;
class QSlider;
class QTextLayout;

namespace norvel {

class ProviderContainer;
class SettingsRow;

// Lays `layout` out in lines of at most `width`, wrapping at words (inside a word too long for a
// line); the size the lines take.
QSizeF layoutLines(QTextLayout& layout, double width);

// Two sample bubbles on the chat background colour (a panel of radius 14): the incoming one at
// the left, the outgoing one at the right, each at most 260 wide with its text at 15.5 x scale,
// wrapped, with the bubble radius given. Painted from the window's chat colours; its height
// follows the width, the scale and the texts.
class ChatPreview final : public QWidget {
 public:
  static constexpr double kPanelRadius = 14;
  static constexpr double kMaxBubbleWidth = 260;
  static constexpr double kTextSize = 15.5;

  explicit ChatPreview(QWidget* parent = nullptr);
  void set(double scale, double radius, QString incoming, QString outgoing);
  double scale() const { return scale_; }
  double radius() const { return radius_; }
  // The bubbles for `width`, in the order painted: incoming, then outgoing.
  std::vector<QRectF> bubbles(int width) const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont textFont() const;

  double scale_ = 1.0;
  double radius_ = 18.0;
  QString incoming_;
  QString outgoing_;
};

// The chat settings: the text size with a live preview, the accent colour, the chat background
// and the theme, the bubble radius and three switches. Every control writes its field of the
// settings record at once (sliders coalesce the file write while dragged) and the page, like
// the whole app, follows the record. Pushed on a navigator; UI thread only.
class AppearanceScreen final : public SettingsPage {
 public:
  static constexpr double kMinScale = 0.85;
  static constexpr double kScaleStep = 0.05;
  static constexpr int kScaleStops = 12;
  static constexpr int kMinRadius = 4;
  static constexpr int kRadiusStep = 2;
  static constexpr int kRadiusStops = 11;

  AppearanceScreen(ProviderContainer& container, const QWidget* context);

  // The chat text size shown for a scale: 16 x scale rounded.
  static int readoutOf(double scale);
  // The scale and the radius at slider positions, and back (nearest position).
  static double scaleAt(int position);
  static int scalePositionOf(double scale);
  static double radiusAt(int position);
  static int radiusPositionOf(double radius);

  QSlider* scaleSlider() const { return scale_; }
  QLabel* readout() const { return readout_; }
  ChatPreview* preview() const { return preview_; }
  QSlider* radiusSlider() const { return radius_; }
  QLabel* radiusLabel() const { return radiusLabel_; }
  // The accent swatch checked, or -1 when none is.
  int checkedAccent() const;
  QWidget* accentStrip() const;
  // Where the swatch of `index` sits in the strip.
  QRect accentRect(int index) const;
  SettingsRow* row(const QString& key) const;

 private:
  class AccentStrip;
  void showSettings();
  QCoro::Task<void> chooseTheme();

  ProviderContainer& container_;
  Strings strings_;
  QSlider* scale_ = nullptr;
  QLabel* readout_ = nullptr;
  ChatPreview* preview_ = nullptr;
  AccentStrip* accents_ = nullptr;
  QSlider* radius_ = nullptr;
  QLabel* radiusLabel_ = nullptr;
  std::vector<SettingsRow*> rows_;
};

}  // namespace norvel
