#include "app/state/session/session_scope.h"

#include "app/core/tdlib/td_client.h"
#include "app/state/file_guard_journal.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/account_journals.h"
#include "support/log_capture.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace norvel {
namespace {

namespace si = stand_in;
using si::Json;
using td_api::TdObjectPtr;

si::TdStandIn& standIn() { return si::TdStandIn::instance(); }

// Events are processed while waiting, so answers can arrive; after five seconds the result is
// false and the caller's assertion fails.
bool settleUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

// The account's archive as the session drives it: the switches it was given, in order.
class RecordingArchive final : public AccountMessageArchive {
 public:
  // The list belongs to the fixture and is held by reference, because the archive itself is handed
  // over to the account and is out of the test's reach.
  explicit RecordingArchive(std::vector<std::pair<bool, bool>>& flags) : flags_(flags) {}
  void setKept(bool keepDeleted, bool keepEditHistory) override { flags_.emplace_back(keepDeleted, keepEditHistory); }

 private:
  std::vector<std::pair<bool, bool>>& flags_;
};

constexpr std::int64_t kChat = 100;
constexpr std::int64_t kOtherChat = 200;

// The name is what the scripted file check looks up. The downloaded count is the state at the
// moment of the message, which may be out of date when a quarantine reads it.
Json document(std::int32_t fileId, const std::string& name, std::int64_t downloaded = 0) {
  return Json{{"@type", "messageDocument"},
              {"document",
               {{"@type", "document"},
                {"file_name", name},
                {"mime_type", "application/octet-stream"},
                {"minithumbnail", nullptr},
                {"thumbnail", nullptr},
                {"document", si::file({.id = fileId, .size = 5000, .downloadedSize = downloaded})}}},
              {"caption", si::formattedText("")}};
}

// The sender stays user 5 even for outgoing messages; the direction is carried by the flag alone.
Json incoming(std::int64_t id, std::int64_t chatId, Json content = nullptr, bool outgoing = false) {
  return si::message({.id = id,
                      .chatId = chatId,
                      .senderUserId = 5,
                      .date = 1'700'000'123,
                      .isOutgoing = outgoing,
                      .text = "hi",
                      .content = std::move(content)});
}

// What one run recorded and the answers its callbacks give. It is replaced as a whole in SetUp(),
// so a table row must fill in its verdicts after that call.
struct Services {
  std::vector<std::string> events;
  std::map<QString, FileVerdict> verdicts;  // by file name
  bool locked = false;
};

class SessionScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standIn().reset();
    standIn().on("setOption").answer(si::ok());
    standIn().on("getAuthorizationState").answer({{"@type", "authorizationStateReady"}});
    // Plain successes for the quarantine's and the cleanup's requests. Tests that need a delay or
    // an error put their own rule on top before the scope is started.
    standIn().on("cancelDownloadFile").answer(si::ok());
    standIn().on("deleteFile").answer(si::ok());
    standIn().on("deleteMessages").answer(si::ok());
    standIn()
        .on("optimizeStorage")
        .answer(Json{{"@type", "storageStatistics"}, {"size", 0}, {"count", 0}, {"by_chat", Json::array()}});
    // A signed-in account of slot 3 (user 777) over a real client of the stand-in: requests go
    // out as TDLib JSON, updates come back through the client.
    si::ScriptedAccount script;
    script.me = si::user({.id = 777, .firstName = "Me"});
    script.install(standIn());
    // Emptied before the account exists, since starting it may already set the switches and table
    // rows reuse the same list.
    archiveFlags.clear();
    AccountEnvironment environment = accounts.environment();
    environment.archiveFactory = [this](const QString&) { return std::make_unique<RecordingArchive>(archiveFlags); };
    account = std::shared_ptr<TelegramAccount>(test::awaitTask(
        TelegramAccount::start(3, {12345, "0123456789abcdef0123456789abcdef"}, "en", std::move(environment))));
    flush();
    // The chats are made known before any scope exists, so their titles are there when a blocked
    // file is journalled: "Ann" in the expected entries is this chat.
    standIn().push(clientId(),
                   si::updateNewChat(si::chat({.id = kChat, .type = si::chatTypePrivate(5), .title = "Ann"})));
    standIn().push(clientId(),
                   si::updateNewChat(si::chat({.id = kOtherChat, .type = si::chatTypePrivate(6), .title = "Bob"})));
    // A fresh store and record for every run, also for the runs of a table.
    record = Services();
    store = Preferences::open(dir.filePath(QString("prefs%1.json").arg(++runs)));
    services = std::make_shared<SessionServices>();
    // The callbacks reach the record through the fixture when they are called, so values a test
    // sets after SetUp() still count. They share one list, which makes the order between sounds,
    // notifications and saving visible.
    services->playSound = [this](const QString& s) { record.events.push_back("sound " + s.toStdString()); };
    services->showNotification = [this](const TdObjectPtr&, bool preview) {
      record.events.push_back(std::string("notify preview=") + (preview ? "yes" : "no"));
    };
    services->autoSaveToGallery = [this](TelegramAccount&, TdObjectPtr, QStringList) -> QCoro::Task<void> {
      record.events.push_back("auto-save");
      co_return;
    };
    services->messageIdChanged = [this](std::int64_t chat, std::int64_t from, std::int64_t to) {
      record.events.push_back("id " + std::to_string(chat) + " " + std::to_string(from) + "->" + std::to_string(to));
    };
    services->appLockEnabled = [this] { return record.locked; };
    services->checkMessage = [this](const FileGuardSettings& guard, const td_api::TdObject& message,
                                    std::int64_t) -> std::optional<FileVerdict> {
      if (!guard.enabled) return std::nullopt;
      const Json j = message.toJson();
      if (!j["content"].contains("document")) return std::nullopt;
      auto it = record.verdicts.find(QString::fromStdString(j["content"]["document"]["file_name"].get<std::string>()));
      if (it == record.verdicts.end()) return std::nullopt;
      return it->second;
    };
    // The container hands out these very objects, so a test may still change the services or the
    // account's chats until the scope is made.
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        accountProvider.overrideWithValue(account),
        sessionServicesProvider.overrideWithValue(services),
    });
    flush();
  }
  void TearDown() override {
    scope.reset();
    container.reset();
    account.reset();
    flush();
  }

  // Until the traffic with the stand-in has come to rest: every queued text dispatched and
  // no new request or answer over a few turns (a quarantine is a chain of round trips).
  void flush() {
    // The largest possible value cannot equal a real count, so at least two rounds run before the
    // traffic is taken to be at rest.
    std::size_t last = static_cast<std::size_t>(-1);
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(settleUntil([] { return TdReceiver::instance().dispatchedTexts() >= standIn().stats().queued; }));
      // Dispatched texts may have resumed coroutines that send new requests, and these must run
      // before the counts are taken.
      for (int j = 0; j < 10; ++j) QCoreApplication::processEvents();
      // Both numbers only grow during a flush, so an equal sum means that neither a new text nor a
      // new request came in.
      const std::size_t now = standIn().stats().queued + standIn().requests().size();
      if (now == last) return;
      last = now;
    }
  }
  // Kept apart from SetUp() because several behaviours depend on what the scope finds when it is
  // made, such as storage limits or the open chat.
  void start(AppLifecycle lifecycle = AppLifecycle::Resumed) {
    scope = std::make_unique<SessionScopeState>(*container, lifecycle);
    flush();
  }
  SettingsNotifier& settings() { return container->notifier(settingsProvider); }
  void arrive(Json message) {
    standIn().push(clientId(), si::updateNewMessage(std::move(message)));
    flush();
  }
  // The "online" values sent so far.
  std::vector<bool> onlineSent() {
    std::vector<bool> out;
    for (const auto& r : standIn().requests(clientId(), "setOption")) {
      // The same request type also sets other TDLib options, so the name decides; the boolean sits
      // one level down, inside the option value object.
      if (r.request["name"] == "online") out.push_back(r.request["value"]["value"].get<bool>());
    }
    return out;
  }
  int clientId() const { return account->client().clientId(); }
  std::size_t sent(const std::string& type) { return standIn().requests(clientId(), type).size(); }
  std::vector<BlockedFileEntry> journal() { return container->read(blockedFilesProvider); }

  QTemporaryDir dir;
  int runs = 0;
  test::StandInAccounts accounts;
  // Declared before the account so that it outlives the archive, which keeps a reference to it.
  std::vector<std::pair<bool, bool>> archiveFlags;
  std::shared_ptr<TelegramAccount> account;
  std::shared_ptr<Preferences> store;
  std::shared_ptr<SessionServices> services;
  Services record;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<SessionScopeState> scope;
};

