#pragma once

#include "app/state/holder_container.h"
#include "app/widgets/overlay_options.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;

// Screens are opened by name with their parameters, through one table:
//
//   main           builds the table from each feature's registration (addSettingsDestinations,
//                  ...) and installs it with destinationTableProvider.overrideWithValue;
//   a feature      registers its screens under names of its own ("settings.passcode");
//   a later one    replaces a default by adding the same name again;
//   a test         overrides one entry with destinationProvider(name).overrideWithValue(...),
//                  or installs a table of its own;
//   a view         opens one: co_await openDestination(this, "settings.passcode");
//
// Names are "<area>.<screen>"; parameters are a QVariantMap the factory reads (say "chat_id").
namespace norvel {

// What a destination's factory is given: the container of the window, the view that asked and
// the parameters.
struct DestinationRequest {
  ProviderContainer& container;
  QWidget* from = nullptr;
  QVariantMap params;
};

// One screen that can be opened by name. `build` makes its page (the navigator owns it from
// the push on); with `modal` the page is pushed as a modal route placed by those options.
// A destination that is a flow rather than one page (a menu sheet and the action it leads to)
// gives `run` instead, which openDestination awaits; it opens its own routes.
struct Destination {
  std::function<QWidget*(const DestinationRequest& request)> build;
  std::optional<OverlayOptions> modal;
  std::function<QCoro::Task<std::optional<std::any>>(DestinationRequest request)> run = nullptr;
};

// The named destinations of the program. Filled once at start-up, then only read; UI thread.
class DestinationTable {
 public:
  // Adds `name`, or replaces the destination of that name.
  DestinationTable& add(const QString& name, Destination destination);
  const Destination* find(const QString& name) const;
  QStringList names() const;

 private:
  std::map<QString, Destination> entries_;
};

// The destination of a page built as Screen(container, the view it opens from).
template <typename Screen>
Destination pageDestination() {
  Destination destination;
  destination.build = [](const DestinationRequest& request) -> QWidget* {
    return new Screen(request.container, request.from);
  };
  return destination;
}

// A page with the back arrow and the title of `titleKey`, named after the key: the default of a
// destination whose real screen another area builds and registers under the same name.
Destination titledPage(QString titleKey);

// The table main installs; empty by default.
extern const Provider<std::shared_ptr<const DestinationTable>> destinationTableProvider;
// One destination: the table's entry unless overridden; nothing for a name the table lacks.
extern const Family<QString, Provider<std::optional<Destination>>> destinationProvider;

// Opens `name` with `params` above the navigator nearest to `from` (else the window's root
// navigator) and yields the route's result. A name nobody registered, a window without a
// navigator or a factory that fails opens nothing: the reason is logged and nothing comes back,
// so a click never throws into the event loop.
QCoro::Task<std::optional<std::any>> openDestination(QWidget* from, QString name, QVariantMap params = {});

}  // namespace norvel
