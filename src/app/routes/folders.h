#pragma once

// The folder pages. The names open through openDestination (widgets/destinations.h); each says the
// parameters its factory reads.
namespace norvel::routes::folders {

// The editor of one folder; "folder_id" optional: without it a new folder is made.
inline constexpr char kEdit[] = "folders.edit";
// The invite links of a folder: "folder_id" and "name" (its shown name, the page's title).
inline constexpr char kLinks[] = "folders.links";
// The pinned chats of a list in order: "list_key" ("main" or "folder:" and an id).
inline constexpr char kPinnedOrder[] = "folders.pinned_order";

}  // namespace norvel::routes::folders
