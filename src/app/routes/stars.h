#pragma once

// Stars (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::stars {

// The stars page.
struct Main {
  static constexpr char kName[] = "stars.main";
};

}  // namespace norvel::routes::stars
