#pragma once

#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPainterPath>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace norvel {

// The ghost-mode flag alone, so a view that shows it repaints for nothing else.
extern const Provider<bool> ghostModeFlagProvider;

// The ghost figure of the ghost-mode controls, designed on a 24 x 24 grid and scaled to the box
// it is painted in: solid with see-through eyes while ghost mode is on, outlined with filled
// eyes while it is off. A value; any thread that owns the painter.
class GhostPainter {
 public:
  GhostPainter(QColor colour, bool on) : colour_(colour), on_(on) {}

  void paint(QPainter& painter, const QRectF& box) const;
  // Whether a view showing `previous` has to repaint to show this one.
  bool shouldRepaint(const GhostPainter& previous) const {
    return previous.colour_.rgba() != colour_.rgba() || previous.on_ != on_;
  }

  QColor colour() const { return colour_; }
  bool on() const { return on_; }

  // The figure on its grid: the body (head, sides and hem) and the two eyes.
  static QPainterPath body();
  static QPainterPath eyes();

 private:
  QColor colour_;
  bool on_;
};

// The round ghost-mode button of the home's app bar and list header. It shows the 24 px figure,
// in 0xFFFFC94D while ghost mode is on, else in `ink` (the app bar's foreground when none is
// given), and is checked while ghost mode is on. A press switches ghost mode: the setting is
// stored first, then the account's presence is set to the opposite without waiting, then a
// toast tells the new state. The new value is taken from the settings at the press, so two
// quick presses switch there and back. It follows only the ghost-mode flag.
//
// `Style::Disc` is the 46 px raised disc with a soft shadow of the narrow app bar;
// `Style::Plain` the flat button of the wide header. UI thread.
// Ghost mode on or off: the setting is stored first (before the first suspension), then the
// account's presence is set to the opposite (offline while on); without a ready account only
// the setting changes, and a failed presence change is logged, never thrown.
QCoro::Task<void> setGhostMode(ProviderContainer& container, bool on);
// Switches ghost mode over from what is stored, through setGhostMode, without waiting for the
// presence. Gives the new value.
bool toggleGhostMode(ProviderContainer& container);

class GhostModeButton final : public QToolButton {
 public:
  static constexpr QRgb kOnColour = 0xFFFFC94D;
  enum class Style { Disc, Plain };
  using Ink = std::function<QColor(const QWidget*)>;

  GhostModeButton(ProviderContainer& container, Ink ink = {}, Style style = Style::Plain, QWidget* parent = nullptr);
  ~GhostModeButton() override;

  // The painter of the figure as the button shows it now.
  GhostPainter figure() const;
  // The figure's painter repainted the button this many times (a test sees what it saves).
  int figureRepaints() const { return repaints_; }

  void press();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void follow(bool on);

  ProviderContainer& container_;
  Ink ink_;
  Style style_;
  bool on_ = false;
  std::optional<GhostPainter> shown_;
  int repaints_ = 0;
  ProviderContainer::Subscription watch_;
};

// The 32 x 32 tile that leads the drawer's ghost-mode switch: a square with 9 px corners in a
// diagonal gradient of amber (on) or slate (off), the white figure inset by 6.
class GhostTileIcon final : public QWidget {
 public:
  static constexpr QRgb kOnColour = 0xFFFFB020;
  static constexpr QRgb kOffColour = 0xFF5A6B7F;

  explicit GhostTileIcon(bool on = false, QWidget* parent = nullptr);
  void setOn(bool on);
  bool isOn() const { return on_; }
  static void paintTile(QPainter& painter, const QRectF& box, bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_;
};

}  // namespace norvel
