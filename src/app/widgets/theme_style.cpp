#include "app/widgets/theme_style.h"

#include "app/core/font_choice.h"
#include "app/widgets/system_color_scheme.h"
#include "app/widgets/ui_theme.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include <cmath>
#include <utility>

namespace norvel {

namespace {

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// A CSS font declaration of `style` at the theme's text scale.
QString fontOf(const Theme& theme, const TextStyle& style) {
  const QFont f = theme.font(style);
  return QStringLiteral("font-size: %1pt; font-weight: %2;").arg(f.pointSizeF(), 0, 'f', 2).arg(style.weight);
}

const char* inkName(Ink ink) {
  switch (ink) {
    case Ink::Text:
      return "text";
    case Ink::Secondary:
      return "secondary";
    case Ink::Muted:
      return "muted";
    case Ink::Hint:
      return "hint";
    case Ink::Error:
      return "error";
    case Ink::Accent:
      return "accent";
    case Ink::Primary:
      return "primary";
    case Ink::Title:
      return "title";
    case Ink::DialogTitle:
      return "dialogTitle";
  }
  return "text";
}

const char* lookName(Look look) {
  switch (look) {
    case Look::CardField:
      return "cardField";
    case Look::DialogField:
      return "dialogField";
    case Look::TextButton:
      return "textButton";
    case Look::OutlinedButton:
      return "outlinedButton";
    case Look::DialogButton:
      return "dialogButton";
    case Look::DestructiveButton:
      return "destructiveButton";
    case Look::BareField:
      return "bareField";
  }
  return "";
}

// A dynamic property read by the application style sheet; the widget is styled again when it
// was already polished under another value.
void setStyleProperty(QWidget* widget, const char* property, const char* value) {
  if (widget->property(property).toString() == QLatin1String(value)) return;
  widget->setProperty(property, QString::fromLatin1(value));
  if (widget->testAttribute(Qt::WA_WState_Polished)) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
  }
}

double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The rules behind setInk and setLook.
QString roleRules(const Theme& t) {
  const QColor link = readableAccent(t, t.raised);
  QString css;
  const std::pair<Ink, QColor> inks[] = {
      {Ink::Text, t.text},
      {Ink::Secondary, t.secondaryText},
      {Ink::Muted, withOpacity(t.scheme.onSurface, 0.7)},
      {Ink::Hint, t.hint},
      {Ink::Error, t.error},
      {Ink::Accent, link},
      {Ink::Primary, t.scheme.primary},
      {Ink::Title, t.typography.titleMedium.color},
      {Ink::DialogTitle, t.dialog.title.color},
  };
  for (const auto& [ink, colour] : inks) {
    css += QStringLiteral("*[norvelInk=\"%1\"] { color: %2; }").arg(QLatin1String(inkName(ink)), rgba(colour));
  }
  css += QStringLiteral(
             "QLineEdit[norvelLook=\"cardField\"], QTextEdit[norvelLook=\"cardField\"] { color: %1; background: %2;"
             " border: 1px solid %3; border-radius: 14px; padding: 0 14px; }"
             "QLineEdit[norvelLook=\"cardField\"]:focus, QTextEdit[norvelLook=\"cardField\"]:focus {"
             " border: 2px solid %4; }")
             .arg(rgba(t.text), rgba(t.page), rgba(t.outline), rgba(t.accent));
  css += QStringLiteral(
             "QLineEdit[norvelLook=\"dialogField\"] { color: %1; background: transparent; border: 1px solid %2;"
             " border-radius: %3px; padding: 0 %4px; }"
             "QLineEdit[norvelLook=\"dialogField\"]:focus { border: 2px solid %5; }")
             .arg(rgba(t.text), rgba(t.outline))
             .arg(t.input.radius)
             .arg(t.input.padding)
             .arg(rgba(t.accent));
  css += QStringLiteral(
             "QPushButton[norvelLook=\"textButton\"] { color: %1; background: transparent; border: none;"
             " padding: 8px 12px; border-radius: 18px; }"
             "QPushButton[norvelLook=\"textButton\"]:hover { background: %2; }"
             "QPushButton[norvelLook=\"textButton\"]:disabled { color: %3; }")
             .arg(rgba(link), rgba(withOpacity(t.accent, 0.1)), rgba(t.hint));
  css += QStringLiteral(
             "QPushButton[norvelLook=\"outlinedButton\"] { color: %1; background: transparent;"
             " border: 1px solid %2; border-radius: 14px; padding: 0 16px; }"
             "QPushButton[norvelLook=\"outlinedButton\"]:hover { background: %3; }")
             .arg(rgba(link), rgba(t.outline), rgba(t.page));
  // The segments of a segmented choice (the kind of a proxy): narrow, in a smaller font.
  css += QStringLiteral("QPushButton[norvelSegment=\"true\"] { padding: 0 2px; font-size: %1pt; }")
             .arg(t.font(13, 600).pointSizeF());
  for (const auto& [look, colour] :
       {std::pair{Look::DialogButton, link}, std::pair{Look::DestructiveButton, t.error}}) {
    const QString name = QLatin1String(lookName(look));
    css += QStringLiteral(
               "QPushButton[norvelLook=\"%1\"] { color: %2; border: none; padding: 0 14px;"
               " border-radius: %3px; background: transparent; }"
               "QPushButton[norvelLook=\"%1\"]:hover, QPushButton[norvelLook=\"%1\"]:focus { background: %4; }")
               .arg(name, rgba(colour))
               .arg(t.controlRadius)
               .arg(rgba(withOpacity(t.accent, 28 / 255.0)));
  }
  return css;
}

}  // namespace

