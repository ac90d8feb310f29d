#pragma once

// Stars. The names open through openDestination (widgets/destinations.h); each says the parameters
// its factory reads.
namespace norvel::routes::stars {

// The stars page; no parameters.
inline constexpr char kMain[] = "stars.main";

}  // namespace norvel::routes::stars
