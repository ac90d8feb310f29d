#include "account_test_support.h"
#include "app/state/telegram/account_journals.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/object_queries.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <utility>

namespace norvel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Builds the path from the account's own directory, so tests that need it after account.reset()
// must take it beforehand.
QString keyFileOf(const TelegramAccount& account) { return QDir(account.directory()).filePath(".key"); }

// A file that is missing or unreadable gives an empty string, so a comparison with a real key
// fails instead of crashing.
std::string readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

// Creates the parent directories too, because tests place files before the account has had a
// chance to make its directory. The ASSERT leaves just this helper; the calling test goes on with
// a recorded failure.
void writeFile(const QString& path, const std::string& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.data(), static_cast<qint64>(text.size()));
}

// A complete state object with its nested code info, for tests that need the step after the phone
// number.
Json waitCode() {
  return Json{{"@type", "authorizationStateWaitCode"},
              {"code_info",
               {{"@type", "authenticationCodeInfo"},
                {"phone_number", "+15550001"},
                {"type", {{"@type", "authenticationCodeTypeSms"}, {"length", 5}}},
                {"next_type", nullptr},
                {"timeout", 60}}}};
}

// An empty string stands for no state yet, so callers can compare without checking for null.
std::string stateOf(const TelegramAccount& account) {
  const auto& state = account.authState.value();
  return state ? std::string(state->getConstructor()) : std::string();
}

// A store that accepts every write and keeps none of them.
class ForgetfulStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
  QCoro::Task<void> write(QString, QString) override { co_return; }
  QCoro::Task<void> remove(QString) override { co_return; }
};

// The archive and contact log as the account drives them, written down in one log.
struct JournalLog {
  // One list for all recorders, since the tests compare the order of events across the archive,
  // the contact log and the store.
  std::vector<std::string> events;
};

class RecordingArchive final : public AccountMessageArchive {
 public:
  // The log is shared because the account owns the archive, while the test reads the events from
  // outside and may do so after the archive is gone.
  explicit RecordingArchive(std::shared_ptr<JournalLog> log) : log_(std::move(log)) {}
  QCoro::Task<void> load() override {
    log_->events.push_back("archive load");
    co_return;
  }
  QCoro::Task<void> save() override {
    log_->events.push_back("archive save");
    co_return;
  }
  void remember(const std::shared_ptr<const td_api::Message>& m) override {
    log_->events.push_back("remember " + std::to_string(m->id));
  }
  void onDeleted(ChatId chatId, const std::vector<MessageId>& ids) override {
    log_->events.push_back("deleted " + std::to_string(ids.size()));
  }
  void onEdited(ChatId, MessageId messageId, std::int64_t editDate) override {
    log_->events.push_back("edited " + std::to_string(messageId.value()) + " at " + std::to_string(editDate));
  }

 private:
  std::shared_ptr<JournalLog> log_;
};

class RecordingContacts final : public AccountContactLog {
 public:
  explicit RecordingContacts(std::shared_ptr<JournalLog> log) : log_(std::move(log)) {}
  QCoro::Task<void> load() override {
    log_->events.push_back("contacts load");
    co_return;
  }
  QCoro::Task<void> save() override {
    log_->events.push_back("contacts save");
    co_return;
  }
  void onUser(const std::shared_ptr<const td_api::User>& user) override {
    log_->events.push_back("user " + std::to_string(user->id));
  }

 private:
  std::shared_ptr<JournalLog> log_;
};

class RecordingStore final : public SecureStore {
 public:
  // Reads are logged and then served by a real in-memory store; writes and removals pass through
  // unlogged, so the event list shows when the key was looked up and nothing more.
  explicit RecordingStore(std::shared_ptr<JournalLog> log) : log_(std::move(log)) {}
  QCoro::Task<std::optional<QString>> read(QString key) override {
    log_->events.push_back("store read");
    auto r = inner_.read(key);
    co_return co_await r;
  }
  QCoro::Task<void> write(QString key, QString value) override {
    auto w = inner_.write(key, value);
    co_await w;
  }
  QCoro::Task<void> remove(QString key) override {
    auto r = inner_.remove(key);
    co_await r;
  }

 private:
  std::shared_ptr<JournalLog> log_;
  MemorySecureStore inner_;
};

// A keyring whose answers can fail after it acted: the n-th read fails, or a write fails
// either before it is kept or after it was kept (a D-Bus time-out once the keyring committed).
class FlakyStore final : public SecureStore {
 public:
  // FailsUnkept throws before the inner store is touched, FailsKept after it has the value. The
  // caller sees a failed write in both cases and can't tell from the exception whether the key was
  // kept.
  enum class Write { Works, FailsUnkept, FailsKept };
  FlakyStore(int failingRead, Write write) : failingRead_(failingRead), write_(write) {}

