#include "app/core/async/debug_log.h"
#include "app/core/desktop_notifications.h"
#include "app/core/notifications.h"
#include "app/core/tdlib/td_client.h"
#include "app/l10n/strings.h"
#include "app/state/formatting/session_services.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/session_scope.h"
#include "app/state/settings_notifier.h"
#include "support/notification_server_double.h"
#include "support/private_bus.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel {
namespace {

namespace si = stand_in;
using si::Json;
using Server = test::NotificationServerDouble;

si::TdStandIn& standIn() { return si::TdStandIn::instance(); }

constexpr std::int64_t kAnn = 100;     // a private chat with Ann Lee (user 5)
constexpr std::int64_t kClub = -1007;  // a basic group where Bob Roe (user 6) writes
constexpr std::int64_t kQuiet = 300;   // a muted private chat

const QStringList kFullServer = {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};

Json textMessage(std::int64_t id, std::int64_t chatId, std::int64_t sender, const std::string& text) {
  return si::message({.id = id, .chatId = chatId, .senderUserId = sender, .date = 1'700'000'123, .text = text});
}

// The session scope of a signed-in account on the stand-in, its notifications going through the
// program's services to a MessageNotifier on a bus of the test's own, where a server double
// answers (unless a test starts without one).
class MessageNotifierTest : public ::testing::Test {
 public:
  void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }
  void TearDown() override {
    scope.reset();
    container.reset();
    notifier.reset();
    server.reset();
    account.reset();
    flush();
  }

  // The account, the notifier and the scope, with a server offering `capabilities` (none: no
  // server on the bus at all).
  void start(std::optional<QStringList> capabilities = kFullServer,
             std::function<void(SettingsNotifier&)> settingsChange = {},
             AppLifecycle lifecycle = AppLifecycle::Hidden) {
    standIn().reset();
    standIn().on("setOption").answer(si::ok());
    standIn().on("getAuthorizationState").answer({{"@type", "authorizationStateReady"}});
    si::ScriptedAccount script;
    script.me = si::user({.id = 777, .firstName = "Me"});
    script.users = {si::user({.id = 5, .firstName = "Ann", .lastName = "Lee"}),
                    si::user({.id = 6, .firstName = "Bob", .lastName = "Roe"})};
    script.install(standIn());
    account = accounts.start(3);
    flush();
    push(si::updateUser(si::user({.id = 5, .firstName = "Ann", .lastName = "Lee"})));
    push(si::updateUser(si::user({.id = 6, .firstName = "Bob", .lastName = "Roe"})));
    push(si::updateNewChat(si::chat({.id = kAnn, .type = si::chatTypePrivate(5), .title = "Ann Lee"})));
    push(si::updateNewChat(si::chat({.id = kClub, .type = si::chatTypeBasicGroup(1007), .title = "Club"})));
    push(si::updateNewChat(
        si::chat({.id = kQuiet, .type = si::chatTypePrivate(5), .title = "Quiet", .muteFor = 3600})));

    if (capabilities) {
      server = std::make_unique<Server>(bus.connect(QStringLiteral("server")), *capabilities);
      ASSERT_TRUE(server->registered());
    }
    notifierBus = bus.connect(QStringLiteral("notifier"));
    notifier = std::make_unique<MessageNotifier>(std::make_unique<DesktopNotifications>(notifierBus));
    notifier->setRaise([this] { ++raised; });
    // A fresh store for every run, also for the runs of a table.
    store = Preferences::open(dir.filePath(QStringLiteral("prefs%1.json").arg(++runs)));
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        accountProvider.overrideWithValue(account),
        sessionServicesProvider.overrideWith([this](Ref& ref) {
          auto services = programSessionServicesOn(ref, *notifier);
          services->appLockEnabled = [this] { return locked; };
          services->playSound = [](const QString&) {};
          return services;
        }),
    });
    // The texts the tests compare are the English ones unless a test changes the language.
    container->notifier(settingsProvider).setLocale(QStringLiteral("en"));
    if (settingsChange) settingsChange(container->notifier(settingsProvider));
    scope = std::make_unique<SessionScopeState>(*container, lifecycle, std::function<void()>{},
                                                [this](std::int64_t chatId) { opened.push_back(chatId); });
    flush();
    if (server) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->capabilities().isEmpty(); }, 5000));
    }
  }

  // Until the traffic with the stand-in has come to rest.
  void flush() {
    std::size_t last = static_cast<std::size_t>(-1);
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(QTest::qWaitFor([] { return TdReceiver::instance().dispatchedTexts() >= standIn().stats().queued; },
                                  5000));
      for (int j = 0; j < 10; ++j) QCoreApplication::processEvents();
      const std::size_t now = standIn().stats().queued + standIn().requests().size();
      if (now == last) return;
      last = now;
    }
  }
  void push(Json update) {
    standIn().push(account->client().clientId(), std::move(update));
    flush();
  }
  // Every call the notifier made before has reached the server and been answered: the server
  // answers a call from the notifier's connection only after those that came before it, and
  // the answers come back in that order. A few rounds, for calls made on an answer.
  void settleBus() {
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
    for (int round = 0; round < 3; ++round) {
      QDBusPendingCall call = notifierBus.asyncCall(ping);
      ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 5000));
      QCoreApplication::processEvents();
    }
  }
  void arrive(Json message) {
    push(si::updateNewMessage(std::move(message)));
    settleBus();
  }
  int sentRequests(const std::string& type) {
    return static_cast<int>(standIn().requests(account->client().clientId(), type).size());
  }

  const Strings en{QStringLiteral("en")};
  test::PrivateBus bus;
  QDBusConnection notifierBus{QString()};
  QTemporaryDir dir;
  test::StandInAccounts accounts;
  std::shared_ptr<TelegramAccount> account;
  std::shared_ptr<Preferences> store;
  std::unique_ptr<Server> server;
  std::unique_ptr<MessageNotifier> notifier;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<SessionScopeState> scope;
  int runs = 0;
  bool locked = false;
  std::vector<std::int64_t> opened;
  int raised = 0;
};

