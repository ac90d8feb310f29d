#pragma once

#include "app/core/theme.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QFileInfo>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace norvel {

class TdImage;
class TelegramAccount;
class ViewWatch;

// The wallpaper setting's palette: the six gradients (first and second colour, ARGB) that
// "gradient:<index>" names, and the six colour swatches the wallpaper screen offers.
struct WallpaperGradient {
  unsigned first;
  unsigned second;
};
inline constexpr std::array<WallpaperGradient, 6> kWallpaperGradients = {{{0xFFDCE8F5u, 0xFFB7D3F0u},
                                                                          {0xFFE8F5E9u, 0xFFB9E4C9u},
                                                                          {0xFFFFF3E0u, 0xFFFFCC80u},
                                                                          {0xFFF3E5F5u, 0xFFD1C4E9u},
                                                                          {0xFF1F2A44u, 0xFF3A4F7Au},
                                                                          {0xFF0F2027u, 0xFF2C5364u}}};
inline constexpr std::array<unsigned, 6> kWallpaperSwatches = {0xFFE6EBEEu, 0xFFD8E4D2u, 0xFFF2E6D9u,
                                                               0xFFE3DCF2u, 0xFF1C2733u, 0xFF101418u};

// The opaque colour of a 24-bit RGB value (higher bits ignored).
QColor opaqueRgb(std::int64_t rgb);

// How a background is filled: nothing, one colour, or a linear gradient through its colours,
// from top centre to bottom centre (Vertical) or from the top left to the bottom right corner
// (Diagonal).
struct FillDecoration {
  enum class Kind { None, Solid, Vertical, Diagonal };
  Kind kind = Kind::None;
  std::vector<QColor> colours;

  void paint(QPainter& painter, const QRectF& box) const;
  friend bool operator==(const FillDecoration&, const FillDecoration&) = default;
};

// The decoration of a network fill: a solid colour; a gradient top to bottom (its rotation is
// not applied); a freeform gradient of two or more colours corner to corner; else nothing.
FillDecoration fillDecoration(const td_api::BackgroundFill* fill);

// What the app-wide wallpaper setting says, read as its forms: "color:" and ARGB hex digits,
// "gradient:" and an index (0 when not a number, clamped to 0..5), "file:" and a path, else
// the theme's chat background. A "color:" text whose digits do not parse is the theme's too.
struct WallpaperForm {
  enum class Kind { Theme, Colour, Gradient, File };
  Kind kind = Kind::Theme;
  QColor colour;  // Colour
  int gradient = 0;
  QString path;  // File
};
WallpaperForm parseWallpaper(const QString& setting);
// The setting text of a swatch colour: "color:" and 8 lowercase hex digits.
QString colourSetting(unsigned argb);
// The decoration of a form that is no file, over the theme's chat background `themeColour`.
FillDecoration wallpaperDecoration(const WallpaperForm& form, const QColor& themeColour);

// The chat's network background: the chat's own (with its dimming), else its emoji theme's
// background for the brightness; nothing for no theme, a gift theme or an unknown emoji theme.
struct NetworkBackground {
  std::shared_ptr<const td_api::Background> background;
  int dimming = 0;  // percent; only the chat's own background has one
};
std::optional<NetworkBackground> telegramBackground(const TelegramAccount& account, const td_api::Chat& chat,
                                                    bool dark);

// Paints the background behind a chat's messages, with `child` laid over the whole of it: the
// chat's network background when it has one (the chat's own, or its emoji theme's: a fill, a
// picture, or a pattern's shapes over its fill at its intensity, inverted on black when negative;
// dimmed in a dark theme by the chat's own dimming), else the app-wide wallpaper setting (a
// colour, a gradient or a picture file) with the chat pattern over every form but the picture.
// It follows the setting, the theme and, with a chat id, the chat.
//
// A "file:" picture is decoded off the UI thread at the view's size through the program's
// picture cache (the plain colour shows meanwhile, and for a missing, huge or broken file);
// what is painted is kept as one pixmap per (setting, size, brightness), so a repaint draws one
// picture, and shared with the container's other chat views: a chat opened over a background
// composed already at its size draws that pixmap without painting it again. A background that
// looks the same at any height (one colour and the pattern) is composed per width, as tall as
// its window, and each view shows its top part. The file's existence is read from a QFileInfo
// refreshed when the setting or the size changes, not on every paint. Child of the view that
// shows it; UI thread only.
class ChatBackground final : public QWidget {
 public:
  ChatBackground(ProviderContainer& container, QWidget* child, std::optional<std::int64_t> chatId = std::nullopt,
                 QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  // The view shown over the background, for one made with the background as its parent (made
  // inside it, it is styled once instead of again when it moves): kept over the background's
  // layers and given its whole box.
  void setChild(QWidget* child);
  // Follows the background of another chat (or of none) from now on.
  void setChatId(std::optional<std::int64_t> chatId);
  // What is painted now (tests).
  enum class Showing { ThemeColour, Fill, Picture, Network };
  Showing showing() const { return showing_; }
  bool patternShown() const { return patternShown_; }
  // The black laid over a network background in a dark theme (alpha 0 when none).
  QColor dimming() const { return dim_; }
  // The decoration under the picture or pattern.
  const FillDecoration& decoration() const { return decoration_; }
  // How many times this view painted its pixmap anew (not taken from another view's).
  int composed() const { return composed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class DimLayer;
  void showBackground(const QString& setting, bool pattern, const std::optional<NetworkBackground>& network, bool dark);
  void compose(const QString& paintKey);
  // Whether what is painted at the top does not depend on the view's height (one colour, the
  // chat pattern laid from the top down): then it is composed as tall as the window and shared
  // by every view of that width, whatever bars above or below a chat's list take.
  bool sameAtAnyHeight() const;
  // Whether the fill under everything else is opaque, so that every pixel painted is.
  bool coversEveryPixel() const;
  int composedHeight() const;

  ProviderContainer& container_;
  QPointer<QWidget> child_;
  std::optional<std::int64_t> chatId_;
  ViewWatch* watch_ = nullptr;
  QString setting_;
  bool pattern_ = true;
  bool dark_ = false;
  WallpaperForm form_;
  QFileInfo file_;
  std::optional<NetworkBackground> network_;
  FillDecoration decoration_;
  Showing showing_ = Showing::ThemeColour;
  bool patternShown_ = false;
  QColor dim_ = QColor(0, 0, 0, 0);
  QPointer<TdImage> picture_;
  DimLayer* dimLayer_ = nullptr;
  QString pictureKey_;
  QPixmap cache_;
  QString cacheKey_;
  // A network pattern's file once on disk, its shapes while composing, and its intensity
  // (negative: inverted, the fill shows through the shapes on black).
  QString patternPath_;
  QImage patternMask_;
  int intensity_ = 0;
  bool pictureWaiting_ = false;
  QString waitingKey_;
  int composed_ = 0;
};

}  // namespace norvel
