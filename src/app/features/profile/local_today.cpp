#include "app/features/profile/local_today.h"

#include "app/core/async/clock.h"
#include "app/widgets/app_scope.h"

#include <QDateTime>

namespace norvel {

QDate todayOf(const QWidget* context) {
  if (const AppScope* scope = AppScope::of(context)) {
    return QDateTime::fromMSecsSinceEpoch(scope->clock().wallMs()).toLocalTime().date();
  }
  return QDate::currentDate();
}

}  // namespace norvel
