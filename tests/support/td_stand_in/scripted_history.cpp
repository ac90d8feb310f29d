#include "td_stand_in/scripted_history.h"

#include "td_stand_in/td_json_builders.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace norvel::stand_in {

namespace {

std::int64_t idOf(const Json& message) { return int64Of(message.value("id", Json(0))); }

// Which messages a history request lists: the whole chat, one thread or one forum topic.
struct Scope {
  const char* topicType = nullptr;  // null: every message of the chat
  const char* topicField = nullptr;
  std::int64_t topicId = 0;

  bool holds(const Json& message) const {
    if (topicType == nullptr) return true;
    const Json topic = message.value("topic_id", Json());
    return topic.is_object() && topic.value("@type", "") == topicType &&
           int64Of(topic.value(topicField, Json(0))) == topicId;
  }
};

Json pageOf(const ScriptedHistory& history, const Json& r, const Scope& scope) {
  const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
  const std::int64_t from = int64Of(r.value("from_message_id", Json(0)));
  const int offset = r.value("offset", 0);
  int limit = r.value("limit", 0);
  if (history.pageCap > 0) limit = std::min(limit, history.pageCap);
  std::vector<Json> list;
  if (auto found = history.messages.find(chatId); found != history.messages.end()) {
    for (const Json& m : found->second) {
      if (scope.holds(m)) list.push_back(m);
    }
  }
  std::sort(list.begin(), list.end(), [](const Json& a, const Json& b) { return idOf(a) > idOf(b); });
  std::ptrdiff_t start = 0;
  if (from != 0) {
    start = std::find_if(list.begin(), list.end(), [from](const Json& m) { return idOf(m) <= from; }) - list.begin();
  }
  start = std::max<std::ptrdiff_t>(0, start + std::min(offset, 0));
  std::vector<Json> page;
  for (auto i = start; i < static_cast<std::ptrdiff_t>(list.size()) && static_cast<int>(page.size()) < limit; ++i) {
    page.push_back(list[static_cast<std::size_t>(i)]);
  }
  return messages(page);
}

}  // namespace

const Json* ScriptedHistory::newest(std::int64_t chatId) const {
  const auto found = messages.find(chatId);
  if (found == messages.end() || found->second.empty()) return nullptr;
  return &*std::max_element(found->second.begin(), found->second.end(),
                            [](const Json& a, const Json& b) { return idOf(a) < idOf(b); });
}

Json ScriptedHistory::page(const Json& request) const {
  const std::string type = request.value("@type", "");
  if (type == "getMessageThreadHistory") {
    return pageOf(*this, request,
                  Scope{"messageTopicThread", "message_thread_id", int64Of(request.value("message_id", Json(0)))});
  }
  if (type == "getForumTopicHistory") {
    return pageOf(*this, request,
                  Scope{"messageTopicForum", "forum_topic_id", int64Of(request.value("forum_topic_id", Json(0)))});
  }
  return pageOf(*this, request, Scope{});
}

void ScriptedHistory::install(TdStandIn& standIn) const {
  auto history = std::make_shared<const ScriptedHistory>(*this);
  for (const char* type : {"getChatHistory", "getMessageThreadHistory", "getForumTopicHistory"}) {
    standIn.handle(type, [history](int, const Json& r) -> std::optional<Json> { return history->page(r); });
  }
  standIn.handle("getMessage", [history](int, const Json& r) -> std::optional<Json> {
    auto found = history->messages.find(int64Of(r.value("chat_id", Json(0))));
    if (found != history->messages.end()) {
      const std::int64_t id = int64Of(r.value("message_id", Json(0)));
      for (const Json& m : found->second) {
        if (idOf(m) == id) return m;
      }
    }
    return error(404, "Not Found");
  });
  standIn.handle("getChatSponsoredMessages", [history](int, const Json& r) -> std::optional<Json> {
    // Other chats are left to the test's own rules.
    auto found = history->sponsored.find(int64Of(r.value("chat_id", Json(0))));
    if (found == history->sponsored.end()) return std::nullopt;
    return Json{{"@type", "sponsoredMessages"}, {"messages", Json(found->second)}, {"messages_between", 0}};
  });
}

Json sponsoredMessage(std::int64_t messageId, const std::string& text, const std::string& title) {
  return Json{{"@type", "sponsoredMessage"},
              {"message_id", messageId},
              {"is_recommended", false},
              {"can_be_reported", true},
              {"content", messageText(text)},
              {"sponsor", {{"@type", "advertisementSponsor"}, {"url", "https://example.org"}, {"photo", nullptr}, {"info", ""}}},
              {"title", title},
              {"button_text", "Open"},
              {"accent_color_id", 0},
              {"background_custom_emoji_id", "0"},
              {"additional_info", ""}};
}

}  // namespace norvel::stand_in
