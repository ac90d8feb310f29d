#include "app/core/async/clock.h"
#include "app/shell/auth_gate.h"
#include "app/shell/velq_app.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/navigator.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/widget_search.h"
#include "support/fake_td_object.h"
#include "support/placeholder_screens.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel {
namespace {

using testing::renderPng;
using testing::spinEvents;

using Obj = test::FakeTdObject;

// A ready-made state object for the rule tests, which need no account behind it.
td_api::TdObjectPtr codeState(const char* codeType) {
  return std::make_shared<Obj>(
      "authorizationStateWaitCode",
      td_api::Json{{"code_info", {{"phone_number", "+998"}, {"type", {{"@type", codeType}}}}}});
}

// TDLib's update that the code of `codeType` was sent.
stand_in::Json codeUpdate(const char* codeType) {
  return {{"@type", "updateAuthorizationState"},
          {"authorization_state",
           {{"@type", "authorizationStateWaitCode"},
            {"code_info",
             {{"@type", "authenticationCodeInfo"},
              {"phone_number", "+998"},
              {"type", {{"@type", codeType}, {"length", 5}}},
              {"next_type", nullptr},
              {"timeout", 0}}}}}};
}

using Creds = AsyncValue<std::optional<TelegramCredentials>>;
using Acc = AsyncValue<std::shared_ptr<TelegramAccount>>;
using Accounts = test::StandInAccounts;
using Screen = AuthChoice::Screen;

// Pixels of the logo's two colours: the sea green of its body and the gold of its edge.
struct LogoPixels {
  int sea = 0;
  int gold = 0;
};
LogoPixels logoPixelsOf(const QImage& picture) {
  // Brings pictures of any format to one with an alpha channel before the pixels are read.
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  LogoPixels out;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Half-transparent pixels, such as those of smoothed edges, have no dependable colour and
      // are left out.
      if (c.alpha() < 200) continue;
      // Sea green needs both green and blue well above red: (20, 150, 140) counts, since 150 and
      // 140 exceed 60. White does not, and neither does grey.
      if (c.green() > c.red() + 40 && c.blue() > c.red() + 40) ++out.sea;
      // Gold needs strong red and green with little blue: (220, 170, 60) passes all four
      // conditions. No pixel counts twice, since this asks for red above blue and the sea green
      // for the reverse.
      if (c.red() > 170 && c.green() > 120 && c.blue() < 110 && c.red() > c.blue() + 80) ++out.gold;
    }
  }
  return out;
}

// The rules are tried in order and the first match wins, so each case checks the number of the
// rule as well as the screen.
TEST(AuthGateRules, TheFirstRuleThatAppliesDecides) {
  const Creds loading = Creds::loading();
  const Creds none = Creds::data(std::nullopt);
  const Creds some = Creds::data(TelegramCredentials{1, "0123456789abcdef0123456789abcdef"});
  Accounts td;
  const auto account = td.start(3);
  const Acc ready = Acc::data(account);
  // Stands for an account whose start threw; the text of the exception is expected back unchanged
  // further down.
  const Acc failed = Acc::failure(std::make_exception_ptr(std::runtime_error("TDLib is missing")));
  struct Case {
    Creds credentials;
    Acc account;
    // Null means that no authorization state has arrived yet.
    const char* state;
    int rule;
    Screen screen;
  };
  // The first three rows carry a ready state that would lead to the session on its own, so they
  // prove that the credentials and a failed start are looked at before it.
  const Case cases[] = {
      {loading, ready, "authorizationStateReady", 1, Screen::Splash},
      {none, ready, "authorizationStateReady", 2, Screen::Credentials},
      {some, failed, "authorizationStateReady", 3, Screen::StartError},
      {some, Acc::loading(), nullptr, 4, Screen::Splash},
      {some, Acc::data(nullptr), nullptr, 4, Screen::Splash},
      {some, ready, "authorizationStateWaitRegistration", 5, Screen::Registration},
      {some, ready, "authorizationStateWaitPremiumPurchase", 6, Screen::Unsupported},
      {some, ready, "authorizationStateWaitPhoneNumber", 7, Screen::Phone},
      {some, ready, "authorizationStateWaitPassword", 8, Screen::Password},
      {some, ready, "authorizationStateWaitOtherDeviceConfirmation", 9, Screen::QrLogin},
      {some, ready, "authorizationStateWaitEmailCode", 10, Screen::EmailCode},
      {some, ready, "authorizationStateWaitEmailAddress", 11, Screen::EmailAddress},
      {some, ready, "authorizationStateWaitCode", 12, Screen::Code},
      {some, ready, "authorizationStateReady", 13, Screen::Session},
      {some, ready, nullptr, 14, Screen::Splash},
      {some, ready, "authorizationStateWaitTdlibParameters", 14, Screen::Splash},
      {some, ready, "authorizationStateLoggingOut", 14, Screen::Splash},
      {some, ready, "authorizationStateClosing", 14, Screen::Splash},
      {some, ready, "authorizationStateClosed", 14, Screen::Splash},
  };
  for (const Case& c : cases) {
    const td_api::TdObjectPtr state = c.state ? std::make_shared<Obj>(c.state) : nullptr;
    const AuthChoice choice = chooseAuthScreen(c.credentials, c.account, state);
    EXPECT_EQ(choice.rule, c.rule) << (c.state ? c.state : "no state");
    EXPECT_EQ(choice.screen, c.screen) << (c.state ? c.state : "no state");
  }
  // A failed start decides even without any state.
  const AuthChoice error = chooseAuthScreen(some, failed, nullptr);
  EXPECT_EQ(error.errorText, "TDLib is missing");
  // The slot comes from the account, which was started in slot 3.
  EXPECT_EQ(chooseAuthScreen(some, ready, std::make_shared<Obj>("authorizationStateReady")).slot, 3);
}