// ---- presence -----------------------------------------------------------------------------

TEST_F(SessionScopeTest, PresenceFollowsTheWindowAndGhostMode) {
  start(AppLifecycle::Resumed);
  scope->lifecycleChanged(AppLifecycle::Hidden);
  scope->lifecycleChanged(AppLifecycle::Inactive);
  scope->lifecycleChanged(AppLifecycle::Resumed);
  flush();
  // One value for the start and one for each change. Hidden and Inactive both send false, so an
  // unchanged value is sent again rather than left out.
  EXPECT_EQ(onlineSent(), (std::vector<bool>{true, false, false, true}));
  // The query belongs to the return to the front: the background start in the next test sends
  // none.
  EXPECT_EQ(sent("getAuthorizationState"), 1u);

  settings().setGhostMode(true);
  scope->lifecycleChanged(AppLifecycle::Paused);
  scope->lifecycleChanged(AppLifecycle::Resumed);
  flush();
  // The two changes add two values, both false: in ghost mode the account stays offline even with
  // the window in front. The return still asks for the authorization state, which brings the count
  // to two.
  EXPECT_EQ(onlineSent(), (std::vector<bool>{true, false, false, true, false, false}));
  EXPECT_EQ(sent("getAuthorizationState"), 2u);
}

TEST_F(SessionScopeTest, StartingInTheBackgroundIsOffline) {
  start(AppLifecycle::Detached);
  EXPECT_EQ(onlineSent(), std::vector<bool>{false});
  EXPECT_EQ(sent("getAuthorizationState"), 0u);
}

