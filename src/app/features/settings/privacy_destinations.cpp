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

namespace {

Destination built(std::function<QWidget*(const DestinationRequest&)> build) {
  Destination destination;
  destination.build = std::move(build);
  return destination;
}

}  // namespace

void addPrivacyDestinations(DestinationTable& table) {
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table.add(name(routes::settings::kPrivacy), pageDestination<PrivacyScreen>())
      .add(name(routes::settings::kSessions), pageDestination<SessionsScreen>())
      .add(name(routes::settings::kBlockedUsers), pageDestination<BlockedUsersScreen>())
      .add(name(routes::settings::kCloseFriends), pageDestination<CloseFriendsScreen>())
      .add(name(routes::settings::kNewChatPrivacy), pageDestination<NewChatPrivacyScreen>())
      .add(name(routes::settings::kGiftPrivacy), pageDestination<GiftPrivacyScreen>())
      .add(name(routes::settings::kConnectedWebsites), pageDestination<ConnectedWebsitesScreen>())
      .add(name(routes::settings::kTwoStep), pageDestination<TwoStepScreen>())
      .add(name(routes::settings::kPrivacyRules), built([](const DestinationRequest& r) -> QWidget* {
             return new PrivacyRulesScreen(r.container, r.from, r.params.value(QStringLiteral("key")).toString());
           }))
      .add(routes::home::kUnconfirmedSessionBanner, built([](const DestinationRequest& r) -> QWidget* {
             return new UnconfirmedSessionBanner(r.container, r.from);
           }));
}

}  // namespace norvel
