#include "app/features/home/home_destinations.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
#include "app/features/home/chat_actions_menu.h"
#include "app/features/home/ghost_mode_button.h"
#include "app/features/home/home_drawer.h"
#include "app/features/home/home_piece.h"
#include "app/features/home/shared_profile_sync.h"
#include "app/features/home/suggested_action_banner.h"
#include "app/routes/business.h"
#include "app/routes/gifts.h"
#include "app/routes/help.h"
#include "app/routes/home.h"
#include "app/routes/premium.h"
#include "app/routes/stars.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/ui_theme.h"

#include <QVBoxLayout>

namespace norvel {

namespace {

QWidget* emptyBox() {
  auto* box = new QWidget;
  box->setFixedSize(0, 0);
  return box;
}

Destination emptyPiece() {
  return {[](const DestinationRequest&) { return emptyBox(); }, std::nullopt};
}

}  // namespace

void addHomeDestinations(DestinationTable& table) {
  table.add<routes::home::HubTab>(titledPage(QStringLiteral("tab_hub")))
      .add<routes::home::ContactsTab>(titledPage(QStringLiteral("contacts")))
      .add<routes::home::ProfileTab>(titledPage(QStringLiteral("tab_profile")))
      .add<routes::home::NewMessage>(titledPage(QStringLiteral("new_message")))
      .add<routes::home::Search>(titledPage(QStringLiteral("search")))
      .add<routes::premium::Info>(titledPage(QStringLiteral("premium_subscribe")))
      .add<routes::premium::EmojiStatus>(titledPage(QStringLiteral("emoji_status")))
      .add<routes::stars::Main>(titledPage(QStringLiteral("telegram_stars")))
      .add<routes::business::Info>(titledPage(QStringLiteral("telegram_business")))
      .add<routes::gifts::Send>(titledPage(QStringLiteral("send_gift")))
      .add<routes::gifts::Mine>(titledPage(QStringLiteral("my_gifts")))
      .add<routes::help::AskQuestion>(titledPage(QStringLiteral("ask_question")));
  for (const char* name : {routes::home::UnconfirmedSessionBanner::kName, routes::home::TermsOfServiceWatcher::kName,
                           routes::home::StoriesBar::kName, routes::home::StoriesStack::kName}) {
    table.add(name, emptyPiece());
  }
  table.add<routes::home::ChatActions>(chatActionsDestination());
  table.add<routes::home::SuggestedActionBanner>({[](const DestinationRequest& request) -> QWidget* {
                                                     return new SuggestedActionBanner(request.container, request.from);
                                                   },
                                                   std::nullopt});
  // "style": "disc" for the narrow app bar (its ink), else the wide header's hint-coloured button.
  table.add<routes::home::GhostButton>({[](const DestinationRequest& request) -> QWidget* {
               if (request.params.value(QStringLiteral("style")).toString() == u"disc") {
                 return new GhostModeButton(
                     request.container, [](const QWidget* w) { return brandHeaderInk(themeOf(w)); },
                     GhostModeButton::Style::Disc);
               }
               return new GhostModeButton(
                   request.container, [](const QWidget* w) { return themeOf(w).hint; }, GhostModeButton::Style::Plain);
             },
             std::nullopt});
  addDrawerDestinations(table);
}

QWidget* buildHomePiece(ProviderContainer& container, QWidget* from, const QString& name, QVariantMap params) {
  try {
    const std::optional<Destination> destination = container.read(destinationProvider(name));
    if (destination && destination->build) {
      if (QWidget* built = destination->build(DestinationRequest{container, from, std::move(params)})) return built;
    }
  } catch (...) {
    debugLog("home piece " + name.toStdString() + " not built: " + failureText(std::current_exception()));
  }
  return emptyBox();
}

const Provider<SharedProfileSync> sharedProfileSyncProvider("sharedProfileSyncProvider", [](Ref&) -> SharedProfileSync {
  return [](ProviderContainer&, const td_api::User&) {};
});

}  // namespace norvel
