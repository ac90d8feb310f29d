// The world's answers to the replied message and to the searches of the home's search page
// that read what the world holds: getRepliedMessage, getSearchedForTags, searchSecretMessages.

#include "world/world_state.h"

#include "td_stand_in/td_json_builders.h"

#include <QString>

#include <algorithm>

namespace norvel::world {

namespace si = stand_in;

namespace {

std::string typeOf(const Json& object) { return object.is_object() ? object.value("@type", std::string()) : std::string(); }

}  // namespace

std::optional<Outcome> World::State::answerReplies(int client, const std::string& type, const Json& r) {
  if (type == "getRepliedMessage") {
    // The message the given one replies to, as the world holds it (in its own chat or the one
    // the reply names).
    const std::int64_t chatId = si::int64Of(r.value("chat_id", Json(0)));
    if (chatOf(chatId, client) == nullptr) return Outcome::of(si::error(400, "Chat not found"));
    auto& list = messagesOf(chatId, client);
    const auto found = list.find(si::int64Of(r.value("message_id", Json(0))));
    if (found == list.end()) return Outcome::of(si::error(404, "Not Found"));
    const Json& to = found->second.value("reply_to", Json());
    if (typeOf(to) != "messageReplyToMessage") return Outcome::of(si::error(404, "Not Found"));
    const std::int64_t inChat = to.contains("chat_id") && si::int64Of(to["chat_id"]) != 0 ? si::int64Of(to["chat_id"]) : chatId;
    if (chatOf(inChat, client) == nullptr) return Outcome::of(si::error(404, "Not Found"));
    auto& replied = messagesOf(inChat, client);
    const auto message = replied.find(si::int64Of(to.value("message_id", Json(0))));
    if (message == replied.end() || message->second.is_null()) return Outcome::of(si::error(404, "Not Found"));
    return Outcome::of(message->second);
  }
  if (type == "getSearchedForTags") {
    // A fresh account has searched for no tags.
    return Outcome::of(Json{{"@type", "hashtags"}, {"hashtags", Json::array()}});
  }
  if (type == "searchSecretMessages") {
    // The secret chats' messages whose text holds the query, newest first.
    const QString query = QString::fromStdString(r.value("query", std::string())).toCaseFolded();
    const int limit = r.value("limit", 0);
    if (limit <= 0) return Outcome::of(si::error(400, "Parameter limit must be positive"));
    Json found = Json::array();
    std::vector<std::int64_t> secret;
    for (const auto& [id, chat] : chats) {
      if (typeOf(chat.value("type", Json())) == "chatTypeSecret") secret.push_back(id);
    }
    for (const std::int64_t id : secret) {
      for (const auto& [messageId, m] : messagesOf(id, client)) {
        if (m.is_null()) continue;
        const Json& content = m.value("content", Json());
        const Json& text = content.contains("text") ? content["text"] : content.value("caption", Json());
        const QString words = QString::fromStdString(text.is_object() ? text.value("text", std::string()) : std::string());
        if (!query.isEmpty() && words.toCaseFolded().contains(query)) found.push_back(m);
      }
    }
    std::sort(found.begin(), found.end(), [](const Json& a, const Json& b) { return a.value("date", 0) > b.value("date", 0); });
    if (static_cast<int>(found.size()) > limit) found.erase(found.begin() + limit, found.end());
    return Outcome::of(Json{{"@type", "foundMessages"}, {"total_count", -1}, {"messages", found}, {"next_offset", ""}});
  }
  return std::nullopt;
}

}  // namespace norvel::world
