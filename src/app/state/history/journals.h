#pragma once

namespace norvel {

struct AccountEnvironment;

// Makes the accounts started with `environment` keep a MessageArchive and a
// ContactChangeLog, on the environment's clock; fails (std::invalid_argument) without one.
void installJournals(AccountEnvironment& environment);

}  // namespace norvel
