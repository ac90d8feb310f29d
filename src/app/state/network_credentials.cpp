/*
 * Loads and saves the application credentials, with a flag in the preferences that can spare a
 * read of the secure store. credentialsStore wires the load and save callbacks: with preferences
 * they go through loadMarked and saveMarked, without them straight to the secure store. The flag
 * is set before a pair is written, so a stored pair is not hidden behind a mark saying there is
 * none.
 */
#include "app/state/network_credentials.h"

#include "app/state/built_in_credentials.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"

namespace norvel {

namespace {

const QString kApiId = QStringLiteral("velq.tg.api_id");
const QString kApiHash = QStringLiteral("velq.tg.api_hash");
// The profile's mark (see AppConfig::mayHoldStored): false for "none stored".
const QString kStoredMark = QStringLiteral("credentials.mayBeStored");

// Sets the mark to "may hold" and writes it to disk; throws when it cannot be written, so
// that no pair is stored under a mark that says none is.
void markMayHoldStored(Preferences& preferences) {
  if (preferences.getBool(kStoredMark) == true) return;
  preferences.setBool(kStoredMark, true);
  // setBool alone only schedules the write for a later turn of the event loop; sync writes now and
  // tells whether it worked.
  if (!preferences.sync()) {
    throw SecureStoreError(SecureStoreError::Kind::Failed, "the settings could not be written");
  }
}

}  // namespace

std::optional<TelegramCredentials> AppConfig::builtInCredentials() {
  if (!built_in::kSelected) return std::nullopt;
  return TelegramCredentials{built_in::kApiId, QString::fromLatin1(built_in::kApiHash)};
}

QCoro::Task<std::optional<TelegramCredentials>> AppConfig::loadCredentials(SecureStore& store,
                                                                           std::optional<TelegramCredentials> builtIn) {
  if (builtIn) co_return builtIn;
  auto readingId = store.read(kApiId);
  const std::optional<QString> idText = co_await readingId;
  std::optional<std::int64_t> id;
  if (idText) {
    bool ok = false;
    // The whole text has to be a number: "12x" leaves ok false and id empty, which ends the same
    // way as a missing id.
    const qlonglong parsed = idText->toLongLong(&ok);
    if (ok) id = parsed;
  }
  // Without an id there is no pair: the hash is not looked up (each keychain lookup of a
  // missing key is several exchanges with the Secret Service).
  if (!id) co_return std::nullopt;
  auto readingHash = store.read(kApiHash);
  const std::optional<QString> hash = co_await readingHash;
  if (!hash) co_return std::nullopt;
  TelegramCredentials credentials{*id, *hash};
  if (!credentials.isValid()) co_return std::nullopt;
  co_return credentials;
}

QCoro::Task<void> AppConfig::saveCredentials(SecureStore& store, TelegramCredentials credentials) {
  // Written as decimal text, the form loadCredentials parses back.
  auto writingId = store.write(kApiId, QString::number(credentials.apiId));
  co_await writingId;
  auto writingHash = store.write(kApiHash, credentials.apiHash);
  co_await writingHash;
}

bool AppConfig::mayHoldStored(const Preferences& preferences) {
  // A missing mark counts as "may hold", so the cost of not knowing is an extra read, not an
  // overlooked pair.
  return preferences.getBool(kStoredMark).value_or(true);
}

void AppConfig::markNoneStored(Preferences& preferences) { preferences.setBool(kStoredMark, false); }

QCoro::Task<std::optional<TelegramCredentials>> AppConfig::loadPastMark(SecureStore& store, Preferences& preferences) {
  // The explicit nullopt matters: the default argument would supply a built-in pair, and the store
  // would not be read.
  auto loading = loadCredentials(store, std::nullopt);
  std::optional<TelegramCredentials> credentials = co_await loading;
  if (credentials) {
    preferences.setBool(kStoredMark, true);
    // The result is not checked, since the pair is returned either way and a failed write is
    // retried by Preferences.
    preferences.sync();
  }
  co_return credentials;
}

namespace {

// Takes both pointers by value, so the coroutine itself keeps the objects alive while it is
// suspended.
QCoro::Task<std::optional<TelegramCredentials>> loadMarked(std::shared_ptr<SecureStore> secure,
                                                           std::shared_ptr<Preferences> preferences) {
  const std::optional<TelegramCredentials> builtIn = AppConfig::builtInCredentials();
  // The mark speaks only for the secure store, so it is not consulted when there is a built-in
  // pair.
  if (!builtIn && !AppConfig::mayHoldStored(*preferences)) co_return std::nullopt;
  auto loading = AppConfig::loadCredentials(*secure, builtIn);
  co_return co_await loading;
}

QCoro::Task<void> saveMarked(std::shared_ptr<SecureStore> secure, std::shared_ptr<Preferences> preferences,
                             TelegramCredentials credentials) {
  // A throw here ends the coroutine before anything reaches the secure store.
  markMayHoldStored(*preferences);
  auto saving = AppConfig::saveCredentials(*secure, std::move(credentials));
  co_await saving;
}

}  // namespace

std::shared_ptr<CredentialsStore> AppConfig::credentialsStore(std::shared_ptr<SecureStore> secure,
                                                              std::shared_ptr<Preferences> preferences) {
  auto out = std::make_shared<CredentialsStore>();
  if (!preferences) {
    // loadCredentials takes the store by reference; the captured pointer is what keeps it alive
    // for the callback.
    out->load = [secure]() { return loadCredentials(*secure); };
    out->save = [secure](TelegramCredentials credentials) { return saveCredentials(*secure, std::move(credentials)); };
    return out;
  }
  out->load = [secure, preferences]() { return loadMarked(secure, preferences); };
  out->save = [secure, preferences](TelegramCredentials credentials) {
    return saveMarked(secure, preferences, std::move(credentials));
  };
  return out;
}

}  // namespace norvel
