#include "app/state/telegram/telegram_account.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/private_files.h"
#include "app/core/secure_store.h"
#include "app/state/telegram/account_journals.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_order.h"
#include "app/state/telegram/ghost_send_gate.h"
#include "tdlib_ex/td_api.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThreadPool>

#include <array>
#include <chrono>
#include <stdexcept>

namespace norvel {

namespace {

constexpr auto kCloseLimit = std::chrono::seconds(5);

bool logLevelSet = false;

// A failure of the data directory or of the ".key" file.
class FileSystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QString joinPath(const QString& directory, const QString& name) {
  return QDir::toNativeSeparators(directory + QLatin1Char('/') + name);
}

std::optional<std::string> readTrimmed(const QString& path) {
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileSystemError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  return QString::fromUtf8(file.readAll()).trimmed().toStdString();
}

// The key file holds the database key in the clear, so it is readable by the owner only
// from its first byte, and replaced whole so that a crash never leaves half a key.
void writeKeyFile(const QString& path, const std::string& key) {
  try {
    writeFileAtomically(path, QByteArray::fromStdString(key));
  } catch (const FileWriteError& error) {
    throw FileSystemError(error.what());
  }
}

void removeIfExists(const QString& path) {
  QFile file(path);
  if (file.exists() && !file.remove()) {
    throw FileSystemError("cannot delete " + path.toStdString() + ": " + file.errorString().toStdString());
  }
}

// The database key cannot be had without making a second one.
class DatabaseKeyUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// TDLib's own files in the database folder (the test data centre's binlog has its own name).
bool databaseExists(const QString& directory) {
  for (const char* name : {"td.binlog", "td_test.binlog", "db.sqlite"}) {
    if (QFileInfo::exists(joinPath(directory, QString::fromLatin1(name)))) return true;
  }
  return false;
}

bool isPlatformFailure(const SecureStoreError& error) { return error.kind() == SecureStoreError::Kind::Failed; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isTestDcPhone(std::string_view phone) {
  if (!phone.empty() && phone.front() == '+') phone.remove_prefix(1);
  if (phone.size() != 10 || phone.substr(0, 5) != "99966") return false;
  if (phone[5] < '1' || phone[5] > '3') return false;
  for (const char c : phone.substr(6)) {
    if (!isDigit(c)) return false;
  }
  return true;
}

bool isDownloaded(const td_api::File* file) {
  return file != nullptr && file->local && file->local->isDownloadingCompleted;
}

bool isBot(const td_api::User& user) { return td_api::is<td_api::UserTypeBot>(user.type.get()); }

QCoro::Task<void> AccountMessageArchive::load() { co_return; }
QCoro::Task<void> AccountMessageArchive::save() { co_return; }
QCoro::Task<void> AccountContactLog::load() { co_return; }
QCoro::Task<void> AccountContactLog::save() { co_return; }

// ---- Static operations ----

QString TelegramAccount::directoryFor(std::int64_t slot, const QString& supportDirectory) {
  QString support = supportDirectory;
  if (support.isEmpty()) support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  return joinPath(joinPath(support, QStringLiteral("tdlib")), QStringLiteral("account_") + QString::number(slot));
}

QString TelegramAccount::testDcMarker(const QString& directory) {
  return joinPath(directory, QStringLiteral(".test_dc"));
}

QString TelegramAccount::databaseKeyName(std::int64_t slot) {
  return QStringLiteral("velq.tdlib.dbkey.") + QString::number(slot);
}

std::string TelegramAccount::newDatabaseKey() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char*>(words.data()), static_cast<qsizetype>(sizeof(words)));
  static_assert(sizeof(words) == 32);
  return bytes.toBase64().toStdString();
}

std::string TelegramAccount::deviceModel() { return QSysInfo::machineHostName().toStdString(); }

QCoro::Task<void> TelegramAccount::forgetDatabaseKey(std::int64_t slot, SecureStore& store) {
  try {
    auto removal = store.remove(databaseKeyName(slot));
    co_await removal;
  } catch (const SecureStoreError& error) {
    if (isPlatformFailure(error)) debugLog(std::string("database key not removed: ") + error.what());
  }
}

QCoro::Task<std::unique_ptr<TelegramAccount>> TelegramAccount::start(std::int64_t slot, TelegramCredentials credentials,
                                                                     std::string languageCode,
                                                                     AccountEnvironment environment) {
  // The process's own store and clock come from main; an account never makes its own.
  if (environment.secureStore == nullptr || environment.clock == nullptr) {
    throw std::invalid_argument("an account needs the process's secure store and clock");
  }
  if (!logLevelSet) {
    // Marked first: a failing call is not repeated by later starts. Only fatal errors: above
    // level 1 TDLib prints setTdlibParameters, and at level 1 its database errors quote the
    // database key.
    logLevelSet = true;
    TdClient::executeStatic(td_api::SetLogVerbosityLevel(0));
  }
  const QString directory = directoryFor(slot, environment.supportDirectory);
  // The account's folders hold its database, files and journals: the owner's alone, also
  // when an older version made them readable by others.
  const QString parent = QFileInfo(directory).path();
  const QString files = joinPath(directory, QStringLiteral("files"));
  for (const QString& folder : {parent, directory, files}) {
    if (!makePrivateFolder(folder)) throw FileSystemError("cannot create " + folder.toStdString());
  }
  const std::optional<std::string> testPhone = readTrimmed(testDcMarker(directory));

  std::unique_ptr<TelegramAccount> account(
      new TelegramAccount(slot, TdClient::create(), directory, std::move(environment)));
  account->credentials_ = std::move(credentials);
  account->localeCode_ = std::move(languageCode);
  account->useTestDc_ = testPhone.has_value();
  account->testPhone_ = testPhone;

  auto archiveLoad = account->archive_->load();
  co_await archiveLoad;
  auto contactsLoad = account->contactChanges_->load();
  co_await contactsLoad;

  TelegramAccount* self = account.get();
  account->updateSubscription_ =
      account->client_->updates().listen([self](const td_api::TdObjectPtr& object) { self->takeUpdate(object); });
  co_return account;
}

// ---- Construction ----

TelegramAccount::TelegramAccount(std::int64_t slot, std::unique_ptr<TdClient> client, QString directory,
                                 AccountEnvironment environment)
    : slot_(slot),
      ghostGate_(std::make_unique<GhostSendGate>(*this)),
      client_(std::move(client)),
      directory_(std::move(directory)),
      environment_(std::move(environment)),
      clock_(environment_.clock),
      listOrder_(std::make_unique<ChatListOrder>()),
      listMark_([this] { caches_.chatListRevision.bump(); }),
      usersMark_([this] { caches_.usersRevision.bump(); }) {
  caches_.connectionState.set(td_api::ConnectionStateConnecting::instance());
  const QString archivePath = joinPath(directory_, QStringLiteral("velq_archive.json"));
  const QString contactsPath = joinPath(directory_, QStringLiteral("velq_contact_changes.json"));
  archive_ = environment_.archiveFactory ? environment_.archiveFactory(archivePath)
                                         : std::make_unique<AccountMessageArchive>();
  contactChanges_ = environment_.contactLogFactory ? environment_.contactLogFactory(contactsPath)
                                                   : std::make_unique<AccountContactLog>();
  if (!archive_) archive_ = std::make_unique<AccountMessageArchive>();
  if (!contactChanges_) contactChanges_ = std::make_unique<AccountContactLog>();
  // Secret chats' messages stay in TDLib's encrypted database alone. TDLib announces a chat
  // (updateNewChat) before any message of it, so its kind is known by then.
  archive_->setSecretChatTest([this](ChatId chatId) {
    const ChatPtr chat = caches_.chats.value(chatId.value());
    return chat && dynamic_cast<const td_api::ChatTypeSecret*>(chat->type.get()) != nullptr;
  });
  client_->setGate(ghostGate_.get());
}

TelegramAccount::~TelegramAccount() {
  *alive_ = false;
  updateSubscription_.cancel();
  actionTimers_.clear();
  if (ghostReadWriter_) ghostReadWriter_->waitForDone();
}

SecureStore& TelegramAccount::secureStore() { return *environment_.secureStore; }

// ---- Authorization ----

void TelegramAccount::takeAuthorizationState(std::shared_ptr<const td_api::AuthorizationState> state) {
  spawn(handleAuthorizationState(std::move(state)), "authorization state");
}

QCoro::Task<void> TelegramAccount::handleAuthorizationState(std::shared_ptr<const td_api::AuthorizationState> state) {
  if (!state) co_return;
  caches_.authState.set(state);
  const std::string_view kind = state->getConstructor();
  if (kind != td_api::AuthorizationStateWaitTdlibParameters::kTypeName) settleOpening(Opening::Opened);

  if (kind == td_api::AuthorizationStateWaitTdlibParameters::kTypeName) {
    std::string key;
    try {
      auto keyTask = guarded(this, databaseKey());
      key = co_await keyTask;
    } catch (const FileSystemError& error) {
      if (!disposing_) debugLog(std::string("database key unavailable: ") + error.what());
      settleOpening(Opening::Failed, error.what());
      co_return;
    } catch (const DatabaseKeyUnavailable& error) {
      if (!disposing_) debugLog(std::string("database key unavailable: ") + error.what());
      settleOpening(Opening::Failed, error.what());
      co_return;
    }
    if (disposing_) co_return;
    const std::string directory = directory_.toStdString();
    // Every database on and the application version: the class's own defaults.
    const td_api::SetTdlibParameters parameters(
        useTestDc_, directory, joinPath(directory_, QStringLiteral("files")).toStdString(), key, credentials_.apiId,
        credentials_.apiHash.toStdString(), localeCode_, deviceModel(), QSysInfo::prettyProductName().toStdString());
    try {
      auto request = guarded(this, client_->send(parameters));
      co_await request;
      settleOpening(Opening::Opened);
    } catch (const TdException& error) {
      debugLog("setTdlibParameters failed: " + error.toString());
      settleOpening(Opening::Failed, error.message());
    }
  } else if (kind == td_api::AuthorizationStateWaitPhoneNumber::kTypeName && testPhone_) {
    const std::string phone = *std::exchange(testPhone_, std::nullopt);
    // The settings' own defaults: no flash or missed calls, no tokens.
    const td_api::SetAuthenticationPhoneNumber request(phone);
    try {
      auto submit = guarded(this, client_->send(request));
      co_await submit;
    } catch (const TdException& error) {
      debugLog("test phone submit failed: " + error.toString());
    }
  } else if (kind == td_api::AuthorizationStateReady::kTypeName) {
    spawn(afterLogin(), "after login");
  }
}

Future<void> TelegramAccount::whenOpened() {
  Completer<void> opened;
  Future<void> future = opened.future();
  if (opening_ == Opening::Opened) {
    opened.complete();
  } else if (opening_ == Opening::Failed) {
    opened.fail(std::make_exception_ptr(DatabaseOpenError(openFailure_)));
  } else {
    openWaiters_.push_back(std::move(opened));
  }
  return future;
}

void TelegramAccount::settleOpening(Opening outcome, std::string failure) {
  if (opening_ != Opening::Pending) return;
  opening_ = outcome;
  openFailure_ = "TDLib cannot open the account's database in " + QDir::toNativeSeparators(directory_).toStdString() +
                 ": " + failure;
  for (Completer<void>& waiter : std::exchange(openWaiters_, {})) {
    if (outcome == Opening::Opened) {
      waiter.complete();
    } else {
      waiter.fail(std::make_exception_ptr(DatabaseOpenError(openFailure_)));
    }
  }
}

QCoro::Task<std::string> TelegramAccount::databaseKey() {
  auto read = readDatabaseKey();
  co_return co_await read;
}

QCoro::Task<std::string> TelegramAccount::readDatabaseKey() {
  const QString keyFile = joinPath(directory_, QStringLiteral(".key"));
  const QString storeKey = databaseKeyName(slot_);
  SecureStore& store = secureStore();
  std::weak_ptr<bool> alive = alive_;
  // Once a key is taken or made it is the only one of this start. The store may have kept a
  // write whose answer failed (a time-out after the keyring committed, say), so a second key
  // here could disagree with what the next start reads from the store; the file holds the
  // key before the store is asked to, and a failure after that point uses the same key.
  std::optional<std::string> key;
  try {
    auto readStored = store.read(storeKey);
    const std::optional<QString> stored = co_await readStored;
    if (alive.expired()) throw ContextGone{};
    key = readTrimmed(keyFile);
    if (stored && !stored->isEmpty()) {
      // The file outlives a store entry of another key only when a start had to fall back
      // to the file (the store could not be read), so the database was made with the file's
      // key: it moves into the store below. The same key in both is the usual move's end.
      if (!key || *key == stored->toStdString()) {
        removeIfExists(keyFile);
        co_return stored->toStdString();
      }
    } else if (!key) {
      key = newDatabaseKey();
      writeKeyFile(keyFile, *key);
    }
    auto write = store.write(storeKey, QString::fromStdString(*key));
    co_await write;
    if (alive.expired()) throw ContextGone{};
    auto readBack = store.read(storeKey);
    const std::optional<QString> written = co_await readBack;
    if (alive.expired()) throw ContextGone{};
    if (written && written->toStdString() == *key) {
      removeIfExists(keyFile);
    } else {
      // The store did not keep the key: the file keeps it (written anew, owner-only), so the
      // database stays readable.
      writeKeyFile(keyFile, *key);
    }
    co_return *key;
  } catch (const SecureStoreError& error) {
    if (isPlatformFailure(error)) debugLog(std::string("keystore unavailable, using the key file: ") + error.what());
  }
  if (key) co_return *key;
  if (std::optional<std::string> fromFile = readTrimmed(keyFile)) co_return *fromFile;
  // The database exists and no file holds its key, so the store holds it: a new key would
  // open the database with the wrong key now, and stand beside the store's one afterwards.
  // The start fails instead, and the next start that can read the store opens it as before.
  if (databaseExists(directory_)) {
    throw DatabaseKeyUnavailable(
        "its key is kept in the secure store, which cannot be read now; unlock the system keyring (or start its "
        "service) and start again");
  }
  std::string made = newDatabaseKey();
  writeKeyFile(keyFile, made);
  co_return made;
}

QCoro::Task<void> TelegramAccount::refreshAuthState() {
  try {
    auto request = guarded(this, client_->send(td_api::GetAuthorizationState()));
    const auto state = co_await request;
    const auto& current = caches_.authState.value();
    if (!current || current->getConstructor() != state->getConstructor()) {
      auto handling = handleAuthorizationState(state);
      co_await handling;
    }
  } catch (const TdException& error) {
    debugLog("authorization state unavailable: " + error.toString());
  }
}

// ---- After sign-in ----

QCoro::Task<void> TelegramAccount::afterLogin() {
  try {
    auto load = guarded(this, loadChats(td_api::ChatListMain::instance(), 50));
    co_await load;
  } catch (const TdException& error) {
    debugLog("initial loadChats failed: " + error.toString());
  }
  auto stories = guarded(this, loadStories());
  co_await stories;
  try {
    auto getMe = guarded(this, client_->send(td_api::GetMe()));
    const auto me = co_await getMe;
    caches_.users.put(me->id, me);
    markUsers();
  } catch (const TdException& error) {
    debugLog("getMe failed: " + error.toString());
  }
  auto packs = guarded(this, setupLanguagePacks());
  co_await packs;
  auto autosave = guarded(this, loadAutosaveSettings());
  co_await autosave;
  auto network = guarded(this, reportNetworkType());
  co_await network;
}

QCoro::Task<bool> TelegramAccount::loadChats(ChatListPtr list, std::int64_t limit) {
  const std::string key = chatListKey(*list);
  if (caches_.fullyLoadedLists[key]) co_return false;
  try {
    auto request = guarded(this, client_->send(td_api::LoadChats(list, limit)));
    co_await request;
    co_return true;
  } catch (const TdException& error) {
    if (error.code() != 404) throw;
  }
  caches_.fullyLoadedLists[key] = true;
  markList();
  co_return false;
}

QCoro::Task<void> TelegramAccount::loadStories() {
  if (caches_.storiesFullyLoaded) co_return;
  try {
    auto request = guarded(this, client_->send(td_api::LoadActiveStories()));
    co_await request;
  } catch (const TdException& error) {
    if (error.code() == 404) {
      caches_.storiesFullyLoaded = true;
    } else {
      debugLog("loadActiveStories failed: " + error.toString());
    }
  }
}

QCoro::Task<void> TelegramAccount::setupLanguagePacks() {
  try {
    auto target = guarded(this, client_->send(td_api::SetOption(
                                    "localization_target", std::make_shared<td_api::OptionValueString>("android"))));
    co_await target;
    const std::string path = joinPath(directory_, QStringLiteral("langpack.db")).toStdString();
    auto database = guarded(this, client_->send(td_api::SetOption("language_pack_database_path",
                                                                  std::make_shared<td_api::OptionValueString>(path))));
    co_await database;
  } catch (const TdException& error) {
    debugLog("language pack setup failed: " + error.toString());
  }
}

QCoro::Task<void> TelegramAccount::loadAutosaveSettings() {
  try {
    auto request = guarded(this, client_->send(td_api::GetAutosaveSettings()));
    caches_.autosaveSettings = co_await request;
  } catch (const TdException& error) {
    debugLog("autosave settings failed: " + error.toString());
  }
}

QCoro::Task<void> TelegramAccount::reportNetworkType() {
  if (!environment_.networkType) co_return;
  auto ask = guarded(this, environment_.networkType());
  const std::optional<std::string> kind = co_await ask;
  if (!kind || disposing_) co_return;
  std::shared_ptr<const td_api::NetworkType> type;
  if (*kind == "wifi") {
    type = td_api::NetworkTypeWiFi::instance();
  } else if (*kind == "mobile") {
    type = td_api::NetworkTypeMobile::instance();
  } else if (*kind == "roaming") {
    type = td_api::NetworkTypeMobileRoaming::instance();
  } else if (*kind == "none") {
    type = td_api::NetworkTypeNone::instance();
  } else {
    type = td_api::NetworkTypeOther::instance();
  }
  try {
    auto request = guarded(this, client_->send(td_api::SetNetworkType(type)));
    co_await request;
  } catch (const TdException& error) {
    debugLog("setNetworkType failed: " + error.toString());
  }
}

QCoro::Task<void> TelegramAccount::setOnline(bool online) {
  try {
    auto request =
        guarded(this, client_->send(td_api::SetOption("online", std::make_shared<td_api::OptionValueBoolean>(online))));
    co_await request;
  } catch (const TdException& error) {
    debugLog("set online failed: " + error.toString());
  }
}

// ---- Ending ----

namespace {

// TDLib answers `close` before it has flushed and closed its databases; the client is done
// only at authorizationStateClosed.
// Nothing of the client is touched after the first wait: the account may go meanwhile.
QCoro::Task<void> closeClient(TdClient* client) {
  Future<void> closed = client->whenClosed();
  try {
    auto close = client->send(td_api::Close());
    co_await close;
  } catch (const TdException& error) {
    // The closed state fails the request when it comes before the answer.
    if (error.message() != "CLIENT_CLOSED") throw;
  }
  co_await closed;
}

}  // namespace

QCoro::Task<void> TelegramAccount::dispose() {
  disposing_ = true;
  // The close goes out in this turn, so the session stops before anything else runs (a next
  // account may start right after); the journals are saved while TDLib closes, so a close
  // that hangs never costs them.
  std::optional<QCoro::Task<void>> close;
  if (!client_->isClosed()) close.emplace(guarded(this, withTimeout(*clock_, kCloseLimit, closeClient(client_.get()))));
  try {
    auto save = guarded(this, archive_->save());
    co_await save;
  } catch (const ContextGone&) {
    throw;
  } catch (...) {
    debugLog("archive not saved: " + failureText(std::current_exception()));
  }
  try {
    auto save = guarded(this, contactChanges_->save());
    co_await save;
  } catch (const ContextGone&) {
    throw;
  } catch (...) {
    debugLog("contact change log not saved: " + failureText(std::current_exception()));
  }
  if (close) {
    try {
      co_await *close;
    } catch (const ContextGone&) {
      throw;
    } catch (...) {
      debugLog("close failed: " + failureText(std::current_exception()));
    }
  }
  updateSubscription_.cancel();
  actionTimers_.clear();
  fileEvents_.close();
  messageEvents_.close();
  callEventController_.close();
}

QCoro::Task<void> TelegramAccount::logOut() {
  auto request = guarded(this, client_->send(td_api::LogOut()));
  co_await request;
}

}  // namespace norvel