// ---- archive, storage, label --------------------------------------------------------------

TEST_F(SessionScopeTest, TheArchiveFlagsFollowTheSettings) {
  start();
  settings().setKeepDeleted(false);
  flush();
  settings().setKeepEditHistory(false);
  flush();
  // The first pair is the default state, with both switches on. Flushing after each setting gives
  // every change its own entry, and each entry repeats the switch that did not change.
  EXPECT_EQ(archiveFlags, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}, {false, false}}));
}

TEST_F(SessionScopeTest, TheStorageLimitsAreAppliedOnceAndTheirFailureLogged) {
  // Set before the scope starts, because the limits are read at that point.
  settings().setKeepMediaDays(3);
  standIn().on("optimizeStorage").fail(400, "STORAGE_BUSY");
  // Capturing begins before the start, since the failing request is sent from there.
  test::LogCapture log;
  start();
  // A limit changed while the scope is running sends no second request, so the count below stays
  // at one.
  settings().setMaxCacheGb(5);
  flush();
  ASSERT_EQ(sent("optimizeStorage"), 1u);
  const Json request = standIn().lastRequest("optimizeStorage")->request;
  // Days become seconds: 3 * 86400 = 259200.
  EXPECT_EQ(request["ttl"], 3 * 86400);
  EXPECT_EQ(request["size"], 2199023254528);  // no size limit
  std::vector<std::string> cleanup;
  for (const std::string& line : log.lines) {
    // Other parts may log as well, so just the lines that begin with the cleanup's own prefix are
    // counted.
    if (line.rfind("storage cleanup failed: ", 0) == 0) cleanup.push_back(line);
  }
  ASSERT_EQ(cleanup.size(), 1u);
  EXPECT_NE(cleanup[0].find("STORAGE_BUSY"), std::string::npos) << cleanup[0];
}

