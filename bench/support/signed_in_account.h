#pragma once

#include "support/stand_in_accounts.h"

#include <memory>

namespace norvel::bench {

// The stand-in account signed in as the user 1 "Me", with nothing else scripted: for a benchmark
// that brings its own data through updates or a screen's own requests.
inline std::shared_ptr<TelegramAccount> signedInAccount(test::StandInAccounts& td) {
  stand_in::ScriptedAccount script;
  script.me = stand_in::user({.id = 1, .firstName = "Me"});
  script.install(td.standIn());
  return td.start();
}

}  // namespace norvel::bench