  QCoro::Task<std::optional<QString>> read(QString key) override {
    // Reads count from 1, so a failingRead of 0 matches none. With 2 the first look-up works and
    // the read-back after the write fails, and later reads work again.
    if (++reads_ == failingRead_) throw SecureStoreError(SecureStoreError::Kind::Failed, "read timed out");
    auto r = inner_.read(key);
    co_return co_await r;
  }
  QCoro::Task<void> write(QString key, QString value) override {
    // The mode is swapped for Works on the first write, so a single write fails and a later start
    // can move the key into the store.
    const Write mode = std::exchange(write_, Write::Works);
    if (mode == Write::FailsUnkept) throw SecureStoreError(SecureStoreError::Kind::Failed, "write refused");
    auto w = inner_.write(key, value);
    co_await w;
    if (mode == Write::FailsKept) throw SecureStoreError(SecureStoreError::Kind::Failed, "write timed out");
  }
  QCoro::Task<void> remove(QString key) override {
    auto r = inner_.remove(key);
    co_await r;
  }
  // Looks straight into the inner store, without counting as a read or triggering a failure.
  const std::map<QString, QString>& values() const { return inner_.values(); }

 private:
  int failingRead_;
  Write write_;
  int reads_ = 0;
  MemorySecureStore inner_;
};

class TelegramAccountTest : public AccountTest {};

// Follows the whole sign-in: the parameters sent at start, the two authorization steps pushed by
// hand, and the requests that readiness sets off.
TEST_F(TelegramAccountTest, SignInRunsFromPhoneNumberThroughCodeToReadyAndThenLoadsTheAccount) {
  si::ScriptedAccount script;
  script.signedIn = false;
  script.me = si::user({.id = 77, .firstName = "Ann"});
  script.chats = {chatWith(5, si::chatTypePrivate(77), 100)};
  // The script must be in place before the account starts, because starting already sends
  // requests.
  script.install(standIn());
  std::vector<std::string> states;
  auto& a = startAccount();
  // Listening begins after the start, so the phone number state is checked on its own and is
  // missing from the collected list.
  auto watch = a.authState.listen([&](const auto& s) { states.emplace_back(s->getConstructor()); });
  EXPECT_EQ(stateOf(a), "authorizationStateWaitPhoneNumber");

  const auto parameters = sent("setTdlibParameters");
  ASSERT_EQ(parameters.size(), 1u);
  const Json& p = parameters[0].request;
  EXPECT_EQ(p["use_test_dc"], false);
  EXPECT_EQ(p["database_directory"], a.directory().toStdString());
  EXPECT_EQ(p["files_directory"], QDir(a.directory()).filePath("files").toStdString());
  EXPECT_EQ(p["api_id"], 12345);
  EXPECT_EQ(p["api_hash"], "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(p["system_language_code"], "de");
  EXPECT_EQ(p["application_version"], "1.1.5");
  for (const char* flag : {"use_file_database", "use_chat_info_database", "use_message_database", "use_secret_chats"}) {
    EXPECT_EQ(p[flag], true) << flag;
  }
  const std::string key = p["database_encryption_key"];
  // Base64 turns each group of 3 bytes into 4 characters; 32 bytes make 11 groups, the last one
  // padded, hence 44 characters.
  EXPECT_EQ(key.size(), 44u);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(key)).size(), 32);
  // The key TDLib received and the key in the store must be identical, or the next start couldn't
  // open the database.
  EXPECT_EQ(store.values().at("velq.tdlib.dbkey.1").toStdString(), key);

  const int client = a.client().clientId();
  standIn().push(client, Json{{"@type", "updateAuthorizationState"}, {"authorization_state", waitCode()}});
  settle();
  // Taken before the ready state, so the later comparison shows that loading the user raised the
  // revision.
  const auto users = a.usersRevision.value();
  // The ready state arrives together with the option naming the user's id, 77, which matches the
  // scripted user.
  standIn().pushAll(client, {si::updateAuthorizationState("authorizationStateReady"),
                             si::updateOption("my_id", si::optionValueInteger(77))});
  settle();

  EXPECT_EQ(states, (std::vector<std::string>{"authorizationStateWaitCode", "authorizationStateReady"}));
  const auto load = sent("loadChats");
  ASSERT_EQ(load.size(), 1u);
  EXPECT_EQ(load[0].request["limit"], 50);
  EXPECT_EQ(load[0].request["chat_list"]["@type"], "chatListMain");
  ASSERT_TRUE(a.me());
  EXPECT_EQ(a.me()->firstName, "Ann");
  EXPECT_GT(a.usersRevision.value(), users);
  EXPECT_EQ(a.chatList(*td_api::ChatListMain::instance()).size(), 1u);
  const auto options = sent("setOption");
  ASSERT_GE(options.size(), 1u);
  EXPECT_EQ(options[0].request["name"], "localization_target");
}

// Both factories run before either load, and the key look-up comes fifth. The parameters carry
// that key, so the journals are loaded before the client can open its database and deliver chats
// or messages.
TEST_F(TelegramAccountTest, StartLoadsTheArchiveThenTheContactLogBeforeTheFirstUpdateIsHandled) {
  auto log = std::make_shared<JournalLog>();
  RecordingStore recording(log);
  environment.secureStore = &recording;
  environment.archiveFactory = [log](const QString& path) {
    log->events.push_back("archive at " + QFileInfo(path).fileName().toStdString());
    return std::make_unique<RecordingArchive>(log);
  };
  environment.contactLogFactory = [log](const QString& path) {
    log->events.push_back("contacts at " + QFileInfo(path).fileName().toStdString());
    return std::make_unique<RecordingContacts>(log);
  };
  startAccount();
  // Guards the iterator arithmetic below, which would run past the end of a shorter list. Later
  // events may follow and are ignored.
  ASSERT_GE(log->events.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(log->events.begin(), log->events.begin() + 5),
            (std::vector<std::string>{"archive at velq_archive.json", "contacts at velq_contact_changes.json",
                                      "archive load", "contacts load", "store read"}));
}