TEST(AuthGateRules, ACodeScreenIsNewForANewCodeTypeOnly) {
  const Creds some = Creds::data(TelegramCredentials{1, "0123456789abcdef0123456789abcdef"});
  Accounts td;
  const Acc ready = Acc::data(td.start(1));
  const auto sms = chooseAuthScreen(some, ready, codeState("authenticationCodeTypeSms"));
  const auto smsAgain = chooseAuthScreen(some, ready, codeState("authenticationCodeTypeSms"));
  const auto call = chooseAuthScreen(some, ready, codeState("authenticationCodeTypeCall"));
  // The gate keeps its screen while the identity stays the same, so a code sent again in the same
  // way must not change it.
  EXPECT_EQ(sms.identity, smsAgain.identity);
  EXPECT_NE(sms.identity, call.identity);
  const auto slot1 = chooseAuthScreen(some, ready, std::make_shared<Obj>("authorizationStateReady"));
  const auto slot2 = chooseAuthScreen(some, Acc::data(td.start(2)), std::make_shared<Obj>("authorizationStateReady"));
  // Two accounts that are both ready must still count as different sessions, or switching the
  // account would keep the old one's screen.
  EXPECT_NE(slot1.identity, slot2.identity);
}

// ---- the root view ------------------------------------------------------------------------

QCoro::Task<std::shared_ptr<TelegramAccount>> failedStart(std::string error) {
  // Because of the co_return below, this function is a coroutine: the exception is stored in the
  // task and reaches whoever awaits it, not the caller of the function.
  throw std::runtime_error(error);
  co_return std::shared_ptr<TelegramAccount>();
}

struct App {
  ManualClock clock;
  Accounts td;
  // The accounts the app has started, by slot. It stays empty if the start fails, and at() then
  // throws in the test.
  std::map<int, std::shared_ptr<TelegramAccount>> accounts;
  std::optional<TelegramCredentials> stored;
  std::string startError;
  std::unique_ptr<VelqApp> app;

