/*
 * Checks where the Telegram API credentials come from and when the secure store is touched. A
 * built-in pair wins; otherwise the id and then the hash are read from the store, and the pair
 * counts only if both are valid. The later tests cover a mark in the preferences telling whether a
 * pair may be stored, which lets a start skip the secure store. Several small stores record the
 * calls made to them, so that the order of steps and reads left out can be checked. Tests going
 * through credentialsStore() are skipped in a build with its own pair.
 */
#include "app/state/network_credentials.h"

#include "app/core/secure_store.h"
#include "app/state/preferences.h"
#include "app/state/providers.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel {
namespace {

// The two pairs differ in both id and hash, so a comparison tells which source a load answered
// from.
const TelegramCredentials kBuiltIn{777, "ffffffffffffffffffffffffffffffff"};
const TelegramCredentials kStored{12345, "0123456789abcdef0123456789abcdef"};

// Waits for the load to finish and lets its exceptions through. Passing the built-in pair as an
// argument makes these tests independent of the one the build may carry.
std::optional<TelegramCredentials> load(MemorySecureStore& store, std::optional<TelegramCredentials> builtIn) {
  return test::awaitTask(AppConfig::loadCredentials(store, builtIn));
}

TEST(AppConfig, TheBuiltInPairWinsOverTheStore) {
  MemorySecureStore store;
  test::awaitTask(AppConfig::saveCredentials(store, kStored));
  EXPECT_EQ(load(store, kBuiltIn), kBuiltIn);
  // And the store is not read: a failing store does not matter.
  store.failNext(2);
  // Two failures are armed, enough for an id read and a hash read, so a load that touched the
  // store would throw.
  EXPECT_EQ(load(store, kBuiltIn), kBuiltIn);
}

TEST(AppConfig, ASavedPairIsLoadedUnchanged) {
  MemorySecureStore store;
  test::awaitTask(AppConfig::saveCredentials(store, kStored));
  // The id is kept as decimal text, since the store holds strings only.
  EXPECT_EQ(store.values().at("velq.tg.api_id"), "12345");
  EXPECT_EQ(store.values().at("velq.tg.api_hash"), kStored.apiHash);
  EXPECT_EQ(load(store, std::nullopt), kStored);
}

TEST(AppConfig, StoredValuesThatAreAbsentMalformedOrInvalidGiveNothing) {
  struct Case {
    const char* name;
    std::optional<QString> id;
    std::optional<QString> hash;
  };
  // An absent value is told apart from a malformed one by std::nullopt. The short hash has 16
  // digits instead of 32, and the upper-case one has the right length but capitals in its first
  // half.
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt, std::nullopt},
      {"no hash", "12345", std::nullopt},
      {"no id", std::nullopt, kStored.apiHash},
      {"id zero", "0", kStored.apiHash},
      {"negative id", "-5", kStored.apiHash},
      {"id not decimal", "12a", kStored.apiHash},
      {"upper-case hash", "12345", "0123456789ABCDEF0123456789abcdef"},
      {"short hash", "12345", "0123456789abcdef"},
  };
  for (const Case& c : cases) {
    MemorySecureStore store;
    // Raw keys are written because saveCredentials() takes a numeric id and could not store a text
    // such as "12a".
    if (c.id) test::awaitTask(store.write("velq.tg.api_id", *c.id));
    if (c.hash) test::awaitTask(store.write("velq.tg.api_hash", *c.hash));
    EXPECT_EQ(load(store, std::nullopt), std::nullopt) << c.name;
  }
}

// A store that keeps nothing and notes the keys it is asked for.
class KeysReadStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    keys.append(key);
    co_return std::nullopt;
  }
  QCoro::Task<void> write(QString, QString) override { co_return; }
  QCoro::Task<void> remove(QString) override { co_return; }
  QStringList keys;
};

TEST(AppConfig, WithoutAStoredIdTheHashIsNotLookedUp) {
  KeysReadStore store;
  EXPECT_EQ(test::awaitTask(AppConfig::loadCredentials(store, std::nullopt)), std::nullopt);
  // Equality with this one-item list shows both that the id is asked for first and that its
  // absence ends the load.
  EXPECT_EQ(store.keys, QStringList{QStringLiteral("velq.tg.api_id")});
}

