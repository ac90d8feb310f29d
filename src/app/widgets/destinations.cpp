#include "app/widgets/destinations.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/unhandled.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/navigator.h"

#include <QVBoxLayout>

namespace norvel {

DestinationTable& DestinationTable::add(const QString& name, Destination destination) {
  entries_.insert_or_assign(name, std::move(destination));
  return *this;
}

const Destination* DestinationTable::find(const QString& name) const {
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

QStringList DestinationTable::names() const {
  QStringList names;
  for (const auto& [name, destination] : entries_) names.push_back(name);
  return names;
}

const Provider<std::shared_ptr<const DestinationTable>> destinationTableProvider("destinationTableProvider", [](Ref&) {
  return std::make_shared<const DestinationTable>();
});

const Family<QString, Provider<std::optional<Destination>>> destinationProvider(
    "destinationProvider", [](const QString& name) {
      return [name](Ref& ref) -> std::optional<Destination> {
        const std::shared_ptr<const DestinationTable> table = ref.watch(destinationTableProvider);
        const Destination* destination = table ? table->find(name) : nullptr;
        if (destination == nullptr) return std::nullopt;
        return *destination;
      };
    });

namespace {

void refuse(const QString& name, const std::string& why) {
  debugLog("destination " + name.toStdString() + " not opened: " + why);
}

}  // namespace

QCoro::Task<std::optional<std::any>> openDestination(QWidget* from, QString name, QVariantMap params) {
  AppScope* scope = AppScope::of(from);
  Navigator* navigator = Navigator::of(from);
  if (navigator == nullptr && scope != nullptr) navigator = scope->rootNavigator();
  if (scope == nullptr || navigator == nullptr) {
    refuse(name, "no navigator in the window");
    co_return std::nullopt;
  }
  QWidget* page = nullptr;
  std::optional<OverlayOptions> modal;
  std::function<QCoro::Task<std::optional<std::any>>(DestinationRequest)> flow;
  try {
    const std::optional<Destination> destination = scope->container().read(destinationProvider(name));
    if (!destination || (!destination->build && !destination->run)) {
      refuse(name, "no such destination");
      co_return std::nullopt;
    }
    if (destination->run) {
      flow = destination->run;
    } else {
      modal = destination->modal;
      page = destination->build(DestinationRequest{scope->container(), from, std::move(params)});
    }
  } catch (...) {
    refuse(name, failureText(std::current_exception()));
    co_return std::nullopt;
  }
  if (flow) {
    std::optional<std::any> result;
    try {
      auto running = flow(DestinationRequest{scope->container(), from, std::move(params)});
      result = co_await running;
    } catch (...) {
      refuse(name, failureText(std::current_exception()));
    }
    co_return result;
  }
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

Destination titledPage(QString titleKey) {
  return {[titleKey](const DestinationRequest& request) -> QWidget* {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(0);
            column->addWidget(new AppBar(stringsOf(request.from).t(titleKey), page));
            column->addStretch(1);
            page->setObjectName(titleKey);
            return page;
          },
          std::nullopt};
}

}  // namespace norvel
