/*
 * Fills the destination table with two entries: one answers its route by building a widget, the
 * other by running a task that builds no page.
 */
#include "app/features/services/service_destinations.h"

#include "app/features/services/service_shortcuts.h"
#include "app/features/services/terms_of_service.h"
#include "app/routes/help.h"
#include "app/routes/home.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addServiceDestinations(DestinationTable& table) {
  table.add<routes::home::TermsOfServiceWatcher>(
      [](const RouteRequest<routes::home::TermsOfServiceWatcher>& request) -> QWidget* {
        return new TermsOfServiceWatcher(request.container);
      });
  table.add<routes::help::AskQuestion>([](RouteRequest<routes::help::AskQuestion> request) -> QCoro::Task<void> {
    // Kept in a named local so that the task outlives the suspension below.
    auto asking = askQuestion(request.from, request.container);
    co_await asking;
  });
}

}  // namespace norvel
