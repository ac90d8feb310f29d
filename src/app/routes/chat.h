#pragma once

#include "app/core/ids.h"
#include "app/widgets/destinations.h"

#include <QVariantMap>

#include <optional>
#include <utility>

// The chat screens and what a chat opens beside it. Ids travel as qint64. The names open through
// openDestination (widgets/destinations.h); each says the parameters its factory reads.
namespace norvel::routes::chat {

// The chat: "chat_id" and, when one was asked for, "message_id".
inline constexpr char kScreen[] = "chat.screen";
// The topics of a forum: "chat_id".
inline constexpr char kTopics[] = "chat.topics";
// The topics of a channel's direct messages: "chat_id".
inline constexpr char kDirectTopics[] = "chat.direct_topics";
// "chat_id"; closes with the found message's id (a qint64 in the std::any).
inline constexpr char kSearch[] = "chat.search";
// "chat_id" optional (without it, the marked messages of all chats); closes with a found message's id.
inline constexpr char kMarkedMessages[] = "chat.marked_messages";
// "chat_id"; closes with a found message's id.
inline constexpr char kSavedTopics[] = "chat.saved_topics";
// "chat_id"; closes with a found message's id.
inline constexpr char kMediaCalendar[] = "chat.media_calendar";
// "chat_id".
inline constexpr char kScheduledMessages[] = "chat.scheduled_messages";
// The chat background: "chat_id".
inline constexpr char kWallpaper[] = "chat.wallpaper";
// "chat_id" (given to the venue query); closes with a LocationChoice, or nothing.
inline constexpr char kLocationPicker[] = "chat.location_picker";
// A picker of one chat; gives the chosen id as a std::int64_t, nothing when cancelled.
inline constexpr char kPickChat[] = "chat.pick_chat";
// A flow starting a new video chat: "chat_id".
inline constexpr char kStartVideoChat[] = "chat.start_video_chat";
// "chat_id", "message_id".
inline constexpr char kPollVoters[] = "chat.poll_voters";
// "chat_id", "message_id", "option" (the option's position).
inline constexpr char kPollOptionMenu[] = "chat.poll_option_menu";
// "chat_id", "message_id".
inline constexpr char kAddPollOption[] = "chat.add_poll_option";
// "message": a std::vector<std::shared_ptr<const td_api::Message>> of the one opened.
inline constexpr char kMediaGallery[] = "chat.media_gallery";
// The sheet of the AI writing styles; no parameters.
inline constexpr char kAiStyles[] = "chat.ai_styles";

// Opens `chat` (kScreen), at `message` when one is given.
inline QCoro::Task<std::optional<std::any>> openScreen(QWidget* from, ChatId chat,
                                                       std::optional<MessageId> message = std::nullopt) {
  QVariantMap params{{QStringLiteral("chat_id"), QVariant::fromValue<qint64>(chat.value())}};
  if (message) params.insert(QStringLiteral("message_id"), QVariant::fromValue<qint64>(message->value()));
  return openDestination(from, kScreen, std::move(params));
}
// Opens the location picker for `chat` (kLocationPicker); yields the LocationChoice, or nothing.
inline QCoro::Task<std::optional<std::any>> openLocationPicker(QWidget* from, ChatId chat) {
  return openDestination(from, kLocationPicker,
                         {{QStringLiteral("chat_id"), QVariant::fromValue<qint64>(chat.value())}});
}
// Starts a new video chat in `chat` (kStartVideoChat); yields when the flow is done.
inline QCoro::Task<std::optional<std::any>> openStartVideoChat(QWidget* from, ChatId chat) {
  return openDestination(from, kStartVideoChat,
                         {{QStringLiteral("chat_id"), QVariant::fromValue<qint64>(chat.value())}});
}

}  // namespace norvel::routes::chat
