#include "app/features/services/service_destinations.h"

#include "app/features/services/service_shortcuts.h"
#include "app/features/services/terms_of_service.h"
#include "app/routes/help.h"
#include "app/routes/home.h"
#include "app/widgets/destinations.h"

namespace norvel {

void addServiceDestinations(DestinationTable& table) {
  table.add<routes::home::TermsOfServiceWatcher>({[](const DestinationRequest& request) -> QWidget* { return new TermsOfServiceWatcher(request.container); },
             std::nullopt});
  Destination ask;
  ask.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    auto asking = askQuestion(request.from, request.container);
    co_await asking;
    co_return std::nullopt;
  };
  table.add<routes::help::AskQuestion>(std::move(ask));
}

}  // namespace norvel
