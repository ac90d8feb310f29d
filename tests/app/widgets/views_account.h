#pragma once

#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "support/stand_in_accounts.h"

#include <QWidget>

#include <memory>

namespace norvel::testing {

// A signed-in account on the TDLib stand-in for the views that show chats and users: me (1),
// Ann Lee (2, online), a bot (3, online), Bob Stone (4, offline), their private chats of the
// same ids and the basic group "Team chat" (-100). The container holds it as the ready
// account; `window` carries the AppScope on the stand-in's clock (the statuses are judged by it).
struct ViewsAccount {
  test::StandInAccounts td;
  std::shared_ptr<TelegramAccount> account;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  explicit ViewsAccount(std::vector<Override> more = {}) {
    namespace si = stand_in;
    si::ScriptedAccount script;
    script.me = si::user({.id = 1, .firstName = "Me", .online = true});
    script.users = {si::user({.id = 2, .firstName = "Ann", .lastName = "Lee", .online = true}),
                    si::user({.id = 3, .firstName = "Helper", .lastName = "Bot", .isBot = true, .online = true}),
                    si::user({.id = 4, .firstName = "Bob", .lastName = "Stone"})};
    account = td.startSignedIn(script);
    const char* titles[] = {"Me", "Ann Lee", "Helper Bot", "Bob Stone"};
    for (std::int64_t id = 1; id <= 4; ++id) {
      test::StandInAccounts::apply(
          *account, si::updateNewChat(si::chat({.id = id, .type = si::chatTypePrivate(id), .title = titles[id - 1]})));
    }
    test::StandInAccounts::apply(
        *account, si::updateNewChat(si::chat({.id = -100, .type = si::chatTypeBasicGroup(100), .title = "Team chat"})));
    test::StandInAccounts::settle();
    more.push_back(accountProvider.overrideWithValue(account));
    container = std::make_unique<ProviderContainer>(std::move(more));
    new AppScope(window.get(), *container, td.clock);
  }
  ~ViewsAccount() {
    window.reset();
    container.reset();
    account.reset();
  }
};

}  // namespace norvel::testing