  explicit App(std::optional<TelegramCredentials> credentials, std::string failStart = {}, ChatPaneAccess chatPane = {})
      : stored(credentials), startError(std::move(failStart)) {
    auto store = std::make_shared<CredentialsStore>();
    // Reads the stored credentials when the app asks for them; an empty value stands for a first
    // start.
    store->load = [this]() -> QCoro::Task<std::optional<TelegramCredentials>> { co_return stored; };
    store->save = [](TelegramCredentials) -> QCoro::Task<void> { co_return; };
    VelqApp::Options options = test::placeholderOptions();
    options.chatPane = std::move(chatPane);
    options.overrides = {
        credentialsStoreProvider.overrideWithValue(store),
        accountStarterProvider.overrideWithValue([this, start = td.starter([this](const auto& account) {
          accounts[int(account->slot())] = account;
        })](int slot, TelegramCredentials credentials, QString locale) {
          // An empty text means that the start succeeds.
          if (!startError.empty()) return failedStart(startError);
          return start(slot, std::move(credentials), std::move(locale));
        }),
    };
    app = std::make_unique<VelqApp>(std::move(options), clock);
    app->show();
    // The accounts' work is settled first and the widgets' events run after it, so the constructor
    // returns with the first screen in place.
    Accounts::settle();
    spinEvents();
  }
  ~App() {
    app.reset();
    Accounts::settle();
  }
  QString shownText() const {
    // The placeholder screens name themselves in a label called "text", so the shown text tells
    // which screen is up. Without a screen or a label the result is empty.
    auto* label = app->authGate()->screen() ? app->authGate()->screen()->findChild<QLabel*>("text") : nullptr;
    return label ? label->text() : QString();
  }
};

const TelegramCredentials kCredentials{1, "0123456789abcdef0123456789abcdef"};

TEST(AuthGate, FollowsTheHoldersFromStartToTheSession) {
  App a(kCredentials);
  auto& account = *a.accounts.at(1);
  EXPECT_EQ(a.shownText(), "PhoneScreen");
  Accounts::apply(account, codeUpdate("authenticationCodeTypeSms"));
  spinEvents();
  EXPECT_EQ(a.shownText(), "CodeScreen");
  QWidget* codeScreen = a.app->authGate()->screen();
  Accounts::apply(account, codeUpdate("authenticationCodeTypeSms"));  // a resend of the same type
  spinEvents();
  // The same widget, not just the same kind: a rebuilt code screen would lose what the user had
  // typed so far.
  EXPECT_EQ(a.app->authGate()->screen(), codeScreen);
  Accounts::apply(account, stand_in::updateAuthorizationState("authorizationStateReady"));
  spinEvents();
  EXPECT_EQ(a.shownText(), "HomeShell");
}

// A page opened over the session (a chat of its account) goes when the session gives way; a
// new state within the session keeps it.
TEST(AuthGate, ThePagesOverASessionGoWithIt) {
  App a(kCredentials);
  auto& account = *a.accounts.at(1);
  Accounts::apply(account, stand_in::updateAuthorizationState("authorizationStateReady"));
  spinEvents();
  ASSERT_EQ(a.shownText(), "HomeShell");
  // The pointer turns null if the page is deleted, so it can still be checked after the session
  // has gone.
  QPointer<QWidget> page = new QWidget;
  a.app->rootNavigator()->push(page);
  spinEvents();
  // An update that has nothing to do with signing in; the gate must not rebuild the session
  // because of it.
  Accounts::apply(account, stand_in::updateOption("my_id", stand_in::optionValueInteger(7)));
  spinEvents();
  EXPECT_TRUE(isStillShown(page)) << "the session did not end";
  Accounts::apply(account, stand_in::updateAuthorizationState("authorizationStateClosing"));
  spinEvents();
  EXPECT_NE(a.shownText(), "HomeShell");
  EXPECT_FALSE(isStillShown(page)) << "a page of the closed session stays over the gate";
  // Nothing may be left to go back to once the session has closed.
  EXPECT_FALSE(a.app->rootNavigator()->canPop());
}

TEST(AuthGate, WithoutCredentialsAsksForThemAndShowsAStartFailureUnchanged) {
  // Two apps in turn: one with nothing stored, and one whose account start throws.
  App none(std::nullopt);
  EXPECT_EQ(none.shownText(), "CredentialsScreen");
  App failing(kCredentials, "cannot load TDLib: libtdjson.so");
  EXPECT_EQ(failing.shownText(), "cannot load TDLib: libtdjson.so");
}

TEST(VelqApp, ClampsTheTextScale) {
  // The slider's top stop, 1.4, is shown as it is.
  const std::pair<double, double> cases[] = {{2.0, 1.4}, {1.4, 1.4}, {1.3, 1.3}, {0.5, 0.85}, {1.0, 1.0}, {1.1, 1.1}};
  for (const auto& [stored, shown] : cases) EXPECT_DOUBLE_EQ(clampTextScale(stored), shown) << stored;
}