// Each case seeds the store, the key file or neither, starts once, and then checks which key was
// sent, that the store holds it and whether the file is gone.
TEST_F(TelegramAccountTest, DatabaseKeyMovesFromTheKeyFileIntoTheStoreAndStaysPut) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    // The raw text of the file. Surrounding blanks and line ends, including CR LF, must not become
    // part of the key.
    std::optional<std::string> keyFile;
    std::optional<std::string> expectedKey;  // nothing: a new key
    bool fileAfter;
  };
  // 43 letters and one padding sign give 44 characters, the length of a real key.
  const std::string a = std::string(43, 'A') + "=";
  const std::string b = std::string(43, 'B') + "=";
  const std::vector<Case> cases{
      {"the same key in the store and the file: the file goes", a, a + "\n", a, false},
      // The file only outlives a store entry of another key when a start fell back to it, so
      // the database was made with the file's key.
      {"a file of another key than the store's wins and moves in", a, b, b, false},
      {"an empty stored text counts as absent", std::string(), b + "\n", b, false},
      {"the file's key moves into the store", std::nullopt, "  " + b + "\r\n", b, false},
      {"nothing anywhere makes a new key in the store", std::nullopt, std::nullopt, std::nullopt, false},
  };
  std::int64_t slot = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standIn().reset();
    // A new slot per case means a new directory and a new store entry, so no case inherits a key
    // from the one before.
    ++slot;
    const QString directory = TelegramAccount::directoryFor(slot, folder.path());
    // An empty string is written as an entry of its own, which differs from no entry at all; the
    // start has to treat both as absent.
    if (c.stored) store.write(TelegramAccount::databaseKeyName(slot), QString::fromStdString(*c.stored));
    if (c.keyFile) writeFile(QDir(directory).filePath(".key"), *c.keyFile);
    auto& acc = startAccount(slot);
    const auto parameters = sent("setTdlibParameters");
    ASSERT_EQ(parameters.size(), 1u);
    const std::string used = parameters[0].request["database_encryption_key"];
    // A newly made key can't be known in advance, so that case relies on the length and on the
    // store holding the same text.
    if (c.expectedKey) {
      EXPECT_EQ(used, *c.expectedKey);
    }
    EXPECT_EQ(used.size(), 44u);
    EXPECT_EQ(store.values().at(TelegramAccount::databaseKeyName(slot)).toStdString(), used);
    EXPECT_EQ(QFile::exists(keyFileOf(acc)), c.fileAfter);
    account.reset();
  }
}

// Three starts of one slot: the first makes a key and leaves it in the file, the second reads it
// from there, and the third, with a working store, moves it over and removes the file.
TEST_F(TelegramAccountTest, WithoutASecureStoreTheKeyLivesInAnOwnerOnlyFileUntilAStoreWorks) {
  DebugLines debug;
  // The count is large enough to cover every store call of the first two starts; failNext(0) ends
  // it before the third.
  store.failNext(1000, SecureStoreError::Kind::Unavailable);
  auto& first = startAccount(3);
  const std::string key = sent("setTdlibParameters").at(0).request["database_encryption_key"];
  // The path is kept as a value because it's used again after the account has been released.
  const QString keyFile = keyFileOf(first);
  EXPECT_EQ(readFile(keyFile), key);
  struct stat info {};
  ASSERT_EQ(::stat(keyFile.toLocal8Bit().constData(), &info), 0);
  // The mask drops the file type bits from st_mode. 0600 lets the owner read and write and gives
  // others nothing.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A store that is unavailable is an expected condition and stays out of the log, unlike one that
  // fails.
  EXPECT_FALSE(debug.contains("keystore unavailable"));
  account.reset();

  standIn().reset();
  startAccount(3);
  EXPECT_EQ(sent("setTdlibParameters").at(0).request["database_encryption_key"], key);
  account.reset();

  standIn().reset();
  store.failNext(0);
  startAccount(3);
  EXPECT_EQ(sent("setTdlibParameters").at(0).request["database_encryption_key"], key);
  EXPECT_EQ(store.values().at("velq.tdlib.dbkey.3").toStdString(), key);
  EXPECT_FALSE(QFile::exists(keyFile));
}

// One failure of kind Failed must be reported, yet the start still succeeds with the file's key.
// The text is far shorter than a generated key, so the file's content is taken as it stands, apart
// from the line end.
TEST_F(TelegramAccountTest, AFailingStoreIsLoggedAndTheKeyFileServes) {
  DebugLines debug;
  writeFile(QDir(TelegramAccount::directoryFor(4, folder.path())).filePath(".key"), "filekey==\n");
  store.failNext(1, SecureStoreError::Kind::Failed);
  startAccount(4);
  EXPECT_EQ(sent("setTdlibParameters").at(0).request["database_encryption_key"], "filekey==");
  EXPECT_TRUE(debug.contains("keystore unavailable, using the key file: secure store failure (test)"));
}

