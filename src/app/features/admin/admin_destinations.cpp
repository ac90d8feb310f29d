/*
 * Ties the administration routes to what they open. Most handlers build a screen from the
 * request's container, the widget it came from and the chat id, and return it as a widget. The
 * discussion group route has no page of its own: its handler is a coroutine that runs a picking
 * flow over the widget the request came from.
 */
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
  table.add<routes::profile::Manage>([](const RouteRequest<routes::profile::Manage>& request) -> QWidget* {
    return new ManageChatScreen(request.container, request.from, request.route.chat.value());
  });
  table.add<routes::admin::Members>([](const RouteRequest<routes::admin::Members>& request) -> QWidget* {
    // The member list also needs the route's filter, so it can't use the one-chat helper below.
    return new MembersScreen(request.container, request.from, request.route.chat.value(), request.route.filter);
  });
  // A page of one chat, made by Screen(container, from, chat id).
  const auto page = []<typename Screen>() {
    // The request type is left open, so one template serves any route that carries a `chat`; only
    // the screen type is fixed by the caller.
    return [](const auto& request) -> QWidget* {
      return new Screen(request.container, request.from, request.route.chat.value());
    };
  };
  table.add<routes::admin::InviteLinks>(page.template operator()<InviteLinksScreen>());
  table.add<routes::admin::JoinRequests>(page.template operator()<JoinRequestsScreen>());
  table.add<routes::admin::Reactions>(page.template operator()<ChatReactionsScreen>());
  table.add<routes::admin::WelcomeMessages>(page.template operator()<WelcomeMessagesScreen>());
  table.add<routes::admin::GroupSettings>(page.template operator()<SupergroupSettingsScreen>());
  table.add<routes::admin::Statistics>(page.template operator()<ChatStatisticsScreen>());
  table.add<routes::admin::EventLog>(page.template operator()<EventLogScreen>());
  // The request is taken by value because this handler suspends: the copy lives in the coroutine's
  // frame until picking ends, while a reference could outlast what it refers to.
  table.add<routes::admin::DiscussionGroup>([](RouteRequest<routes::admin::DiscussionGroup> request) -> QCoro::Task<void> {
    auto picking = pickDiscussionGroup(request.from, request.container.read(accountProvider), request.route.chat.value(),
                                       request.route.hasLinked);
    co_await picking;
  });
}

}  // namespace norvel
