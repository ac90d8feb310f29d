#pragma once

#include "td_stand_in/td_stand_in.h"

#include <cstdint>
#include <map>
#include <vector>

namespace norvel::stand_in {

// The messages of chats as TDLib pages them: getChatHistory answers newest first from
// from_message_id (0: the newest) included, moved by a negative offset towards newer ones, at
// most `limit` and, with a `pageCap`, at most that many, as TDLib answers with what it has at
// hand; getMessage answers the message, else 404. install() replaces those two handlers only,
// so a test can give a fixture's chats a history of its own.
struct ScriptedHistory {
  std::map<std::int64_t, std::vector<Json>> messages;  // by chat id, in any order
  int pageCap = 0;

  void install(TdStandIn& standIn) const;
};

}  // namespace norvel::stand_in
