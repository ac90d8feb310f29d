#pragma once

#include <QColor>
#include <QRectF>

#include <concepts>
#include <type_traits>

class QPainter;

namespace norvel {

// A code point of the program's icon font (icons.h) that an area names in a table of its own:
// an enumeration over char16_t (the chat's MessageGlyph) or a plain char16_t. The shared views
// take one so that they draw an area's glyphs without knowing its table. Plain value.
struct IconPoint {
  char16_t code = 0;

  constexpr IconPoint(char16_t point) : code(point) {}  // NOLINT(google-explicit-constructor)
  template <typename Glyph>
    requires std::is_enum_v<Glyph> && std::same_as<std::underlying_type_t<Glyph>, char16_t>
  constexpr IconPoint(Glyph glyph) : code(static_cast<char16_t>(glyph)) {}  // NOLINT(google-explicit-constructor)
};

// Draws `point` in `colour`, centred in `box` and as high as it; the painter's state is kept.
void paintIconPoint(QPainter& painter, IconPoint point, const QRectF& box, const QColor& colour);

}  // namespace norvel