TEST_F(SessionScopeTest, NoLimitsNoCleanup) {
  start();
  EXPECT_EQ(sent("optimizeStorage"), 0u);
}

TEST_F(SessionScopeTest, TheSlotIsLabelledWithTheUsersName) {
  start();
  auto label = [&] {
    // A missing label is shown as its own text, so a failed comparison tells it apart from an
    // empty name.
    const auto labels = container->read(accountSlotsProvider).labels;
    return labels.count(3) ? labels.at(3) : QString("<none>");
  };
  standIn().push(clientId(), si::updateUser(si::user({.id = 777, .firstName = "Ann", .lastName = ""})));
  flush();
  EXPECT_EQ(label(), "Ann");
  // The names are joined with a space and trimmed as a whole: " Ann " and "Lee " give " Ann  Lee
  // ", and trimming the ends keeps the two inner spaces. In the step above, the empty last name
  // leaves a trailing space that is trimmed away.
  standIn().push(clientId(), si::updateUser(si::user({.id = 777, .firstName = " Ann ", .lastName = "Lee "})));
  flush();
  EXPECT_EQ(label(), "Ann  Lee");
}

// ---- sounds and notifications -------------------------------------------------------------

TEST_F(SessionScopeTest, SoundsAndNotificationsOfIncomingMessages) {
  struct Case {
    const char* name;
    AppLifecycle lifecycle;
    std::optional<std::int64_t> openChat;
    std::function<void(SettingsNotifier&)> settings;
    bool outgoing;
    std::vector<std::string> events;
  };
  // The rows turn on one choice: a message in the open chat with the window in front plays a
  // sound, any other incoming one gives a notification. Both have their own switch. Saving comes
  // first in each row and does not depend on either, not even for outgoing messages.
  const std::vector<Case> cases = {
      {"open chat in front", AppLifecycle::Resumed, kChat, {}, false, {"auto-save", "sound pop"}},
      {"open chat, sounds off",
       AppLifecycle::Resumed,
       kChat,
       [](auto& s) { s.setChatSounds(false); },
       false,
       {"auto-save"}},
      {"open chat behind", AppLifecycle::Hidden, kChat, {}, false, {"auto-save", "notify preview=yes"}},
      {"another chat in front", AppLifecycle::Resumed, kOtherChat, {}, false, {"auto-save", "notify preview=yes"}},
      {"notifications off",
       AppLifecycle::Hidden,
       std::nullopt,
       [](auto& s) { s.setNotifications(false); },
       false,
       {"auto-save"}},
      {"outgoing", AppLifecycle::Hidden, std::nullopt, {}, true, {"auto-save"}},
      {"preview off",
       AppLifecycle::Hidden,
       std::nullopt,
       [](auto& s) { s.setMessagePreview(false); },
       false,
       {"auto-save", "notify preview=no"}},
      {"hidden chat",
       AppLifecycle::Hidden,
       std::nullopt,
       [](auto& s) { s.setHidden(kChat, true); },
       false,
       {"auto-save", "notify preview=no"}},
  };
  std::int64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test framework has already run SetUp() once, so that state is taken down before the row
    // builds its own. The framework's own TearDown() later clears up after the last row.
    TearDown();
    SetUp();
    // Settings and the open chat come after SetUp(), which makes a new store and container, and
    // before the start, so the scope sees them from the beginning.
    if (c.settings) c.settings(settings());
    container->notifier(openChatProvider).set(c.openChat);
    start(c.lifecycle);
    arrive(incoming(id++, kChat, nullptr, c.outgoing));
    EXPECT_EQ(record.events, c.events);
  }
}

