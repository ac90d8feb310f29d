#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/overlay_options.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <any>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;

// Screens are opened by a route: a small struct of src/app/routes/<area>.h that names the screen
// ("settings.passcode", for logs and test overrides), carries what the screen needs as typed
// fields and says what it closes with (`using Result = ...`, absent when it closes without one).
//
//   main           builds the table from each area's registration (addSettingsDestinations,
//                  ...) and installs it with destinationTableProvider.overrideWithValue;
//   an area        registers each route it owns once: table.add<routes::settings::Passcode>(maker);
//                  a second registration of one name throws, so no area stands in for another
//                  and the order of the registrations does not matter;
//   a test         overrides one route with overrideRoute<Route>(maker), or installs a table of
//                  its own;
//   a view         opens one: co_await open(this, routes::chat::Screen{.chat = id});
//
// A maker is a page maker, QWidget*(const RouteRequest<Route>&), whose page the navigator owns
// from the push on (pushed as a modal route when `add` is given OverlayOptions), or a flow,
// QCoro::Task<...>(RouteRequest<Route>), for what is more than one page (a menu sheet and the
// action it leads to): it opens its own routes and yields the route's result (std::optional of
// it; void for a route without one). Inside, the table keeps its entries by name with the route
// and the result type-erased; nothing outside this file sees that.
namespace norvel {

// What a route's maker is given: the container of the window, the view that asked and the route.
template <typename Route>
struct RouteRequest {
  ProviderContainer& container;
  QWidget* from = nullptr;
  Route route;
};

// A route type: a struct with `static constexpr char kName[]`.
template <typename Route>
concept RouteType = requires {
  { Route::kName } -> std::convertible_to<const char*>;
};

template <typename Route>
concept RouteWithResult = RouteType<Route> && requires { typename Route::Result; };

// What opening a route yields: the result it closed with (nothing when it closed without one, or
// did not open), or void for a route that has no result.
template <typename Route>
struct RouteOutcomeOf {
  using type = void;
};
template <RouteWithResult Route>
struct RouteOutcomeOf<Route> {
  using type = std::optional<typename Route::Result>;
};
template <typename Route>
using RouteOutcome = typename RouteOutcomeOf<Route>::type;

namespace destination_detail {

// The erased form of a request: the route is the std::any of the route's own type.
struct Request {
  ProviderContainer& container;
  QWidget* from = nullptr;
  std::any route;
};
using Result = std::optional<std::any>;

// One entry of the table: a page maker (`build`, with `modal` options for a modal route) or a
// flow (`run`).
struct Entry {
  std::function<QWidget*(const Request& request)> build;
  std::optional<OverlayOptions> modal;
  std::function<QCoro::Task<Result>(Request request)> run;
};

template <typename Route>
RouteRequest<Route> typed(const Request& request) {
  return RouteRequest<Route>{request.container, request.from, std::any_cast<const Route&>(request.route)};
}

// A coroutine's state is its parameters: the flow is copied into the frame with its captures.
template <typename Route, typename Flow>
QCoro::Task<Result> runFlow(Flow flow, RouteRequest<Route> request) {
  if constexpr (RouteWithResult<Route>) {
    auto running = flow(std::move(request));
    std::optional<typename Route::Result> result = co_await running;
    if (!result) co_return std::nullopt;
    co_return std::any(std::move(*result));
  } else {
    auto running = flow(std::move(request));
    co_await running;
    co_return std::nullopt;
  }
}

template <typename Route, typename Maker>
Entry entryOf(Maker make, std::optional<OverlayOptions> modal) {
  Entry entry;
  if constexpr (std::is_invocable_r_v<QWidget*, Maker, const RouteRequest<Route>&>) {
    entry.build = [make = std::move(make)](const Request& request) -> QWidget* { return make(typed<Route>(request)); };
    entry.modal = std::move(modal);
  } else {
    static_assert(std::is_invocable_v<Maker, RouteRequest<Route>>,
                  "a route's maker makes a page from RouteRequest<Route> or runs a flow with it");
    entry.run = [make = std::move(make)](Request request) -> QCoro::Task<Result> {
      return runFlow<Route>(make, typed<Route>(request));
    };
  }
  return entry;
}

// The entry of `name`: the table's unless overridden; nothing for a name the table lacks.
extern const Family<QString, Provider<std::optional<Entry>>> entryProvider;

// Opens the entry of `name` with `route`; see open() below.
QCoro::Task<Result> openErased(QWidget* from, QString name, std::any route);
// Makes the page of `name` for `route` without pushing it; null when there is none.
QWidget* makeErased(ProviderContainer& container, QWidget* from, const QString& name, std::any route);

template <RouteWithResult Route>
QCoro::Task<std::optional<typename Route::Result>> openTyped(QWidget* from, Route route) {
  auto opening = openErased(from, QString::fromLatin1(Route::kName), std::any(std::move(route)));
  Result result = co_await opening;
  if (!result) co_return std::nullopt;
  if (auto* value = std::any_cast<typename Route::Result>(&*result)) co_return std::move(*value);
  co_return std::nullopt;
}

template <RouteType Route>
  requires(!RouteWithResult<Route>)
QCoro::Task<void> openTyped(QWidget* from, Route route) {
  auto opening = openErased(from, QString::fromLatin1(Route::kName), std::any(std::move(route)));
  co_await opening;
}

template <RouteType Route>
QCoro::Task<void> openDropping(QWidget* from, Route route) {
  auto opening = openTyped(from, std::move(route));
  co_await opening;
}

}  // namespace destination_detail

// The routes of the program. Filled once at start-up, then only read; UI thread.
class DestinationTable {
 public:
  // Registers `Route` with its page maker or flow; `modal` pushes the page as a modal route
  // placed by those options. Throws std::logic_error when the route's name is already present.
  template <RouteType Route, typename Maker>
  DestinationTable& add(Maker make) {
    return addEntry(Route::kName, destination_detail::entryOf<Route>(std::move(make), std::nullopt));
  }
  template <RouteType Route, typename Maker>
  DestinationTable& add(Maker make, OverlayOptions modal) {
    return addEntry(Route::kName, destination_detail::entryOf<Route>(std::move(make), std::move(modal)));
  }

