#pragma once

// Premium. The names open through openDestination (widgets/destinations.h); each says the
// parameters its factory reads.
namespace norvel::routes::premium {

// The premium page; no parameters.
inline constexpr char kInfo[] = "premium.info";
// The emoji status picker; no parameters.
inline constexpr char kEmojiStatus[] = "premium.emoji_status";

}  // namespace norvel::routes::premium
