#pragma once

#include "app/core/theme.h"

#include <QPalette>
#include <QString>

class QWidget;

// How a Theme reaches Qt's own controls: one palette and one application style sheet, built
// from the theme alone (no colour or size of their own), applied by the root view whenever the
// settings change. The shared views paint with the theme directly (themeOf).
namespace norvel {

QPalette paletteOf(const Theme& theme);
// The style sheet of the standard controls: buttons, text fields, check boxes, radio buttons,
// progress bars, menus, tab bars, tool tips and item views.
QString styleSheetOf(const Theme& theme);
// Makes `theme` the look of the whole application (palette, style sheet, default font) and of
// the window `root`. The root gets the font too: under a style sheet, widgets created later
// would otherwise keep the application font of the previous theme.
void applyTheme(const Theme& theme, QWidget* root = nullptr);

// The chat colours of the window `widget` sits in.
const ChatColors& chatColorsOf(const QWidget* widget);
// The app-bar colours of the window `widget` sits in.
QColor onAppBarOf(const QWidget* widget);
QColor onAppBarMutedOf(const QWidget* widget);

}  // namespace norvel