TEST(VelqApp, EscapeClosesTheTopmostPageThenTheChatInThePane) {
  // Declared before the app, because the app is handed its address and must be gone before it is
  // destroyed.
  Navigator pane;
  pane.setHome(new QWidget);
  int closedChats = 0;
  App a(kCredentials, {},
        ChatPaneAccess{[&pane](ProviderContainer&) { return &pane; }, [&](QWidget*) { ++closedChats; }});
  auto* page = new QWidget;
  a.app->rootNavigator()->push(page);
  auto* inPane = new QWidget;
  pane.push(inPane);
  // The open chat is separate from the pages in the pane: it is what the third Escape closes, when
  // no page is left.
  a.app->container().notifier(openChatProvider).set(42);
  QTest::keyClick(a.app.get(), Qt::Key_Escape);
  EXPECT_FALSE(isStillShown(page));
  // One key press closes one page; the page in the pane has to wait its turn.
  EXPECT_TRUE(isStillShown(inPane));
  QTest::keyClick(a.app.get(), Qt::Key_Escape);
  EXPECT_FALSE(isStillShown(inPane));
  // Closing a page in the pane must not close the chat as well.
  EXPECT_EQ(closedChats, 0);
  QTest::keyClick(a.app.get(), Qt::Key_Escape);
  EXPECT_EQ(closedChats, 1);
  // The callback only counts, so the test itself has to clear the open chat. With none open, a
  // further Escape must change nothing.
  a.app->container().notifier(openChatProvider).set(std::nullopt);
  QTest::keyClick(a.app.get(), Qt::Key_Escape);
  EXPECT_EQ(closedChats, 1);
}

TEST(VelqApp, AppliesTheTextScaleOnceWithoutMultiplying) {
  // The application font is shared by the whole process, so it is remembered here and put back at
  // the end for the tests that follow.
  const double base = QApplication::font().pointSizeF();
  {
    ShellSettings large;
    // Above the upper limit on purpose, so the clamping shows in the result.
    large.textScale = 2.0;
    ManualClock clock;
    VelqApp::Options options = test::placeholderOptions();
    options.overrides = {shellSettingsProvider.overrideWithValue(large)};
    VelqApp app(std::move(options), clock);
    // The application font is the theme's body text, at the clamped scale.
    Theme unscaled = buildTheme(Brightness::Light, large.accent, QString(), true);
    const double body = unscaled.font(unscaled.typography.bodyMedium).pointSizeF();
    // The scale must be applied exactly once: a body text of 10 points becomes 14, whereas
    // applying it twice would give 19.6.
    EXPECT_NEAR(QApplication::font().pointSizeF(), body * 1.4, 0.01);
    EXPECT_DOUBLE_EQ(app.scope()->theme().textScale, 1.4);
  }
  // Runs after the block has closed and the app has gone.
  QFont restore = QApplication::font();
  restore.setPointSizeF(base);
  QApplication::setFont(restore);
}

// Settings found damaged with no good copy left: the window tells the user in words, in the
// language of the settings, with a button to dismiss it.
TEST(VelqApp, TellsAtStartThatTheSettingsWereReset) {
  for (const char* language : {"en", "ru", "uz"}) {
    ShellSettings settings;
    settings.localeCode = language;
    ManualClock clock;
    VelqApp::Options options = test::placeholderOptions();
    options.overrides = {shellSettingsProvider.overrideWithValue(settings)};
    options.startNotices = {QStringLiteral("settings_reset")};
    VelqApp app(std::move(options), clock);
    app.show();
    spinEvents();
    SnackBarHost* notices = app.scope()->snackBarHost();
    ASSERT_NE(notices, nullptr);
    // The text is compared with the table of the same language, so a notice shown in another
    // language fails.
    EXPECT_EQ(notices->currentText(), Strings(language).t(u"settings_reset")) << language;
    EXPECT_EQ(notices->currentAction(), Strings(language).t(u"ok")) << language;
    // The manual clock moves without waiting. A notice that timed out within these ten seconds
    // would be gone, but this one has to stay for the user to dismiss.
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(notices->currentText(), Strings(language).t(u"settings_reset")) << "still there after 10 s";
  }
}