void setInk(QWidget* widget, Ink ink) { setStyleProperty(widget, "norvelInk", inkName(ink)); }
void setLook(QWidget* widget, Look look) { setStyleProperty(widget, "norvelLook", lookName(look)); }

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableAccent(const Theme& theme, const QColor& background) {
  QColor colour = theme.accent;
  // Steps of 5 % toward white or black keep the hue and stop at the first readable shade.
  const QColor target = theme.isDark() ? QColor(Qt::white) : QColor(Qt::black);
  for (int step = 1; step <= 20 && contrastRatio(colour, background) < 4.5; ++step) {
    const double t = step * 0.05;
    colour = QColor::fromRgbF(static_cast<float>(theme.accent.redF() * (1 - t) + target.redF() * t),
                              static_cast<float>(theme.accent.greenF() * (1 - t) + target.greenF() * t),
                              static_cast<float>(theme.accent.blueF() * (1 - t) + target.blueF() * t));
  }
  return colour;
}

QPalette paletteOf(const Theme& theme) {
  QPalette p;
  const ColorScheme& s = theme.scheme;
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    const bool disabled = group == QPalette::Disabled;
    const QColor text = disabled ? withOpacity(theme.text, 0.38) : theme.text;
    p.setColor(group, QPalette::Window, theme.page);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, theme.page);
    p.setColor(group, QPalette::AlternateBase, s.surfaceContainerLow);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::PlaceholderText, theme.hint);
    p.setColor(group, QPalette::Button, theme.raised);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::BrightText, s.onPrimary);
    p.setColor(group, QPalette::Highlight, theme.selection.selection);
    p.setColor(group, QPalette::HighlightedText, theme.text);
    p.setColor(group, QPalette::Link, theme.accent);
    p.setColor(group, QPalette::LinkVisited, theme.accent);
    p.setColor(group, QPalette::ToolTipBase, theme.tooltip.background);
    p.setColor(group, QPalette::ToolTipText, theme.snackBar.text.color);
    p.setColor(group, QPalette::Light, s.surfaceContainerLowest);
    p.setColor(group, QPalette::Midlight, s.surfaceContainerHigh);
    p.setColor(group, QPalette::Mid, s.outlineVariant);
    p.setColor(group, QPalette::Dark, s.outline);
    p.setColor(group, QPalette::Shadow, s.shadow);
  }
  return p;
}