// What a message shows, and whether it shows at all, by the gates of the session.
TEST_F(MessageNotifierTest, TheSessionsGatesDecideWhatTheNotificationShows) {
  const QString neutral = Strings(QStringLiteral("en")).t(u"new_message_notification");
  struct Case {
    const char* name;
    std::function<void(SettingsNotifier&)> settings;
    bool locked;
    AppLifecycle lifecycle;
    std::optional<std::int64_t> openChat;
    Json message;
    std::optional<std::pair<QString, QString>> shown;  // summary and body; none: nothing shown
  };
  const std::vector<Case> cases = {
      {"a private chat with preview", {}, false, AppLifecycle::Hidden, {}, textMessage(11, kAnn, 5, "see you at 5"),
       std::pair{QStringLiteral("Ann Lee"), QStringLiteral("see you at 5")}},
      {"a group names the sender", {}, false, AppLifecycle::Hidden, {}, textMessage(12, kClub, 6, "who is in?"),
       std::pair{QStringLiteral("Club"), QStringLiteral("Bob Roe: who is in?")}},
      {"preview off", [](auto& s) { s.setMessagePreview(false); }, false, AppLifecycle::Hidden, {},
       textMessage(13, kAnn, 5, "secret"), std::pair{QStringLiteral("Ann Lee"), neutral}},
      {"app locked", {}, true, AppLifecycle::Hidden, {}, textMessage(14, kClub, 6, "secret"),
       std::pair{QStringLiteral("Club"), neutral}},
      {"hidden chat", [](auto& s) { s.setHidden(kAnn, true); }, false, AppLifecycle::Hidden, {},
       textMessage(15, kAnn, 5, "secret"), std::pair{QStringLiteral("Ann Lee"), neutral}},
      {"muted chat", {}, false, AppLifecycle::Hidden, {}, textMessage(16, kQuiet, 5, "psst"), std::nullopt},
      {"notifications off", [](auto& s) { s.setNotifications(false); }, false, AppLifecycle::Hidden, {},
       textMessage(17, kAnn, 5, "hi"), std::nullopt},
      {"the chat open in front", {}, false, AppLifecycle::Resumed, kAnn, textMessage(18, kAnn, 5, "hi"),
       std::nullopt},
      {"the chat open behind", {}, false, AppLifecycle::Hidden, kAnn, textMessage(19, kAnn, 5, "hi"),
       std::pair{QStringLiteral("Ann Lee"), QStringLiteral("hi")}},
      {"another chat in front", {}, false, AppLifecycle::Resumed, kClub, textMessage(20, kAnn, 5, "hi"),
       std::pair{QStringLiteral("Ann Lee"), QStringLiteral("hi")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    locked = c.locked;
    start(kFullServer, c.settings, c.lifecycle);
    container->notifier(openChatProvider).set(c.openChat);
    flush();
    arrive(c.message);
    if (!c.shown) {
      EXPECT_TRUE(server->notified.empty());
      continue;
    }
    ASSERT_EQ(server->notified.size(), 1u);
    const Server::Call& n = server->notified.front();
    EXPECT_EQ(n.summary, c.shown->first);
    EXPECT_EQ(n.body, c.shown->second);
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.appIcon, QStringLiteral("norvel"));
    EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("norvel"));
    EXPECT_EQ(n.hints.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));
    EXPECT_EQ(n.actions, (QStringList{QStringLiteral("default"), en.t(u"open_chat")}));
    EXPECT_FALSE(n.hints.contains(QStringLiteral("image-path")));
  }
}

