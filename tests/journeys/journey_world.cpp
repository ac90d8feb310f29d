#include "journeys/journey_world.h"

#include "fixtures/home_account.h"
#include "td_stand_in/td_json_builders.h"

#include <QDateTime>
#include <QString>

#include <algorithm>

namespace norvel::journeys {

using stand_in::int64Of;

struct JourneyWorld::State {
  explicit State(const fixtures::HomeAccount& home) : home(home) {}

  const fixtures::HomeAccount& home;
  stand_in::TdStandIn* standIn = nullptr;

  mutable std::mutex mutex;
  std::int64_t now = 0;  // guarded by mutex
  struct Due {
    std::int64_t at;
    int client;
    Json update;
  };
  std::vector<Due> due;  // guarded by mutex, in the order they were made
  // The messages sent or changed through the world, by chat and id.
  std::map<std::int64_t, std::map<std::int64_t, Json>> messages;  // guarded by mutex
  std::map<std::int64_t, std::int64_t> newestIds;                  // guarded by mutex
  std::int64_t topOrder = 0;                                      // guarded by mutex
  int sendingId = 0;                                              // guarded by mutex

  // The message the world holds (a changed one) or the fixture's; null when neither has it.
  std::optional<Json> find(std::int64_t chatId, std::int64_t messageId) const {
    if (const auto chat = messages.find(chatId); chat != messages.end()) {
      if (const auto found = chat->second.find(messageId); found != chat->second.end()) return found->second;
    }
    const auto& fixture = home.script().messages;
    if (const auto chat = fixture.find(chatId); chat != fixture.end()) {
      for (const Json& message : chat->second) {
        if (message.value("id", std::int64_t{0}) == messageId) return message;
      }
    }
    return std::nullopt;
  }

  std::int64_t nextServerId(std::int64_t chatId) {
    std::int64_t& newest = newestIds[chatId];
    if (newest == 0) {
      const auto& fixture = home.script().messages;
      if (const auto chat = fixture.find(chatId); chat != fixture.end()) {
        for (const Json& message : chat->second) newest = std::max(newest, message.value("id", std::int64_t{0}));
      }
    }
    newest = (newest >> 20 << 20) + (std::int64_t{1} << 20);
    return newest;
  }

  Json mainPosition() {
    if (topOrder == 0) {
      for (const Json& chat : home.script().chats) {
        for (const Json& position : chat.value("positions", Json::array())) {
          if (position["list"].value("@type", "") == "chatListMain") {
            topOrder = std::max(topOrder, int64Of(position["order"]));
          }
        }
      }
    }
    topOrder += 1000;
    return stand_in::chatPosition(stand_in::chatListMain(), topOrder);
  }

