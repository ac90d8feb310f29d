#pragma once

#include "app/core/secure_store.h"
#include "app/state/shell_inputs.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace norvel {

struct CredentialsStore;
class Preferences;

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

  // The credentials holder's store over `store` (both kept alive by it). With `preferences`,
  // the profile's mark is followed: a profile marked as holding no stored pair is answered
  // nothing without a read of `store`, and a save first marks (and writes to disk) that the
  // profile holds one, failing with SecureStoreError before anything is stored when that
  // mark cannot be written.
  static std::shared_ptr<CredentialsStore> credentialsStore(std::shared_ptr<SecureStore> store,
                                                            std::shared_ptr<Preferences> preferences = {});

  // The profile's mark, kept in its preferences (a plain flag, never a secret), of whether a
  // pair may be stored under the profile's secure-store service: "none" once a start found
  // the profile new, "may hold" from just before a pair is first stored. A profile without
  // the mark (from before it, or whose settings were lost) or with a mark of another kind
  // may hold one.
  static bool mayHoldStored(const Preferences& preferences);
  // Marks a new profile (no settings, no account data) as holding no stored pair.
  static void markNoneStored(Preferences& preferences);
  // Reads `store` behind a profile marked as holding none: a pair found there (stored by a
  // program that does not keep the mark) turns the mark to "may hold" again. Secure-store
  // failures propagate.
  static QCoro::Task<std::optional<TelegramCredentials>> loadPastMark(SecureStore& store, Preferences& preferences);
};

}  // namespace norvel
