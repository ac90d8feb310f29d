/*
 * Asks the network for exchange rates, collectible purchase details and one application config
 * value, and turns each answer into a form the interface can use. Requests go through the
 * account's send and are awaited. The rates and config lookups log a TdException and give an empty
 * result instead of passing it on, while the collectible lookup runs under guard and shows its
 * dialog only if an answer came and the context is still there.
 */
#include "app/features/services/network_lookups.h"

#include "app/core/async/clock.h"
#include "app/core/async/debug_log.h"
#include "app/core/formatters/money_formatters.h"
#include "app/core/formatters/value_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/links/link_opener.h"
#include "app/features/links/link_services.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace norvel {

namespace {

// The marketplace's name is its own, the same in every language.
const QString kMarketplaceLabel = QStringLiteral("Fragment");

// The accounts whose library answered that it has no exchange-rate request: the library does
// not change while the program runs, so they are not asked again. UI thread only.
std::vector<std::weak_ptr<const TelegramAccount>>& accountsWithoutRates() {
  // Weak pointers let an account be destroyed while it is remembered here.
  static std::vector<std::weak_ptr<const TelegramAccount>> accounts;
  return accounts;
}

bool lacksRates(const std::shared_ptr<const TelegramAccount>& account) {
  auto& accounts = accountsWithoutRates();
  // Dropping expired entries at each lookup keeps the list from filling with accounts that are
  // gone.
  std::erase_if(accounts, [](const auto& known) { return known.expired(); });
  return std::ranges::any_of(accounts, [&](const auto& known) {
    // Two pointers share an owner when neither orders before the other; this compares a weak
    // pointer with a shared one without locking it.
    return !known.owner_before(account) && !account.owner_before(known);
  });
}

QCoro::Task<ExchangeRates> exchangeRates(Ref ref) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  ExchangeRates rates;
  // No account and an account known to lack rates both give empty rates, without a request.
  if (!account || lacksRates(account)) co_return rates;
  try {
    auto asking = account->send(td_api::GetCurrencyExchangeRates());
    const auto answer = co_await asking;
    for (const auto& rate : answer->rates) {
      // A null entry is skipped, and a currency listed twice keeps its last rate.
      if (rate) rates[rate->currency] = rate->rate;
    }
  } catch (const TdException& error) {
    debugLog("exchange rates unavailable: " + error.toString());
    // Only this error marks the account; after any other failure the next run asks again.
    if (error.message().find("Unknown class") != std::string::npos) accountsWithoutRates().push_back(account);
  }
  co_return rates;
}

}  // namespace

QString collectibleBoughtText(const td_api::CollectibleItemInfo& info, const Strings& strings, const Clock& clock) {
  const QString currency = QString::fromStdString(info.currency);
  return strings.t(u"collectible_bought",
                   {{QStringLiteral("date"), formatChatTime(info.purchaseDate, strings.languageCode(), clock)},
                    {QStringLiteral("price"), formatMoney(info.amount, currency, strings.languageCode())},
                    {QStringLiteral("crypto"), formatCryptoAmount(info.cryptocurrencyAmount) + u' ' +
                                                   QString::fromStdString(info.cryptocurrency)}});
}

QCoro::Task<void> showCollectibleInfo(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                      std::shared_ptr<const td_api::CollectibleItemTypeUsername> type, QString title) {
  QPointer<QWidget> self(context);
  if (!account) co_return;
  // guard takes context directly since nothing has been awaited yet; after the wait only self may
  // be used, as the widget can be gone.
  auto asking = guard(context, [&] { return account->send(td_api::GetCollectibleItemInfo(type)); });
  const auto info = co_await asking;
  if (!info || *info == nullptr || !isStillShown(self)) co_return;
  auto showing = showCollectibleInfoDialog(self, *info, std::move(title));
  co_await showing;
}

QCoro::Task<void> showCollectibleInfoDialog(QWidget* context, std::shared_ptr<const td_api::CollectibleItemInfo> info,
                                            QString title) {
  if (!info || context == nullptr) co_return;
  AppScope* scope = AppScope::of(context);
  // The fallback lives in the coroutine's frame, so the clock reference stays valid when there is
  // no AppScope.
  SystemClock systemClock;
  const Clock& clock = scope != nullptr ? static_cast<const Clock&>(scope->clock()) : systemClock;
  const Strings strings = stringsOf(context);
  auto* card = new DialogCard(context, title, collectibleBoughtText(*info, strings, clock));
  card->setObjectName(QStringLiteral("collectible_info"));
  const QUrl page(QString::fromStdString(info->url), QUrl::StrictMode);
  // The page opens beside the dialog, which stays.
  card->addButton(kMarketplaceLabel, [card, page] { openOutsideFrom(card, page); })
      ->setObjectName(QStringLiteral("marketplace"));
  card->addButton(strings.t(u"ok"), [card] { Navigator::close(card, true); })->setObjectName(QStringLiteral("ok"));
  auto showing = showDialog<bool>(context, card);
  // The answer is not used; awaiting it makes the coroutine last until the dialog closes.
  co_await showing;
}

std::optional<ConfigValue> configMember(const td_api::JsonValue* value, std::string_view key) {
  const auto* object = td_api::as<td_api::JsonValueObject>(value);
  if (object == nullptr) return std::nullopt;
  // The first member with the key decides: a string, number or boolean is returned, and a value of
  // another kind, such as a list, ends the search with nothing even if the key comes again.
  for (const auto& member : object->members) {
    if (!member || member->key != key) continue;
    const td_api::JsonValue* found = member->value.get();
    if (const auto* text = td_api::as<td_api::JsonValueString>(found)) {
      return ConfigValue(QString::fromStdString(text->value));
    }
    if (const auto* number = td_api::as<td_api::JsonValueNumber>(found)) return ConfigValue(number->value);
    if (const auto* flag = td_api::as<td_api::JsonValueBoolean>(found)) return ConfigValue(flag->value);
    return std::nullopt;
  }
  return std::nullopt;
}

QCoro::Task<std::optional<ConfigValue>> appConfigValue(std::shared_ptr<TelegramAccount> account) {
  if (!account) co_return std::nullopt;
  try {
    auto asking = account->send(td_api::GetApplicationConfig());
    const std::shared_ptr<const td_api::JsonValue> config = co_await asking;
    // A missing key and a failed request both end in nullopt; only the failure is logged.
    co_return configMember(config.get(), "premium_bot_username");
  } catch (const TdException& error) {
    debugLog("app config unavailable: " + error.toString());
  }
  co_return std::nullopt;
}

const AsyncProvider<ExchangeRates> exchangeRatesProvider("exchangeRatesProvider", exchangeRates, {.autoDispose = true});

}  // namespace norvel
