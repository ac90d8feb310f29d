#pragma once

// Premium (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::premium {

// The premium page.
struct Info {
  static constexpr char kName[] = "premium.info";
};
// The emoji status picker of the user's own status.
struct EmojiStatus {
  static constexpr char kName[] = "premium.emoji_status";
};

}  // namespace norvel::routes::premium