QColor scrollThumb(const Theme& t, bool active) {
  // The thumb lies over the page and over the cards on it: it has to read as a control on both
  // (3:1 at rest, 4.5:1 under the pointer), or on a light card it is barely there.
  const double wanted = active ? 4.5 : 3.0;
  QColor thumb = t.text;
  for (int percent = 28; percent <= 100; percent += 2) {
    const QColor shade = mixColors(t.page, t.text, percent / 100.0);
    if (contrastRatio(shade, t.page) >= wanted && contrastRatio(shade, t.raised) >= wanted) {
      thumb = shade;
      break;
    }
  }
  return thumb;
}

QString styleSheetOf(const Theme& t) {
  const ColorScheme& s = t.scheme;
  QString css;
  // Filled buttons are the non-flat push buttons; flat ones are text buttons.
  css += QStringLiteral(
             "QPushButton:!flat { background: %1; color: %2; border: none; border-radius: %3px;"
             " min-width: %4px; min-height: %5px; padding: 0 16px; %6 }"
             "QPushButton:!flat:disabled { background: %7; color: %8; }"
             "QPushButton:flat { color: %1; background: transparent; border: none; padding: 0 12px; %9 }")
             .arg(rgba(t.accent), rgba(t.onAccent))
             .arg(t.filledButton.radius)
             .arg(t.filledButton.minimumSize.width())
             .arg(t.filledButton.minimumSize.height())
             .arg(fontOf(t, t.filledButton.label), rgba(withOpacity(t.text, 0.12)), rgba(withOpacity(t.text, 0.38)),
                  fontOf(t, t.textButton.label));
  css += QStringLiteral(
             "QToolButton[outlined=\"true\"] { border: 1px solid %1; border-radius: %2px;"
             " min-width: %3px; min-height: %4px; color: %5; }")
             .arg(rgba(t.outlinedButton.border))
             .arg(t.outlinedButton.radius)
             .arg(t.outlinedButton.minimumSize.width())
             .arg(t.outlinedButton.minimumSize.height())
             .arg(rgba(t.accent));
  css += QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit { background: transparent; color: %1; border: 1px solid %2;"
             " border-radius: %3px; padding: %4px; selection-background-color: %5; selection-color: %1; }"
             "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid %6; }")
             .arg(rgba(t.text), rgba(t.outline))
             .arg(t.input.radius)
             .arg(t.input.padding)
             .arg(rgba(t.selection.selection), rgba(t.selection.cursor));
  // After the general field rule, which it overrides.
  css += QStringLiteral(
             "QLineEdit[norvelLook=\"bareField\"], QLineEdit[norvelLook=\"bareField\"]:focus { background: transparent;"
             " color: %1; border: none; padding: 0; }")
             .arg(rgba(t.text));
  // The fields of the media viewers, which stay dark in both themes: the viewer's ink on a
  // translucent fill of it.
  css += QStringLiteral(
             "QLineEdit[norvelViewerField=\"true\"], QLineEdit[norvelViewerField=\"true\"]:focus {"
             " background: %2; color: %1; border: 1px solid %3; border-radius: 20px; padding: 0 14px; }")
             .arg(rgba(t.mediaViewer.ink), rgba(withOpacity(t.mediaViewer.ink, 0.12)),
                  rgba(withOpacity(t.mediaViewer.ink, 0.35)));
  css += QStringLiteral(
             "QCheckBox { color: %1; }"
             "QRadioButton { color: %1; } QRadioButton::indicator { width: 16px; height: 16px; border-radius: 10px;"
             " border: 2px solid %2; }"
             "QRadioButton::indicator:checked { background: %3; border: 5px solid %4; }")
             .arg(rgba(t.text), rgba(s.onSurfaceVariant), rgba(t.page), rgba(t.radio.fillSelected));
  // The tick is drawn in the colour that reads on the accent fill.
  const QString tick = t.onAccent.rgba() == 0xFFFFFFFFu ? QStringLiteral(":/norvel/widgets/check_light.svg")
                                                        : QStringLiteral(":/norvel/widgets/check_dark.svg");
  css += QStringLiteral(
             "QCheckBox::indicator { width: 16px; height: 16px; border-radius: %1px; border: 2px solid %2;"
             " background: transparent; }"
             "QCheckBox::indicator:checked { background: %3; border-color: %3; image: url(%4); }")
             .arg(t.checkbox.radius)
             .arg(rgba(s.onSurfaceVariant), rgba(t.checkbox.fillSelected), tick);
  css += QStringLiteral(
             "QProgressBar { background: %1; border: none; border-radius: 2px; max-height: 4px; text-align: center; }"
             "QProgressBar::chunk { background: %2; border-radius: 2px; }")
             .arg(rgba(t.progress.linearTrack), rgba(t.progress.color));
  css += QStringLiteral(
             "QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 6px 0; %5 }"
             "QMenu::item { padding: 8px 20px; } QMenu::item:selected { background: %6; }")
             .arg(rgba(t.popupMenu.background), rgba(t.text), rgba(t.divider.color))
             .arg(t.popupMenu.radius)
             .arg(fontOf(t, t.popupMenu.text), rgba(withOpacity(t.accent, 0.12)));
  css += QStringLiteral(
             "QTabBar::tab { background: transparent; color: %1; padding: 10px 14px; border: none;"
             " border-bottom: 2px solid transparent; %2 }"
             "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; %4 }")
             .arg(rgba(t.secondaryText), fontOf(t, t.tabBar.unselectedLabel), rgba(t.accent),
                  fontOf(t, t.tabBar.selectedLabel));
  css += QStringLiteral("QToolTip { background: %1; color: %2; border: none; border-radius: %3px; padding: 6px 10px; }")
             .arg(rgba(t.tooltip.background), rgba(t.snackBar.text.color))
             .arg(t.tooltip.radius);
  css += QStringLiteral(
             "QListView, QTreeView, QTableView { background: %1; color: %2; border: none;"
             " selection-background-color: %3; selection-color: %2; }")
             .arg(rgba(t.page), rgba(t.text), rgba(t.selection.selection));
  // A list over a background that paints it (MessageListView::setPaintsBackground).
  css += QStringLiteral("QListView[norvelBackdrop=\"true\"] { background: transparent; }");
  // Slim bars over the page: without rules of their own they keep the platform's look, which
  // knows nothing of the theme.
  css += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; border: none; }"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; border: none; }"
             "QScrollBar::handle { background: %1; border-radius: 3px; border: none; }"
             "QScrollBar::handle:vertical { min-height: 32px; } QScrollBar::handle:horizontal { min-width: 32px; }"
             "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
             .arg(rgba(scrollThumb(t, false)), rgba(scrollThumb(t, true)));
  css += roleRules(t);
  return css;
}

void applyTheme(const Theme& theme, QWidget* root) {
  // From the platform's font each time, so that one choice never carries into the next.
  static const QFont platformFont = QApplication::font();
  QFont font = platformFont;
  applyFontChoice(font, theme.fontFamily);
  const QFont body = theme.font(theme.typography.bodyMedium);
  font.setPointSizeF(body.pointSizeF());
  QApplication::setFont(font);
  // The platform's own palette tells the theme mode "System" the desktop's look; once the
  // program's palette replaced it, it cannot be read any more.
  keepPlatformPaletteAside();
  QApplication::setPalette(paletteOf(theme));
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(styleSheetOf(theme));
  if (root != nullptr) {
    root->setFont(font);
    root->setPalette(paletteOf(theme));
  }
}

const ChatColors& chatColorsOf(const QWidget* widget) { return chatColors(themeOf(widget)); }
QColor onAppBarOf(const QWidget* widget) { return onAppBar(themeOf(widget)); }
QColor onAppBarMutedOf(const QWidget* widget) { return onAppBarMuted(themeOf(widget)); }

}  // namespace norvel
