#pragma once

#include "app/features/chat/chat_slots.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_shell.h"
#include "app/features/home/shared_profile_sync.h"
#include "app/features/links/link_services.h"
#include "app/features/messages/bubble_providers.h"
#include "app/features/messages/message_media.h"
#include "app/state/formatting/session_services.h"
#include "app/state/holder_container.h"
#include "app/widgets/destinations.h"
#include "app/widgets/formatted_text_view.h"
#include "app/widgets/system_handoff.h"

#include <QDBusConnection>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace norvel {

struct PlatformServices;

// The service tables of the program: what main installs on the root view's container, in place
// of the logging or empty defaults the providers have. Each member is the whole table of one
// provider, so a test can read every hook of every table (a std::function's target_type()
// tells a hook of the default table from one installed here). A value: two compositions share
// nothing but the call service they were given.
struct ComposedServices {
  // Every screen opened by name, from each area's add<Area>Destinations
  // (destinationTableProvider).
  std::shared_ptr<const DestinationTable> destinations;
  // The bubbles' views of rich messages, conference calls, giveaways and gift purchase offers
  // (contentViewsProvider).
  std::shared_ptr<const ContentViews> contentViews;
  // Taps on the spans of a formatted text: mentions, links, usernames, bank cards
  // (formattedTextServicesProvider).
  FormattedTextServices formattedText;
  // What the link router hands to other areas: sticker sets, mini-apps, language packs, login,
  // premium, boost and business links (linkServicesProvider).
  LinkServices links;
  // The bars and cards the chat screen leaves to other areas (chatSlotsProvider).
  ChatSlots chatSlots;
  // A tap on a bubble's paid reaction chip (paidReactionProvider).
  PaidReactionHook paidReaction;
  // What the home does while idle (homeIdleWorkProvider).
  HomeIdleWork homeIdleWork;
  // The signed-in user's shared profile upload (sharedProfileSyncProvider).
  SharedProfileSync sharedProfileSync;
  // The session services of a container: programSessionServices with the desktop gallery's
  // auto-save and the given call service (sessionServicesProvider; needs the container's Ref).
  std::function<std::shared_ptr<SessionServices>(Ref& ref)> sessionServices;
  // The desktop's share (desktopShareOn, portal_share.h): a file to the desktop portal's "open
  // with", else the clipboard as a file list; a text to the clipboard with the toast "copied".
  // The window's shares, the message menu's "share" among them, go through it.
  std::shared_ptr<ShareService> share;

  // The overrides that install each member on its provider, in the order of the members.
  std::vector<Override> overrides() const;
  // Puts the platform services above into a window's set (its AppScope's); they live as long
  // as `window` does.
  void installPlatform(PlatformServices& services, QObject* window) const;
};

// Builds the service tables over `calls` (the process's one call service; null: none, the
// session services then hold none either); the desktop's services are asked on `bus`. Never
// fails; UI thread, after the Qt application object exists and before the first container reads
// the tables.
ComposedServices composeServices(std::shared_ptr<CallService> calls,
                                 QDBusConnection bus = QDBusConnection::sessionBus());

}  // namespace norvel
