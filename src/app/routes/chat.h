#pragma once

#include "app/core/ids.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The chat screens and what a chat opens beside it (widgets/destinations.h: open(from,
// Route{...})).
namespace norvel::routes::chat {

// The chat, at `message` when one was asked for; a forum topic (`forumTopicId`) or a thread of
// comments (`messageThreadId`, `rootMessages` shown above it) under the app bar's `title`.
struct Screen {
  static constexpr char kName[] = "chat.screen";
  ChatId chat;
  std::optional<MessageId> message;
  std::optional<std::int64_t> forumTopicId;
  std::optional<std::int64_t> messageThreadId;
  std::optional<QString> title;
  std::vector<std::shared_ptr<const td_api::Message>> rootMessages;
};
// A chat screen made ahead, once the event loop is idle, in the navigator chats opened from
// `from` show in (openChat's), for the next chat opened there.
struct ScreenAhead {
  static constexpr char kName[] = "chat.screen_ahead";
};
// The topics of a forum.
struct Topics {
  static constexpr char kName[] = "chat.topics";
  ChatId chat;
};
// The topics of a channel's direct messages.
struct DirectTopics {
  static constexpr char kName[] = "chat.direct_topics";
  ChatId chat;
};
// Closes with the found message's id.
struct Search {
  static constexpr char kName[] = "chat.search";
  ChatId chat;
  using Result = qint64;
};
// The marked messages of `chat` (without one, of all chats); closes with a found message's id.
struct MarkedMessages {
  static constexpr char kName[] = "chat.marked_messages";
  std::optional<ChatId> chat;
  using Result = qint64;
};
// Closes with a found message's id.
struct SavedTopics {
  static constexpr char kName[] = "chat.saved_topics";
  ChatId chat;
  using Result = qint64;
};
// Closes with a found message's id.
struct MediaCalendar {
  static constexpr char kName[] = "chat.media_calendar";
  ChatId chat;
  using Result = qint64;
};
struct ScheduledMessages {
  static constexpr char kName[] = "chat.scheduled_messages";
  ChatId chat;
};
// The chat background.
struct Wallpaper {
  static constexpr char kName[] = "chat.wallpaper";
  ChatId chat;
};

// What the location picker closes with: the point under its pin or the device's position, a
// venue near the map centre, or a period of live-location sharing (15, 60 or 480 minutes).
struct PointChoice {
  double latitude = 0;
  double longitude = 0;
};
struct VenueChoice {
  std::shared_ptr<const td_api::Venue> venue;
};
struct LiveChoice {
  int minutes = 0;
};
using LocationChoice = std::variant<PointChoice, VenueChoice, LiveChoice>;

// The location picker; `chat` is given to the venue query.
struct LocationPicker {
  static constexpr char kName[] = "chat.location_picker";
  ChatId chat;
  using Result = LocationChoice;
};
// A picker of one chat; closes with the chosen chat's id.
struct PickChat {
  static constexpr char kName[] = "chat.pick_chat";
  using Result = std::int64_t;
};
// The menu of the chat screen that the opening view sits in, placed at that view (the bar's
// menu button).
struct Menu {
  static constexpr char kName[] = "chat.menu";
  ChatId chat;
};
// What the chat bar's call button offers for calling `user`: a voice or a video call.
struct CallOptions {
  static constexpr char kName[] = "chat.call_options";
  UserId user;
};
// A flow starting a new video chat.
struct StartVideoChat {
  static constexpr char kName[] = "chat.start_video_chat";
  ChatId chat;
};
struct PollVoters {
  static constexpr char kName[] = "chat.poll_voters";
  ChatId chat;
  MessageId message;
};
// The menu of the poll's option at `option` (its position).
struct PollOptionMenu {
  static constexpr char kName[] = "chat.poll_option_menu";
  ChatId chat;
  MessageId message;
  int option = -1;
};
struct AddPollOption {
  static constexpr char kName[] = "chat.add_poll_option";
  ChatId chat;
  MessageId message;
};
// The gallery of the messages given, from the first.
struct MediaGallery {
  static constexpr char kName[] = "chat.media_gallery";
  std::vector<std::shared_ptr<const td_api::Message>> messages;
};
// The sheet of the AI writing styles.
struct AiStyles {
  static constexpr char kName[] = "chat.ai_styles";
};

}  // namespace norvel::routes::chat
