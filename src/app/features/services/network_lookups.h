#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class QWidget;

namespace norvel {

class Clock;
class Strings;
class TelegramAccount;

// When and for how much a collectible item (a username) was bought, in a dialog titled `title`
// with a button to the item's page on its marketplace; a failed look-up is shown instead.
// Completes when the dialog closes.
QCoro::Task<void> showCollectibleInfo(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                      std::shared_ptr<const td_api::CollectibleItemTypeUsername> type, QString title);
// The same dialog for an answer the caller already has. Completes when it closes.
QCoro::Task<void> showCollectibleInfoDialog(QWidget* context, std::shared_ptr<const td_api::CollectibleItemInfo> info,
                                            QString title);
// The dialog's text: the day bought, the price in its currency and in the cryptocurrency paid.
QString collectibleBoughtText(const td_api::CollectibleItemInfo& info, const Strings& strings, const Clock& clock);

// One value of the network's application configuration: a text, a number or a boolean.
using ConfigValue = std::variant<QString, double, bool>;
// The member `key` of a configuration `value`: the first member of that key of an object, when
// it is a text, a number or a boolean; nothing otherwise.
std::optional<ConfigValue> configMember(const td_api::JsonValue* value, std::string_view key);
// The premium bot's username of the configuration ("premium_bot_username"); nothing when it is
// missing, of another kind, or the configuration cannot be had (one debug line then).
QCoro::Task<std::optional<ConfigValue>> appConfigValue(std::shared_ptr<TelegramAccount> account);

// The exchange rates of currencies, by currency code, of the current account; empty when the
// network has none to give (one debug line then). Dropped when nobody watches it.
using ExchangeRates = std::map<std::string, double>;
extern const AsyncProvider<ExchangeRates> exchangeRatesProvider;

}  // namespace norvel
