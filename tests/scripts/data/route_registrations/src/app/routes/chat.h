#pragma once

namespace norvel::routes::chat {

struct Screen {
  static constexpr char kName[] = "chat.screen";
  ChatId chat;
};
struct Search {
  static constexpr char kName[] = "chat.search";
  ChatId chat;
  using Result = qint64;
};
// A route of untyped values.
struct Loose {
  static constexpr char kName[] = "chat.loose";
  QVariantMap params;
};
// Registered by nobody.
struct Orphan {
  static constexpr char kName[] = "chat.orphan";
};

}  // namespace norvel::routes::chat
