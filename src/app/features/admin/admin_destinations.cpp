#include "app/features/admin/admin_destinations.h"

#include "app/core/async/task_helpers.h"
#include "app/features/admin/chat_admin_extras.h"
#include "app/features/admin/event_log_screen.h"
#include "app/features/admin/invite_links_screen.h"
#include "app/features/admin/join_requests_screen.h"
#include "app/features/admin/manage_chat_screen.h"
#include "app/features/admin/members_screen.h"
#include "app/features/admin/statistics_screen.h"
#include "app/features/admin/supergroup_settings_screen.h"
#include "app/features/profile/chat_info_screen.h"
#include "app/routes/admin.h"
#include "app/routes/profile.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addAdminDestinations(DestinationTable& table) {
  Destination hub;
  hub.build = [](const DestinationRequest& request) -> QWidget* {
    return new ManageChatScreen(request.container, request.from,
                                request.params.value(QStringLiteral("chat_id")).toLongLong());
  };
  table.add(routes::profile::kManage, std::move(hub));

  Destination members;
  members.build = [](const DestinationRequest& request) -> QWidget* {
    return new MembersScreen(request.container, request.from,
                             request.params.value(QStringLiteral("chat_id")).toLongLong(),
                             request.params.value(QStringLiteral("filter"), QStringLiteral("recent")).toString());
  };
  table.add(routes::admin::kMembers, std::move(members));

  const auto page = [](auto make) {
    Destination destination;
    destination.build = [make](const DestinationRequest& request) -> QWidget* {
      return make(request, request.params.value(QStringLiteral("chat_id")).toLongLong());
    };
    return destination;
  };
  table.add(routes::admin::kInviteLinks, page([](const DestinationRequest& r, std::int64_t chatId) -> QWidget* {
              return new InviteLinksScreen(r.container, r.from, chatId);
            }));
  table.add(routes::admin::kJoinRequests, page([](const DestinationRequest& r, std::int64_t chatId) -> QWidget* {
              return new JoinRequestsScreen(r.container, r.from, chatId);
            }));
  table.add(routes::admin::kReactions, page([](const DestinationRequest& r, std::int64_t chatId) -> QWidget* {
              return new ChatReactionsScreen(r.container, r.from, chatId);
            }));
  table.add(routes::admin::kWelcomeMessages, page([](const DestinationRequest& r, std::int64_t chatId) -> QWidget* {
              return new WelcomeMessagesScreen(r.container, r.from, chatId);
            }));
  table.add(routes::admin::kGroupSettings, page([](const DestinationRequest& r, std::int64_t chatId) -> QWidget* {
              return new SupergroupSettingsScreen(r.container, r.from, chatId);
            }));
  table.add(routes::admin::kStatistics, page([](const DestinationRequest& r, std::int64_t chatId) -> QWidget* {
              return new ChatStatisticsScreen(r.container, r.from, chatId);
            }));
  table.add(routes::admin::kEventLog, page([](const DestinationRequest& r, std::int64_t chatId) -> QWidget* {
              return new EventLogScreen(r.container, r.from, chatId);
            }));
  Destination discussion;
  discussion.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    const std::int64_t chatId = request.params.value(QStringLiteral("chat_id")).toLongLong();
    const bool linked = request.params.value(QStringLiteral("has_linked")).toBool();
    auto picking = pickDiscussionGroup(request.from, request.container.read(accountProvider), chatId, linked);
    co_await picking;
    co_return std::nullopt;
  };
  table.add(routes::admin::kDiscussionGroup, std::move(discussion));
}

}  // namespace norvel
