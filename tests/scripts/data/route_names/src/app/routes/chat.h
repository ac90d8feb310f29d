#pragma once

namespace norvel::routes::chat {

// "chat_id".
inline constexpr char kScreen[] = "chat.screen";
inline constexpr char kSearch[] = "chat.search";

}  // namespace norvel::routes::chat