// The store reports success and then reads back nothing, so a successful write is no proof that
// the key was kept. The key file has to hold it before TDLib gets it.
TEST_F(TelegramAccountTest, AKeyTheStoreDidNotKeepIsWrittenToTheKeyFileBeforeItIsUsed) {
  ForgetfulStore forgetful;
  environment.secureStore = &forgetful;
  auto& first = startAccount(5);
  const std::string key = sent("setTdlibParameters").at(0).request["database_encryption_key"];
  const QString keyFile = keyFileOf(first);
  EXPECT_EQ(readFile(keyFile), key);
  struct stat before {};
  ASSERT_EQ(::stat(keyFile.toLocal8Bit().constData(), &before), 0);
  // The open handle keeps the old file's inode in use after the rename. Without it the file system
  // could give the same number to the new file, and the inode comparison below could fail by
  // chance.
  QFile reader(keyFile);
  ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
  account.reset();

  standIn().reset();
  // The store is still forgetful, so this start reads the file, tries the store again and ends up
  // writing the file once more.
  startAccount(5);
  EXPECT_EQ(sent("setTdlibParameters").at(0).request["database_encryption_key"], key);
  struct stat after {};
  ASSERT_EQ(::stat(keyFile.toLocal8Bit().constData(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "rewritten through a new file renamed over the old one";
  EXPECT_EQ(after.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(keyFile), key);
}

// Whatever goes wrong after a key was generated, the key sent to TDLib must be found on disk, and
// the next start must use it again and finish the move into the store.
TEST_F(TelegramAccountTest, AStoreFailingAfterTheKeyWasMadeNeverMakesASecondKey) {
  struct Case {
    const char* name;
    int failingRead;  // 1: the first look-up, 2: the read-back
    FlakyStore::Write write;
  };
  const Case cases[] = {
      {"the read-back fails", 2, FlakyStore::Write::Works},
      {"the write's answer fails after the keyring kept it", 0, FlakyStore::Write::FailsKept},
      {"the write fails and nothing is kept", 0, FlakyStore::Write::FailsUnkept},
  };
  std::int64_t slot = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++slot;
    // One store serves both starts of a case, so its read count and its used-up write failure
    // carry over and the second start meets a working store. The account is released before the
    // store goes out of scope.
    FlakyStore flaky(c.failingRead, c.write);
    environment.secureStore = &flaky;
    standIn().reset();
    auto& first = startAccount(slot);
    const auto firstParameters = sent("setTdlibParameters");
    ASSERT_EQ(firstParameters.size(), 1u);
    const std::string key = firstParameters[0].request["database_encryption_key"];
    EXPECT_EQ(key.size(), 44u);
    const QString keyFile = keyFileOf(first);
    // Even when the keyring did keep the key, as with FailsKept, the account can't know that, so
    // the file is expected in all three cases.
    EXPECT_EQ(readFile(keyFile), key) << "the key the database was opened with is on disk";
    account.reset();

    standIn().reset();
    startAccount(slot);
    const auto secondParameters = sent("setTdlibParameters");
    ASSERT_EQ(secondParameters.size(), 1u);
    EXPECT_EQ(secondParameters[0].request["database_encryption_key"], key);
    EXPECT_EQ(flaky.values().at(TelegramAccount::databaseKeyName(slot)).toStdString(), key);
    EXPECT_FALSE(QFile::exists(keyFile)) << "the store holds the key now";
    account.reset();
  }
}

// What the opening failed with, or nothing when it succeeded.
QCoro::Task<std::string> openingFailure(TelegramAccount* account) {
  // A failed opening is delivered through whenOpened(), not thrown by the start. Just
  // DatabaseOpenError becomes text; another exception reaches the caller and fails the test.
  try {
    auto opened = account->whenOpened();
    co_await opened;
  } catch (const DatabaseOpenError& error) {
    co_return error.what();
  }
  co_return std::string();
}

// A database on disk means its key exists somewhere. If the store can't be read and there's no key
// file, generating a new key would leave the wrong one behind, so the opening fails and both the
// store and the disk stay as they were.
TEST_F(TelegramAccountTest, AStoreThatCannotBeReadBesideAnExistingDatabaseMakesNoSecondKey) {
  const std::string kept = std::string(43, 'K') + "=";
  struct Case {
    const char* name;
    SecureStoreError::Kind kind;
    const char* databaseFile;
  };
  const Case cases[] = {
      {"the keyring fails", SecureStoreError::Kind::Failed, "td.binlog"},
      {"no keyring answers", SecureStoreError::Kind::Unavailable, "td.binlog"},
      {"the test data centre's database", SecureStoreError::Kind::Failed, "td_test.binlog"},
  };
  std::int64_t slot = 70;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++slot;
    const QString directory = TelegramAccount::directoryFor(slot, folder.path());
    store.write(TelegramAccount::databaseKeyName(slot), QString::fromStdString(kept));
    // The content is not a real database. What matters to the start is that a file of this name
    // exists, and the test data centre uses a different name.
    writeFile(QDir(directory).filePath(QString::fromLatin1(c.databaseFile)), "binlog");
    standIn().reset();
    // A single failure, so the second start below reads the store normally.
    store.failNext(1, c.kind);
    auto& first = startAccount(slot);
    EXPECT_TRUE(sent("setTdlibParameters").empty()) << "the database is never opened with a guessed key";
    // The failure text must name the secure store as the cause, so that it can be told from a
    // damaged database.
    const std::string failure = test::awaitTask(openingFailure(&first));
    EXPECT_NE(failure.find("secure store, which cannot be read now"), std::string::npos) << failure;
    EXPECT_FALSE(QFile::exists(keyFileOf(first)));
    EXPECT_EQ(store.values().at(TelegramAccount::databaseKeyName(slot)).toStdString(), kept);
    account.reset();

    standIn().reset();
    // With the store readable again the same slot opens with the kept key, so the refusal did no
    // lasting harm.
    startAccount(slot);
    const auto parameters = sent("setTdlibParameters");
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].request["database_encryption_key"], kept);
    account.reset();
  }
}

