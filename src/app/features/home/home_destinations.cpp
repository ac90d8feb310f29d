#include "app/features/home/home_destinations.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
#include "app/features/home/ghost_mode_button.h"
#include "app/features/home/home_drawer.h"
#include "app/features/home/suggested_action_banner.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"

#include <QVBoxLayout>

namespace norvel {

namespace {

// A page with the back arrow and the title of `titleKey`; the area that builds the real
// screen replaces it.
Destination plainPage(QString titleKey) {
  return {[titleKey](const DestinationRequest& request) -> QWidget* {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            auto* bar = new AppBar(stringsOf(request.from).t(titleKey), page);
            column->addWidget(bar);
            column->addStretch(1);
            page->setObjectName(titleKey);
            return page;
          },
          std::nullopt};
}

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
  table.add(d::hubTab, plainPage(QStringLiteral("tab_hub")))
      .add(d::contactsTab, plainPage(QStringLiteral("contacts")))
      .add(d::profileTab, plainPage(QStringLiteral("tab_profile")))
      .add(d::newMessage, plainPage(QStringLiteral("new_message")))
      .add(d::search, plainPage(QStringLiteral("search")));
  for (const QString& name : {d::sessionBanner, d::termsOfService, d::storiesBar, d::storiesStack}) {
    table.add(name, emptyPiece());
  }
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
