#include "app/features/settings/privacy_destinations.h"

#include "app/features/home/home_destinations.h"
#include "app/features/settings/privacy_rules_screen.h"
#include "app/features/settings/privacy_screen.h"
#include "app/features/settings/sessions_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/unconfirmed_session_banner.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addPrivacyDestinations(DestinationTable& table) {
  namespace d = settings_destinations;
  const auto name = [](const char* n) { return QString::fromLatin1(n); };
  table.add(name(d::kPrivacy), {[](const DestinationRequest& request) -> QWidget* {
              return new PrivacyScreen(request.container, request.from);
            }})
      .add(name(d::kSessions), {[](const DestinationRequest& request) -> QWidget* {
             return new SessionsScreen(request.container, request.from);
           }})
      .add(name(d::kPrivacyRules), {[](const DestinationRequest& request) -> QWidget* {
             return new PrivacyRulesScreen(request.container, request.from,
                                           request.params.value(QStringLiteral("key")).toString());
           }})
      .add(home_destination::sessionBanner, {[](const DestinationRequest& request) -> QWidget* {
             return new UnconfirmedSessionBanner(request.container, request.from);
           }});
}

}  // namespace norvel