TEST(AppConfig, SecureStoreFailuresReachTheCaller) {
  MemorySecureStore store;
  store.failNext(1);
  EXPECT_THROW(test::awaitTask(AppConfig::saveCredentials(store, kStored)), SecureStoreError);
  // Only the first write was set to fail, so an empty store shows that the save stopped there and
  // did not go on to the hash.
  EXPECT_TRUE(store.values().empty());
  // Armed again because the save above used up the one failure.
  store.failNext(1);
  EXPECT_THROW(load(store, std::nullopt), SecureStoreError);
}

TEST(AppConfig, TheCredentialsHolderSavesThroughTheSecureStore) {
  // A built-in pair would be found at once, and the empty value expected before the save could not
  // hold.
  if (AppConfig::builtInCredentials()) GTEST_SKIP() << "this build carries its own pair";
  auto secure = std::make_shared<MemorySecureStore>();
  ProviderContainer container({credentialsStoreProvider.overrideWithValue(AppConfig::credentialsStore(secure))});
  // Held to the end of the test, so that the provider keeps a listener between the reads.
  auto keep = container.listen(credentialsProvider, [](const auto&, const auto&) {});
  // The first load is asynchronous. The limit of 50 passes turns a load that never ends into a
  // failed assertion instead of a hang.
  for (int i = 0; i < 50 && container.read(credentialsProvider).isLoading(); ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(container.read(credentialsProvider).hasValue());
  EXPECT_EQ(container.read(credentialsProvider).value(), std::nullopt);
  test::awaitTask(container.notifier(credentialsProvider).save(kStored));
  EXPECT_EQ(secure->values().at("velq.tg.api_id"), "12345");
  EXPECT_EQ(container.read(credentialsProvider).value(), kStored);
}

// A store over a memory store that notes every key read.
class NotingStore final : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override {
    // Noted before the key is moved into the inner call, after which its content can no longer be
    // relied on.
    keysRead.append(key);
    return inner.read(std::move(key));
  }
  QCoro::Task<void> write(QString key, QString value) override { return inner.write(std::move(key), std::move(value)); }
  QCoro::Task<void> remove(QString key) override { return inner.remove(std::move(key)); }
  // Public so that a test can put a pair in place without going through the noting wrapper.
  MemorySecureStore inner;
  QStringList keysRead;
};

