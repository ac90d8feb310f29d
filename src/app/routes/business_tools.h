#pragma once

// The business tools. The names open through openDestination (widgets/destinations.h); each says
// the parameters its factory reads.
namespace norvel::routes::business_tools {

// The home of the business tools; no parameters.
inline constexpr char kSettings[] = "business_tools.settings";

}  // namespace norvel::routes::business_tools
