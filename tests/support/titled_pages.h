#pragma once

#include "app/l10n/strings.h"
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

}  // namespace norvel::test