// A profile's settings file as a test writes it, with the stored pair's mark given as the
// file's own JSON text (empty: no mark).
std::shared_ptr<Preferences> settingsWithMark(const QTemporaryDir& dir, const QByteArray& markJson) {
  const QString path = QDir(dir.path()).filePath(QStringLiteral("preferences.json"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  // The mark brings its own comma, so an empty one still leaves valid JSON: {"locale": {"s":
  // "en"}}.
  const QByteArray mark = markJson.isEmpty() ? QByteArray() : "\"credentials.mayBeStored\": " + markJson + ", ";
  file.write("{" + mark + "\"locale\": {\"s\": \"en\"}}");
  // Closing flushes the text, which has to be in the file before it is opened as preferences.
  file.close();
  return Preferences::open(path);
}

TEST(StoredCredentialsMark, OnlyAProfileMarkedAsHoldingNoneSkipsTheRead) {
  if (AppConfig::builtInCredentials()) GTEST_SKIP() << "this build carries its own pair";
  struct Case {
    const char* name;
    QByteArray mark;
    bool read;
  };
  // Only a readable boolean false skips the store. In doubt the store is read, because a needless
  // read costs little while a wrong skip would hide a saved pair.
  const std::vector<Case> cases = {
      {"marked as holding none", R"({"b": false})", false},
      {"marked as holding some", R"({"b": true})", true},
      {"no mark: a profile from before it", "", true},
      {"a mark of another kind", R"({"s": "false"})", true},
      {"a mark of an unknown shape", R"([1, 2])", true},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    auto settings = settingsWithMark(dir, c.mark);
    // Makes sure the file was accepted even with an odd mark, so that a case does not pass merely
    // because the settings could not be read.
    ASSERT_EQ(settings->opened(), Preferences::Opened::Read) << c.name;
    auto secure = std::make_shared<NotingStore>();
    // Saved into the inner store directly, which leaves the mark as the case wrote it. A pair is
    // there in every case, so an empty result can only come from skipping the read.
    test::awaitTask(AppConfig::saveCredentials(secure->inner, kStored));
    const auto store = AppConfig::credentialsStore(secure, settings);
    const std::optional<TelegramCredentials> loaded = test::awaitTask(store->load());
    EXPECT_EQ(loaded, c.read ? std::optional(kStored) : std::nullopt) << c.name;
    EXPECT_EQ(secure->keysRead.isEmpty(), !c.read) << c.name;
  }
}

TEST(StoredCredentialsMark, ASaveMarksTheProfileOnDiskBeforeStoringThePair) {
  if (AppConfig::builtInCredentials()) GTEST_SKIP() << "this build carries its own pair";
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("preferences.json"));
  auto settings = Preferences::open(path);
  ASSERT_EQ(settings->opened(), Preferences::Opened::Fresh);
  // Starts from "none stored", so a true mark on disk can only come from the save below.
  AppConfig::markNoneStored(*settings);
  EXPECT_FALSE(AppConfig::mayHoldStored(*settings));
  // The pair's store sees the mark on disk already when its first value is written.
  class CheckingStore final : public SecureStore {
   public:
    explicit CheckingStore(QString settingsPath) : path_(std::move(settingsPath)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { return inner.read(std::move(key)); }
    QCoro::Task<void> write(QString key, QString value) override {
      QFile file(path_);
      // Reads the file itself, since the settings object may hold changes not yet written. A file
      // that cannot be opened or decoded counts as unmarked.
      const std::optional<QVariantMap> onDisk =
          file.open(QIODevice::ReadOnly) ? decodePreferences(file.readAll()) : std::nullopt;
      markedOnDisk.push_back(onDisk && onDisk->value(QStringLiteral("credentials.mayBeStored")) == QVariant(true));
      return inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<void> remove(QString key) override { return inner.remove(std::move(key)); }
    MemorySecureStore inner;
    std::vector<bool> markedOnDisk;

   private:
    QString path_;
  };
  auto secure = std::make_shared<CheckingStore>(path);
  const auto store = AppConfig::credentialsStore(secure, settings);
  test::awaitTask(store->save(kStored));
  // A save makes two writes, one for the id and one for the hash, and both must find the mark in
  // place.
  EXPECT_EQ(secure->markedOnDisk, (std::vector<bool>{true, true}));
  // The next start reads the pair.
  EXPECT_TRUE(AppConfig::mayHoldStored(*Preferences::open(path)));
  EXPECT_EQ(test::awaitTask(store->load()), kStored);
}

TEST(StoredCredentialsMark, APairIsNotStoredWhenTheMarkCannotBeWritten) {
  if (AppConfig::builtInCredentials()) GTEST_SKIP() << "this build carries its own pair";
  QTemporaryDir dir;
  auto settings = Preferences::open(QDir(dir.path()).filePath(QStringLiteral("preferences.json")));
  AppConfig::markNoneStored(*settings);
  // Gets the "none stored" mark onto disk before the writer is replaced, so the failure below
  // belongs to the save.
  settings->sync();
  settings->setWriter([](const QString&, const QByteArray&) { throw std::runtime_error("disk full"); });
  auto secure = std::make_shared<MemorySecureStore>();
  const auto store = AppConfig::credentialsStore(secure, settings);
  // The writer's std::runtime_error reaches the caller as a SecureStoreError, the same kind that a
  // failing secure store gives.
  EXPECT_THROW(test::awaitTask(store->save(kStored)), SecureStoreError);
  // A pair stored behind a mark that says none would be passed over at the next start, so the save
  // gives up before its first write.
  EXPECT_TRUE(secure->values().empty());
}

TEST(StoredCredentialsMark, APairFoundPastTheMarkTurnsItBack) {
  QTemporaryDir dir;
  auto settings = Preferences::open(QDir(dir.path()).filePath(QStringLiteral("preferences.json")));
  AppConfig::markNoneStored(*settings);
  MemorySecureStore secure;
  // Looks in the store although the mark says there is nothing; an empty result leaves the mark as
  // it was.
  EXPECT_EQ(test::awaitTask(AppConfig::loadPastMark(secure, *settings)), std::nullopt);
  EXPECT_FALSE(AppConfig::mayHoldStored(*settings));
  // Stored by a program that keeps no mark.
  test::awaitTask(AppConfig::saveCredentials(secure, kStored));
  EXPECT_EQ(test::awaitTask(AppConfig::loadPastMark(secure, *settings)), kStored);
  EXPECT_TRUE(AppConfig::mayHoldStored(*settings));
  // Nothing is left pending, so the corrected mark does not wait for a later sync.
  EXPECT_FALSE(settings->pending());
}

}  // namespace
}  // namespace norvel
