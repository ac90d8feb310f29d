// The chat lists' unread counters as TDLib tells them: after a change of what a list holds,
// what is read, marked as unread or muted, updateUnreadMessageCount and then
// updateUnreadChatCount for each list whose figures changed.

#include "world/world_state.h"

#include "td_stand_in/td_json_builders.h"

#include <algorithm>
#include <array>

namespace norvel::world {

namespace si = stand_in;

namespace {

using Counts = fixtures::ListUnread;

bool sameMessages(const Counts& a, const Counts& b) {
  return a.messages == b.messages && a.unmutedMessages == b.unmutedMessages;
}

bool sameChats(const Counts& a, const Counts& b) {
  return a.totalChats == b.totalChats && a.unreadChats == b.unreadChats && a.unreadUnmutedChats == b.unreadUnmutedChats &&
         a.markedChats == b.markedChats && a.markedUnmutedChats == b.markedUnmutedChats;
}

// "main", "archive", "folder:<id>"; empty for a list TDLib keeps no counters of.
std::string keyOf(const Json& list) {
  const std::string type = list.value("@type", "");
  if (type == "chatListMain") return "main";
  if (type == "chatListArchive") return "archive";
  if (type == "chatListFolder") return "folder:" + std::to_string(list.value("chat_folder_id", 0));
  return {};
}

Json listOf(const std::string& key) {
  if (key == "archive") return si::chatListArchive();
  if (key.rfind("folder:", 0) == 0) return si::chatListFolder(std::stoi(key.substr(7)));
  return si::chatListMain();
}

std::map<std::string, Counts> countsOf(const std::map<std::int64_t, Json>& chats) {
  std::map<std::string, Counts> out;
  for (const auto& [id, chat] : chats) {
    const int unread = chat.value("unread_count", 0);
    const bool muted = chat.value("notification_settings", Json::object()).value("mute_for", 0) > 0;
    const bool marked = chat.value("is_marked_as_unread", false);
    for (const auto& p : chat.value("positions", Json::array())) {
      if (si::int64Of(p["order"]) == 0) continue;
      const std::string key = keyOf(p["list"]);
      if (key.empty()) continue;
      Counts& c = out[key];
      ++c.totalChats;
      c.messages += unread;
      if (!muted) c.unmutedMessages += unread;
      if (unread > 0 || marked) {
        ++c.unreadChats;
        if (!muted) ++c.unreadUnmutedChats;
      }
      if (marked) {
        ++c.markedChats;
        if (!muted) ++c.markedUnmutedChats;
      }
    }
  }
  return out;
}

Json messageCount(const std::string& key, const Counts& c) {
  return {{"@type", "updateUnreadMessageCount"},
          {"chat_list", listOf(key)},
          {"unread_count", c.messages},
          {"unread_unmuted_count", c.unmutedMessages}};
}

Json chatCount(const std::string& key, const Counts& c) {
  return {{"@type", "updateUnreadChatCount"},
          {"chat_list", listOf(key)},
          {"total_count", c.totalChats},
          {"unread_count", c.unreadChats},
          {"unread_unmuted_count", c.unreadUnmutedChats},
          {"marked_as_unread_count", c.markedChats},
          {"marked_as_unread_unmuted_count", c.markedUnmutedChats}};
}

// The updates after which TDLib tells the counters of the lists they touch.
bool movesCounters(const Json& update) {
  static const std::array<const char*, 10> types = {
      "updateChatReadInbox",      "updateChatIsMarkedAsUnread", "updateChatNotificationSettings",
      "updateChatPosition",       "updateChatAddedToList",      "updateChatRemovedFromList",
      "updateNewChat",            "updateChatLastMessage",      "updateChatDraftMessage",
      "updateChatFolders"};
  const std::string type = update.value("@type", "");
  return std::any_of(types.begin(), types.end(), [&](const char* t) { return type == t; });
}

}  // namespace

void World::State::seedUnreadCounts() { unreadTold = countsOf(chats); }

std::vector<Json> World::State::unreadCountChanges() {
  const std::map<std::string, Counts> now = countsOf(chats);
  std::vector<Json> updates;
  std::set<std::string> keys;
  for (const auto& [key, c] : now) keys.insert(key);
  for (const auto& [key, c] : unreadTold) keys.insert(key);
  for (const std::string& key : keys) {
    const auto found = now.find(key);
    const Counts c = found == now.end() ? Counts{} : found->second;
    const Counts told = unreadTold.contains(key) ? unreadTold.at(key) : Counts{};
    if (!sameMessages(c, told)) updates.push_back(messageCount(key, c));
    if (!sameChats(c, told)) updates.push_back(chatCount(key, c));
  }
  unreadTold = now;
  return updates;
}

void World::State::tellUnreadCounts(const std::string& type, Outcome& out) {
  if (out.way != Outcome::Way::Answer) return;
  if (type == "setTdlibParameters") {
    // A new client starts from the figures of now, not from the fixture's.
    const std::map<std::string, Counts> now = countsOf(chats);
    for (Json& o : out.after) {
      const std::string t = o.value("@type", "");
      if (t != "updateUnreadMessageCount" && t != "updateUnreadChatCount") continue;
      const std::string key = keyOf(o["chat_list"]);
      const Counts c = now.contains(key) ? now.at(key) : Counts{};
      o = t == "updateUnreadMessageCount" ? messageCount(key, c) : chatCount(key, c);
    }
    unreadTold = now;
    return;
  }
  std::vector<Json> updates = unreadCountChanges();
  if (updates.empty()) return;
  // Right after the last update that moved them, in the part of the answer that carries it.
  const auto placeAfterLast = [&](std::vector<Json>& list) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (!movesCounters(*it)) continue;
      list.insert(it.base(), updates.begin(), updates.end());
      return true;
    }
    return false;
  };
  for (auto step = out.steps.rbegin(); step != out.steps.rend(); ++step) {
    if (placeAfterLast(step->updates)) return;
  }
  if (placeAfterLast(out.after) || placeAfterLast(out.before)) return;
  out.after.insert(out.after.end(), updates.begin(), updates.end());
}

void World::State::appendUnreadCounts(std::vector<Json>& updates) {
  for (Json& u : unreadCountChanges()) updates.push_back(std::move(u));
}

}  // namespace norvel::world