  void later(std::int64_t ms, int client, Json update) { due.push_back({now + ms, client, std::move(update)}); }
};

namespace {

std::int32_t unixNow() { return static_cast<std::int32_t>(QDateTime::currentSecsSinceEpoch()); }

// TDLib's content of a message sent with an inputMessageText.
Json contentOf(const Json& input) {
  Json text = input.value("text", stand_in::formattedText(""));
  if (!text.contains("entities")) text["entities"] = Json::array();
  return Json{{"@type", "messageText"},
              {"text", std::move(text)},
              {"link_preview", nullptr},
              {"link_preview_options", input.value("link_preview_options", Json())}};
}

// A quote as the message that replies shows it: the text given, where it was found.
Json textQuoteOf(const Json& quote) {
  if (quote.is_null()) return nullptr;
  return Json{{"@type", "textQuote"},
              {"text", quote.value("text", stand_in::formattedText(""))},
              {"position", quote.value("position", 0)},
              {"is_manual", true}};
}

Json messageProperties(bool own) {
  Json p{{"@type", "messageProperties"}};
  for (const char* key :
       {"can_add_offer", "can_add_tasks", "can_be_approved", "can_be_copied", "can_be_copied_to_secret_chat",
        "can_be_declined", "can_be_deleted_only_for_self", "can_be_deleted_for_all_users", "can_be_edited",
        "can_be_forwarded", "can_be_paid", "can_be_pinned", "can_be_replied", "can_be_replied_in_another_chat",
        "can_be_saved", "can_be_shared_in_story", "can_delete_reactions", "can_edit_media", "can_edit_scheduling_state",
        "can_edit_suggested_post_info", "can_get_author", "can_get_embedding_code", "can_get_link",
        "can_get_media_timestamp_links", "can_get_message_thread", "can_get_poll_vote_statistics", "can_get_read_date",
        "can_get_statistics", "can_get_video_advertisements", "can_get_viewers", "can_mark_tasks_as_done",
        "can_recognize_speech", "can_report_chat", "can_report_reactions", "can_report_supergroup_spam",
        "can_set_fact_check"}) {
    p[key] = false;
  }
  for (const char* key : {"can_be_copied", "can_be_copied_to_secret_chat", "can_be_deleted_only_for_self",
                          "can_be_forwarded", "can_be_pinned", "can_be_replied", "can_be_replied_in_another_chat",
                          "can_be_saved"}) {
    p[key] = true;
  }
  if (own) {
    p["can_be_edited"] = true;
    p["can_be_deleted_for_all_users"] = true;
  }
  p["custom_emoji_ids"] = Json::array();
  p["has_protected_content_by_current_user"] = false;
  p["has_protected_content_by_other_user"] = false;
  p["need_show_statistics"] = false;
  return p;
}

Json interactionWith(const Json& reactions) {
  if (reactions.empty()) return nullptr;
  return Json{{"@type", "messageInteractionInfo"},
              {"view_count", 0},
              {"forward_count", 0},
              {"reply_info", nullptr},
              {"reactions",
               Json{{"@type", "messageReactions"},
                    {"reactions", reactions},
                    {"are_tags", false},
                    {"paid_reactors", Json::array()},
                    {"can_get_added_reactions", false}}}};
}

}  // namespace

JourneyWorld::JourneyWorld(const fixtures::HomeAccount& home) : state_(std::make_shared<State>(home)) {}
JourneyWorld::~JourneyWorld() = default;

std::int64_t JourneyWorld::now() const {
  std::lock_guard lock(state_->mutex);
  return state_->now;
}

std::optional<Json> JourneyWorld::message(std::int64_t chatId, std::int64_t messageId) const {
  std::lock_guard lock(state_->mutex);
  return state_->find(chatId, messageId);
}

void JourneyWorld::advance(std::int64_t ms) {
  std::vector<State::Due> out;
  {
    std::lock_guard lock(state_->mutex);
    state_->now += ms;
    auto split = std::stable_partition(state_->due.begin(), state_->due.end(),
                                       [&](const State::Due& d) { return d.at <= state_->now; });
    out.assign(std::make_move_iterator(state_->due.begin()), std::make_move_iterator(split));
    state_->due.erase(state_->due.begin(), split);
  }
  for (State::Due& d : out) state_->standIn->push(d.client, std::move(d.update));
}

void JourneyWorld::install(stand_in::TdStandIn& standIn) {
  state_->standIn = &standIn;
  const std::shared_ptr<State> s = state_;

  // sendMessage: the message with a temporary id, pending, and the chat's new last message
  // first; updateMessageSendSucceeded with the server's id once the network took it.
  standIn.handle("sendMessage", [s](int client, const Json& r) -> std::optional<Json> {
    std::lock_guard lock(s->mutex);
    const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
    const Json& input = r.value("input_message_content", Json::object());
    if (input.value("@type", "") != "inputMessageText") return std::nullopt;
    const std::int64_t serverId = s->nextServerId(chatId);
    const std::int64_t temporaryId = serverId + 1;
    Json pending = stand_in::message({.id = temporaryId,
                                      .chatId = chatId,
                                      .senderUserId = s->home.myId(),
                                      .date = unixNow(),
                                      .isOutgoing = true,
                                      .content = contentOf(input),
                                      .sendingState = Json{{"@type", "messageSendingStatePending"},
                                                           {"sending_id", ++s->sendingId}}});
    const Json& replyTo = r.value("reply_to", Json());
    if (!replyTo.is_null() && replyTo.value("@type", "") == "inputMessageReplyToMessage") {
      pending["reply_to"] = Json{{"@type", "messageReplyToMessage"},
                                 {"chat_id", chatId},
                                 {"message_id", replyTo.value("message_id", Json(0))},
                                 {"quote", textQuoteOf(replyTo.value("quote", Json()))},
                                 {"checklist_task_id", 0},
                                 {"poll_option_id", ""},
                                 {"origin", nullptr},
                                 {"origin_send_date", 0},
                                 {"content", nullptr}};
    }
    Json sent = pending;
    sent["id"] = serverId;
    sent["sending_state"] = nullptr;
    s->messages[chatId][serverId] = sent;
    s->messages[chatId][temporaryId] = pending;
    s->standIn->push(client, stand_in::updateNewMessage(pending));
    s->standIn->push(client, stand_in::updateChatLastMessage(chatId, pending, Json::array({s->mainPosition()})));
    s->later(kSendDelayMs, client,
             Json{{"@type", "updateMessageSendSucceeded"}, {"message", sent}, {"old_message_id", temporaryId}});
    s->later(kSendDelayMs, client,
             stand_in::updateChatLastMessage(chatId, sent, Json::array({s->mainPosition()})));
    return pending;
  });

  // editMessageText: the edited message; its new content, then its edit date.
  standIn.handle("editMessageText", [s](int, const Json& r) -> std::optional<Json> {
    std::lock_guard lock(s->mutex);
    const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
    const std::int64_t messageId = int64Of(r.value("message_id", Json(0)));
    std::optional<Json> message = s->find(chatId, messageId);
    if (!message) return stand_in::error(400, "Message not found");
    const Json content = contentOf(r.value("input_message_content", Json::object()));
    const std::int32_t date = unixNow();
    (*message)["content"] = content;
    (*message)["edit_date"] = date;
    s->messages[chatId][messageId] = *message;
    return stand_in::answerThen(
        *message, {Json{{"@type", "updateMessageContent"},
                        {"chat_id", chatId},
                        {"message_id", messageId},
                        {"new_content", content}},
                   Json{{"@type", "updateMessageEdited"},
                        {"chat_id", chatId},
                        {"message_id", messageId},
                        {"edit_date", date},
                        {"reply_markup", nullptr}}});
  });

  // deleteMessages: ok, then the messages gone for good.
  standIn.handle("deleteMessages", [s](int, const Json& r) -> std::optional<Json> {
    std::lock_guard lock(s->mutex);
    const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
    std::vector<std::int64_t> ids;
    for (const Json& id : r.value("message_ids", Json::array())) {
      ids.push_back(int64Of(id));
      s->messages[chatId].erase(int64Of(id));
    }
    return stand_in::answerThen(stand_in::ok(), {stand_in::updateDeleteMessages(chatId, ids, true, false)});
  });

  // addMessageReaction and removeMessageReaction: ok, then the message's new interaction info.
  for (const char* type : {"addMessageReaction", "removeMessageReaction"}) {
    const bool adding = std::string(type) == "addMessageReaction";
    standIn.handle(type, [s, adding](int, const Json& r) -> std::optional<Json> {
      std::lock_guard lock(s->mutex);
      const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
      const std::int64_t messageId = int64Of(r.value("message_id", Json(0)));
      std::optional<Json> message = s->find(chatId, messageId);
      if (!message) return stand_in::error(400, "Message not found");
      const Json reaction = r.value("reaction_type", Json());
      Json reactions = Json::array();
      const Json& info = (*message)["interaction_info"];
      if (info.is_object() && info["reactions"].is_object()) reactions = info["reactions"]["reactions"];
      Json kept = Json::array();
      bool found = false;
      for (Json one : reactions) {
        if (one["type"] == reaction) {
          found = true;
          const int total = one.value("total_count", 1) + (adding ? (one.value("is_chosen", false) ? 0 : 1) : -1);
          if (total <= 0) continue;
          one["total_count"] = total;
          one["is_chosen"] = adding;
          one["used_sender_id"] = adding ? stand_in::messageSenderUser(s->home.myId()) : Json();
        }
        kept.push_back(std::move(one));
      }
      if (adding && !found) {
        kept.push_back(Json{{"@type", "messageReaction"},
                            {"type", reaction},
                            {"total_count", 1},
                            {"is_chosen", true},
                            {"used_sender_id", stand_in::messageSenderUser(s->home.myId())},
                            {"recent_sender_ids", Json::array({stand_in::messageSenderUser(s->home.myId())})}});
      }
      const Json interaction = interactionWith(kept);
      (*message)["interaction_info"] = interaction;
      s->messages[chatId][messageId] = *message;
      return stand_in::answerThen(stand_in::ok(), {Json{{"@type", "updateMessageInteractionInfo"},
                                                        {"chat_id", chatId},
                                                        {"message_id", messageId},
                                                        {"interaction_info", interaction}}});
    });
  }

  // getMessageProperties: what the user may do with a message; more with an own one.
  standIn.handle("getMessageProperties", [s](int, const Json& r) -> std::optional<Json> {
    std::lock_guard lock(s->mutex);
    const std::optional<Json> message =
        s->find(int64Of(r.value("chat_id", Json(0))), int64Of(r.value("message_id", Json(0))));
    if (!message) return stand_in::error(400, "Message not found");
    return messageProperties(message->value("is_outgoing", false));
  });

  // getMessage and getMessageLocally: the world's message, else the fixture's.
  for (const char* type : {"getMessage", "getMessageLocally"}) {
    standIn.handle(type, [s](int, const Json& r) -> std::optional<Json> {
      std::lock_guard lock(s->mutex);
      const std::optional<Json> message =
          s->find(int64Of(r.value("chat_id", Json(0))), int64Of(r.value("message_id", Json(0))));
      if (!message) return stand_in::error(404, "Not Found");
      return *message;
    });
  }

  // getRepliedMessage: the message the given one replies to.
  standIn.handle("getRepliedMessage", [s](int, const Json& r) -> std::optional<Json> {
    std::lock_guard lock(s->mutex);
    const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
    const std::optional<Json> message = s->find(chatId, int64Of(r.value("message_id", Json(0))));
    if (!message || !(*message)["reply_to"].is_object()) return stand_in::error(404, "Not Found");
    const Json& to = (*message)["reply_to"];
    const std::optional<Json> replied = s->find(int64Of(to.value("chat_id", Json(chatId))), int64Of(to["message_id"]));
    if (!replied) return stand_in::error(404, "Not Found");
    return *replied;
  });

  // searchQuote: where the quote stands in the text, in UTF-16 code units.
  standIn.handle("searchQuote", [](int, const Json& r) -> std::optional<Json> {
    const QString text = QString::fromStdString(r["text"].value("text", std::string()));
    const QString quote = QString::fromStdString(r["quote"].value("text", std::string()));
    const qsizetype at = quote.isEmpty() ? -1 : text.indexOf(quote);
    if (at < 0) return stand_in::error(404, "Not Found");
    return Json{{"@type", "foundPosition"}, {"position", at}};
  });
}

}  // namespace norvel::journeys
