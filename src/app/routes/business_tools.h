#pragma once

// The business tools (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::business_tools {

// The home of the business tools.
struct Settings {
  static constexpr char kName[] = "business_tools.settings";
};

}  // namespace norvel::routes::business_tools
