#pragma once

#include <QString>

namespace norvel::chat_destination {

// The start of a new video chat in a chat (parameter "chat_id"): a flow the calls feature
// registers; the chat menu's "video_chat" entry opens it.
inline const QString startVideoChat = QStringLiteral("chat.start_video_chat");

}  // namespace norvel::chat_destination
