#include "app/widgets/theme_style.h"

#include "app/widgets/system_color_scheme.h"

#include "app/widgets/app_scope.h"

#include <QApplication>
#include <QWidget>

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

}  // namespace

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
  return css;
}

void applyTheme(const Theme& theme, QWidget* root) {
  QFont font = QApplication::font();
  if (!theme.fontFamily.isEmpty()) font.setFamily(theme.fontFamily);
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
