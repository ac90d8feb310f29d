#include "app/state/network_credentials.h"

#include "app/core/secure_store.h"
#include "app/state/providers.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

namespace norvel {
namespace {

const TelegramCredentials kBuiltIn{777, "ffffffffffffffffffffffffffffffff"};
const TelegramCredentials kStored{12345, "0123456789abcdef0123456789abcdef"};

std::optional<TelegramCredentials> load(MemorySecureStore& store, std::optional<TelegramCredentials> builtIn) {
  return test::awaitTask(AppConfig::loadCredentials(store, builtIn));
}

TEST(AppConfig, TheBuiltInPairWinsOverTheStore) {
  MemorySecureStore store;
  test::awaitTask(AppConfig::saveCredentials(store, kStored));
  EXPECT_EQ(load(store, kBuiltIn), kBuiltIn);
  // And the store is not read: a failing store does not matter.
  store.failNext(2);
  EXPECT_EQ(load(store, kBuiltIn), kBuiltIn);
}

TEST(AppConfig, ASavedPairIsLoadedUnchanged) {
  MemorySecureStore store;
  test::awaitTask(AppConfig::saveCredentials(store, kStored));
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
  EXPECT_EQ(store.keys, QStringList{QStringLiteral("velq.tg.api_id")});
}

TEST(AppConfig, SecureStoreFailuresReachTheCaller) {
  MemorySecureStore store;
  store.failNext(1);
  EXPECT_THROW(test::awaitTask(AppConfig::saveCredentials(store, kStored)), SecureStoreError);
  EXPECT_TRUE(store.values().empty());
  store.failNext(1);
  EXPECT_THROW(load(store, std::nullopt), SecureStoreError);
}

TEST(AppConfig, TheCredentialsHolderSavesThroughTheSecureStore) {
  if (AppConfig::builtInCredentials()) GTEST_SKIP() << "this build carries its own pair";
  auto secure = std::make_shared<MemorySecureStore>();
  ProviderContainer container({credentialsStoreProvider.overrideWithValue(AppConfig::credentialsStore(secure))});
  auto keep = container.listen(credentialsProvider, [](const auto&, const auto&) {});
  for (int i = 0; i < 50 && container.read(credentialsProvider).isLoading(); ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(container.read(credentialsProvider).hasValue());
  EXPECT_EQ(container.read(credentialsProvider).value(), std::nullopt);
  test::awaitTask(container.notifier(credentialsProvider).save(kStored));
  EXPECT_EQ(secure->values().at("velq.tg.api_id"), "12345");
  EXPECT_EQ(container.read(credentialsProvider).value(), kStored);
}

}  // namespace
}  // namespace norvel
