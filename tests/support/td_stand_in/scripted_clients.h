#pragma once

#include "td_stand_in/scripted_account.h"

namespace norvel::stand_in {

// The answers of `account` for one client only, so that the clients of one process can be
// different accounts (each installed for its own id; history not included). Requests of clients
// without an account installed this way go to the rules.
void installForClient(const ScriptedAccount& account, TdStandIn& standIn, int client);

}  // namespace norvel::stand_in