// A newer message of a chat replaces its notification; other chats keep their own.
TEST_F(MessageNotifierTest, OneNotificationPerChat) {
  start();
  arrive(textMessage(1, kAnn, 5, "one"));
  arrive(textMessage(2, kClub, 6, "elsewhere"));
  arrive(textMessage(3, kAnn, 5, "two"));
  ASSERT_EQ(server->notified.size(), 3u);
  const uint ann = server->notified[0].id;
  EXPECT_NE(server->notified[1].id, ann);
  EXPECT_EQ(server->notified[1].replacesId, 0u);
  EXPECT_EQ(server->notified[2].replacesId, ann);
  EXPECT_EQ(server->notified[2].body, QStringLiteral("two"));
  EXPECT_EQ(notifier->shownMessage(kAnn), 3);
}

// Two messages in one turn: the second waits for the id of the first and replaces it.
TEST_F(MessageNotifierTest, AMessageArrivingBeforeTheServerAnsweredStillReplaces) {
  start();
  const int client = account->client().clientId();
  standIn().push(client, si::updateNewMessage(textMessage(1, kAnn, 5, "one")));
  standIn().push(client, si::updateNewMessage(textMessage(2, kAnn, 5, "two")));
  flush();
  settleBus();
  ASSERT_EQ(server->notified.size(), 2u);
  EXPECT_EQ(server->notified[1].replacesId, server->notified[0].id);
  EXPECT_EQ(server->notified[1].body, QStringLiteral("two"));
}

