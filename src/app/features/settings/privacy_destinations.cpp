/*
 * Fills a destination table with the factories that build the privacy and security screens. The
 * add() calls are chained, each tying one route type to the factory for its widget. Routes whose
 * screen takes nothing from the route go through screenPage; the rules editor has its own factory
 * because it needs a value from the route.
 */
#include "app/features/settings/privacy_destinations.h"

#include "app/features/settings/blocked_users_screen.h"
#include "app/features/settings/close_friends_screen.h"
#include "app/features/settings/privacy_extra_screens.h"
#include "app/features/settings/privacy_rules_screen.h"
#include "app/features/settings/privacy_screen.h"
#include "app/features/settings/sessions_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/two_step_screen.h"
#include "app/features/settings/unconfirmed_session_banner.h"
#include "app/routes/home.h"
#include "app/routes/settings.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addPrivacyDestinations(DestinationTable& table) {
  table.add<routes::settings::Privacy>(screenPage<PrivacyScreen>())
      .add<routes::settings::Sessions>(screenPage<SessionsScreen>())
      .add<routes::settings::BlockedUsers>(screenPage<BlockedUsersScreen>())
      .add<routes::settings::CloseFriends>(screenPage<CloseFriendsScreen>())
      .add<routes::settings::NewChatPrivacy>(screenPage<NewChatPrivacyScreen>())
      .add<routes::settings::GiftPrivacy>(screenPage<GiftPrivacyScreen>())
      .add<routes::settings::ConnectedWebsites>(screenPage<ConnectedWebsitesScreen>())
      .add<routes::settings::TwoStep>(screenPage<TwoStepScreen>())
      .add<routes::settings::PrivacyRules>([](const RouteRequest<routes::settings::PrivacyRules>& r) -> QWidget* {
        // The route's key is passed on to the editor, so one screen class and one table entry
        // serve different rules.
        return new PrivacyRulesScreen(r.container, r.from, r.route.key);
      })
      .add<routes::home::UnconfirmedSessionBanner>(screenPage<UnconfirmedSessionBanner>());
}

}  // namespace norvel
