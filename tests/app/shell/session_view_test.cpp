#include "app/shell/session_view.h"

#include "app/core/async/clock.h"
#include "app/core/async/task_helpers.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"
#include "support/stand_in_accounts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel {
namespace {

// Work may post further work, hence the repeated rounds. Deletions requested with deleteLater
// outside a running event loop are not carried out by processEvents alone, so they are sent
// explicitly.
void spin() {
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Does nothing on detach but count it, so a test can require exactly one.
class Calls final : public CallService {
 public:
  void detach() override { ++detached; }
  int detached = 0;
};

// An empty call: the tests need distinct objects to set as the current call, not any content.
struct Call : CallSessionRef {};

// A window with a root navigator whose home page is the session view of slot 4.
struct Window {
  QTemporaryDir dir;
  ManualClock clock;
  test::StandInAccounts accounts;
  // Started from accounts, which must therefore be declared above it.
  std::shared_ptr<TelegramAccount> account = accounts.start(4);
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  // Created in the constructor body, because its overrides need the folder, the account and the
  // services to exist first.
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> root;
  Navigator* navigator = nullptr;
  SessionView* session = nullptr;
  int pagesMade = 0;
  // The open callback the scope gave the notifier, and the chats the view opened with the
  // navigator's depth at that moment.
  std::function<void(std::int64_t)> notificationOpen;
  std::vector<std::pair<std::int64_t, int>> chatsOpened;

  Window() {
    auto services = std::make_shared<SessionServices>();
    services->calls = calls;
    // Captures the callback that would otherwise go to the notifier, so a test can play the part
    // of a clicked notification.
    services->setNotificationOpen = [this](std::function<void(std::int64_t)> open) {
      notificationOpen = std::move(open);
    };
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(Preferences::open(dir.filePath("prefs.json"))),
        accountProvider.overrideWithValue(account),
        sessionServicesProvider.overrideWithValue(services),
    });
    root = std::make_unique<QWidget>();
    root->resize(400, 600);
    auto* scope = new AppScope(root.get(), *container, clock);
    navigator = new Navigator(root.get());
    navigator->resize(400, 600);
    scope->setRootNavigator(navigator);
    SessionView::Options options;
    // Each page made takes the next number: the first is "call 1", and a second call's page is
    // "call 2".
    options.callScreen = [this](const std::shared_ptr<CallSessionRef>&) {
      return new QLabel(QStringLiteral("call %1").arg(++pagesMade));
    };
    // Noting the depth at the moment of the call shows whether the pages above were already closed
    // when the chat opened.
    options.openChat = [this](std::int64_t chatId) { chatsOpened.emplace_back(chatId, navigator->depth()); };
    session = new SessionView(*container, 4, new QLabel(QStringLiteral("home")), options);
    navigator->setHome(session);
    root->show();
    spin();
  }
  // The session view works with a reference to the container, so the widgets must go before it.
  ~Window() {
    root.reset();
    container.reset();
  }
  QString top() const {
    // Gives an empty text when the top widget is no label, as when no page covers the session
    // view.
    auto* label = qobject_cast<QLabel*>(navigator->top());
    return label ? label->text() : QString();
  }
};

TEST(SessionView, TheCallPageOpensOnceAndGoesWhenTheCallEnds) {
  Window w;
  ASSERT_NE(w.session->state(), nullptr);
  auto first = std::make_shared<Call>();
  w.calls->currentCall().set(first);
  spin();
  EXPECT_EQ(w.navigator->depth(), 1);
  EXPECT_EQ(w.top(), "call 1");
  EXPECT_NE(w.session->callRoute(), nullptr);
  // Setting no call is how the service reports that the call has ended.
  w.calls->currentCall().set(nullptr);
  spin();
  EXPECT_EQ(w.navigator->depth(), 0);
  EXPECT_EQ(w.session->callRoute(), nullptr);
}

