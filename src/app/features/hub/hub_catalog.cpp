/*
 * Holds the hub's fixed tile entries and finds a places entry by its category key. Each section is
 * a static array built on the first call, and the spans and references handed out point into it,
 * so callers may keep them while the program runs but do not own them. The places array serves
 * both its section and the lookup, so a label, glyph or colour changed there changes in both.
 */
#include "app/features/hub/hub_catalog.h"

#include "app/widgets/icons.h"

#include <array>

namespace norvel {

namespace {

// Glyphs of the icon font by their names there.
namespace glyph {
constexpr Icon taxi = Icon::Taxi;
constexpr Icon medicalKit = Icon::MedicalServices;
constexpr Icon bed = Icon::Hotel;
constexpr Icon medicalCard = Icon::MedicalInformation;
constexpr Icon handyman = Icon::Handyman;
constexpr Icon creditCard = Icon::CreditCard;
constexpr Icon foldedMap = Icon::Map;
constexpr Icon forkKnife = Icon::Restaurant;
constexpr Icon storefront = Icon::Storefront;
constexpr Icon film = Icon::Movie;
constexpr Icon musicNote = Icon::MusicNote;
constexpr Icon gamepad = Icon::Gamepad;
constexpr Icon smile = Icon::EmojiFace;
constexpr Icon palette = Icon::Palette;
constexpr Icon envelope = Icon::Mail;
constexpr Icon giftCard = Icon::Gift;
constexpr Icon sparkles = Icon::Sparkle;
constexpr Icon briefcase = Icon::Briefcase;
constexpr Icon help = Icon::Help;
}  // namespace glyph

// The label key is stored as a bare pointer, so it must outlive the item; the string literals
// passed here do. The category is read as Latin-1, which suits the ASCII keys below.
HubItem places(const char16_t* key, Icon g, QRgb color, const char* category) {
  return HubItem{key, g, color, HubAction::Places, std::nullopt, QString::fromLatin1(category)};
}
// Unlike a category, the query is read as UTF-8, so a search text may use letters outside Latin-1.
HubItem search(const char16_t* key, Icon g, QRgb color, const char* query) {
  return HubItem{key, g, color, HubAction::Search, QString::fromUtf8(query), std::nullopt};
}
// For actions that need neither a query nor a category; both stay empty, so code that reads them
// must test first.
HubItem plain(const char16_t* key, Icon g, QRgb color, HubAction action) {
  return HubItem{key, g, color, action, std::nullopt, std::nullopt};
}

const std::array<HubItem, 9>& placesEntries() {
  // Taxi must stay first, because placeCategoryItem falls back to the front entry. Colours are
  // 0xAARRGGBB, here with full alpha. The array size must match the entries: one too small does
  // not compile, and one too large leaves trailing items with a null label key.
  static const std::array<HubItem, 9> entries = {places(u"hub_taxi", glyph::taxi, 0xFFFFB020, "taxi"),
                                                 places(u"hub_pharmacy", glyph::medicalKit, 0xFF2EC27E, "pharmacy"),
                                                 places(u"hub_hotel", glyph::bed, 0xFF8B6CFF, "hotel"),
                                                 places(u"hub_doctors", glyph::medicalCard, 0xFF3D8BFF, "doctor"),
                                                 places(u"hub_workshops", glyph::handyman, 0xFFFF7043, "car_service"),
                                                 places(u"hub_banks", glyph::creditCard, 0xFF26C6B0, "bank"),
                                                 places(u"hub_travel", glyph::foldedMap, 0xFFFF5C8A, "travel"),
                                                 places(u"hub_food", glyph::forkKnife, 0xFFFF8A3D, "food"),
                                                 plain(u"hub_shops", glyph::storefront, 0xFF3D8BFF, HubAction::Shops)};
  return entries;
}

}  // namespace

std::span<const HubItem> hubPlacesSection() { return placesEntries(); }

std::span<const HubItem> hubFunSection() {
  static const std::array<HubItem, 7> entries = {plain(u"hub_movies", glyph::film, 0xFFE53935, HubAction::Movies),
                                                 search(u"hub_music", glyph::musicNote, 0xFF2EC27E, "musiqa"),
                                                 search(u"hub_games", glyph::gamepad, 0xFF8B6CFF, "o'yinlar"),
                                                 search(u"hub_stickers", glyph::smile, 0xFFFFC233, "stikerlar"),
                                                 plain(u"hub_themes", glyph::palette, 0xFFFF5C8A, HubAction::Themes),
                                                 search(u"hub_greetings", glyph::envelope, 0xFFFF7A59, "tabriklar"),
                                                 search(u"hub_gifts", glyph::giftCard, 0xFF26C6B0, "sovg'alar")};
  return entries;
}

std::span<const HubItem> hubToolsSection() {
  // The key "help" lacks the hub_ prefix of the other entries, so no code can count on that
  // prefix.
  static const std::array<HubItem, 3> entries = {
      search(u"hub_ai", glyph::sparkles, 0xFF8B6CFF, "gpt bot"),
      plain(u"hub_business", glyph::briefcase, 0xFFFF7A59, HubAction::Business),
      plain(u"help", glyph::help, 0xFF3D8BFF, HubAction::Support)};
  return entries;
}

const HubItem& placeCategoryItem(const QString& category) {
  for (const HubItem& item : placesEntries()) {
    // The shops entry has no category, so the optional is tested before it is read. The match is
    // exact and case-sensitive: "bank" finds the banks entry, while "Bank" ends at the taxi
    // fallback.
    if (item.category && *item.category == category) return item;
  }
  return placesEntries().front();
}

QColor iconTileFill(QRgb color, bool dark) {
  QColor fill = QColor::fromRgba(color);
  // This replaces the alpha that came with the colour, so only red, green and blue carry over:
  // 0xFFFFB020 in a light theme gives 255, 176, 32 at 13 %.
  fill.setAlphaF(dark ? 0.18 : 0.13);
  return fill;
}

}  // namespace norvel
