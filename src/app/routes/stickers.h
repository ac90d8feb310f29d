#pragma once

#include <cstdint>

// The sticker screens (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::stickers {

// The installed, trending and archived sets, a page.
struct Sets {
  static constexpr char kName[] = "stickers.sets";
};
// The sheet of one set.
struct SetSheet {
  static constexpr char kName[] = "stickers.set_sheet";
  std::int64_t setId = 0;
};
// The sets the user owns and makes, a page.
struct OwnPacks {
  static constexpr char kName[] = "stickers.own_packs";
};

}  // namespace norvel::routes::stickers