// Here no database file exists, so a failed read may lead to a new key. That key goes to the file,
// and on the next start the file must win over the store's older entry, because the database was
// made with the file's key.
TEST_F(TelegramAccountTest, AKeyMadeWhileTheStoreCouldNotBeReadOutlivesTheStoresOlderKey) {
  // No database yet, and the store still holds the key of one that was removed.
  const std::string older = std::string(43, 'O') + "=";
  const std::int64_t slot = 80;
  store.write(TelegramAccount::databaseKeyName(slot), QString::fromStdString(older));
  // Just the first look-up fails; the account still must not overwrite its new key with the older
  // one when the store answers again.
  store.failNext(1);
  auto& first = startAccount(slot);
  const std::string made = sent("setTdlibParameters").at(0).request["database_encryption_key"];
  EXPECT_NE(made, older);
  EXPECT_EQ(readFile(keyFileOf(first)), made);
  account.reset();

  standIn().reset();
  auto& second = startAccount(slot);
  EXPECT_EQ(sent("setTdlibParameters").at(0).request["database_encryption_key"], made);
  // The older entry has been replaced, and the file can go because the store now holds the key in
  // use.
  EXPECT_EQ(store.values().at(TelegramAccount::databaseKeyName(slot)).toStdString(), made);
  EXPECT_FALSE(QFile::exists(keyFileOf(second)));
}

// The marker's presence chooses the test data centre and its text is the phone number. An empty
// marker still switches and still submits, with an empty number.
TEST_F(TelegramAccountTest, TheTestDataCentreMarkerSwitchesDcAndSubmitsItsPhoneOnce) {
  struct Case {
    std::string marker;
    std::string phone;
  };
  std::int64_t slot = 20;
  for (const Case& c : {Case{"9996621234\n", "9996621234"}, Case{"", ""}}) {
    SCOPED_TRACE(c.marker);
    standIn().reset();
    standIn().on("setAuthenticationPhoneNumber").answer(si::ok());
    ++slot;
    // Written before the start, since use_test_dc is part of the parameters sent at the beginning.
    writeFile(TelegramAccount::testDcMarker(TelegramAccount::directoryFor(slot, folder.path())), c.marker);
    auto& acc = startAccount(slot);
    EXPECT_TRUE(acc.useTestDc());
    EXPECT_EQ(sent("setTdlibParameters").at(0).request["use_test_dc"], true);
    standIn().push(acc.client().clientId(), si::updateAuthorizationState("authorizationStateWaitPhoneNumber"));
    settle();
    const auto submitted = sent("setAuthenticationPhoneNumber");
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].request["phone_number"], c.phone);
    EXPECT_EQ(submitted[0].request["settings"]["@type"], "phoneNumberAuthenticationSettings");
    // The number is dropped once submitted, so a return to the phone number state doesn't send it
    // again.
    EXPECT_FALSE(acc.testPhone());
    account.reset();
  }
}

// TDLib answers loadChats with error 404 when a list has no more chats. The account records that
// per list, which is why the archive is complete while the main list isn't.
TEST_F(TelegramAccountTest, LoadChatsRecordsTheEndOfAListAndThenSendsNothing) {
  auto& a = startAccount();
  standIn().on("loadChats").fail(404, "Not Found");
  const auto before = a.chatListRevision.value();
  EXPECT_FALSE(test::awaitTask(a.loadChats(td_api::ChatListArchive::instance())));
  EXPECT_TRUE(a.isListFullyLoaded(*td_api::ChatListArchive::instance()));
  EXPECT_FALSE(a.isListFullyLoaded(*td_api::ChatListMain::instance()));
  settle();
  // Reaching the end raises the revision by exactly one, so views learn that nothing more will
  // come.
  EXPECT_EQ(a.chatListRevision.value(), before + 1);
  EXPECT_FALSE(test::awaitTask(a.loadChats(td_api::ChatListArchive::instance())));
  // The count is still one after two calls: the second returned false from the recorded end
  // without a request.
  EXPECT_EQ(sent("loadChats").size(), 1u);

  // Other errors are real failures and reach the caller as an exception instead of marking the
  // list complete.
  standIn().on("loadChats").fail(500, "Boom");
  EXPECT_THROW(test::awaitTask(a.loadChats(td_api::ChatListMain::instance())), TdException);
}