// The notification goes when its chat is opened, read up to its message elsewhere, or its
// message is deleted; reading older messages or TDLib dropping it from memory keeps it.
TEST_F(MessageNotifierTest, OpeningReadingOrDeletingWithdrawsTheNotification) {
  struct Case {
    const char* name;
    std::function<void(MessageNotifierTest&)> act;
    bool closed;
  };
  const std::vector<Case> cases = {
      {"opened here", [](auto& t) { t.container->notifier(openChatProvider).set(kAnn); }, true},
      {"another chat opened", [](auto& t) { t.container->notifier(openChatProvider).set(kClub); }, false},
      {"read elsewhere up to it", [](auto& t) { t.push(si::updateChatReadInbox(kAnn, 8, 0)); }, true},
      {"read elsewhere past it", [](auto& t) { t.push(si::updateChatReadInbox(kAnn, 9, 0)); }, true},
      {"read elsewhere before it", [](auto& t) { t.push(si::updateChatReadInbox(kAnn, 7, 1)); }, false},
      {"another chat read", [](auto& t) { t.push(si::updateChatReadInbox(kClub, 100, 0)); }, false},
      {"deleted", [](auto& t) { t.push(si::updateDeleteMessages(kAnn, {3, 8})); }, true},
      {"no longer reachable", [](auto& t) { t.push(si::updateDeleteMessages(kAnn, {8}, false)); }, true},
      {"dropped from memory", [](auto& t) { t.push(si::updateDeleteMessages(kAnn, {8}, false, true)); }, false},
      {"another message deleted", [](auto& t) { t.push(si::updateDeleteMessages(kAnn, {7})); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    start();
    arrive(textMessage(8, kAnn, 5, "hi"));
    ASSERT_EQ(server->notified.size(), 1u);
    c.act(*this);
    settleBus();
    if (c.closed) {
      EXPECT_EQ(server->closed, std::vector<uint>{server->notified[0].id});
      EXPECT_EQ(notifier->shownMessage(kAnn), std::nullopt);
    } else {
      EXPECT_TRUE(server->closed.empty());
      EXPECT_EQ(notifier->shownMessage(kAnn), 8);
    }
  }
}

// Clicking a notification opens its chat, not the last one notified, and raises the window; a
// notification the user dismissed is forgotten, so the next message makes a new one.
TEST_F(MessageNotifierTest, TheDefaultActionOpensItsChat) {
  start();
  arrive(textMessage(1, kAnn, 5, "one"));
  arrive(textMessage(2, kClub, 6, "two"));
  ASSERT_EQ(server->notified.size(), 2u);
  server->invoke(server->notified[0].id, QStringLiteral("default"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
  EXPECT_EQ(opened, std::vector<std::int64_t>{kAnn});
  EXPECT_EQ(raised, 1);
  // Another key, or an id of another program, opens nothing.
  server->invoke(server->notified[1].id, QStringLiteral("reply"));
  server->invoke(999, QStringLiteral("default"));
  settleBus();
  EXPECT_EQ(opened, std::vector<std::int64_t>{kAnn});

  server->dismiss(server->notified[1].id);
  settleBus();
  EXPECT_EQ(notifier->shownMessage(kClub), std::nullopt);
  arrive(textMessage(3, kClub, 6, "three"));
  ASSERT_EQ(server->notified.size(), 3u);
  EXPECT_EQ(server->notified[2].replacesId, 0u);
}

// What the server can do decides the actions and the escaping; outside text never becomes
// markup.
TEST_F(MessageNotifierTest, TheServersCapabilitiesShapeTheRequest) {
  struct Case {
    QStringList capabilities;
    QString body;
    bool actions;
  };
  const std::vector<Case> cases = {
      {kFullServer, QStringLiteral("Bob Roe: &lt;b&gt;A &amp; B&lt;/b&gt;"), true},
      {{QStringLiteral("body")}, QStringLiteral("Bob Roe: <b>A & B</b>"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capabilities.join(u',').toStdString());
    TearDown();
    start(c.capabilities);
    arrive(textMessage(1, kClub, 6, "<b>A & B</b>"));
    ASSERT_EQ(server->notified.size(), 1u);
    EXPECT_EQ(server->notified[0].body, c.body);
    EXPECT_EQ(server->notified[0].actions.isEmpty(), !c.actions);
  }
}

// The chat's photo is handed over as the file it already is, only once it is downloaded.
TEST_F(MessageNotifierTest, TheChatPhotoIsShownOnceItIsOnDisk) {
  start();
  const QString path = dir.filePath(QStringLiteral("photo.jpg"));
  QFile photoFile(path);
  ASSERT_TRUE(photoFile.open(QIODevice::WriteOnly));
  photoFile.write("jpeg");
  photoFile.close();
  auto withPhoto = [&](std::int64_t id, bool downloaded) {
    Json chat = si::chat({.id = id, .type = si::chatTypePrivate(6), .title = "Bob"});
    Json small = downloaded ? si::file({.id = static_cast<std::int32_t>(id), .size = 4, .localPath = path.toStdString(),
                                        .downloadedSize = 4, .downloadCompleted = true})
                            : si::file({.id = static_cast<std::int32_t>(id), .size = 4});
    chat["photo"] = {{"@type", "chatPhotoInfo"}, {"small", small}, {"big", si::file({.id = 90, .size = 9})},
                     {"minithumbnail", nullptr}, {"has_animation", false}, {"is_personal", false}};
    push(si::updateNewChat(chat));
  };
  withPhoto(401, true);
  withPhoto(402, false);
  arrive(textMessage(1, 401, 6, "a"));
  arrive(textMessage(2, 402, 6, "b"));
  ASSERT_EQ(server->notified.size(), 2u);
  EXPECT_EQ(server->notified[0].hints.value(QStringLiteral("image-path")).toString(),
            QUrl::fromLocalFile(path).toString());
  EXPECT_FALSE(server->notified[1].hints.contains(QStringLiteral("image-path")));
}

// The texts follow the settings' language.
TEST_F(MessageNotifierTest, TheNeutralTextIsInTheSettingsLanguage) {
  for (const char* locale : {"uz", "ru", "en"}) {
    SCOPED_TRACE(locale);
    TearDown();
    start(kFullServer, [&](SettingsNotifier& s) {
      s.setLocale(QString::fromLatin1(locale));
      s.setMessagePreview(false);
    });
    arrive(textMessage(1, kAnn, 5, "secret"));
    ASSERT_EQ(server->notified.size(), 1u);
    const Strings strings{QString::fromLatin1(locale)};
    EXPECT_EQ(server->notified[0].body, strings.t(u"new_message_notification"));
    EXPECT_EQ(server->notified[0].actions.value(1), strings.t(u"open_chat"));
    EXPECT_FALSE(server->notified[0].body.contains(QStringLiteral("secret")));
  }
}

// Without a server on the bus the session goes on as before; one debug line says why.
TEST_F(MessageNotifierTest, WithoutAServerNothingBreaks) {
  std::vector<std::string> lines;
  const DebugLogSink previous = setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  start(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("no notification server") != std::string::npos; });
      },
      5000));
  arrive(textMessage(1, kAnn, 5, "hi"));
  container->notifier(openChatProvider).set(kAnn);
  push(si::updateChatReadInbox(kAnn, 1, 0));
  settleBus();
  setDebugLogSink(previous);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("notification", 0) == 0; }),
            1);
  EXPECT_TRUE(notifier->capabilities().isEmpty());
  EXPECT_EQ(notifier->shownMessage(kAnn), std::nullopt);
  EXPECT_TRUE(opened.empty());
}

// A server that starts after the program is asked for its capabilities then, and used.
TEST_F(MessageNotifierTest, AServerStartingLaterIsUsed) {
  start(std::nullopt);
  server = std::make_unique<Server>(bus.connect(QStringLiteral("late server")), kFullServer);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->capabilities().isEmpty(); }, 5000));
  arrive(textMessage(1, kAnn, 5, "hi"));
  ASSERT_EQ(server->notified.size(), 1u);
  EXPECT_EQ(server->capabilityQuestions, 1);
}

}  // namespace
}  // namespace norvel
