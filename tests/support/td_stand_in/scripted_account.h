#pragma once

#include "td_stand_in/td_stand_in.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace norvel::stand_in {

// One account as the stand-in plays it, for every client: fill it with builders
// (td_json_builders.h) and install() it. Then
//  - setTdlibParameters answers ok and, when `signedIn`, pushes authorizationStateReady,
//    updateOption "my_id", updateUser for `me` and every user, and updateConnectionState
//    ready; otherwise authorizationStateWaitPhoneNumber;
//  - getMe answers `me`; getUser / getChat answer the user / chat by id, else 404;
//  - loadChats for the main list pushes updateNewChat for every chat with a main-list
//    position (in the chats' order) and answers ok the first time, 404 afterwards (per
//    client), as TDLib does once a list is fully loaded;
//  - getChatHistory and getMessage as ScriptedHistory (scripted_history.h) answers them over
//    `messages`: from_message_id 0 starts at the newest, otherwise at that message (included),
//    moved by a negative offset towards newer ones, at most `limit`, as TDLib pages.
// Rules and handlers of the test added after install() take precedence over rules only;
// install() replaces handlers of the same request types.
struct ScriptedAccount {
  Json me;
  std::vector<Json> users;
  std::vector<Json> chats;
  std::map<std::int64_t, std::vector<Json>> messages;  // by chat id, in any order
  bool signedIn = true;

  // Installs a copy of this account.
  void install(TdStandIn& standIn) const;
  // Installs `account` itself, for one that is never changed again (a fixture's, built once).
  static void install(std::shared_ptr<const ScriptedAccount> account, TdStandIn& standIn);
};

}  // namespace norvel::stand_in
