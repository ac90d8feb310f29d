#pragma once

#include "app/l10n/strings.h"
#include "app/routes/business.h"
#include "app/routes/gifts.h"
#include "app/routes/help.h"
#include "app/routes/home.h"
#include "app/routes/premium.h"
#include "app/routes/stars.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace norvel::test {

// A page with the back arrow and the title of `titleKey`, named after the key: what a test's
// table shows for a screen of an area the test does not build.
inline QWidget* titledPage(const QWidget* from, const QString& titleKey) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new AppBar(stringsOf(from).t(titleKey), page));
  column->addStretch(1);
  page->setObjectName(titleKey);
  return page;
}

// The page maker of titledPage for any route.
inline auto titledMaker(QString titleKey) {
  return [titleKey](const auto& request) -> QWidget* { return titledPage(request.from, titleKey); };
}

// Registers a titled page for `Route` where `table` holds none yet: what a test's window shows
// for a screen of an area it leaves out.
template <RouteType Route>
void addTitledPageIfMissing(DestinationTable& table, const QString& titleKey) {
  if (!table.contains(QString::fromLatin1(Route::kName))) table.add<Route>(titledMaker(titleKey));
}

// Titled pages for the screens the home opens but other areas register, where `table` holds
// none: the pages of the settings home's other areas, the home's tabs and its search.
inline void addHomeStandIns(DestinationTable& table) {
  addTitledPageIfMissing<routes::home::HubTab>(table, QStringLiteral("tab_hub"));
  addTitledPageIfMissing<routes::home::ContactsTab>(table, QStringLiteral("contacts"));
  addTitledPageIfMissing<routes::home::ProfileTab>(table, QStringLiteral("tab_profile"));
  addTitledPageIfMissing<routes::home::NewMessage>(table, QStringLiteral("new_message"));
  addTitledPageIfMissing<routes::home::Search>(table, QStringLiteral("search"));
  addTitledPageIfMissing<routes::premium::Info>(table, QStringLiteral("premium_subscribe"));
  addTitledPageIfMissing<routes::premium::EmojiStatus>(table, QStringLiteral("emoji_status"));
  addTitledPageIfMissing<routes::stars::Main>(table, QStringLiteral("telegram_stars"));
  addTitledPageIfMissing<routes::business::Info>(table, QStringLiteral("telegram_business"));
  addTitledPageIfMissing<routes::gifts::Send>(table, QStringLiteral("send_gift"));
  addTitledPageIfMissing<routes::gifts::Mine>(table, QStringLiteral("my_gifts"));
  addTitledPageIfMissing<routes::help::AskQuestion>(table, QStringLiteral("ask_question"));
}

}  // namespace norvel::test
