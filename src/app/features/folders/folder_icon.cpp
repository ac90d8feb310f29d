/*
 * Maps the network's folder icon names to glyphs through one constant table, which folderIcon()
 * searches and folderIconTable() hands out whole.
 */
#include "app/features/folders/folder_icon.h"

#include "app/widgets/icons.h"

#include <array>

namespace norvel {

namespace {

// The icon of each name.
constexpr std::array kIcons = {
    FolderIconEntry{u"All", Icon::ChatBubbleFilled},
    FolderIconEntry{u"Unread", Icon::MarkChatUnread},
    FolderIconEntry{u"Unmuted", Icon::NotificationsActive},
    FolderIconEntry{u"Bots", Icon::Robot},
    FolderIconEntry{u"Channels", Icon::Campaign},
    FolderIconEntry{u"Groups", Icon::Groups},
    FolderIconEntry{u"Private", Icon::Person},
    FolderIconEntry{u"Setup", Icon::Tune},
    FolderIconEntry{u"Cat", Icon::Paw},
    FolderIconEntry{u"Crown", Icon::PremiumBadge},
    FolderIconEntry{u"Favorite", Icon::StarFilled},
    FolderIconEntry{u"Flower", Icon::Flower},
    FolderIconEntry{u"Game", Icon::Gamepad},
    FolderIconEntry{u"Home", Icon::House},
    FolderIconEntry{u"Love", Icon::HeartFilled},
    FolderIconEntry{u"Mask", Icon::TheaterMasks},
    FolderIconEntry{u"Party", Icon::PartyPopper},
    FolderIconEntry{u"Sport", Icon::Football},
    FolderIconEntry{u"Study", Icon::School},
    FolderIconEntry{u"Trade", Icon::TrendingUp},
    FolderIconEntry{u"Travel", Icon::Luggage},
    FolderIconEntry{u"Work", Icon::Briefcase},
    FolderIconEntry{u"Airplane", Icon::Aeroplane},
    FolderIconEntry{u"Book", Icon::Book},
    FolderIconEntry{u"Light", Icon::LightBulb},
    FolderIconEntry{u"Like", Icon::ThumbUp},
    FolderIconEntry{u"Money", Icon::Payments},
    FolderIconEntry{u"Note", Icon::MusicNote},
    FolderIconEntry{u"Palette", Icon::Palette},
};
// The array takes its size from its entries, so this check stops the build when one is added or
// lost without the number being changed too.
static_assert(kIcons.size() == 29);

}  // namespace

Icon folderIcon(const QString& name) {
  // The comparison is exact and case-sensitive: "Work" finds the briefcase, while "work" matches
  // no entry and falls through to the folder glyph.
  for (const FolderIconEntry& entry : kIcons) {
    if (name == QStringView(entry.name)) return entry.glyph;
  }
  return kFolderGlyph;
}

// The pointer refers to static data, so it stays valid for the whole run and must not be freed.
// The table has no end marker: a caller that walks it needs the count, though null may be passed
// for it.
const FolderIconEntry* folderIconTable(int* count) {
  if (count != nullptr) *count = static_cast<int>(kIcons.size());
  return kIcons.data();
}

}  // namespace norvel
