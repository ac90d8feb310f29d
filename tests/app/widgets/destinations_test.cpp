/*
 * Opens destinations by typed route and checks what appears and what the caller gets back. A
 * route's type selects its maker in the DestinationTable, which the container provides; the maker
 * returns either a widget, pushed on the nearest navigator, or a task, a flow that pushes its own
 * dialogs. Closing the page or ending the flow completes the awaiting open(). Failures are logged
 * and leave the caller without an error. Window assembles the container, scope and navigator, and
 * spinEvents() lets the coroutines advance between steps.
 */
#include "app/widgets/destinations.h"

#include "support/log_capture.h"
#include "widget_fixture.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace norvel::testing {
namespace {

// Routes of this test: a page that closes with a text, one whose maker throws, a sheet and two
// flows.
struct OpenRoute {
  // The name identifies the route in the table's names() and in log lines; the maker is looked up
  // by type.
  static constexpr char kName[] = "chat.open";
  ChatId chat;
  using Result = QString;
};
struct InfoRoute {
  static constexpr char kName[] = "chat.info";
  ChatId chat;
};
struct BrokenRoute {
  static constexpr char kName[] = "chat.broken";
};
struct SheetRoute {
  static constexpr char kName[] = "chat.sheet";
  ChatId chat;
};
struct FlowRoute {
  static constexpr char kName[] = "chat.flow";
  ChatId chat;
  using Result = QString;
};
struct FailingFlowRoute {
  static constexpr char kName[] = "chat.failing_flow";
};
// Not added to any table here, so that looking it up fails.
struct NobodysRoute {
  static constexpr char kName[] = "nobody.registered";
};

// A page that shows the chat it was built for.
auto labelPage(QString prefix = QStringLiteral("page")) {
  // The generic parameter lets one maker serve every route that has a `chat`. The label's text,
  // such as "page 42", is what the tests read back through Window::top().
  return [prefix](const auto& request) -> QWidget* {
    return new QLabel(prefix + QLatin1Char(' ') + QString::number(request.route.chat.value()));
  };
}

std::shared_ptr<const DestinationTable> table() {
  auto table = std::make_shared<DestinationTable>();
  table->add<OpenRoute>(labelPage());
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void.
  table->add<BrokenRoute>([](const RouteRequest<BrokenRoute>&) -> QWidget* { throw std::runtime_error("no account"); });
  OverlayOptions bottom;
  bottom.placement = OverlayOptions::Placement::Bottom;
  // Giving overlay options is what makes this destination modal; OpenRoute is added without any
  // and opens as a plain page.
  table->add<SheetRoute>(labelPage(QStringLiteral("sheet")), bottom);
  // A flow: its own dialog, whose answer is the route's result.
  table->add<FlowRoute>([](RouteRequest<FlowRoute> request) -> QCoro::Task<std::optional<QString>> {
    auto* card = new QLabel(QStringLiteral("flow ") + QString::number(request.route.chat.value()));
    // The dialog goes on the navigator nearest to the widget that asked, as a page would.
    auto asking = Navigator::of(request.from)->pushModal<QString>(card, OverlayOptions{});
    const std::optional<QString> answer = co_await asking;
    // Closing the dialog without a text ends the flow without a result.
    if (!answer) co_return std::nullopt;
    // The added mark shows that the caller receives what the flow returns and not the dialog's raw
    // answer: "yes" becomes "yes!".
    co_return QString(*answer + QStringLiteral("!"));
  });
  table->add<FailingFlowRoute>([](RouteRequest<FailingFlowRoute>) -> QCoro::Task<void> {
    throw std::runtime_error("flow broke");
    // Never reached, but it makes the lambda a coroutine, so the exception is kept in the task; a
    // plain function would throw at the call.
    co_return;
  });
  return table;
}

// A window whose container holds `overrides` (the table above unless a test gives its own).
struct Window {
  explicit Window(std::vector<Override> overrides = {destinationTableProvider.overrideWithValue(table())})
      : container(std::move(overrides)) {
    scope = new AppScope(window.get(), container, clock);
    navigator = new Navigator(window.get());
    navigator->setHome(home = new QWidget);
    navigator->resize(400, 600);
    scope->setRootNavigator(navigator);
    window->resize(400, 600);
    window->show();
    spinEvents();
  }
  // Gives an empty text when the top widget is not a label.
  QString top() const {
    auto* label = qobject_cast<QLabel*>(navigator->top());
    return label ? label->text() : QString();
  }

