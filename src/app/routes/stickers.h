#pragma once

// The sticker screens. The names open through openDestination (widgets/destinations.h); each says
// the parameters its factory reads.
namespace norvel::routes::stickers {

// The installed, trending and archived sets, a page; no parameters.
inline constexpr char kSets[] = "stickers.sets";
// The sheet of one set: "set_id" (qint64).
inline constexpr char kSetSheet[] = "stickers.set_sheet";
// The sets the user owns and makes, a page; no parameters.
inline constexpr char kOwnPacks[] = "stickers.own_packs";

}  // namespace norvel::routes::stickers
