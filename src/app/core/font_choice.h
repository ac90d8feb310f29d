#pragma once

#include <QFont>
#include <QString>

namespace norvel {

// The font names the "fontFamily" setting stores are generic families of another system: ""
// (the default), "sans-serif-light", "sans-serif-medium", "sans-serif-condensed", "serif",
// "monospace", "casual" and "cursive". Here each stands for what fontconfig matches for its
// family: sans-serif, serif, monospace, cursive, and "fantasy" for "casual"; "-light" and
// "-medium" are the weight fontconfig finds for that style, "-condensed" a narrower stretch.
struct FontLook {
  QString family;       // the family fontconfig matched; empty: the toolkit's default
  int weightShift = 0;  // added to every weight (light: negative, medium: positive)
  int stretch = QFont::Unstretched;
  friend bool operator==(const FontLook&, const FontLook&) = default;
};

// The look of a stored name; any other name is taken as a family name as it is. Matched once
// per name.
FontLook fontLookOf(const QString& storedFamily);

// Gives `font` the family, stretch and weight of the stored name (the weight shifted from the
// font's current one; the empty name keeps its family, stretch and weight), then the colour
// emoji font for its emoji (useColourEmoji).
void applyFontChoice(QFont& font, const QString& storedFamily);

}  // namespace norvel
