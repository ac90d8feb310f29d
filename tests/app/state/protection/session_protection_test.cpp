/*
 * Checks two hooks of the session services: checkMessage, which gives the file guard's verdict on
 * a message, and appLockEnabled, which tells whether the app lock is on. Both are read from
 * sessionServicesProvider in a small container over a temporary preferences file and called
 * directly, without starting an account.
 */
#include "app/core/async/clock.h"
#include "app/core/secure_store.h"
#include "app/state/app_lock_notifier.h"
#include "app/state/session/session_scope.h"
#include "app/state/settings_notifier.h"
#include "support/await_task.h"
#include "tdlib_ex/td_api.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel {
namespace {

// The sender, user 20, differs from the 99 that the tests pass to checkMessage.
std::shared_ptr<td_api::Message> incomingDocument(const char* name) {
  auto doc = std::make_shared<td_api::Document>();
  doc->fileName = name;
  auto content = std::make_shared<td_api::MessageDocument>();
  content->document = doc;
  auto m = std::make_shared<td_api::Message>();
  m->chatId = 10;
  m->senderId = std::make_shared<td_api::MessageSenderUser>(20);
  m->content = content;
  return m;
}

TEST(SessionProtection, NewMessagesAreCheckedByTheFileGuard) {
  QTemporaryDir dir;
  ManualClock clock;
  auto prefs = Preferences::open(dir.filePath("prefs.json"));
  ProviderContainer container(
      {sharedPreferencesProvider.overrideWithValue(prefs), clockProvider.overrideWithValue(&clock)});
  const auto services = container.read(sessionServicesProvider);
  ASSERT_TRUE(services->checkMessage);
  const FileGuardSettings guard;
  EXPECT_EQ(services->checkMessage(guard, *incomingDocument("setup.exe"), 99), (FileVerdict{"windows", "exe"}));
  EXPECT_EQ(services->checkMessage(guard, *incomingDocument("notes.pdf"), 99), std::nullopt);
  // The hook accepts more than whole messages: a bare text content is taken and gives no verdict.
  EXPECT_EQ(services->checkMessage(guard, td_api::MessageText(), 99), std::nullopt);
}

TEST(SessionProtection, NotificationPreviewsFollowTheLock) {
  QTemporaryDir dir;
  ManualClock clock;
  auto prefs = Preferences::open(dir.filePath("prefs.json"));
  auto store = std::make_shared<MemorySecureStore>();
  ProviderContainer container({sharedPreferencesProvider.overrideWithValue(prefs),
                               clockProvider.overrideWithValue(&clock), secureStoreProvider.overrideWithValue(store)});
  const auto services = container.read(sessionServicesProvider);
  ASSERT_TRUE(services->appLockEnabled);
  EXPECT_FALSE(services->appLockEnabled());
  test::awaitTask(container.notifier(appLockProvider).enable("123456"));
  // The same services object is asked again, so the hook must look at the lock when called, not
  // when the services were built.
  EXPECT_TRUE(services->appLockEnabled());

  // Without a secure store the stored switch still counts.
  ProviderContainer bare({sharedPreferencesProvider.overrideWithValue(prefs), clockProvider.overrideWithValue(&clock)});
  // This container shares just the preferences and the clock with the first, so the answer comes
  // from what enable() stored there.
  EXPECT_TRUE(bare.read(sessionServicesProvider)->appLockEnabled());
}

}  // namespace
}  // namespace norvel
