#include "app/features/hub/hub_catalog.h"

#include <array>

namespace norvel {

namespace {

// Glyphs of the icon font by their names there.
namespace glyph {
constexpr char16_t taxi = 0xe559;          // local_taxi
constexpr char16_t medicalKit = 0xf109;    // medical_services
constexpr char16_t bed = 0xe53a;           // hotel
constexpr char16_t medicalCard = 0xebed;   // medical_information
constexpr char16_t handyman = 0xf10b;      // handyman
constexpr char16_t creditCard = 0xe870;    // credit_card
constexpr char16_t foldedMap = 0xe55b;     // map
constexpr char16_t forkKnife = 0xe56c;     // restaurant
constexpr char16_t storefront = 0xea12;    // storefront
constexpr char16_t film = 0xe02c;          // movie
constexpr char16_t musicNote = 0xe405;     // music_note
constexpr char16_t gamepad = 0xea28;       // sports_esports
constexpr char16_t smile = 0xea22;         // emoji_emotions
constexpr char16_t palette = 0xe40a;       // palette
constexpr char16_t envelope = 0xe158;      // mail
constexpr char16_t giftCard = 0xe8f6;      // card_giftcard
constexpr char16_t sparkles = 0xe65f;      // auto_awesome
constexpr char16_t briefcase = 0xe8f9;     // work
constexpr char16_t help = 0xe887;          // help
}  // namespace glyph

HubItem places(const char16_t* key, char16_t g, QRgb color, const char* category) {
  return HubItem{key, g, color, HubAction::Places, std::nullopt, QString::fromLatin1(category)};
}
HubItem search(const char16_t* key, char16_t g, QRgb color, const char* query) {
  return HubItem{key, g, color, HubAction::Search, QString::fromUtf8(query), std::nullopt};
}
HubItem plain(const char16_t* key, char16_t g, QRgb color, HubAction action) {
  return HubItem{key, g, color, action, std::nullopt, std::nullopt};
}

const std::array<HubItem, 9>& placesEntries() {
  static const std::array<HubItem, 9> entries = {
      places(u"hub_taxi", glyph::taxi, 0xFFFFB020, "taxi"),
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
  static const std::array<HubItem, 7> entries = {
      plain(u"hub_movies", glyph::film, 0xFFE53935, HubAction::Movies),
      search(u"hub_music", glyph::musicNote, 0xFF2EC27E, "musiqa"),
      search(u"hub_games", glyph::gamepad, 0xFF8B6CFF, "o'yinlar"),
      search(u"hub_stickers", glyph::smile, 0xFFFFC233, "stikerlar"),
      plain(u"hub_themes", glyph::palette, 0xFFFF5C8A, HubAction::Themes),
      search(u"hub_greetings", glyph::envelope, 0xFFFF7A59, "tabriklar"),
      search(u"hub_gifts", glyph::giftCard, 0xFF26C6B0, "sovg'alar")};
  return entries;
}

std::span<const HubItem> hubToolsSection() {
  static const std::array<HubItem, 3> entries = {
      search(u"hub_ai", glyph::sparkles, 0xFF8B6CFF, "gpt bot"),
      plain(u"hub_business", glyph::briefcase, 0xFFFF7A59, HubAction::Business),
      plain(u"help", glyph::help, 0xFF3D8BFF, HubAction::Support)};
  return entries;
}

const HubItem& placeCategoryItem(const QString& category) {
  for (const HubItem& item : placesEntries()) {
    if (item.category && *item.category == category) return item;
  }
  return placesEntries().front();
}

QColor iconTileFill(QRgb color, bool dark) {
  QColor fill = QColor::fromRgba(color);
  fill.setAlphaF(dark ? 0.18 : 0.13);
  return fill;
}

}  // namespace norvel