// Credentials that never finish loading: the root view stays on the splash (rule 1).
// Credentials that never finish loading while the container lives; when it goes, the load
// ends as a lost promise (in a later turn, which the suite's tear-down lets in).
auto credentialsNeverLoaded() {
  return credentialsProvider.overrideWithNotifier([] {
    struct Pending final : CredentialsNotifier {
      QCoro::Task<std::optional<TelegramCredentials>> build(Ref) override {
        Future<void> answered = never.future();
        // Nothing completes this promise, so the load stays suspended here and the provider keeps
        // reporting that it is loading.
        co_await answered;
        co_return std::nullopt;
      }
      Completion<void> never;
    };
    return std::unique_ptr<CredentialsNotifier>(new Pending);
  });
}

// The looks of the start: the work its roots leave when they go ends before the next test.
class Looks : public ::testing::Test {
 protected:
  // Runs once the test body has returned and its app is destroyed, so the load that was cut off
  // can end here.
  void TearDown() override { spinEvents(); }
};

TEST_F(Looks, RendersTheSplashAtTwoSizes) {
  for (const QSize size : {QSize(480, 640), QSize(1200, 800)}) {
    // A container whose credentials never finish loading: rule 1, the splash.
    ManualClock clock;
    VelqApp::Options options = test::placeholderOptions();
    options.overrides = {credentialsNeverLoaded()};
    VelqApp splash(std::move(options), clock);
    // Confirms that the splash comes from the pending credentials before its picture is judged.
    ASSERT_EQ(splash.authGate()->choice().rule, 1);
    const QImage image = renderPng(&splash, size, QString("splash-%1x%2").arg(size.width()).arg(size.height()));
    // A pixel near the corner, away from the logo, shows the page's background.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    // The logo's drawing: its sea-green body and its gold edge and dot.
    const LogoPixels logo = logoPixelsOf(image);
    // Lower bounds leave room for differences in edge smoothing; both window sizes must reach the
    // same ones.
    EXPECT_GT(logo.sea, 6000);
    EXPECT_GT(logo.gold, 300);
  }
}

// Notes the rectangles a widget is asked to paint.
class PaintedRects final : public QObject {
 public:
  // Returning false passes the event on, so the widget still paints as usual while it is being
  // watched.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(event)->rect());
    return false;
  }
  std::vector<QRect> rects;
};

TEST_F(Looks, ATurnOfTheSplashRingRepaintsTheRingAlone) {
  ManualClock clock;
  VelqApp::Options options = test::placeholderOptions();
  options.overrides = {credentialsNeverLoaded()};
  VelqApp root(std::move(options), clock);
  root.resize(480, 640);
  root.show();
  // A window gets no paint events before it is exposed, so the repaint awaited below could not
  // come without this.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  auto* splash = widgetOfType<Splash>(&root);
  ASSERT_NE(splash, nullptr);
  // Lets the first full paints pass before the filter is installed; otherwise they would be
  // recorded and break the size limits.
  spinEvents();
  PaintedRects painted;
  splash->installEventFilter(&painted);
  QTimerEvent tick(0);
  // Delivers one timer tick directly, so the ring's turn does not depend on real time.
  QCoreApplication::sendEvent(splash, &tick);
  QElapsedTimer waited;
  // The repaint comes through the event loop, so the loop below waits for it, for at most five
  // seconds.
  waited.start();
  while (painted.rects.empty() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(painted.rects.empty());
  // The ring sits below the logo and the name, in the middle of the page.
  const QRect logoArea(splash->width() / 2 - 56, 0, 112, splash->height() / 2);
  for (const QRect& rect : painted.rects) {
    // A repaint of the whole page would far exceed these limits, so they catch an update that is
    // not confined to the ring.
    EXPECT_LE(rect.width(), 30);
    EXPECT_LE(rect.height(), 30);
    EXPECT_FALSE(rect.intersects(logoArea));
  }
}

TEST_F(Looks, TheBadgeOfTheSignInAndLockScreensShowsTheLogo) {
  ManualClock clock;
  VelqApp root(test::placeholderOptions(), clock);
  auto* badge = new BrandLogoBadge(132, &root);
  // No layout sizes the badge here, so it is given its preferred size by hand.
  badge->resize(badge->sizeHint());
  badge->show();
  // Draws the widget straight into a picture, so the root window need not be shown.
  const QImage image = badge->grab().toImage();
  const LogoPixels logo = logoPixelsOf(image);
  // The disc is gold too; the drawing inside it brings the sea green.
  EXPECT_GT(logo.sea, 3000);
}

}  // namespace
}  // namespace norvel
