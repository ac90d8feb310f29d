#include "app/state/history/journals.h"

#include "app/core/async/clock.h"
#include "app/state/history/contact_changes.h"
#include "app/state/history/message_archive.h"
#include "app/state/telegram/telegram_account.h"

#include <stdexcept>

namespace norvel {

void installJournals(AccountEnvironment& environment) {
  // The journals stamp their entries with the account's own clock, which main or the test gives.
  Clock* clock = environment.clock;
  if (clock == nullptr) throw std::invalid_argument("the journals need the environment's clock");
  environment.archiveFactory = [clock](const QString& path) { return std::make_unique<MessageArchive>(path, *clock); };
  environment.contactLogFactory = [clock](const QString& path) {
    return std::make_unique<ContactChangeLog>(path, *clock);
  };
}

}  // namespace norvel
