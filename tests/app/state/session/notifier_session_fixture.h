#pragma once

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

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The session of a signed-in account on the TDLib stand-in whose notifications go through the
// program's services to a MessageNotifier on a bus of the test's own: the fixture of the
// notifier's tests with the server double and with a real notification server.
namespace norvel::test {

namespace si = stand_in;
using si::Json;
using Server = NotificationServerDouble;

inline si::TdStandIn& standIn() { return si::TdStandIn::instance(); }

constexpr std::int64_t kAnn = 100;     // a private chat with Ann Lee (user 5)
constexpr std::int64_t kClub = -1007;  // a basic group where Bob Roe (user 6) writes
constexpr std::int64_t kQuiet = 300;   // a muted private chat

inline const QStringList kFullServer = {QStringLiteral("actions"), QStringLiteral("body"),
                                        QStringLiteral("body-markup")};

inline Json textMessage(std::int64_t id, std::int64_t chatId, std::int64_t sender, const std::string& text) {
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
    push(
        si::updateNewChat(si::chat({.id = kQuiet, .type = si::chatTypePrivate(5), .title = "Quiet", .muteFor = 3600})));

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
      ASSERT_TRUE(
          QTest::qWaitFor([] { return TdReceiver::instance().dispatchedTexts() >= standIn().stats().queued; }, 5000));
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
  PrivateBus bus;
  QDBusConnection notifierBus{QString()};
  QTemporaryDir dir;
  StandInAccounts accounts;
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

}  // namespace norvel::test
