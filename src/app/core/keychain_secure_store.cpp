#include "app/core/keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <QLibrary>
#include <QThreadPool>
#include <qt6keychain/keychain.h>

#include <memory>

namespace norvel {

namespace {

// A platform without a usable keychain is "unavailable"; every other error is a failure of a
// store that exists. The error text never holds the value.
[[noreturn]] void raise(const QKeychain::Job& job, const char* what) {
  const bool unavailable = job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented;
  throw SecureStoreError(unavailable ? SecureStoreError::Kind::Unavailable : SecureStoreError::Kind::Failed,
                         std::string(what) + ": " + job.errorString().toStdString());
}

template <typename JobT>
QCoro::Task<void> run(JobT& job) {
  job.setAutoDelete(false);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
}

}  // namespace

void KeychainSecureStore::loadBackendAhead() {
#if defined(Q_OS_LINUX)
  QThreadPool::globalInstance()->start([] {
    // The library QtKeychain loads for the Secret Service; kept loaded, as QtKeychain keeps it.
    QLibrary backend(QStringLiteral("secret-1"), 0);
    backend.setLoadHints(QLibrary::PreventUnloadHint);
    (void)backend.load();
  });
#endif
}

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
  auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
  job->setKey(key);
  co_await run(*job);
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) raise(*job, "secure store read failed");
  co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
  auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
  job->setKey(key);
  job->setTextData(value);
  co_await run(*job);
  if (job->error() != QKeychain::NoError) raise(*job, "secure store write failed");
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
  auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
  job->setKey(key);
  co_await run(*job);
  if (job->error() == QKeychain::EntryNotFound) co_return;
  if (job->error() != QKeychain::NoError) raise(*job, "secure store delete failed");
}

}  // namespace norvel