  // Members are destroyed in reverse order, so the window goes before the container and the clock
  // that its scope was given.
  ManualClock clock;
  ProviderContainer container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  QWidget* home = nullptr;
};

TEST(Destinations, ARouteOpensWithItsFieldsAndReturnsItsResult) {
  Window w;
  auto opened = start(open(w.home, OpenRoute{.chat = ChatId(42)}));
  spinEvents();
  // The home widget is not counted, so a depth of 1 means one pushed page.
  EXPECT_EQ(w.navigator->depth(), 1);
  EXPECT_EQ(w.top(), "page 42");
  EXPECT_FALSE(w.navigator->topIsModal());
  Navigator::close(w.navigator->top(), QString("done"));
  spinEvents();
  ASSERT_TRUE(opened->done);
  // Two optionals are nested: the outer one is set once the task has returned, the inner one holds
  // the route's result.
  ASSERT_TRUE(opened->value && *opened->value);
  EXPECT_EQ(**opened->value, "done");
}

// A page that closes with a value of another type than the route's result gives nothing.
TEST(Destinations, AResultOfAnotherTypeGivesNothing) {
  Window w;
  auto opened = start(open(w.home, OpenRoute{.chat = ChatId(1)}));
  spinEvents();
  // The route's result is a QString, so this integer cannot be delivered. The task still
  // completes, with the inner optional empty.
  Navigator::close(w.navigator->top(), qint64(7));
  spinEvents();
  ASSERT_TRUE(opened->done);
  ASSERT_TRUE(opened->value);
  EXPECT_FALSE(*opened->value);
}

TEST(Destinations, WhatCannotBeOpenedOpensNothingAndSaysWhy) {
  struct Case {
    const char* name;
    // openerOf() hides the route's type behind one signature, which lets different routes share
    // this table.
    std::function<QCoro::Task<void>(QWidget*)> open;
    const char* logged;
  };
  const Case cases[] = {
      {NobodysRoute::kName, openerOf(NobodysRoute{}).open, "no such destination"},
      {BrokenRoute::kName, openerOf(BrokenRoute{}).open, "no account"},
  };
  for (const Case& c : cases) {
    Window w;
    test::LogCapture log;
    auto opened = start(c.open(w.home));
    spinEvents();
    ASSERT_TRUE(opened->done) << c.name;
    // Neither an unregistered route nor a throwing maker may surface as an exception in the
    // caller.
    EXPECT_EQ(opened->error, nullptr) << c.name;
    EXPECT_EQ(w.navigator->depth(), 0) << c.name;
    EXPECT_TRUE(log.contains(std::string("destination ") + c.name + " not opened: " + c.logged)) << c.name;
  }
}

TEST(Destinations, AViewOutsideAWindowOpensNothing) {
  // This widget has no parent, so the search for a navigator finds none.
  QWidget alone;
  test::LogCapture log;
  auto opened = start(open(&alone, OpenRoute{}));
  spinEvents();
  ASSERT_TRUE(opened->done);
  EXPECT_EQ(opened->error, nullptr);
  EXPECT_TRUE(log.contains("no navigator"));
}

TEST(Destinations, AModalDestinationIsPushedAsAModalRoute) {
  Window w;
  start(open(w.home, SheetRoute{.chat = ChatId(7)}));
  spinEvents();
  EXPECT_TRUE(w.navigator->topIsModal());
  EXPECT_EQ(w.top(), "sheet 7");
}

// A flow opens its own routes; open gives what it yields, and a failure of the flow
// is logged, never thrown into the caller.
TEST(Destinations, AFlowIsAwaitedAndItsFailureLogged) {
  Window w;
  auto opened = start(open(w.home, FlowRoute{.chat = ChatId(5)}));
  spinEvents();
  EXPECT_EQ(w.top(), "flow 5");
  // The caller stays suspended as long as the flow's dialog is open.
  EXPECT_FALSE(opened->done);
  Navigator::close(w.navigator->top(), QString("yes"));
  spinEvents();
  ASSERT_TRUE(opened->done);
  ASSERT_TRUE(opened->value && *opened->value);
  EXPECT_EQ(**opened->value, "yes!");

  // Capturing starts only here, so the message found below comes from the failing flow.
  test::LogCapture log;
  auto failed = start(open(w.home, FailingFlowRoute{}));
  spinEvents();
  ASSERT_TRUE(failed->done);
  EXPECT_EQ(failed->error, nullptr);
  EXPECT_TRUE(log.contains("destination chat.failing_flow not opened: flow broke"));
}

TEST(Destinations, TheNearestNavigatorTakesThePage) {
  Window w;
  // A navigator is itself a widget, so it can be pushed as a page. Opening from `paneHome` meets
  // this inner one before the window's.
  auto* pane = new Navigator;
  auto* paneHome = new QWidget;
  pane->setHome(paneHome);
  start(w.navigator->push(pane));
  spinEvents();
  start(open(paneHome, OpenRoute{.chat = ChatId(1)}));
  spinEvents();
  EXPECT_EQ(pane->depth(), 1);
  EXPECT_EQ(w.navigator->depth(), 1);  // only the pane itself
}

TEST(Destinations, ATestReplacesOneRouteAndNoRouteIsRegisteredTwice) {
  auto routes = std::make_shared<DestinationTable>();
  routes->add<OpenRoute>(labelPage(QStringLiteral("program")));
  routes->add<InfoRoute>(labelPage(QStringLiteral("info")));
  EXPECT_THROW(routes->add<InfoRoute>(labelPage(QStringLiteral("again"))), std::logic_error);
  // The names come back sorted: chat.info is first although chat.open was added before it.
  EXPECT_EQ(routes->names(), QStringList({"chat.info", "chat.open"}));
  // The single-route override takes precedence over the table's own entry, and the table's other
  // routes stay as they were.
  Window w({destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(routes)),
            overrideRoute<OpenRoute>(labelPage(QStringLiteral("replaced")))});
  EXPECT_TRUE(hasRoute<OpenRoute>(w.container));
  // This window uses `routes` and not the default table, so the sheet is absent.
  EXPECT_FALSE(hasRoute<SheetRoute>(w.container));
  start(open(w.home, OpenRoute{.chat = ChatId(3)}));
  spinEvents();
  EXPECT_EQ(w.top(), "replaced 3");
  start(open(w.home, InfoRoute{.chat = ChatId(4)}));
  spinEvents();
  EXPECT_EQ(w.top(), "info 4");
}

// A piece another view embeds is made without a navigator; a route without a page makes none.
TEST(Destinations, APageIsMadeForEmbeddingWithoutBeingPushed) {
  Window w;
  // The test owns the page here, as no navigator takes it. Declared after the window, it is also
  // destroyed before it.
  std::unique_ptr<QWidget> piece(makePage(w.container, w.home, OpenRoute{.chat = ChatId(9)}));
  auto* label = qobject_cast<QLabel*>(piece.get());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "page 9");
  EXPECT_EQ(w.navigator->depth(), 0);
  // A flow is registered but has no widget to hand out, and the other route has no entry at all;
  // both give null and do not throw.
  EXPECT_EQ(makePage(w.container, w.home, FlowRoute{}), nullptr);
  EXPECT_EQ(makePage(w.container, w.home, NobodysRoute{}), nullptr);
}

}  // namespace
}  // namespace norvel::testing
