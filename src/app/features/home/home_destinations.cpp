#include "app/features/home/home_destinations.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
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
  for (const QString& name :
       {d::sessionBanner, d::suggestedActionBanner, d::termsOfService, d::storiesBar, d::storiesStack, d::ghostButton}) {
    table.add(name, emptyPiece());
  }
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
