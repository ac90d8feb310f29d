#pragma once

#include "td_stand_in/td_stand_in.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace norvel::stand_in {

// The messages of chats as TDLib pages them: getChatHistory, getMessageThreadHistory and
// getForumTopicHistory answer newest first from from_message_id (0: the newest) included, moved
// by a negative offset towards newer ones, at most `limit` and, with a `pageCap`, at most that
// many, as TDLib answers with what it has at hand; a thread holds the messages whose topic_id
// names it, and so does a forum topic. getMessage answers the message, else 404;
// getChatSponsoredMessages the chat's `sponsored` messages (other chats go on to the rules). install()
// replaces those handlers only, so a test can give a fixture's chats a history of its own.
struct ScriptedHistory {
  std::map<std::int64_t, std::vector<Json>> messages;   // by chat id, in any order
  std::map<std::int64_t, std::vector<Json>> sponsored;  // by chat id: sponsoredMessage objects
  int pageCap = 0;

  // Installs a copy of this history.
  void install(TdStandIn& standIn) const;
  // Installs `history` itself, for one that is never changed again (a fixture's, built once).
  static void install(std::shared_ptr<const ScriptedHistory> history, TdStandIn& standIn);
  // The same over messages that something else owns (`owner` keeps them alive).
  static void install(std::shared_ptr<const void> owner, const std::map<std::int64_t, std::vector<Json>>& messages,
                      TdStandIn& standIn);
  // The answer to a getChatHistory, getMessageThreadHistory or getForumTopicHistory request
  // (for a test that holds a request and answers it later).
  Json page(const Json& request) const;
  // The chat's message of the highest id, or null when the chat has none.
  const Json* newest(std::int64_t chatId) const;
};

// A sponsored message of the kind getChatSponsoredMessages lists.
Json sponsoredMessage(std::int64_t messageId, const std::string& text, const std::string& title);

}  // namespace norvel::stand_in
