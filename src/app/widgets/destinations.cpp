/*
 * Keeps the table of routes by name and opens them with route and result type-erased. An open
 * looks its name up through entryProvider, which reads the installed table unless that one name is
 * overridden, then either runs the entry's flow or builds its page and pushes it on a navigator.
 * The coroutine finishes with what the flow or the page gives back. Lookup and maker failures are
 * caught here, logged and turned into an empty answer.
 */
#include "app/widgets/destinations.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"

#include <stdexcept>

namespace norvel {

// try_emplace leaves an existing entry untouched, so the first registration still stands when the
// second one throws.
DestinationTable& DestinationTable::addEntry(const char* name, destination_detail::Entry entry) {
  const QString key = QString::fromLatin1(name);
  if (!entries_.try_emplace(key, std::move(entry)).second) {
    throw std::logic_error("route " + key.toStdString() + " registered twice");
  }
  return *this;
}

const destination_detail::Entry* DestinationTable::find(const QString& name) const {
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

QStringList DestinationTable::names() const {
  QStringList names;
  for (const auto& [name, entry] : entries_) names.push_back(name);
  return names;
}

// Each wrapper holds its own copies of the callback, the name and the original maker, so the new
// table does not depend on this one staying alive. Modal options come along because each entry is
// copied whole before its makers are wrapped.
DestinationTable DestinationTable::recording(std::function<void(const QString& name, const std::any& route)> seen,
                                             bool flowsToo) const {
  DestinationTable copy;
  for (const auto& [name, entry] : entries_) {
    destination_detail::Entry recorded = entry;
    if (recorded.build) {
      recorded.build = [seen, name = name, build = entry.build](const destination_detail::Request& request) {
        seen(name, request.route);
        return build(request);
      };
    }
    if (flowsToo && recorded.run) {
      recorded.run = [seen, name = name, run = entry.run](destination_detail::Request request) {
        seen(name, request.route);
        return run(std::move(request));
      };
    }
    copy.entries_.emplace(name, std::move(recorded));
  }
  return copy;
}

const Provider<std::shared_ptr<const DestinationTable>> destinationTableProvider("destinationTableProvider", [](Ref&) {
  return std::make_shared<const DestinationTable>();
});

bool hasRoute(ProviderContainer& container, const QString& name) {
  try {
    const std::optional<destination_detail::Entry> entry = container.read(destination_detail::entryProvider(name));
    return entry && (entry->build || entry->run);
  } catch (...) {
    return false;
  }
}

namespace destination_detail {

// The entry is returned by value, so a caller's copy stays usable whatever happens to the table. A
// null table counts as one without the name.
const Family<QString, Provider<std::optional<Entry>>> entryProvider("destinationProvider", [](const QString& name) {
  return [name](Ref& ref) -> std::optional<Entry> {
    const std::shared_ptr<const DestinationTable> table = ref.watch(destinationTableProvider);
    const Entry* entry = table ? table->find(name) : nullptr;
    if (entry == nullptr) return std::nullopt;
    return *entry;
  };
});

namespace {

void refuse(const QString& name, const std::string& why) {
  debugLog("destination " + name.toStdString() + " not opened: " + why);
}

}  // namespace

// A missing name or a flow gives null without a log line; only an exception is logged.
QWidget* makeErased(ProviderContainer& container, QWidget* from, const QString& name, std::any route) {
  try {
    const std::optional<Entry> entry = container.read(entryProvider(name));
    if (!entry || !entry->build) return nullptr;
    return entry->build(Request{container, from, std::move(route)});
  } catch (...) {
    refuse(name, failureText(std::current_exception()));
    return nullptr;
  }
}

// Name and route are taken by value because the coroutine's frame must own them across its
// suspensions.
QCoro::Task<Result> openErased(QWidget* from, QString name, std::any route) {
  AppScope* scope = AppScope::of(from);
  Navigator* navigator = Navigator::of(from);
  // A view with no navigator above it falls back to the window's root one.
  if (navigator == nullptr && scope != nullptr) navigator = scope->rootNavigator();
  if (scope == nullptr || navigator == nullptr) {
    refuse(name, "no navigator in the window");
    co_return std::nullopt;
  }
  QWidget* page = nullptr;
  std::optional<OverlayOptions> modal;
  std::function<QCoro::Task<Result>(Request)> flow;
  try {
    const std::optional<Entry> entry = scope->container().read(entryProvider(name));
    if (!entry || (!entry->build && !entry->run)) {
      refuse(name, "no such destination");
      co_return std::nullopt;
    }
    // A flow wins if an entry has both makers. It is copied out because the entry ends with this
    // try block, before the flow is run. The route is moved only once: here into the page's
    // request, or further down into the flow's.
    if (entry->run) {
      flow = entry->run;
    } else {
      modal = entry->modal;
      page = entry->build(Request{scope->container(), from, std::move(route)});
    }
  } catch (...) {
    refuse(name, failureText(std::current_exception()));
    co_return std::nullopt;
  }
  if (flow) {
    Result result;
    // The await is inside the try, so a flow that throws after suspending is also logged and
    // yields the empty result.
    try {
      auto running = flow(Request{scope->container(), from, std::move(route)});
      result = co_await running;
    } catch (...) {
      refuse(name, failureText(std::current_exception()));
    }
    co_return result;
  }
  // A maker may return null without throwing; this stops such a page before it reaches the
  // navigator.
  if (page == nullptr) {
    refuse(name, "its factory made no page");
    co_return std::nullopt;
  }
  if (modal) {
    auto shown = navigator->pushModal(page, *modal);
    co_return co_await shown;
  }
  auto shown = navigator->push(page);
  co_return co_await shown;
}

}  // namespace destination_detail

}  // namespace norvel
