#include "app/core/keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <QLibrary>
#include <QThreadPool>
#include <qt6keychain/keychain.h>

#include <memory>
#include <utility>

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

class KeychainSecureStore::InFlight {
 public:
  explicit InFlight(KeychainSecureStore& store) : store_(store) { ++store_.inFlight_; }
  ~InFlight() {
    if (--store_.inFlight_ > 0) return;
    for (Completer<void>& waiter : std::exchange(store_.settledWaiters_, {})) waiter.complete();
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  KeychainSecureStore& store_;
};

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QCoro::Task<void> KeychainSecureStore::settled() {
  if (inFlight_ == 0) co_return;
  Completer<void>& waiter = settledWaiters_.emplace_back();
  Future<void> done = waiter.future();
  try {
    co_await done;
  } catch (...) {
    // The store went first: nothing of it is in flight any more.
  }
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
  const InFlight counted(*this);
  auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
  job->setKey(key);
  co_await run(*job);
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) raise(*job, "secure store read failed");
  co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
  const InFlight counted(*this);
  auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
  job->setKey(key);
  job->setTextData(value);
  co_await run(*job);
  if (job->error() != QKeychain::NoError) raise(*job, "secure store write failed");
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
  const InFlight counted(*this);
  auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
  job->setKey(key);
  co_await run(*job);
  if (job->error() == QKeychain::EntryNotFound) co_return;
  if (job->error() != QKeychain::NoError) raise(*job, "secure store delete failed");
}

}  // namespace norvel
