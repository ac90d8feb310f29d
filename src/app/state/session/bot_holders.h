#pragma once

#include "app/state/holder_container.h"

#include <cstdint>
#include <vector>

// The account's bot lists that the search page's recent chats and the mini-app screens show.
// Each is released when nothing watches it and computed again for a new account; a TDLib
// failure gives an empty list (the rows are then simply missing), any other failure is the
// holder's error.
namespace norvel {

// The user ids of the recently used inline bots (GetRecentInlineBots).
extern const AsyncProvider<std::vector<std::int64_t>> recentInlineBotsProvider;
// The user ids of the most popular mini-app bots (GetGrossingWebAppBots, the first 12).
extern const AsyncProvider<std::vector<std::int64_t>> popularWebAppBotsProvider;

}  // namespace norvel
