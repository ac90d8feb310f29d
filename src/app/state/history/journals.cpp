#include "app/state/history/journals.h"

#include "app/core/async/clock.h"
#include "app/state/history/contact_changes.h"
#include "app/state/history/message_archive.h"
#include "app/state/telegram/telegram_account.h"

namespace norvel {

void installJournals(AccountEnvironment& environment) {
  static SystemClock systemClock;
  Clock* clock = environment.clock ? environment.clock : &systemClock;
  environment.archiveFactory = [clock](const QString& path) { return std::make_unique<MessageArchive>(path, *clock); };
  environment.contactLogFactory = [clock](const QString& path) {
    return std::make_unique<ContactChangeLog>(path, *clock);
  };
}

}  // namespace norvel
