#pragma once

#include "app/core/async/completion.h"
#include "app/core/secure_store.h"

#include <vector>

namespace norvel {

// The secure store of the program: the platform's keychain through QtKeychain (the Secret
// Service on Linux, the credential store on Windows). Every value lives under one service
// name; keys are the "velq." names of the callers. Where the values are in the Secret Service,
// a read first searches it over D-Bus (no session, no key exchange) and answers a key it does
// not hold without a keychain job. Lives on the UI thread.
//
// Each profile has a service of its own (serviceForProfile), so two profiles on one keychain
// share no PIN, database key or token. Values of the service all profiles once shared
// (kSharedService) are still found by a profile given it as `migrateFrom`: a key its own
// service does not hold is read there once and copied over; removing a key removes it from
// both, so a removed value never comes back from the old entry.
class KeychainSecureStore final : public SecureStore {
 public:
  // The one service every profile used before each had its own.
  static inline const QString kSharedService = QStringLiteral("NORVEL");
  // The service of the profile kept in `profileFolder`: "NORVEL:" and a digest of its path.
  static QString serviceForProfile(const QString& profileFolder);

  explicit KeychainSecureStore(QString service = kSharedService, QString migrateFrom = {});

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;
  QCoro::Task<void> settled() override;

  // Loads the keychain's backend library (libsecret with its cryptography) on a pool thread,
  // so that the first job, on the UI thread, finds it loaded instead of loading it there. Any
  // thread; a no-op where the platform has no such library.
  static void loadBackendAhead();

 private:
  // Counts a job from its start to its end and answers the waiters of settled() when the
  // last one ends.
  class InFlight;

  QCoro::Task<std::optional<QString>> readFrom(QString service, QString key);
  QCoro::Task<void> removeFrom(QString service, QString key);

  QString service_;
  QString migrateFrom_;
  int inFlight_ = 0;
  std::vector<Completer<void>> settledWaiters_;
};

}  // namespace norvel
