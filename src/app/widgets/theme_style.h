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
// Makes `theme` the look of the whole application (palette, style sheet, default font).
void applyTheme(const Theme& theme);

// The chat colours of the window `widget` sits in.
const ChatColors& chatColorsOf(const QWidget* widget);
// The app-bar colours of the window `widget` sits in.
QColor onAppBarOf(const QWidget* widget);
QColor onAppBarMutedOf(const QWidget* widget);

}  // namespace norvel
