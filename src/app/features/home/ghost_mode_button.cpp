/*
 * Draws the ghost-mode figure and runs the controls that switch the mode. A press goes through
 * toggleGhostMode(), which inverts the stored setting and spawns setGhostMode(); that writes the
 * setting first and the account's presence after it. The button hears of the change through
 * ghostModeFlagProvider in follow(), so a switch made elsewhere, such as in the drawer, reaches it
 * by the same path. follow() compares the figure due now with shown_, the one last painted, which
 * is why paintEvent() has to record what it drew.
 */
#include "app/features/home/ghost_mode_button.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>

namespace norvel {

const Provider<bool> ghostModeFlagProvider("ghostModeFlagProvider",
                                           [](Ref& ref) { return ref.watch(settingsProvider).ghostMode; });

// ---- the figure ---------------------------------------------------------------------------------

QPainterPath GhostPainter::body() {
  QPainterPath path;
  path.moveTo(5, 21);
  path.lineTo(5, 10);
  // The head: a half circle of radius 7 over the top, clockwise on screen, through (12, 3).
  path.arcTo(QRectF(5, 3, 14, 14), 180, -180);
  path.lineTo(19, 21);
  // The hem.
  path.lineTo(16.7, 19);
  path.lineTo(14.3, 21);
  path.lineTo(12, 19);
  path.lineTo(9.7, 21);
  path.lineTo(7.3, 19);
  // The closing edge runs from (7.3, 19) back to the start at (5, 21) and forms the last tooth of
  // the hem, whose points alternate between y 19 and y 21.
  path.closeSubpath();
  return path;
}

QPainterPath GhostPainter::eyes() {
  QPainterPath path;
  path.addEllipse(QPointF(9.5, 10.5), 1.4, 1.4);
  path.addEllipse(QPointF(14.5, 10.5), 1.4, 1.4);
  return path;
}

void GhostPainter::paint(QPainter& painter, const QRectF& box) const {
  if (box.width() <= 0 || box.height() <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(box.topLeft());
  // The pen scales with the grid: its 1.8 units are 1.8 px in the button's 24 px box and 1.5 px in
  // the 20 px box of the drawer tile.
  painter.scale(box.width() / 24.0, box.height() / 24.0);
  if (on_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawPath(body().subtracted(eyes()));
  } else {
    QPen pen(colour_, 1.8);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(body());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawPath(eyes());
  }
  painter.restore();
}

// ---- the button ---------------------------------------------------------------------------------

GhostModeButton::GhostModeButton(ProviderContainer& container, Ink ink, Style style, QWidget* parent)
    : QToolButton(parent), container_(container), ink_(std::move(ink)), style_(style) {
  setObjectName(QStringLiteral("ghostModeButton"));
  setAutoRaise(true);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  if (style_ == Style::Disc) {
    setFixedSize(46, 46);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
  } else {
    setFixedSize(44, 44);
  }
  followTexts(this, [this] { setToolTip(plainToolTip(stringsOf(this).t(u"ghost_mode"))); });
  QObject::connect(this, &QToolButton::clicked, this, [this] { press(); });
  watch_ = container_.listen(ghostModeFlagProvider, [this](const bool&, const bool& on) { follow(on); });
  // Sets the starting state, so that the flag, the check mark and the figure match the stored
  // setting before the first paint.
  follow(container_.read(ghostModeFlagProvider));
}

GhostModeButton::~GhostModeButton() = default;

void GhostModeButton::follow(bool on) {
  on_ = on;
  setChecked(on);
  const GhostPainter next = figure();
  // Before the first paint shown_ is empty and there is nothing to compare with, so the repaint is
  // asked for outright.
  if (!shown_ || next.shouldRepaint(*shown_)) update();
  if (QAccessible::isActive()) {
    QAccessible::State changed;
    // Names the state that changed, not its new value: it is set when the button is switched off
    // too.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

GhostPainter GhostModeButton::figure() const {
  if (on_) return GhostPainter(QColor::fromRgba(kOnColour), true);
  const QColor ink = ink_ ? ink_(this) : onAppBar(themeOf(this));
  return GhostPainter(ink, false);
}

// The container is used only before the first suspension, and the coroutine's own shared_ptr keeps
// the account alive while the change is awaited. The two try blocks keep two cases apart: a
// missing account ends the task quietly, a failed presence change is logged.
QCoro::Task<void> setGhostMode(ProviderContainer& container, bool on) {
  container.notifier(settingsProvider).setGhostMode(on);
  std::shared_ptr<TelegramAccount> account;
  try {
    account = container.read(accountProvider);
  } catch (...) {
    co_return;  // no ready account: only the setting changes
  }
  try {
    auto change = account->setOnline(!on);
    co_await change;
  } catch (...) {
    debugLog("set online failed: " + failureText(std::current_exception()));
  }
}

bool toggleGhostMode(ProviderContainer& container) {
  // The opposite of what is stored now, not of what a control last showed.
  const bool value = !container.read(settingsProvider).ghostMode;
  spawn(setGhostMode(container, value), "ghost mode presence");
  return value;
}

void GhostModeButton::press() {
  const bool value = toggleGhostMode(container_);
  // Qt has already flipped the check mark when a click arrives here, but not when code calls
  // press() directly. Setting it from the new value gives the same result in both cases.
  setChecked(value);
  showToast(this, stringsOf(this).t(value ? u"ghost_on" : u"ghost_off"));
}

void GhostModeButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  // The colours are taken from the theme at paint time, so a new palette needs nothing but a
  // repaint.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) update();
}

void GhostModeButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(this);
  const QRectF whole = QRectF(rect());
  if (style_ == Style::Disc) {
    const QRectF disc = whole.adjusted(1, 1, -1, -1);
    if (theme.isDark()) {
      // The raised colour is the dark app bar's own: the disc takes the highest surface with
      // an outline, so that it stands out from the header it floats on.
      p.setPen(QPen(theme.scheme.outlineVariant, 1));
      p.setBrush(theme.scheme.surfaceContainerHighest);
      // A 1 px pen is centred on the ellipse's edge. Moving the ellipse in by half a pixel puts
      // the outer side of the outline on the edge of the 44 px disc.
      p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
      p.setPen(Qt::NoPen);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.raised);
      p.drawEllipse(disc);
    }
    if (underMouse() || isDown()) {
      p.setBrush(withOpacity(theme.scheme.onSurface, isDown() ? 0.12 : 0.06));
      p.drawEllipse(disc);
    }
  } else if (underMouse() || isDown()) {
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(theme.scheme.onSurface, isDown() ? 0.12 : 0.08));
    p.drawEllipse(whole);
  }
  const GhostPainter painter = figure();
  const QRectF box((width() - 24) / 2.0, (height() - 24) / 2.0, 24, 24);
  painter.paint(p, box);
  shown_ = painter;
  ++repaints_;
}

// ---- the drawer tile ----------------------------------------------------------------------------

GhostTileIcon::GhostTileIcon(bool on, QWidget* parent) : QWidget(parent), on_(on) { setFixedSize(32, 32); }

void GhostTileIcon::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  update();
}

// The corner radius and the inset are fixed and do not scale with the box. A box of 12 px or less
// leaves no room for the figure, and GhostPainter::paint() then returns without drawing.
void GhostTileIcon::paintTile(QPainter& p, const QRectF& box, bool on) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QColor state = QColor::fromRgba(on ? kOnColour : kOffColour);
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, mixColors(state, Qt::white, 0.12));
  fill.setColorAt(1, state);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, 9, 9);
  p.restore();
  GhostPainter(Qt::white, on).paint(p, box.adjusted(6, 6, -6, -6));
}

void GhostTileIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintTile(p, QRectF(0, 0, 32, 32), on_);
}

}  // namespace norvel
