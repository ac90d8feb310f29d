#include "app/widgets/destinations.h"

#include "support/log_capture.h"
#include "widget_fixture.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <stdexcept>

namespace norvel::testing {
namespace {

// A page that shows the parameters it was built with.
Destination labelPage(QString prefix = QStringLiteral("page")) {
  Destination destination;
  destination.build = [prefix](const DestinationRequest& request) -> QWidget* {
    return new QLabel(prefix + QLatin1Char(' ') + request.params.value(QStringLiteral("chat_id")).toString());
  };
  return destination;
}

std::shared_ptr<const DestinationTable> table() {
  auto table = std::make_shared<DestinationTable>();
  table->add(QStringLiteral("chat.open"), labelPage());
  Destination throwing;
  throwing.build = [](const DestinationRequest&) -> QWidget* { throw std::runtime_error("no account"); };
  table->add(QStringLiteral("chat.broken"), throwing);
  table->add(QStringLiteral("chat.empty"), Destination{});
  Destination sheet = labelPage(QStringLiteral("sheet"));
  OverlayOptions bottom;
  bottom.placement = OverlayOptions::Placement::Bottom;
  sheet.modal = bottom;
  table->add(QStringLiteral("chat.sheet"), sheet);
  // A flow: its own dialog, whose answer is the destination's result.
  Destination flow;
  flow.run = [](DestinationRequest request) -> QCoro::Task<std::optional<std::any>> {
    auto* card = new QLabel(QStringLiteral("flow ") + request.params.value(QStringLiteral("chat_id")).toString());
    auto asking = Navigator::of(request.from)->pushModal<QString>(card, OverlayOptions{});
    const std::optional<QString> answer = co_await asking;
    if (!answer) co_return std::nullopt;
    co_return std::any(QString(*answer + QStringLiteral("!")));
  };
  table->add(QStringLiteral("chat.flow"), flow);
  Destination failingFlow;
  failingFlow.run = [](DestinationRequest) -> QCoro::Task<std::optional<std::any>> {
    throw std::runtime_error("flow broke");
    co_return std::nullopt;
  };
  table->add(QStringLiteral("chat.failing_flow"), failingFlow);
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
  QString top() const {
    auto* label = qobject_cast<QLabel*>(navigator->top());
    return label ? label->text() : QString();
  }

  ManualClock clock;
  ProviderContainer container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  QWidget* home = nullptr;
};

TEST(Destinations, ANamedScreenOpensWithItsParametersAndReturnsItsResult) {
  Window w;
  auto opened = start(openDestination(w.home, QStringLiteral("chat.open"), {{QStringLiteral("chat_id"), 42}}));
  spinEvents();
  EXPECT_EQ(w.navigator->depth(), 1);
  EXPECT_EQ(w.top(), "page 42");
  EXPECT_FALSE(w.navigator->topIsModal());
  Navigator::close(w.navigator->top(), QString("done"));
  spinEvents();
  ASSERT_TRUE(opened->done);
  ASSERT_TRUE(opened->value && *opened->value);
  EXPECT_EQ(std::any_cast<QString>(**opened->value), "done");
}

TEST(Destinations, WhatCannotBeOpenedOpensNothingAndSaysWhy) {
  struct Case {
    const char* name;
    const char* logged;
  };
  const Case cases[] = {
      {"nobody.registered", "no such destination"},
      {"chat.broken", "no account"},
      {"chat.empty", "no such destination"},
  };
  for (const Case& c : cases) {
    Window w;
    test::LogCapture log;
    auto opened = start(openDestination(w.home, QString::fromLatin1(c.name)));
    spinEvents();
    ASSERT_TRUE(opened->done) << c.name;
    EXPECT_EQ(opened->error, nullptr) << c.name;
    EXPECT_FALSE(opened->value && *opened->value) << c.name;
    EXPECT_EQ(w.navigator->depth(), 0) << c.name;
    EXPECT_TRUE(log.contains(std::string("destination ") + c.name + " not opened: " + c.logged)) << c.name;
  }
}

TEST(Destinations, AViewOutsideAWindowOpensNothing) {
  QWidget alone;
  test::LogCapture log;
  auto opened = start(openDestination(&alone, QStringLiteral("chat.open")));
  spinEvents();
  ASSERT_TRUE(opened->done);
  EXPECT_EQ(opened->error, nullptr);
  EXPECT_TRUE(log.contains("no navigator"));
}

TEST(Destinations, AModalDestinationIsPushedAsAModalRoute) {
  Window w;
  start(openDestination(w.home, QStringLiteral("chat.sheet"), {{QStringLiteral("chat_id"), 7}}));
  spinEvents();
  EXPECT_TRUE(w.navigator->topIsModal());
  EXPECT_EQ(w.top(), "sheet 7");
}

// A flow opens its own routes; openDestination gives what it yields, and a failure of the flow
// is logged, never thrown into the caller.
TEST(Destinations, AFlowIsAwaitedAndItsFailureLogged) {
  Window w;
  auto opened = start(openDestination(w.home, QStringLiteral("chat.flow"), {{QStringLiteral("chat_id"), 5}}));
  spinEvents();
  EXPECT_EQ(w.top(), "flow 5");
  EXPECT_FALSE(opened->done);
  Navigator::close(w.navigator->top(), QString("yes"));
  spinEvents();
  ASSERT_TRUE(opened->done);
  ASSERT_TRUE(opened->value && *opened->value);
  EXPECT_EQ(std::any_cast<QString>(**opened->value), "yes!");

  test::LogCapture log;
  auto failed = start(openDestination(w.home, QStringLiteral("chat.failing_flow")));
  spinEvents();
  ASSERT_TRUE(failed->done);
  EXPECT_EQ(failed->error, nullptr);
  EXPECT_FALSE(failed->value && *failed->value);
  EXPECT_TRUE(log.contains("destination chat.failing_flow not opened: flow broke"));
}

TEST(Destinations, TheNearestNavigatorTakesThePage) {
  Window w;
  auto* pane = new Navigator;
  auto* paneHome = new QWidget;
  pane->setHome(paneHome);
  start(w.navigator->push(pane));
  spinEvents();
  start(openDestination(paneHome, QStringLiteral("chat.open"), {{QStringLiteral("chat_id"), 1}}));
  spinEvents();
  EXPECT_EQ(pane->depth(), 1);
  EXPECT_EQ(w.navigator->depth(), 1);  // only the pane itself
}

TEST(Destinations, ARootOrATestReplacesOneEntryAndALaterRegistrationReplacesADefault) {
  auto defaults = std::make_shared<DestinationTable>();
  defaults->add(QStringLiteral("chat.open"), labelPage(QStringLiteral("default")));
  defaults->add(QStringLiteral("chat.info"), labelPage(QStringLiteral("default")));
  defaults->add(QStringLiteral("chat.info"), labelPage(QStringLiteral("info")));
  Window w({destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(defaults)),
            destinationProvider(QStringLiteral("chat.open"))
                .overrideWithValue(std::optional<Destination>(labelPage(QStringLiteral("replaced"))))});
  EXPECT_EQ(defaults->names(), QStringList({"chat.info", "chat.open"}));
  start(openDestination(w.home, QStringLiteral("chat.open"), {{QStringLiteral("chat_id"), 3}}));
  spinEvents();
  EXPECT_EQ(w.top(), "replaced 3");
  start(openDestination(w.home, QStringLiteral("chat.info"), {{QStringLiteral("chat_id"), 4}}));
  spinEvents();
  EXPECT_EQ(w.top(), "info 4");
}

}  // namespace
}  // namespace norvel::testing