// The refresh compares the kind of state. An answer of the same kind must not notify listeners,
// while a wait for the code after a wait for the phone number counts as one change.
TEST_F(TelegramAccountTest, RefreshHandlesOnlyAStateOfAnotherKind) {
  auto& a = startAccount();
  EXPECT_EQ(stateOf(a), "authorizationStateWaitPhoneNumber");
  int changes = 0;
  auto watch = a.authState.listen([&](const auto&) { ++changes; });
  standIn().on("getAuthorizationState").answer(Json{{"@type", "authorizationStateWaitPhoneNumber"}});
  test::awaitTask(a.refreshAuthState());
  EXPECT_EQ(changes, 0);
  standIn().on("getAuthorizationState").answer(waitCode());
  test::awaitTask(a.refreshAuthState());
  EXPECT_EQ(stateOf(a), "authorizationStateWaitCode");
  EXPECT_EQ(changes, 1);
  DebugLines debug;
  // A failed query is logged and not thrown, so the await returns normally.
  standIn().on("getAuthorizationState").fail(500, "down");
  test::awaitTask(a.refreshAuthState());
  EXPECT_TRUE(debug.contains("authorization state unavailable: "));
}

// Disposal saves the archive and then the contact log, asks TDLib to close, and gives up waiting
// after 5000 ms of the test clock.
TEST_F(TelegramAccountTest, DisposeGivesAnUnansweredCloseFiveSecondsAndClosesTheStreams) {
  auto log = std::make_shared<JournalLog>();
  environment.archiveFactory = [log](const QString&) { return std::make_unique<RecordingArchive>(log); };
  environment.contactLogFactory = [log](const QString&) { return std::make_unique<RecordingContacts>(log); };
  auto& a = startAccount();
  // The close request stays unanswered, which leaves the timeout as the way for disposal to
  // finish.
  standIn().on("close").hold();
  bool messagesEnded = false, filesEnded = false, callsEnded = false;
  auto m = a.messageEvents().listen([](const auto&) {}, [&] { messagesEnded = true; });
  auto f = a.fileEvents().listen([](const auto&) {}, [&] { filesEnded = true; });
  auto c = a.callEvents().listen([](const auto&) {}, [&] { callsEnded = true; });
  DebugLines debug;
  bool done = false;
  // The task runs on without being awaited here; a blocking wait would keep the test from
  // advancing the clock.
  whenDone(a.dispose(), nullptr, [&] { done = true; });
  settle();
  EXPECT_TRUE(a.disposing());
  ASSERT_GE(log->events.size(), 2u);
  // Counted from the end, because the loads at the start are in the same log.
  EXPECT_EQ(std::vector<std::string>(log->events.end() - 2, log->events.end()),
            (std::vector<std::string>{"archive save", "contacts save"}));
  EXPECT_FALSE(done);
  // 4900 ms is just short of the limit, and the next 100 ms reach 5000 exactly, so a timeout of
  // another length would show.
  clock.advance(4900ms);
  settle();
  EXPECT_FALSE(done);
  clock.advance(100ms);
  settle();
  EXPECT_TRUE(done);
  EXPECT_TRUE(debug.contains("close failed: timed out after 5000 ms"));
  EXPECT_TRUE(messagesEnded && filesEnded && callsEnded);

  // Updates after disposal are no longer handled.
  standIn().push(a.client().clientId(), si::updateNewChat(chatWith(9, si::chatTypePrivate(9), 5)));
  settle();
  EXPECT_FALSE(a.chats.contains(9));
}

// After logging out the client has already reached its closed state. Disposal has to notice that,
// since a further close request would go to a finished client.
TEST_F(TelegramAccountTest, LogOutEndsInTheClosedStateAndDisposeThenSendsNoClose) {
  auto& a = startAccount();
  test::awaitTask(a.logOut());
  settle();
  EXPECT_EQ(stateOf(a), "authorizationStateClosed");
  EXPECT_TRUE(a.client().isClosed());
  test::awaitTask(a.dispose());
  EXPECT_TRUE(sent("close").empty());
}

// A failure to set the option leaves a line in the log and the await returns normally, so callers
// need no handling for it.
TEST_F(TelegramAccountTest, OnlinePresenceIsAnOptionAndItsFailureOnlyALine) {
  auto& a = startAccount();
  standIn().on("setOption").answer(si::ok());
  test::awaitTask(a.setOnline(true));
  const auto options = sent("setOption");
  ASSERT_FALSE(options.empty());
  // The last request is examined because the account may have set other options before.
  EXPECT_EQ(options.back().request["name"], "online");
  EXPECT_EQ(options.back().request["value"], (Json{{"value", true}, {"@type", "optionValueBoolean"}}));
  standIn().on("setOption").fail(400, "NOPE");
  DebugLines debug;
  test::awaitTask(a.setOnline(false));
  EXPECT_TRUE(debug.contains("set online failed: "));
}

// Three outcomes: a working store loses the entry, an unavailable one is passed over without a
// line, and a failing one is logged. The await returns normally in all of them.
TEST_F(TelegramAccountTest, ForgettingTheKeyTellsAFailedStoreFromAMissingOne) {
  store.write(TelegramAccount::databaseKeyName(8), "k");
  test::awaitTask(TelegramAccount::forgetDatabaseKey(8, store));
  EXPECT_EQ(store.values().count("velq.tdlib.dbkey.8"), 0u);

  DebugLines debug;
  store.failNext(1, SecureStoreError::Kind::Unavailable);
  test::awaitTask(TelegramAccount::forgetDatabaseKey(8, store));
  EXPECT_TRUE(debug.lines.empty());
  store.failNext(1, SecureStoreError::Kind::Failed);
  test::awaitTask(TelegramAccount::forgetDatabaseKey(8, store));
  EXPECT_TRUE(debug.contains("database key not removed: "));
}

