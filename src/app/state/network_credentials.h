#pragma once

#include "app/core/secure_store.h"
#include "app/state/shell_inputs.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace norvel {

struct CredentialsStore;

// The messaging network's application credentials, kept in the secure store under
// "velq.tg.api_id" (decimal) and "velq.tg.api_hash". A build can carry a pair of its own
// (NORVEL_DEFAULT_API_ID / NORVEL_DEFAULT_API_HASH); when it does, that pair is used and the
// store is not read. Nothing is cached. UI thread only.
class AppConfig {
 public:
  // The build's own pair, or nothing when the build carries none.
  static std::optional<TelegramCredentials> builtInCredentials();

  // The built-in pair when there is one; else the stored pair when both values are present,
  // the id is a decimal integer and the pair is valid; else nothing. The hash is read only
  // after an id was found. Secure-store failures propagate.
  static QCoro::Task<std::optional<TelegramCredentials>> loadCredentials(
      SecureStore& store, std::optional<TelegramCredentials> builtIn = builtInCredentials());
  // Writes the id, then the hash, waiting for each; failures propagate.
  static QCoro::Task<void> saveCredentials(SecureStore& store, TelegramCredentials credentials);

  // The credentials holder's store over `store` (kept alive by it).
  static std::shared_ptr<CredentialsStore> credentialsStore(std::shared_ptr<SecureStore> store);
};

}  // namespace norvel
