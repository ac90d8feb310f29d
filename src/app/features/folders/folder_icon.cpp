#include "app/features/folders/folder_icon.h"

#include <array>

namespace norvel {

namespace {

// Code points of the Material Icons font, as its own table names them.
constexpr std::array kIcons = {
    FolderIconEntry{u"All", 0xe0ca},       // chat_bubble
    FolderIconEntry{u"Unread", 0xf189},    // mark_chat_unread
    FolderIconEntry{u"Unmuted", 0xe7f7},   // notifications_active
    FolderIconEntry{u"Bots", 0xf06c},      // smart_toy
    FolderIconEntry{u"Channels", 0xef49},  // campaign
    FolderIconEntry{u"Groups", 0xf233},    // groups
    FolderIconEntry{u"Private", 0xe7fd},   // person
    FolderIconEntry{u"Setup", 0xe429},     // tune
    FolderIconEntry{u"Cat", 0xe91d},       // pets
    FolderIconEntry{u"Crown", 0xe7af},     // workspace_premium
    FolderIconEntry{u"Favorite", 0xe838},  // star
    FolderIconEntry{u"Flower", 0xe545},    // local_florist
    FolderIconEntry{u"Game", 0xea28},      // sports_esports
    FolderIconEntry{u"Home", 0xe88a},      // home
    FolderIconEntry{u"Love", 0xe87d},      // favorite
    FolderIconEntry{u"Mask", 0xea66},      // theater_comedy
    FolderIconEntry{u"Party", 0xea65},     // celebration
    FolderIconEntry{u"Sport", 0xeb32},     // sports_soccer
    FolderIconEntry{u"Study", 0xe80c},     // school
    FolderIconEntry{u"Trade", 0xe8e5},     // trending_up
    FolderIconEntry{u"Travel", 0xf235},    // luggage
    FolderIconEntry{u"Work", 0xe8f9},      // work
    FolderIconEntry{u"Airplane", 0xe539},  // flight
    FolderIconEntry{u"Book", 0xea19},      // menu_book
    FolderIconEntry{u"Light", 0xe0f0},     // lightbulb
    FolderIconEntry{u"Like", 0xe8dc},      // thumb_up
    FolderIconEntry{u"Money", 0xef63},     // payments
    FolderIconEntry{u"Note", 0xe405},      // music_note
    FolderIconEntry{u"Palette", 0xe40a},   // palette
};
static_assert(kIcons.size() == 29);

}  // namespace

char16_t folderIcon(const QString& name) {
  for (const FolderIconEntry& entry : kIcons) {
    if (name == QStringView(entry.name)) return entry.glyph;
  }
  return kFolderGlyph;
}

const FolderIconEntry* folderIconTable(int* count) {
  if (count != nullptr) *count = static_cast<int>(kIcons.size());
  return kIcons.data();
}

}  // namespace norvel
