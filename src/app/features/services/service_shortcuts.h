#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <compare>
#include <memory>
#include <ostream>

class QWidget;

namespace norvel {

// A point on the map, the key of the weather there.
struct WeatherPoint {
  double latitude = 0;
  double longitude = 0;
  auto operator<=>(const WeatherPoint&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const WeatherPoint& p) {
    return out << p.latitude << ',' << p.longitude;
  }
};
// The current weather at a point for the current account, one request per point however many
// views watch it; empty when the network has none. Dropped when nobody watches it.
extern const Family<WeatherPoint, AsyncProvider<std::shared_ptr<const td_api::CurrentWeather>>> currentWeatherProvider;

// Opens the chat of the public `username` for the account of `container`; a username no chat
// has is shown as the request's error. Completes when done.
QCoro::Task<void> openUsername(QWidget* context, ProviderContainer& container, QString username);

// The settings home's way to ask the network's volunteers: after a confirmation, opens the
// private chat with the network's support user. Completes when done; a dismissed confirmation
// sends nothing.
QCoro::Task<void> askQuestion(QWidget* context, ProviderContainer& container);

}  // namespace norvel
