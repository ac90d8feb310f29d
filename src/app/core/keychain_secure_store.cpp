#include "app/core/keychain_secure_store.h"

#include <QCoro/QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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

// The keychain jobs of the process queued or running (QtKeychain runs them one after another,
// in the order they were started). UI thread only.
int jobsUnderWay = 0;

template <typename JobT>
QCoro::Task<void> run(JobT& job) {
  struct Counted {
    Counted() { ++jobsUnderWay; }
    ~Counted() { --jobsUnderWay; }
  } counted;
  job.setAutoDelete(false);
  job.start();
  co_await qCoro(&job, &QKeychain::Job::finished);
}

#if defined(Q_OS_LINUX)
// True where QtKeychain keeps its values in the Secret Service through libsecret: outside a
// KDE session (there it prefers the wallet) and with libsecret at hand.
bool keptInSecretService() {
  static const bool kept = [] {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toUpper();
    const QByteArray session = qgetenv("DESKTOP_SESSION").toLower();
    if (desktop.contains("KDE") || session.contains("kde") || session.contains("plasma") ||
        qEnvironmentVariableIsSet("KDE_FULL_SESSION") || qEnvironmentVariableIsSet("KDE_SESSION_VERSION")) {
      return false;
    }
    QLibrary backend(QStringLiteral("secret-1"), 0);
    backend.setLoadHints(QLibrary::PreventUnloadHint);
    if (!backend.load()) return false;
    // The search's attributes, a D-Bus dictionary of strings.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    return true;
  }();
  return kept;
}

// Whether the Secret Service holds no item of `key` under `service`, asked with one search
// that needs no session (and so none of its key exchange): true only on the service's clear
// answer that nothing matches; false when something does, or on any failure (the job then
// reads, and reports, as it would have). The attributes are those QtKeychain stores under.
QCoro::Task<bool> surelyAbsent(const QString& service, const QString& key) {
  if (!keptInSecretService()) co_return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) co_return false;
  QDBusMessage search = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
  const QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
  search << QVariant::fromValue(attributes);
  QDBusPendingCallWatcher watcher(bus.asyncCall(search));
  co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = watcher;
  if (reply.isError() || !reply.isValid()) co_return false;
  co_return reply.argumentAt<0>().isEmpty() && reply.argumentAt<1>().isEmpty();
}
#else
QCoro::Task<bool> surelyAbsent(const QString&, const QString&) { co_return false; }
#endif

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

QString KeychainSecureStore::serviceForProfile(const QString& profileFolder) {
  const QByteArray path = QDir(profileFolder).absolutePath().toUtf8();
  return kSharedService + u':' +
         QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(24));
}

KeychainSecureStore::KeychainSecureStore(QString service, QString migrateFrom)
    : service_(std::move(service)), migrateFrom_(std::move(migrateFrom)) {
  if (migrateFrom_ == service_) migrateFrom_.clear();
}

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
  auto reading = readFrom(service_, key);
  std::optional<QString> value = co_await reading;
  if (value || migrateFrom_.isEmpty()) co_return value;
  auto readingShared = readFrom(migrateFrom_, key);
  value = co_await readingShared;
  if (!value) co_return std::nullopt;
  // Copied into this profile's service: read from there from now on.
  try {
    auto copying = write(key, *value);
    co_await copying;
  } catch (const SecureStoreError&) {
    // Read again from the old entry next time.
  }
  co_return value;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::readFrom(QString service, QString key) {
  // A key never stored (the first start's credentials) is answered without a keychain job;
  // behind a job under way the read waits its turn, so that it sees what that job wrote.
  if (jobsUnderWay == 0) {
    auto searching = surelyAbsent(service, key);
    if (co_await searching) co_return std::nullopt;
  }
  auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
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
  auto removing = removeFrom(service_, key);
  co_await removing;
  if (!migrateFrom_.isEmpty()) {
    auto removingShared = removeFrom(migrateFrom_, key);
    co_await removingShared;
  }
}

QCoro::Task<void> KeychainSecureStore::removeFrom(QString service, QString key) {
  auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
  job->setKey(key);
  co_await run(*job);
  if (job->error() == QKeychain::EntryNotFound) co_return;
  if (job->error() != QKeychain::NoError) raise(*job, "secure store delete failed");
}

}  // namespace norvel
