#pragma once

namespace norvel::calls {
class Session;
}

namespace norvel::routes::home {

// The search page with `query` in its field.
struct Search {
  static constexpr char kName[] = "home.search";
  QString query;
};

}  // namespace norvel::routes::home
