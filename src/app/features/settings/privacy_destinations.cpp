#include "app/features/settings/privacy_destinations.h"

#include "app/features/home/home_destinations.h"
#include "app/features/settings/blocked_users_screen.h"
#include "app/features/settings/close_friends_screen.h"
#include "app/features/settings/privacy_extra_screens.h"
#include "app/features/settings/privacy_rules_screen.h"
#include "app/features/settings/privacy_screen.h"
#include "app/features/settings/sessions_screen.h"
#include "app/features/settings/two_step_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/unconfirmed_session_banner.h"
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
  namespace d = settings_destinations;
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table
      .add(name(d::kPrivacy), pageDestination<PrivacyScreen>())
      .add(name(d::kSessions), pageDestination<SessionsScreen>())
      .add(name(d::kBlockedUsers), pageDestination<BlockedUsersScreen>())
      .add(name(d::kCloseFriends), pageDestination<CloseFriendsScreen>())
      .add(name(d::kNewChatPrivacy), pageDestination<NewChatPrivacyScreen>())
      .add(name(d::kGiftPrivacy), pageDestination<GiftPrivacyScreen>())
      .add(name(d::kConnectedWebsites), pageDestination<ConnectedWebsitesScreen>())
      .add(name(d::kTwoStep), pageDestination<TwoStepScreen>())
      .add(name(d::kPrivacyRules), built([](const DestinationRequest& r) -> QWidget* {
             return new PrivacyRulesScreen(r.container, r.from, r.params.value(QStringLiteral("key")).toString());
           }))
      .add(home_destination::sessionBanner, built([](const DestinationRequest& r) -> QWidget* {
             return new UnconfirmedSessionBanner(r.container, r.from);
           }));
}

}  // namespace norvel