// A store whose reads wait until the test lets them through.
class GatedStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override {
    // The read stays suspended here until open() completes the gate, which lets a test act while
    // the account is still waiting for its key.
    auto future = gate_.future();
    co_await future;
    co_return std::nullopt;
  }
  QCoro::Task<void> write(QString, QString) override { co_return; }
  QCoro::Task<void> remove(QString) override { co_return; }
  void open() { gate_.complete(); }

 private:
  Completer<void> gate_;
};

// The order matters: the start waits on the key, disposal runs to its end, and the read returns
// afterwards. The resumed start must see the disposal and neither open the database nor report a
// missing key.
TEST_F(TelegramAccountTest, ADisposalWhileTheKeyIsReadSendsNoParameters) {
  GatedStore gated;
  environment.secureStore = &gated;
  auto& a = startAccount();
  DebugLines debug;
  test::awaitTask(a.dispose());
  // Opened after the disposal, so the waiting read finishes and the start gets its chance to go
  // on.
  gated.open();
  settle();
  EXPECT_TRUE(sent("setTdlibParameters").empty());
  EXPECT_FALSE(debug.contains("database key unavailable"));
}

TEST_F(TelegramAccountTest, TheNetworkKindIsReportedOnceTheConnectionIsReady) {
  std::optional<std::string> kind;
  // The lambda captures the variable by reference, so each case changes the answer without a new
  // account.
  environment.networkType = [&]() -> QCoro::Task<std::optional<std::string>> { co_return kind; };
  auto& a = startAccount();
  standIn().on("setNetworkType").answer(si::ok());
  const int client = a.client().clientId();
  struct Case {
    std::optional<std::string> kind;
    const char* type;  // nullptr: nothing sent
  };
  for (const Case& c : {Case{std::nullopt, nullptr}, Case{"wifi", "networkTypeWiFi"},
                        Case{"mobile", "networkTypeMobile"}, Case{"roaming", "networkTypeMobileRoaming"},
                        Case{"none", "networkTypeNone"}, Case{"satellite", "networkTypeOther"}}) {
    SCOPED_TRACE(c.kind.value_or("nothing"));
    kind = c.kind;
    // Requests add up over the cases, so each one is measured against the count before it.
    const auto before = sent("setNetworkType").size();
    // Leaving the ready state first makes the second update a fresh connection, which is what
    // triggers the report.
    standIn().push(client, si::updateConnectionState("connectionStateConnecting"));
    standIn().push(client, si::updateConnectionState("connectionStateReady"));
    settle();
    const auto requests = sent("setNetworkType");
    // An unknown network sends nothing, while a kind with no match of its own, such as satellite,
    // is sent as networkTypeOther.
    ASSERT_EQ(requests.size(), before + (c.type ? 1 : 0));
    if (c.type) {
      EXPECT_EQ(requests.back().request["type"]["@type"], c.type);
    }
  }
  EXPECT_EQ(a.connectionState.value()->getConstructor(), "connectionStateReady");
}

// Error 500 is logged and leaves the list open for another try; 404 marks its end. Of the three
// calls, the last sends nothing, which leaves two requests.
TEST_F(TelegramAccountTest, StoriesStopLoadingAtTheirEnd) {
  auto& a = startAccount();
  DebugLines debug;
  standIn().on("loadActiveStories").fail(500, "Busy");
  test::awaitTask(a.loadStories());
  EXPECT_TRUE(debug.contains("loadActiveStories failed: "));
  EXPECT_FALSE(a.storiesFullyLoaded);
  standIn().on("loadActiveStories").fail(404, "Not Found");
  test::awaitTask(a.loadStories());
  EXPECT_TRUE(a.storiesFullyLoaded);
  test::awaitTask(a.loadStories());
  const auto requests = sent("loadActiveStories");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].request["story_list"]["@type"], "storyListMain");
}

// The id has to fit a positive signed 32-bit integer: 2147483647 passes and 2147483648 does not.
// The hash must have exactly 32 digits, so 31, 33, an uppercase letter, the letter g and a
// trailing line break are each refused.
TEST(TelegramCredentials, ValidityNeedsAPositiveIdAndThirtyTwoLowercaseHexDigits) {
  const std::string good = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::int64_t id;
    std::string hash;
    bool valid;
  };
  for (const Case& c : {Case{1, good, true}, Case{0, good, false}, Case{-5, good, false},
                        Case{1, "0123456789ABCDEF0123456789abcdef", false}, Case{1, good.substr(1), false},
                        Case{1, good + "0", false}, Case{1, "0123456789abcdeg0123456789abcdef", false},
                        Case{1, good + "\n", false}, Case{2147483647, good, true}, Case{2147483648, good, false}}) {
    EXPECT_EQ((TelegramCredentials{c.id, QString::fromStdString(c.hash)}.isValid()), c.valid) << c.id << " " << c.hash;
  }
}

