#pragma once

namespace norvel {

struct AccountEnvironment;

// Makes the accounts started with `environment` keep a MessageArchive and a
// ContactChangeLog, on the environment's clock (the system clock when it has none).
void installJournals(AccountEnvironment& environment);

}  // namespace norvel
