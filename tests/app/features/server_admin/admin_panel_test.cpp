#include "admin_window.h"
#include "app/features/server_admin/card_list.h"
#include "app/routes/hub.h"
#include "app/widgets/destinations.h"
#include "support/log_capture.h"

#include <QFile>
#include <QLineEdit>
#include <QToolButton>

namespace norvel::testing {
namespace {

const QString kKey = test::FakeVelqServer::adminKey();

Ad flowersAd(AdsQueue* queue) {
  for (const Ad& ad : queue->records()) {
    if (ad.id == QLatin1String("mod-ad-flowers")) return ad;
  }
  ADD_FAILURE() << "no such ad";
  return Ad{};
}

// The drawer's view of the key: a holder kept alive by a listener, as the drawer keeps it.
struct KeyWatch {
  explicit KeyWatch(AdminWindow& w)
      : window(w),
        subscription(
            w.container->listen(hasAdminKeyProvider, [](const AsyncValue<bool>&, const AsyncValue<bool>&) {})) {}
  bool hasKey() {
    window.waitFor([&] { return window.container->read(hasAdminKeyProvider).hasValue(); }, 1000);
    const AsyncValue<bool> value = window.container->read(hasAdminKeyProvider);
    return value.hasValue() && value.value();
  }
  AdminWindow& window;
  ProviderContainer::Subscription subscription;
};

void typeAndLogin(AdminWindow& w, AdminLoginScreen* login, const QString& key) {
  QPointer<AdminLoginScreen> held(login);
  login->keyField()->setText(key);
  w.tap(login->loginButton());
  w.waitFor([&] { return held.isNull() || !isStillShown(held.data()) || !held->busy(); }, 3000);
}

TEST(AdminLogin, ChecksTheKeyWithTheServerBeforeKeepingIt) {
  struct Case {
    const char* what;
    QString typed;
    bool accepted;
    int checks;  // requests to the server's "me"
    QString toast;
  };
  const std::vector<Case> cases = {
      {"the right key, spaces around it", QStringLiteral("  ") + kKey + QStringLiteral(" "), true, 1,
       ScreenWindow::t(u"admin_welcome", {{QStringLiteral("name"), QStringLiteral("Moderator Aziza")}})},
      {"a wrong key", QStringLiteral("moderation-key-8"), false, 1, ScreenWindow::t(u"api_ADMIN_KEY_INVALID")},
      {"spaces only", QStringLiteral("    "), false, 0, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminWindow w({.storedKey = std::nullopt});
    KeyWatch watch(w);
    EXPECT_FALSE(watch.hasKey());
    auto* login = w.openPanel<AdminLoginScreen>();
    ASSERT_NE(login, nullptr);
    typeAndLogin(w, login, c.typed);
    EXPECT_EQ(static_cast<int>(w.requests("GET", QStringLiteral("/v1/admin/me")).size()), c.checks);
    EXPECT_EQ(w.toastNow(), c.toast);
    if (c.accepted) {
      EXPECT_EQ(w.storedKey(), kKey);
      login = nullptr;
      ASSERT_TRUE(w.waitFor([&] { return w.panel() != nullptr; }, 3000));
      // The login gave way to the panel: leaving the panel returns to the page below the login.
      EXPECT_EQ(w.navigator->depth(), 1);
      EXPECT_TRUE(watch.hasKey());
    } else {
      EXPECT_EQ(w.storedKey(), std::nullopt);
      ASSERT_TRUE(isStillShown(login));
      EXPECT_EQ(w.navigator->top(), login);
      EXPECT_EQ(login->keyField()->text(), c.typed);
      EXPECT_FALSE(login->busy());
      EXPECT_TRUE(login->loginButton()->isEnabled());
    }
  }
}

TEST(AdminLogin, EveryFailureEndsTheRingWithAClearTextAndKeepsTheTypedKey) {
  struct Case {
    const char* what;
    std::optional<test::ScriptedAnswer> answer;  // none: the server never answers
    bool storeFails;
    const char16_t* toastKey;
  };
  const std::vector<Case> cases = {
      {"the server never answers", std::nullopt, false, u"api_NETWORK"},
      {"the answer breaks off", test::ScriptedAnswer{.body = R"({"name":"Az)", .truncate = true}, false,
       u"api_NETWORK"},
      {"the answer is huge", test::ScriptedAnswer{.body = "{", .announced = 50'000'000, .keepOpen = true}, false,
       u"api_ANSWER_TOO_LARGE"},
      {"the name is not a text", test::ScriptedAnswer{.body = R"({"name":7})"}, false, u"api_BAD_ANSWER"},
      {"the name is missing", test::ScriptedAnswer{.body = R"({"admin":"Aziza"})"}, false, u"api_BAD_ANSWER"},
      {"the answer is a list", test::ScriptedAnswer{.body = R"(["Aziza"])"}, false, u"api_BAD_ANSWER"},
      {"the answer is not JSON", test::ScriptedAnswer{.body = "<html>ok</html>", .contentType = "text/html"}, false,
       u"api_BAD_ANSWER"},
      {"the secure store fails", std::nullopt, true, u"admin_key_store_failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminWindow w({.storedKey = std::nullopt});
    auto* login = w.openPanel<AdminLoginScreen>();
    ASSERT_NE(login, nullptr);
    const bool silent = !c.answer && !c.storeFails;
    if (c.answer) w.server.script("GET", QStringLiteral("/v1/admin/me"), *c.answer);
    if (silent) w.server.setNeverAnswer(true);
    if (c.storeFails) w.td.store.failNext(1);
    login->keyField()->setText(kKey);
    w.tap(login->loginButton());
    ASSERT_TRUE(w.waitFor([&] { return w.requests("GET", QStringLiteral("/v1/admin/me")).size() == 1; }, 3000));
    if (silent) {
      w.pause(100);
      EXPECT_TRUE(login->busy());
      w.td.clock.advance(std::chrono::seconds(15));
    }
    ASSERT_TRUE(w.waitFor([&] { return !login->busy(); }, 3000));
    EXPECT_EQ(w.toastNow(), ScreenWindow::t(c.toastKey));
    EXPECT_TRUE(login->loginButton()->isEnabled());
    EXPECT_EQ(login->keyField()->text(), kKey);
    EXPECT_EQ(w.navigator->top(), login);
    EXPECT_EQ(w.storedKey(), std::nullopt);
  }
}

TEST(AdminLogin, TheKeyReachesNeitherTheLogNorThePreferences) {
  test::LogCapture log;
  AdminWindow w({.storedKey = std::nullopt});
  auto* login = w.openPanel<AdminLoginScreen>();
  ASSERT_NE(login, nullptr);
  const QString wrong = QStringLiteral("wrong-secret-4411");
  typeAndLogin(w, login, wrong);
  typeAndLogin(w, login, kKey);
  AdminPanelScreen* panel = nullptr;
  ASSERT_TRUE(w.waitFor([&] { return (panel = w.panel()) != nullptr && panel->adsQueue()->loadsFinished() >= 1; }));
  // A moderation request that fails writes its diagnostics too.
  w.server.script("POST", QStringLiteral("/v1/admin/ads/mod-ad-flowers/approve"), {.status = 500, .body = "{}"});
  w.run(panel->adsQueue()->decide(flowersAd(panel->adsQueue()), true));
  w.pause(300);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_FALSE(log.contains(kKey.toStdString()));
  EXPECT_FALSE(log.contains(wrong.toStdString()));
  w.prefs->sync();
  QFile prefs(w.prefsDir.filePath(QStringLiteral("prefs.json")));
  const QByteArray stored = prefs.open(QIODevice::ReadOnly) ? prefs.readAll() : QByteArray();
  EXPECT_FALSE(stored.contains(kKey.toUtf8()));
  // Every moderation request carried the key in its header, none in its address.
  for (const test::RecordedRequest& request : w.server.requests()) {
    EXPECT_FALSE(request.rawPath.contains(kKey.toUtf8())) << request.rawPath.constData();
  }
}

TEST(AdminPanel, WithAStoredKeyOpensWithoutAskingAndLogoutForgetsIt) {
  AdminWindow w;
  KeyWatch watch(w);
  auto* panel = w.openPanel<AdminPanelScreen>();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(w.requests("GET", QStringLiteral("/v1/admin/me")).empty());
  EXPECT_TRUE(watch.hasKey());
  w.tap(panel->logoutButton());
  ASSERT_TRUE(w.waitFor([&] { return w.navigator->depth() == 0; }, 3000));
  EXPECT_EQ(w.storedKey(), std::nullopt);
  EXPECT_FALSE(watch.hasKey());
  // The next long press asks for the key.
  EXPECT_NE(w.openPanel<AdminLoginScreen>(), nullptr);
}

TEST(AdminPanel, EachTabKeepsItsStateWhileAnotherIsShown) {
  AdminWindow w;
  auto* panel = w.openPanel<AdminPanelScreen>();
  ASSERT_NE(panel, nullptr);
  AdminShopsQueue* shops = panel->shopsQueue();
  ASSERT_TRUE(w.waitFor([&] { return shops->loadsFinished() >= 1; }));
  w.tap(panel->tabButton(1));
  w.tap(shops->segments()->segment(1));
  ASSERT_TRUE(w.waitFor([&] { return shops->loadsFinished() >= 2; }));
  const int loads = shops->loadsFinished();
  w.tap(panel->tabButton(2));
  EXPECT_EQ(panel->currentTab(), 2);
  w.tap(panel->tabButton(1));
  EXPECT_EQ(shops->segments()->selected(), 1);
  EXPECT_EQ(shops->tab(), ShopTab::Closing);
  EXPECT_EQ(shops->loadsFinished(), loads);
  ASSERT_FALSE(shops->records().empty());
  EXPECT_TRUE(shops->records().front().closeRequested);
}

// A key the server no longer takes stays stored and the panel stays open: every list shows the
// server's words in its place (the users' list as a toast) and an action's refusal is toasted,
// until the administrator logs out.
TEST(AdminPanel, AKeyTheServerRefusesStaysAndIsShownAsAnError) {
  struct Case {
    const char* what;
    std::optional<QString> stored;
    // Refused while the panel is open: the approval of the first ad, not the loads.
    bool refusedOnAction;
  };
  const std::vector<Case> cases = {
      {"revoked before the panel opened", QStringLiteral("revoked-key"), false},
      {"revoked while the panel is open", kKey, true},
  };
  const QString refused = ScreenWindow::t(u"api_ADMIN_KEY_INVALID");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminWindow w({.storedKey = c.stored});
    KeyWatch watch(w);
    spawn(open(w.navigator, routes::hub::AdminPanel{}), "open the panel");
    AdminPanelScreen* panel = nullptr;
    ASSERT_TRUE(w.waitFor([&] {
      return (panel = w.panel()) != nullptr && panel->adsQueue()->loadsFinished() >= 1 &&
             panel->shopsQueue()->loadsFinished() >= 1 && !panel->usersList()->loading();
    }));
    if (c.refusedOnAction) {
      ASSERT_FALSE(panel->adsQueue()->records().empty());
      w.server.script("POST", QStringLiteral("/v1/admin/ads/mod-ad-flowers/approve"),
                      {.status = 401, .body = R"({"detail":{"code":"ADMIN_KEY_INVALID"}})"});
      w.run(panel->adsQueue()->decide(flowersAd(panel->adsQueue()), true));
      ASSERT_TRUE(w.waitFor([&] { return !w.toastNow().isEmpty(); }, 3000));
      EXPECT_EQ(w.toastNow(), refused);
      // The card stays as it was: nothing is reloaded after a failed action.
      EXPECT_EQ(panel->adsQueue()->loadsFinished(), 1);
    } else {
      for (ServerStateView* state : {panel->adsQueue()->state(), panel->shopsQueue()->state()}) {
        EXPECT_EQ(state->failureText(), refused);
      }
      EXPECT_EQ(panel->adsQueue()->shown(), QStringLiteral("failure"));
      EXPECT_EQ(panel->usersList()->shown(), QStringLiteral("empty"));
      // The other segments answer the same, and the panel still does not leave.
      w.tap(panel->shopsQueue()->segments()->segment(2));
      ASSERT_TRUE(w.waitFor([&] { return panel->shopsQueue()->loadsFinished() >= 2; }));
      EXPECT_EQ(panel->shopsQueue()->state()->failureText(), refused);
    }
    w.settle();
    EXPECT_EQ(w.panel(), panel) << "the panel never leaves by itself";
    EXPECT_EQ(w.navigator->depth(), 1);
    EXPECT_EQ(w.storedKey(), c.stored);
    EXPECT_TRUE(watch.hasKey());
    EXPECT_NE(w.toastNow(), ScreenWindow::t(u"admin_approved"));
    // Logging out is the way out, and only it forgets the key.
    w.tap(panel->logoutButton());
    ASSERT_TRUE(w.waitFor([&] { return w.navigator->depth() == 0; }, 3000));
    EXPECT_EQ(w.storedKey(), std::nullopt);
    EXPECT_FALSE(watch.hasKey());
  }
}

// A panel closed while a decision's answer is on the way: the waiting decision holds the server's
// client, whose reply timers run on the window's clock, so the window lets the answer in and the
// client goes before the clock does.
TEST(AdminWindowTeardown, TheClientOfADecisionStillOutGoesBeforeTheClock) {
  std::weak_ptr<VelqApi> client;
  {
    AdminWindow w;
    spawn(open(w.navigator, routes::hub::AdminPanel{}), "open the panel");
    AdminPanelScreen* panel = nullptr;
    ASSERT_TRUE(w.waitFor([&] { return (panel = w.panel()) != nullptr && panel->adsQueue()->loadsFinished() >= 1; }));
    const QString approve = QStringLiteral("/v1/admin/ads/mod-ad-flowers/approve");
    w.server.script("POST", approve, {.body = "{}", .holdMs = 500});
    spawn(panel->adsQueue()->decide(flowersAd(panel->adsQueue()), true), "approve the ad");
    ASSERT_TRUE(w.waitFor([&] { return !w.requests("POST", approve).empty(); }));
    client = w.api;
  }
  EXPECT_TRUE(client.expired());
}

}  // namespace
}  // namespace norvel::testing