// The preview setting is still on here; the lock alone takes the text away, and the notification
// itself is kept.
TEST_F(SessionScopeTest, ALockedAppShowsNoPreview) {
  record.locked = true;
  start(AppLifecycle::Hidden);
  arrive(incoming(1, kChat));
  EXPECT_EQ(record.events, (std::vector<std::string>{"auto-save", "notify preview=no"}));
}

TEST_F(SessionScopeTest, AMutedChatGetsNoSoundOrNotification) {
  standIn().push(
      clientId(),
      si::updateNewChat(si::chat({.id = 300, .type = si::chatTypePrivate(7), .title = "Quiet", .muteFor = 3600})));
  // The chat is open and in front, which would normally give the "pop" sound, so its absence is
  // due to the mute.
  container->notifier(openChatProvider).set(300);
  start();
  arrive(incoming(1, 300));
  EXPECT_EQ(record.events, std::vector<std::string>{"auto-save"});
}

TEST_F(SessionScopeTest, ASentMessageChangesItsIdAndSoundsOnlyInFront) {
  start(AppLifecycle::Inactive);
  // TDLib gives a message a temporary id while it is being sent and reports the final one here
  // together with the old one.
  auto sendSucceeded = [&](std::int64_t oldId, std::int64_t newId) {
    standIn().push(clientId(), {{"@type", "updateMessageSendSucceeded"},
                                {"message", incoming(newId, kChat, nullptr, true)},
                                {"old_message_id", oldId}});
    flush();
  };
  sendSucceeded(-1, 50);
  scope->lifecycleChanged(AppLifecycle::Resumed);
  sendSucceeded(-2, 51);
  // The id change is passed on in both cases, since the message must be found under its new id
  // even in the background. The sound comes after it, and just for the second message.
  EXPECT_EQ(record.events, (std::vector<std::string>{"id 100 -1->50", "id 100 -2->51", "sound swoosh"}));
}

TEST_F(SessionScopeTest, EventsAfterTheScopeIsGoneAreNotHandled) {
  start(AppLifecycle::Hidden);
  scope.reset();
  // The client is still alive and delivers the message, so the empty record shows that the scope
  // gave up its subscriptions when it was destroyed.
  arrive(incoming(1, kChat));
  EXPECT_TRUE(record.events.empty());
}

// ---- quarantine ---------------------------------------------------------------------------

