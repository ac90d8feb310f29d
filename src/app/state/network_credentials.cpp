#include "app/state/network_credentials.h"

#include "app/state/built_in_credentials.h"
#include "app/state/providers.h"

namespace norvel {

namespace {

const QString kApiId = QStringLiteral("velq.tg.api_id");
const QString kApiHash = QStringLiteral("velq.tg.api_hash");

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
  auto writingId = store.write(kApiId, QString::number(credentials.apiId));
  co_await writingId;
  auto writingHash = store.write(kApiHash, credentials.apiHash);
  co_await writingHash;
}

std::shared_ptr<CredentialsStore> AppConfig::credentialsStore(std::shared_ptr<SecureStore> secure) {
  auto out = std::make_shared<CredentialsStore>();
  out->load = [secure]() { return loadCredentials(*secure); };
  out->save = [secure](TelegramCredentials credentials) { return saveCredentials(*secure, std::move(credentials)); };
  return out;
}

}  // namespace norvel
