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
class KeychainSecureStore final : public SecureStore {
 public:
  explicit KeychainSecureStore(QString service = QStringLiteral("NORVEL"));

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

  QString service_;
  int inFlight_ = 0;
  std::vector<Completer<void>> settledWaiters_;
};

}  // namespace norvel
