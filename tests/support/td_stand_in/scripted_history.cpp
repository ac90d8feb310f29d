/*
 * Answers TDLib's history requests from message lists held in memory. The public install()
 * functions reduce their input to a HistorySource, whose copy in each handler keeps the messages
 * alive. A history request is turned into a Scope by its type, then filtered, sorted and cut into
 * a page; page() takes the same path without a handler. Messages may be stored in any order, since
 * sorting happens per request.
 */
#include "td_stand_in/scripted_history.h"

#include "td_stand_in/td_json_builders.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace norvel::stand_in {

namespace {

// A message without an id counts as id 0; int64Of accepts the id as a number or as text.
std::int64_t idOf(const Json& message) {
  const auto found = message.find("id");
  return found == message.end() ? 0 : int64Of(*found);
}

// Which messages a history request lists: the whole chat, one thread or one forum topic.
struct Scope {
  const char* topicType = nullptr;  // null: every message of the chat
  const char* topicField = nullptr;
  std::int64_t topicId = 0;

  bool holds(const Json& message) const {
    if (topicType == nullptr) return true;
    // message() builds messages with a null topic_id, which belong to the whole chat only; a test
    // must set the topic for a thread or forum page.
    const auto found = message.find("topic_id");
    if (found == message.end()) return false;
    const Json& topic = *found;
    return topic.is_object() && topic.value("@type", "") == topicType &&
           int64Of(topic.value(topicField, Json(0))) == topicId;
  }
};

using Messages = std::map<std::int64_t, std::vector<Json>>;

// What the handlers answer from: messages and sponsored messages that `owner` keeps alive.
struct HistorySource {
  std::shared_ptr<const void> owner;
  const Messages* messages;
  const Messages* sponsored;
  int pageCap;
};

Json pageOf(const Messages& messagesByChat, int pageCap, const Json& r, const Scope& scope) {
  const std::int64_t chatId = int64Of(r.value("chat_id", Json(0)));
  const std::int64_t from = int64Of(r.value("from_message_id", Json(0)));
  const int offset = r.value("offset", 0);
  int limit = r.value("limit", 0);
  // A cap of 0 leaves the request's limit as it is; with a limit of 0 the page is empty.
  if (pageCap > 0) limit = std::min(limit, pageCap);
  // The chat's messages in scope by id, newest first; only the page's are copied.
  std::vector<std::pair<std::int64_t, const Json*>> list;
  if (auto found = messagesByChat.find(chatId); found != messagesByChat.end()) {
    list.reserve(found->second.size());
    for (const Json& m : found->second) {
      if (scope.holds(m)) list.emplace_back(idOf(m), &m);
    }
  }
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::ptrdiff_t start = 0;
  if (from != 0) {
    // An id that is not in the list starts at the next older message; with no older one, start is
    // the list's end.
    start = std::find_if(list.begin(), list.end(), [from](const auto& m) { return m.first <= from; }) - list.begin();
  }
  // With ids 50, 40, 30, 20, 10, from 30, offset -1 and limit 3, start goes from 2 to 1 and the
  // page is 40, 30, 20. A positive offset counts as 0, and max() stops a large negative one at the
  // newest message.
  start = std::max<std::ptrdiff_t>(0, start + std::min(offset, 0));
  std::vector<Json> page;
  for (auto i = start; i < static_cast<std::ptrdiff_t>(list.size()) && static_cast<int>(page.size()) < limit; ++i) {
    page.push_back(*list[static_cast<std::size_t>(i)].second);
  }
  return messages(page);
}

// For a thread, the request's message_id is compared with the topic's message_thread_id. A type
// other than the two named here pages the whole chat.
Json pageOf(const Messages& messagesByChat, int pageCap, const Json& request) {
  const std::string type = request.value("@type", "");
  if (type == "getMessageThreadHistory") {
    return pageOf(messagesByChat, pageCap, request,
                  Scope{"messageTopicThread", "message_thread_id", int64Of(request.value("message_id", Json(0)))});
  }
  if (type == "getForumTopicHistory") {
    return pageOf(messagesByChat, pageCap, request,
                  Scope{"messageTopicForum", "forum_topic_id", int64Of(request.value("forum_topic_id", Json(0)))});
  }
  return pageOf(messagesByChat, pageCap, request, Scope{});
}

// Each lambda copies `source` and with it a share of `owner`, without which the raw pointers would
// dangle once the caller lets go.
void installSource(const HistorySource& source, TdStandIn& standIn) {
  for (const char* type : {"getChatHistory", "getMessageThreadHistory", "getForumTopicHistory"}) {
    standIn.handle(type, [source](int, const Json& r) -> std::optional<Json> {
      return pageOf(*source.messages, source.pageCap, r);
    });
  }
  standIn.handle("getMessage", [source](int, const Json& r) -> std::optional<Json> {
    auto found = source.messages->find(int64Of(r.value("chat_id", Json(0))));
    if (found != source.messages->end()) {
      const std::int64_t id = int64Of(r.value("message_id", Json(0)));
      for (const Json& m : found->second) {
        if (idOf(m) == id) return m;
      }
    }
    return error(404, "Not Found");
  });
  standIn.handle("getChatSponsoredMessages", [source](int, const Json& r) -> std::optional<Json> {
    // Other chats are left to the test's own rules.
    auto found = source.sponsored->find(int64Of(r.value("chat_id", Json(0))));
    // A chat entered with an empty list is answered with no sponsored messages; only a chat
    // without an entry is declined.
    if (found == source.sponsored->end()) return std::nullopt;
    return Json{{"@type", "sponsoredMessages"}, {"messages", Json(found->second)}, {"messages_between", 0}};
  });
}

}  // namespace

// The pointer leads into `messages`, so it holds only until that chat's list is changed.
const Json* ScriptedHistory::newest(std::int64_t chatId) const {
  const auto found = messages.find(chatId);
  if (found == messages.end() || found->second.empty()) return nullptr;
  return &*std::max_element(found->second.begin(), found->second.end(),
                            [](const Json& a, const Json& b) { return idOf(a) < idOf(b); });
}

Json ScriptedHistory::page(const Json& request) const { return pageOf(messages, pageCap, request); }

void ScriptedHistory::install(TdStandIn& standIn) const {
  install(std::make_shared<const ScriptedHistory>(*this), standIn);
}

void ScriptedHistory::install(std::shared_ptr<const ScriptedHistory> history, TdStandIn& standIn) {
  const HistorySource source{history, &history->messages, &history->sponsored, history->pageCap};
  installSource(source, standIn);
}

void ScriptedHistory::install(std::shared_ptr<const void> owner, const Messages& messages, TdStandIn& standIn) {
  // Static because the handlers keep its address after this call. Being empty, it makes them
  // decline getChatSponsoredMessages for every chat.
  static const Messages none;
  installSource(HistorySource{std::move(owner), &messages, &none, 0}, standIn);
}

Json sponsoredMessage(std::int64_t messageId, const std::string& text, const std::string& title) {
  return Json{{"@type", "sponsoredMessage"},
              {"message_id", messageId},
              {"is_recommended", false},
              {"can_be_reported", true},
              {"content", messageText(text)},
              {"sponsor",
               {{"@type", "advertisementSponsor"}, {"url", "https://example.org"}, {"photo", nullptr}, {"info", ""}}},
              {"title", title},
              {"button_text", "Open"},
              {"accent_color_id", 0},
              {"background_custom_emoji_id", "0"},
              {"additional_info", ""}};
}

}  // namespace norvel::stand_in