// The accepted form is an optional single plus, 99966, a digit from 1 to 3 and four more digits.
// So 99966 2 1234 passes, while a sixth digit of 0 or 4, a missing or extra digit, a blank or a
// second plus fails.
TEST(TestDcPhone, MatchesOnlyTheTestNumberPattern) {
  struct Case {
    const char* phone;
    bool test;
  };
  for (const Case& c :
       {Case{"9996621234", true}, Case{"+9996611234", true}, Case{"9996631234", true}, Case{"9996601234", false},
        Case{"9996641234", false}, Case{"999662123", false}, Case{"99966212345", false}, Case{"99966 21234", false},
        Case{"++9996621234", false}, Case{"", false}}) {
    EXPECT_EQ(isTestDcPhone(c.phone), c.test) << c.phone;
  }
}

// Compiles just for content types with a caption field, so one helper builds all the media cases
// below.
template <typename Content>
std::shared_ptr<const td_api::MessageContent> captioned(std::shared_ptr<const td_api::FormattedText> caption) {
  auto content = std::make_shared<Content>();
  content->caption = std::move(caption);
  return content;
}

// The text message holds the very same formatted text object as the media, so a result of null
// there shows that the content's kind decides.
TEST(AccountHelpers, CaptionOfReadsTheCaptionOfMediaOnly) {
  const auto caption =
      std::make_shared<const td_api::FormattedText>("look", std::vector<std::shared_ptr<const td_api::TextEntity>>{});
  auto text = std::make_shared<td_api::MessageText>();
  text->text = caption;
  struct Case {
    const char* name;
    std::shared_ptr<const td_api::MessageContent> content;
    bool captioned;
  };
  for (const Case& c :
       {Case{"photo", captioned<td_api::MessagePhoto>(caption), true},
        Case{"video", captioned<td_api::MessageVideo>(caption), true},
        Case{"document", captioned<td_api::MessageDocument>(caption), true},
        Case{"audio", captioned<td_api::MessageAudio>(caption), true},
        Case{"animation", captioned<td_api::MessageAnimation>(caption), true},
        Case{"voice note", captioned<td_api::MessageVoiceNote>(caption), true}, Case{"text", text, false},
        Case{"video note", std::make_shared<td_api::MessageVideoNote>(), false}, Case{"null", nullptr, false}}) {
    // Compares pointers, not text: the helper must return the message's own caption and not a
    // copy.
    EXPECT_EQ(captionOf(c.content.get()), c.captioned ? caption.get() : nullptr) << c.name;
  }
}

// Channels and supergroups share one TDLib type and differ in its flag, so the type alone isn't
// enough. A chat without a type counts as no channel.
TEST(AccountHelpers, IsChannelOnlyForChannelSupergroups) {
  struct Case {
    const char* name;
    std::shared_ptr<const td_api::ChatType> type;
    bool channel;
  };
  for (const Case& c :
       {Case{"channel", std::make_shared<td_api::ChatTypeSupergroup>(5, true), true},
        Case{"supergroup", std::make_shared<td_api::ChatTypeSupergroup>(5, false), false},
        Case{"basic group", std::make_shared<td_api::ChatTypeBasicGroup>(5), false},
        Case{"private", std::make_shared<td_api::ChatTypePrivate>(5), false}, Case{"no type", nullptr, false}}) {
    td_api::Chat chat;
    chat.type = c.type;
    EXPECT_EQ(isChannel(chat), c.channel) << c.name;
  }
}

// A user whose type is missing counts as no bot, as does a deleted one.
TEST(AccountHelpers, IsBotOnlyForBotUsers) {
  struct Case {
    const char* name;
    std::shared_ptr<const td_api::UserType> type;
    bool bot;
  };
  for (const Case& c :
       {Case{"bot", std::make_shared<td_api::UserTypeBot>(), true},
        Case{"regular", std::make_shared<td_api::UserTypeRegular>(), false},
        Case{"deleted", std::make_shared<td_api::UserTypeDeleted>(), false}, Case{"no type", nullptr, false}}) {
    td_api::User user;
    user.type = c.type;
    EXPECT_EQ(isBot(user), c.bot) << c.name;
  }
}

// A folder's number must survive the round trip from list to key and back.
TEST(ChatListKeys, KeysNameListsAndReadBack) {
  EXPECT_EQ(chatListKey(td_api::ChatListFolder(12)), "folder:12");
  EXPECT_EQ(chatListKey(*td_api::ChatListMain::instance()), "main");
  EXPECT_EQ(chatListKey(*td_api::ChatListArchive::instance()), "archive");
  const auto folder = std::dynamic_pointer_cast<const td_api::ChatListFolder>(chatListFromKey("folder:12"));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->chatFolderId, 12);
  // Unknown and empty keys fall back to the main list, so a stored key that has no list still
  // opens something.
  for (const char* key : {"main", "hidden", "", "type:bots"}) {
    EXPECT_EQ(chatListFromKey(key)->getConstructor(), "chatListMain") << key;
  }
  EXPECT_EQ(chatListFromKey("archive")->getConstructor(), "chatListArchive");
  // A folder key without a valid number is refused with an exception, unlike the unknown keys
  // above, which fall back.
  EXPECT_THROW(chatListFromKey("folder:x"), std::invalid_argument);
  EXPECT_THROW(chatListFromKey("folder:"), std::invalid_argument);
}

}  // namespace
}  // namespace norvel
