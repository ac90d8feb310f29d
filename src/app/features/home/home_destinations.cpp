#include "app/features/home/home_destinations.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
#include "app/features/home/chat_actions_menu.h"
#include "app/features/home/ghost_mode_button.h"
#include "app/features/home/home_drawer.h"
#include "app/features/home/suggested_action_banner.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/app_bar.h"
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
  namespace d = home_destination;
  table.add(d::hubTab, titledPage(QStringLiteral("tab_hub")))
      .add(d::contactsTab, titledPage(QStringLiteral("contacts")))
      .add(d::profileTab, titledPage(QStringLiteral("tab_profile")))
      .add(d::newMessage, titledPage(QStringLiteral("new_message")))
      .add(d::search, titledPage(QStringLiteral("search")))
      .add(d::premiumInfo, titledPage(QStringLiteral("premium_subscribe")))
      .add(d::emojiStatus, titledPage(QStringLiteral("emoji_status")))
      .add(d::stars, titledPage(QStringLiteral("telegram_stars")))
      .add(d::businessInfo, titledPage(QStringLiteral("telegram_business")))
      .add(d::sendGift, titledPage(QStringLiteral("send_gift")))
      .add(d::myGifts, titledPage(QStringLiteral("my_gifts")))
      .add(d::askQuestion, titledPage(QStringLiteral("ask_question")));
  for (const QString& name : {d::sessionBanner, d::termsOfService, d::storiesBar, d::storiesStack}) {
    table.add(name, emptyPiece());
  }
  table.add(d::chatActions, chatActionsDestination());
  table.add(d::suggestedActionBanner, {[](const DestinationRequest& request) -> QWidget* {
                                         return new SuggestedActionBanner(request.container, request.from);
                                       },
                                       std::nullopt});
  // "style": "disc" for the narrow app bar (its ink), else the wide header's hint-coloured button.
  table.add(d::ghostButton, {[](const DestinationRequest& request) -> QWidget* {
                               if (request.params.value(QStringLiteral("style")).toString() == u"disc") {
                                 return new GhostModeButton(
                                     request.container, [](const QWidget* w) { return brandHeaderInk(themeOf(w)); },
                                     GhostModeButton::Style::Disc);
                               }
                               return new GhostModeButton(
                                   request.container, [](const QWidget* w) { return themeOf(w).hint; },
                                   GhostModeButton::Style::Plain);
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

const Provider<SharedProfileSync> sharedProfileSyncProvider(
    "sharedProfileSyncProvider", [](Ref&) -> SharedProfileSync { return [](ProviderContainer&, const td_api::User&) {}; });

}  // namespace norvel
