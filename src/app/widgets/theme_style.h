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
// progress bars, menus, tab bars, tool tips, item views and scroll bars.
QString styleSheetOf(const Theme& theme);
// The handle of a scroll bar, opaque, and at least 3:1 (4.5:1 when `active`: hovered or dragged)
// against both the page and the cards on it.
QColor scrollThumb(const Theme& theme, bool active);
// Makes `theme` the look of the whole application (palette, style sheet, default font) and of
// the window `root`. The root gets the font too: under a style sheet, widgets created later
// would otherwise keep the application font of the previous theme.
void applyTheme(const Theme& theme, QWidget* root = nullptr);

// The colour of a view's text, as a rule of the application style sheet: the view keeps no
// colour of its own, so every theme change recolours it.
enum class Ink { Text, Secondary, Muted, Hint, Error, Accent, Primary, Title, DialogTitle };
void setInk(QWidget* widget, Ink ink);

// Controls drawn other than their kind's default, again as rules of the application style sheet.
enum class Look {
  CardField,          // a text field on a card: the page colour inside, corners of 14
  DialogField,        // a text field of a dialog
  TextButton,         // a flat button in the readable accent colour, a soft fill on hover
  OutlinedButton,     // a button with an outline, the text in the readable accent colour
  DialogButton,       // a button of a dialog's button row
  DestructiveButton,  // the same in the error colour
  BareField           // a text field with no border and no fill: the search field of an app bar
};
void setLook(QWidget* widget, Look look);

// The accent colour, made lighter (dark theme) or darker (light theme) until it reads at 4.5:1
// on `background`.
QColor readableAccent(const Theme& theme, const QColor& background);
// The contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);

// The chat colours of the window `widget` sits in.
const ChatColors& chatColorsOf(const QWidget* widget);
// The app-bar colours of the window `widget` sits in.
QColor onAppBarOf(const QWidget* widget);
QColor onAppBarMutedOf(const QWidget* widget);

}  // namespace norvel
