/*
 * Opens typed routes through their openers and checks that the flow registered for each receives
 * the same ids and optional fields. The window's destination table holds recording flows, which
 * store the route's name and value in the window and finish at once. A case pairs an opener with a
 * check on the stored value, and one window runs them in turn, so the record is cleared before
 * each opening and read after the events have been processed.
 */
#include "../widgets/widget_fixture.h"
#include "app/routes/chat.h"
#include "app/routes/home.h"
#include "app/routes/profile.h"
#include "app/widgets/destinations.h"

#include <gtest/gtest.h>

#include <functional>

namespace norvel::testing {
namespace {

// A window whose table holds each route of the cases as a flow that keeps the route it was
// opened with and closes with its name.
struct Window {
  // The table's flows hold a reference to this object, so it must stay where it was built. They
  // touch its fields when a route is opened, not while the container is being set up.
  Window() : container({destinationTableProvider.overrideWithValue(table(*this))}) {
    scope = new AppScope(window.get(), container, clock);
    navigator = new Navigator(window.get());
    navigator->setHome(home = new QWidget);
    scope->setRootNavigator(navigator);
    window->show();
    spinEvents();
  }
  template <typename Route>
  static void keep(DestinationTable& table, Window& self) {
    // A route with a result closes without one.
    table.add<Route>([&self](RouteRequest<Route> request) -> QCoro::Task<RouteOutcome<Route>> {
      self.opened = QString::fromLatin1(Route::kName);
      self.route = request.route;
      // The two kinds of route finish differently: one that promises a result must return a value,
      // here the empty one, and the other returns nothing.
      if constexpr (RouteWithResult<Route>) {
        co_return std::nullopt;
      } else {
        co_return;
      }
    });
  }
  // A route used in the cases below must also be kept here, or the window has no recording flow
  // for it.
  static std::shared_ptr<const DestinationTable> table(Window& self) {
    auto table = std::make_shared<DestinationTable>();
    keep<routes::profile::ChatInfo>(*table, self);
    keep<routes::profile::Audios>(*table, self);
    keep<routes::chat::Screen>(*table, self);
    keep<routes::chat::LocationPicker>(*table, self);
    keep<routes::chat::StartVideoChat>(*table, self);
    keep<routes::home::ChatActions>(*table, self);
    keep<routes::home::ChatInfo>(*table, self);
    keep<routes::home::AddChatToFolder>(*table, self);
    return table;
  }

  QString opened;
  // Holds the last route under its exact type, which lets one field serve routes of unrelated
  // types.
  std::any route;
  ManualClock clock;
  ProviderContainer container;
  // Declared after the clock and the container, so it is destroyed before them.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  QWidget* home = nullptr;
};

// The ids a view opens a route with reach its maker as they were, whatever their size or sign.
TEST(Routes, ARoutesIdsReachItsMakerUnchanged) {
  struct Case {
    QString name;
    std::function<QCoro::Task<void>(QWidget*)> open;
    std::function<bool(const Window&)> arrived;
  };
  // Whether the route kept is a Route that passes `check`.
  const auto as = []<typename Route>(const Window& w, std::function<bool(const Route&)> check) {
    // The pointer form of any_cast gives null for another type instead of throwing, so a route of
    // the wrong type fails the check like a wrong id does.
    const auto* kept = std::any_cast<Route>(&w.route);
    return kept != nullptr && check(*kept);
  };
  const std::vector<Case> cases = {
      {routes::profile::ChatInfo::kName, openerOf(routes::profile::ChatInfo{ChatId(-1001234567890)}).open,
       [as](const Window& w) {
         // Wrapping the lambda in std::function lets the compiler deduce the Route of the helper
         // from the lambda's parameter.
         return as(w, std::function([](const routes::profile::ChatInfo& r) { return r.chat == ChatId(-1001234567890); }));
       }},
      {routes::profile::Audios::kName, openerOf(routes::profile::Audios{UserId(777000)}).open,
       [as](const Window& w) {
         return as(w, std::function([](const routes::profile::Audios& r) { return r.user == UserId(777000); }));
       }},
      {routes::chat::Screen::kName, openerOf(routes::chat::Screen{.chat = ChatId(-1009)}).open,
       [as](const Window& w) {
         // A message that was not given must arrive as not given. The next case opens the same
         // route with a message, and since both share a name, this check is what tells them apart.
         return as(w, std::function([](const routes::chat::Screen& r) { return r.chat == ChatId(-1009) && !r.message; }));
       }},
      {routes::chat::Screen::kName,
       openerOf(routes::chat::Screen{.chat = ChatId(-1009), .message = MessageId(1048576)}).open,
       [as](const Window& w) {
         return as(w, std::function([](const routes::chat::Screen& r) {
                     return r.chat == ChatId(-1009) && r.message == MessageId(1048576);
                   }));
       }},
      {routes::chat::LocationPicker::kName, openerOf(routes::chat::LocationPicker{ChatId(42)}).open,
       [as](const Window& w) {
         return as(w, std::function([](const routes::chat::LocationPicker& r) { return r.chat == ChatId(42); }));
       }},
      {routes::chat::StartVideoChat::kName, openerOf(routes::chat::StartVideoChat{ChatId(-100987)}).open,
       [as](const Window& w) {
         return as(w, std::function([](const routes::chat::StartVideoChat& r) { return r.chat == ChatId(-100987); }));
       }},
      {routes::home::ChatActions::kName,
       openerOf(routes::home::ChatActions{ChatId(9007199254740991), QStringLiteral("folder:3")}).open,
       [as](const Window& w) {
         // The id does not fit in 32 bits, so narrowing it on the way would change it; the list
         // key must arrive along with it.
         return as(w, std::function([](const routes::home::ChatActions& r) {
                     return r.chat == ChatId(9007199254740991) && r.listKey == u"folder:3";
                   }));
       }},
      {routes::home::ChatInfo::kName, openerOf(routes::home::ChatInfo{ChatId(5)}).open,
       [as](const Window& w) {
         return as(w, std::function([](const routes::home::ChatInfo& r) { return r.chat == ChatId(5); }));
       }},
      {routes::home::AddChatToFolder::kName, openerOf(routes::home::AddChatToFolder{ChatId(-5)}).open,
       [as](const Window& w) {
         return as(w, std::function([](const routes::home::AddChatToFolder& r) { return r.chat == ChatId(-5); }));
       }},
  };
  Window w;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Without this reset, a route that never opened could pass on what the case before it left
    // behind.
    w.opened.clear();
    w.route.reset();
    auto opening = start(c.open(w.home));
    spinEvents();
    // The recording flow ends at once, so the opening must have finished by now. If it has not,
    // the remaining cases are not run.
    ASSERT_TRUE(opening->done);
    EXPECT_EQ(w.opened, c.name);
    EXPECT_TRUE(c.arrived(w));
  }
}

}  // namespace
}  // namespace norvel::testing
