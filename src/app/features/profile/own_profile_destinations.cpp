#include "app/features/profile/own_profile_destinations.h"

#include "app/features/profile/chat_info_screen.h"
#include "app/features/profile/edit_chat_screen.h"
#include "app/features/profile/my_profile_tab.h"
#include "app/features/profile/personal_channel.h"
#include "app/features/profile/profile_tabs.h"
#include "app/features/profile/user_profile_extras.h"
#include "app/routes/home.h"
#include "app/routes/profile.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

using Run = std::optional<std::any>;

std::shared_ptr<TelegramAccount> accountOf(const DestinationRequest& request) {
  return request.container.read(accountProvider);
}

}  // namespace

void addOwnProfileDestinations(DestinationTable& table) {
  Destination edit;
  edit.build = [](const DestinationRequest& request) -> QWidget* {
    return new EditChatScreen(request.container, request.from,
                              ChatId(request.params.value(QStringLiteral("chat_id")).toLongLong()));
  };
  table.add<routes::profile::EditChat>(std::move(edit));

  Destination tab;
  tab.build = [](const DestinationRequest& request) -> QWidget* {
    return new MyProfileTab(request.container, request.from,
                            request.params.value(QStringLiteral("bottom_inset")).toInt());
  };
  table.add<routes::home::ProfileTab>(std::move(tab));

  Destination link;
  link.run = [](DestinationRequest request) -> QCoro::Task<Run> {
    auto sharing = shareMyProfileLink(request.from, accountOf(request));
    co_await sharing;
    co_return std::nullopt;
  };
  table.add<routes::profile::ShareMyLink>(std::move(link));

  Destination channel;
  channel.run = [](DestinationRequest request) -> QCoro::Task<Run> {
    const bool has = request.params.value(QStringLiteral("has_channel")).toBool();
    auto picking = pickPersonalChannel(request.from, accountOf(request), has);
    co_await picking;
    co_return std::nullopt;
  };
  table.add<routes::profile::PickPersonalChannel>(std::move(channel));

  Destination mainTab;
  mainTab.run = [](DestinationRequest request) -> QCoro::Task<Run> {
    const auto kind = static_cast<std::int32_t>(request.params.value(QStringLiteral("tab")).toInt());
    auto picking = pickMainProfileTab(request.from, accountOf(request), kind);
    co_await picking;
    co_return std::nullopt;
  };
  table.add<routes::profile::PickMainTab>(std::move(mainTab));

  Destination usernames;
  usernames.build = [](const DestinationRequest& request) -> QWidget* {
    const std::shared_ptr<TelegramAccount> account = accountOf(request);
    const QVariant supergroup = request.params.value(QStringLiteral("supergroup_id"));
    if (supergroup.isValid()) {
      const std::int64_t id = supergroup.toLongLong();
      const auto group = account->supergroups.value(id);
      return new UsernamesScreen(account, group ? group->usernames.get() : nullptr, id, request.from);
    }
    const auto me = account->me();
    return new UsernamesScreen(account, me ? me->usernames.get() : nullptr, std::nullopt, request.from);
  };
  table.add<routes::profile::Usernames>(std::move(usernames));
}

}  // namespace norvel