// A notification's chat opens on the home page: the pages above it close first.
TEST(SessionView, TheNotifiersCallbackClosesThePagesAndOpensTheChat) {
  Window w;
  ASSERT_TRUE(w.notificationOpen);
  spawn(w.navigator->push(new QLabel(QStringLiteral("settings"))), "settings");
  spawn(w.navigator->push(new QLabel(QStringLiteral("privacy"))), "privacy");
  spin();
  ASSERT_EQ(w.navigator->depth(), 2);
  w.notificationOpen(42);
  spin();
  // Exactly one opening, of chat 42, at depth 0: both pages had closed before it.
  EXPECT_EQ(w.chatsOpened, (std::vector<std::pair<std::int64_t, int>>{{42, 0}}));
  EXPECT_EQ(w.top(), QString());
}

TEST(SessionView, ANewerCallReplacesThePageOfTheOlderOne) {
  Window w;
  auto first = std::make_shared<Call>();
  w.calls->currentCall().set(first);
  spin();
  // A QPointer turns null when its widget is deleted, so the check further down proves the older
  // page is gone and not merely covered.
  const QPointer<QWidget> older = w.session->callRoute();
  ASSERT_NE(older, nullptr);
  // A call that comes while the older one's page is still up (its rating, say).
  w.calls->currentCall().set(std::make_shared<Call>());
  spin();
  EXPECT_EQ(w.navigator->depth(), 1);
  EXPECT_EQ(w.top(), "call 2");
  EXPECT_TRUE(older.isNull());
  EXPECT_NE(w.session->callRoute(), nullptr);
  // The older page's close, once it comes, does not take the newer page along.
  spin();
  EXPECT_EQ(w.top(), "call 2");
  w.calls->currentCall().set(nullptr);
  spin();
  EXPECT_EQ(w.navigator->depth(), 0);
}

TEST(SessionView, APageTheUserClosedIsForgottenAndNotRemovedAgain) {
  Window w;
  w.calls->currentCall().set(std::make_shared<Call>());
  spin();
  ASSERT_TRUE(w.navigator->maybePop());
  spin();
  // The view must drop its reference when the user pops the page, since the call itself is still
  // running and its end comes later.
  EXPECT_EQ(w.session->callRoute(), nullptr);
  w.calls->currentCall().set(nullptr);
  spin();
  EXPECT_EQ(w.navigator->depth(), 0);
  // The next call opens a page again.
  w.calls->currentCall().set(std::make_shared<Call>());
  spin();
  EXPECT_EQ(w.navigator->depth(), 1);
}

TEST(SessionView, GoingAwayDetachesTheCallService) {
  Window w;
  w.calls->currentCall().set(std::make_shared<Call>());
  spin();
  // Replacing the home takes the session view away while a call page lies above it; that page must
  // go too.
  w.navigator->setHome(new QLabel(QStringLiteral("splash")));  // the gate shows something else
  spin();
  EXPECT_EQ(w.calls->detached, 1);
  EXPECT_EQ(w.navigator->depth(), 0);
}

TEST(SessionView, TheApplicationStatesMapToTheLifecycle) {
  EXPECT_EQ(SessionView::lifecycleOf(Qt::ApplicationActive), AppLifecycle::Resumed);
  EXPECT_EQ(SessionView::lifecycleOf(Qt::ApplicationInactive), AppLifecycle::Inactive);
  EXPECT_EQ(SessionView::lifecycleOf(Qt::ApplicationHidden), AppLifecycle::Hidden);
  EXPECT_EQ(SessionView::lifecycleOf(Qt::ApplicationSuspended), AppLifecycle::Paused);
}

TEST(SessionView, AnAccountWithoutASessionShowsTheHomeAlone) {
  QTemporaryDir dir;
  ManualClock clock;
  // No account is overridden here, unlike in the window above, so the view finds no session for
  // its slot.
  ProviderContainer container({sharedPreferencesProvider.overrideWithValue(Preferences::open(dir.filePath("p.json")))});
  SessionView session(container, 1, new QLabel(QStringLiteral("home")), {});
  EXPECT_EQ(session.state(), nullptr);
  // The home widget is still placed inside the view, even though there is no state to work with.
  EXPECT_NE(session.findChild<QLabel*>(), nullptr);
}

}  // namespace
}  // namespace norvel
