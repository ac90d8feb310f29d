/*
 * Builds a tool button, puts it on the bar of a settings page and runs the caller's callback when
 * it is clicked.
 */
#include "app/features/business/refresh_button.h"

#include "app/widgets/app_bar.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_page.h"
#include "app/widgets/ui_theme.h"

#include <QToolButton>

namespace norvel {

QToolButton* addRefreshButton(SettingsPage& page, std::function<void()> reload) {
  auto* refresh = new QToolButton;
  refresh->setObjectName(QStringLiteral("refresh"));
  refresh->setAutoRaise(true);
  refresh->setCursor(Qt::PointingHandCursor);
  page.appBar()->addAction(refresh);
  // The page is the connection's context object, so Qt drops the callback once the page is
  // destroyed.
  QObject::connect(refresh, &QToolButton::clicked, &page, std::move(reload));
  followTexts(&page, [&page, refresh] { refresh->setToolTip(plainToolTip(stringsOf(&page).t(u"retry"))); });
  return refresh;
}

}  // namespace norvel