TEST_F(SessionScopeTest, ABlockedFileIsCancelledAndItsBytesDeletedEvenWhenTheyArrivedLater) {
  FileGuardSettings guard;
  // With automatic deletion off, the message is kept and just the file's bytes are at stake.
  guard.autoDelete = false;
  settings().setFileGuard(guard);
  record.verdicts["setup.exe"] = {"windows", "exe"};
  // Replaces the immediate answer from SetUp(), which opens a gap between the cancel request and
  // its reply in which more bytes can arrive.
  standIn().on("cancelDownloadFile").hold();
  start(AppLifecycle::Hidden);
  // The message's copy of the file shows nothing downloaded ...
  arrive(incoming(9, kChat, document(41, "setup.exe", 0)));
  ASSERT_EQ(sent("cancelDownloadFile"), 1u);
  EXPECT_EQ(standIn().lastRequest("cancelDownloadFile")->request["file_id"], 41);
  // ... but bytes land before the download is cancelled.
  standIn().push(clientId(), si::updateFile(si::file({.id = 41, .size = 5000, .downloadedSize = 1200})));
  flush();
  standIn().reply(*standIn().lastRequest("cancelDownloadFile"), si::ok());
  flush();
  // The message said 0 bytes and the later file update 1200. Deleting is therefore decided from
  // the file's state after the cancel is answered, not from the copy inside the message.
  ASSERT_EQ(sent("deleteFile"), 1u);
  EXPECT_EQ(standIn().lastRequest("deleteFile")->request["file_id"], 41);
  // TDLib is not even asked whether the message may be deleted, because the setting has already
  // ruled that out.
  EXPECT_EQ(sent("getMessageProperties"), 0u);
  EXPECT_EQ(sent("deleteMessages"), 0u);
  // Neither saved nor notified.
  EXPECT_TRUE(record.events.empty());
  // The entry takes the message's own date, not the time of the quarantine. Its last field tells
  // whether the message was deleted, so it is false although the file's bytes are gone.
  EXPECT_EQ(journal(), (std::vector<BlockedFileEntry>{{"setup.exe", "Ann", 1'700'000'123, false}}));
}

TEST_F(SessionScopeTest, NothingDownloadedNothingDeleted) {
  FileGuardSettings guard;
  guard.autoDelete = false;
  settings().setFileGuard(guard);
  record.verdicts["setup.exe"] = {"windows", "exe"};
  start(AppLifecycle::Hidden);
  arrive(incoming(9, kChat, document(41, "setup.exe", 0)));
  // The cancel goes out in any case, since a download may be starting; deleting needs bytes that
  // are really there.
  EXPECT_EQ(sent("cancelDownloadFile"), 1u);
  EXPECT_EQ(sent("deleteFile"), 0u);
  EXPECT_EQ(journal().size(), 1u);
}

// No guard settings are changed here, so automatic deletion is part of the defaults.
TEST_F(SessionScopeTest, AutoDeleteRemovesADeletableFileForTheUserOnly) {
  record.verdicts["app.apk"] = {"android", "apk"};
  standIn()
      .on("getMessageProperties")
      .where({{"chat_id", kChat}, {"message_id", 9}})
      .answer({{"@type", "messageProperties"}, {"can_be_deleted_only_for_self", true}});
  start(AppLifecycle::Hidden);
  arrive(incoming(9, kChat, document(42, "app.apk", 100)));
  EXPECT_EQ(sent("deleteFile"), 1u);
  ASSERT_EQ(sent("deleteMessages"), 1u);
  const Json request = standIn().lastRequest("deleteMessages")->request;
  EXPECT_EQ(request["chat_id"], kChat);
  EXPECT_EQ(request["message_ids"], Json::array({9}));
  // Without revoking, the message disappears for this user and stays with the other side.
  EXPECT_EQ(request["revoke"], false);
  EXPECT_EQ(journal(), (std::vector<BlockedFileEntry>{{"app.apk", "Ann", 1'700'000'123, true}}));
}

TEST_F(SessionScopeTest, MessagesThatStayAreJournalledAsNotDeleted) {
  struct Case {
    const char* name;
    FileVerdict verdict;
    bool canDeleteForSelf;
    std::size_t propertiesAsked;
  };
  // The first two rows allow deletion yet expect no question, because the verdict's kind already
  // excludes it. In the third the kind qualifies, so TDLib is asked once and its refusal decides.
  const std::vector<Case> cases = {
      {"a custom extension is never deleted", {"custom", "js"}, true, 0},
      {"a macro document is not a program", {"macros", "docm"}, true, 0},
      {"not deletable for the user alone", {"windows", "exe"}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    record.verdicts["f.bin"] = c.verdict;
    standIn()
        .on("getMessageProperties")
        .answer({{"@type", "messageProperties"}, {"can_be_deleted_only_for_self", c.canDeleteForSelf}});
    start(AppLifecycle::Hidden);
    arrive(incoming(9, kChat, document(43, "f.bin", 0)));
    EXPECT_EQ(sent("getMessageProperties"), c.propertiesAsked);
    EXPECT_EQ(sent("deleteMessages"), 0u);
    ASSERT_EQ(journal().size(), 1u);
    EXPECT_FALSE(journal()[0].deleted);
  }
}

TEST_F(SessionScopeTest, ATdlibFailureIsLoggedAndTheMessageJournalledAsKept) {
  record.verdicts["app.apk"] = {"android", "apk"};
  // The failure strikes after the cancel, at the question whether the message may be deleted, so
  // the entry must still be written with the message marked as kept.
  standIn().on("getMessageProperties").fail(400, "MESSAGE_NOT_FOUND");
  test::LogCapture log;
  start(AppLifecycle::Hidden);
  arrive(incoming(9, kChat, document(42, "app.apk", 0)));
  EXPECT_EQ(sent("deleteMessages"), 0u);
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_FALSE(journal()[0].deleted);
  ASSERT_FALSE(log.lines.empty());
  // Searching backwards from position 0 can match at the very start alone, so this tests for a
  // prefix.
  EXPECT_EQ(log.lines.back().rfind("file guard: ", 0), 0u) << log.lines.back();
  EXPECT_NE(log.lines.back().find("MESSAGE_NOT_FOUND"), std::string::npos);
}

TEST_F(SessionScopeTest, AQuarantineEndingAfterTheScopeWritesNoJournalEntry) {
  record.verdicts["setup.exe"] = {"windows", "exe"};
  // Keeps the quarantine suspended at its first request so that the scope can be destroyed in the
  // middle of it.
  standIn().on("cancelDownloadFile").hold();
  start(AppLifecycle::Hidden);
  arrive(incoming(9, kChat, document(41, "setup.exe", 0)));
  scope.reset();
  standIn().reply(*standIn().lastRequest("cancelDownloadFile"), si::ok());
  flush();
  // The container is still alive and could take an entry, so the empty journal shows that the
  // resumed quarantine notices the end of its scope.
  EXPECT_TRUE(journal().empty());
}

TEST_F(SessionScopeTest, AFileOfAnUncachedChatIsJournalledWithoutATitle) {
  record.verdicts["setup.exe"] = {"windows", "exe"};
  FileGuardSettings guard;
  guard.autoDelete = false;
  settings().setFileGuard(guard);
  start(AppLifecycle::Hidden);
  // Chat 999 was never announced to the client, so there is no title to look up; the file is still
  // blocked and recorded.
  arrive(incoming(9, 999, document(41, "setup.exe", 0)));
  ASSERT_EQ(journal().size(), 1u);
  EXPECT_EQ(journal()[0].chatName, "");
}

// ---- calls --------------------------------------------------------------------------------

class RecordingCalls final : public CallService {
 public:
  // The slot number goes into the event, so the test can tell that the right account was attached.
  void attach(TelegramAccount& account) override { events.push_back("attach " + std::to_string(account.slot())); }
  void detach() override { events.push_back("detach"); }
  std::vector<std::string> events;
};

TEST_F(SessionScopeTest, TheCallServiceIsAttachedForTheScopesLife) {
  auto calls = std::make_shared<RecordingCalls>();
  // The container holds the same services object, so setting the call service here is enough,
  // provided it happens before the scope is made.
  services->calls = calls;
  int changes = 0;
  scope = std::make_unique<SessionScopeState>(*container, AppLifecycle::Resumed, [&] { ++changes; });
  // Adds nothing to its base; the test needs just some object that is not null to act as a current
  // call.
  struct Call : CallSessionRef {};
  calls->currentCall().set(std::make_shared<Call>());
  calls->currentCall().set(nullptr);
  // A call beginning and a call ending each count as a change, hence two.
  EXPECT_EQ(changes, 2);
  scope.reset();
  // The service outlives the scope and still has a new call to announce, so an unchanged count
  // proves that the scope's callback was disconnected.
  calls->currentCall().set(std::make_shared<Call>());
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(calls->events, (std::vector<std::string>{"attach 3", "detach"}));
}

TEST(FileVerdictDeletable, OnlyProgramsAndDisguisedNames) {
  // The extension is left empty throughout, which shows that the kind alone decides. The second
  // list includes the empty kind, so an unknown verdict does not lead to deletion.
  for (const char* kind : {"android", "windows", "apple", "linux", "disguised"}) {
    EXPECT_TRUE((FileVerdict{kind, ""}.deletable())) << kind;
  }
  for (const char* kind : {"custom", "scripts", "macros", "archives", ""}) {
    EXPECT_FALSE((FileVerdict{kind, ""}.deletable())) << kind;
  }
}

}  // namespace
}  // namespace norvel
