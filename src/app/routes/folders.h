#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The folder pages (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::folders {

// The editor of one folder; without `folderId` a new folder is made.
struct Edit {
  static constexpr char kName[] = "folders.edit";
  std::optional<std::int64_t> folderId;
};
// The invite links of a folder; `name` is its shown name, the page's title.
struct Links {
  static constexpr char kName[] = "folders.links";
  std::int64_t folderId = 0;
  QString name;
};
// The pinned chats of a list in order: `listKey` "main" or "folder:" and an id.
struct PinnedOrder {
  static constexpr char kName[] = "folders.pinned_order";
  QString listKey;
};

}  // namespace norvel::routes::folders
