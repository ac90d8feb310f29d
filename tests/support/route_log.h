#pragma once

#include "app/widgets/destinations.h"

#include <QString>

#include <any>
#include <cstddef>
#include <memory>
#include <vector>

namespace norvel::test {

// What the pages of a test's table were opened with, in order: the route's name and the route.
// record() gives the copy of a table to install; last<Route>() and at<Route>(i) read a route back
// as its own type (null when the entry is another route). UI thread.
class RouteLog {
 public:
  // With `flowsToo`, the flows' openings are recorded as well as the pages'.
  std::shared_ptr<const DestinationTable> record(const DestinationTable& table, bool flowsToo = false) {
    return std::make_shared<const DestinationTable>(table.recording(
        [this](const QString& name, const std::any& route) { opened_.push_back({name, route}); }, flowsToo));
  }

  // Overrides that stand an empty page in for each of Routes, which records the route it was
  // opened with; the log must outlive the container.
  template <RouteType... Routes>
  std::vector<Override> emptyPages() {
    return {overrideRoute<Routes>([this](const RouteRequest<Routes>& request) -> QWidget* {
      opened_.push_back({QString::fromLatin1(Routes::kName), request.route});
      return new QWidget;
    })...};
  }

  // An override that stands a flow in for `Route`, which records the route it was opened with
  // and completes at once without a result; the log must outlive the container.
  template <RouteType Route>
  Override flow() {
    return overrideRoute<Route>([this](RouteRequest<Route> request) -> QCoro::Task<RouteOutcome<Route>> {
      opened_.push_back({QString::fromLatin1(Route::kName), request.route});
      if constexpr (RouteWithResult<Route>) {
        co_return std::nullopt;
      } else {
        co_return;
      }
    });
  }

  // Records `route` as opened (by a flow of the test's own).
  template <RouteType Route>
  void note(const Route& route) {
    opened_.push_back({QString::fromLatin1(Route::kName), route});
  }

  std::size_t size() const { return opened_.size(); }
  bool empty() const { return opened_.empty(); }
  void clear() { opened_.clear(); }
  // The names opened, in order.
  std::vector<QString> names() const {
    std::vector<QString> names;
    for (const Opened& opened : opened_) names.push_back(opened.name);
    return names;
  }
  QString lastName() const { return opened_.empty() ? QString() : opened_.back().name; }

  template <RouteType Route>
  const Route* at(std::size_t index) const {
    if (index >= opened_.size()) return nullptr;
    return std::any_cast<Route>(&opened_[index].route);
  }
  template <RouteType Route>
  const Route* last() const {
    return opened_.empty() ? nullptr : at<Route>(opened_.size() - 1);
  }

 private:
  struct Opened {
    QString name;
    std::any route;
  };
  std::vector<Opened> opened_;
};

}  // namespace norvel::test
