#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QString>

#include <optional>
#include <span>

// The hub's catalogue: the entries its tab shows as tiles, in three constant sections, and the
// lookup that gives every view of places a category's label, glyph and colour. Constants only.
namespace norvel {

// What an entry opens (hub_tab.h opens it).
enum class HubAction { Search, Themes, Support, Business, Shops, Places, Movies };

struct HubItem {
  const char16_t* labelKey;
  // A glyph of the icon font (widgets/icons.h draws the font).
  Icon glyph;
  QRgb color;
  HubAction action;
  // The search text of a Search entry, sent as it stands in every language.
  std::optional<QString> query;
  // The server's place category key of a Places entry.
  std::optional<QString> category;
};

// The three sections, in the order the tab shows them: places (9), fun (7) and tools (3).
std::span<const HubItem> hubPlacesSection();
std::span<const HubItem> hubFunSection();
std::span<const HubItem> hubToolsSection();

// The places entry of `category`; the taxi entry for a key that no entry has.
const HubItem& placeCategoryItem(const QString& category);

// The icon-tile fill of an entry's colour: 18 % in a dark theme, 13 % in a light one.
QColor iconTileFill(QRgb color, bool dark);

}  // namespace norvel