  bool contains(const QString& name) const { return entries_.contains(name); }
  QStringList names() const;
  const destination_detail::Entry* find(const QString& name) const;

  // Makes the page this table holds for `route` (null for a flow or a route it lacks), with
  // `container` and `from` as the request's; the caller owns it.
  template <RouteType Route>
  QWidget* makePage(ProviderContainer& container, QWidget* from, Route route) const {
    const destination_detail::Entry* entry = find(QString::fromLatin1(Route::kName));
    if (entry == nullptr || !entry->build) return nullptr;
    return entry->build(destination_detail::Request{container, from, std::any(std::move(route))});
  }

  // A copy whose page makers (and, with `flowsToo`, flows) first hand `seen` the route's name
  // and the route (a std::any of the route's type), for a test that records what its views
  // opened. The other entries are copied as they are.
  DestinationTable recording(std::function<void(const QString& name, const std::any& route)> seen,
                             bool flowsToo = false) const;

 private:
  DestinationTable& addEntry(const char* name, destination_detail::Entry entry);

  std::map<QString, destination_detail::Entry> entries_;
};

// The page maker of a screen built as Screen(container, the view it opens from).
template <typename Screen>
auto screenPage() {
  return [](const auto& request) -> QWidget* { return new Screen(request.container, request.from); };
}

// The table main installs; empty by default.
extern const Provider<std::shared_ptr<const DestinationTable>> destinationTableProvider;

// A test's replacement of `Route` in its container: the page maker or flow given.
template <RouteType Route, typename Maker>
Override overrideRoute(Maker make) {
  return destination_detail::entryProvider(QString::fromLatin1(Route::kName))
      .overrideWithValue(std::optional<destination_detail::Entry>(
          destination_detail::entryOf<Route>(std::move(make), std::nullopt)));
}
template <RouteType Route, typename Maker>
Override overrideRoute(Maker make, OverlayOptions modal) {
  return destination_detail::entryProvider(QString::fromLatin1(Route::kName))
      .overrideWithValue(std::optional<destination_detail::Entry>(
          destination_detail::entryOf<Route>(std::move(make), std::move(modal))));
}
// A test's removal of `Route` from its container: it then opens nothing.
template <RouteType Route>
Override withoutRoute() {
  return destination_detail::entryProvider(QString::fromLatin1(Route::kName))
      .overrideWithValue(std::optional<destination_detail::Entry>());
}

// Whether the window of `container` can open the route of `name` (a row that leads to a screen
// shows only when it can). False when the table cannot be read.
bool hasRoute(ProviderContainer& container, const QString& name);
template <RouteType Route>
bool hasRoute(ProviderContainer& container) {
  return hasRoute(container, QString::fromLatin1(Route::kName));
}

// Opens `route` above the navigator nearest to `from` (else the window's root navigator) and
// yields what it closes with. A route nobody registered, a window without a navigator or a maker
// that fails opens nothing: the reason is logged and nothing comes back, so a click never throws
// into the event loop.
template <RouteType Route>
QCoro::Task<RouteOutcome<Route>> open(QWidget* from, Route route) {
  return destination_detail::openTyped(from, std::move(route));
}

// Makes the page of `route` without pushing it: a piece another view embeds, or a page a panel
// shows. Null when nothing is registered, the route is a flow or its maker fails (logged).
template <RouteType Route>
QWidget* makePage(ProviderContainer& container, QWidget* from, Route route) {
  return destination_detail::makeErased(container, from, QString::fromLatin1(Route::kName), std::any(std::move(route)));
}

// An open that a row keeps without knowing its route: a table of rows (a menu, a list of
// settings) holds one per row.
struct RouteOpener {
  QString name;
  std::function<QCoro::Task<void>(QWidget* from)> open;
};
template <RouteType Route>
RouteOpener openerOf(Route route) {
  return {QString::fromLatin1(Route::kName), [route = std::move(route)](QWidget* from) -> QCoro::Task<void> {
            return destination_detail::openDropping(from, route);
          }};
}

}  // namespace norvel
