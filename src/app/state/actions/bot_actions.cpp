/*
 * Wraps TDLib requests for bot buttons, payments, mini-apps, proxies, storage and the account
 * password, and turns a pasted proxy link into a typed proxy. Most methods await one request and
 * return its answer or a single field of it, keeping no state of their own. Failures reach the
 * caller except in three places: closing a mini-app swallows every exception, while loading bot
 * information and pinging a proxy turn only TDLib errors into an empty result. Some calls build on
 * earlier answers, such as the form id needed for paying or the launch id needed for closing a
 * mini-app.
 */
#include "app/state/actions/bot_actions.h"

#include "app/core/tdlib/td_client.h"
#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cmath>
#include <map>

namespace norvel {
namespace {

using actions_detail::sent;
using namespace td_api;

// Query parameters read as form data: "+" is a space, percent escapes are decoded; of a
// parameter given twice the last one counts.
std::map<QString, QString> formParameters(const QUrl& url) {
  std::map<QString, QString> parameters;
  // The query stays fully encoded until it has been split, so an escaped "&" or "=" inside a value
  // is not taken for a separator.
  const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
  for (QByteArray pair : query.split('&')) {
    if (pair.isEmpty()) continue;
    // Must come before percent decoding, or a literal plus would be lost: "a+b%2Bc" becomes "a
    // b+c".
    pair.replace('+', ' ');
    // Only the first "=" separates, so "secret=ab==" gives the value "ab==". A parameter without
    // "=" is kept with an empty value.
    const auto equals = pair.indexOf('=');
    const QByteArray key = equals < 0 ? pair : pair.left(equals);
    const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
    parameters[QString::fromUtf8(QByteArray::fromPercentEncoding(key))] =
        QString::fromUtf8(QByteArray::fromPercentEncoding(value));
  }
  return parameters;
}

}  // namespace

// Shared by `openWebApp` and `webAppUrl`, so both ways of opening a mini-app send the same name
// and mode.
std::shared_ptr<const WebAppOpenParameters> webAppParameters(std::shared_ptr<const ThemeParameters> theme) {
  return std::make_shared<WebAppOpenParameters>(std::move(theme), "NORVEL", WebAppOpenModeFullSize::instance());
}

std::shared_ptr<const Proxy> parseProxyLink(const std::string& text) {
  const QUrl url(QString::fromStdString(text).trimmed(), QUrl::StrictMode);
  // Text without a scheme can still parse as a valid relative URL, hence the separate scheme test.
  if (!url.isValid() || url.scheme().isEmpty()) return nullptr;
  QString kind;
  if (url.scheme().toLower() == QLatin1String("tg")) {
    kind = url.host().toLower();
  } else {
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty()) kind = segments.front();
  }
  const auto parameters = formParameters(url);
  // A missing parameter reads as an empty string, so the checks below treat absent and empty
  // alike.
  const auto parameter = [&](const char* name) {
    const auto found = parameters.find(QString::fromLatin1(name));
    return found == parameters.end() ? QString() : found->second;
  };

  const std::string server = parameter("server").toStdString();
  bool isNumber = false;
  // Parsed as 64-bit and range-checked before use, so 70000 is rejected rather than wrapped. Empty
  // text or "80a" leaves `isNumber` false.
  const qlonglong port = parameter("port").toLongLong(&isNumber);
  if (server.empty() || !isNumber || port < 1 || port > 65535) return nullptr;
  // A "proxy" link without a secret matches neither branch and ends as null.
  if (kind == QLatin1String("proxy") && !parameter("secret").isEmpty()) {
    return std::make_shared<Proxy>(server, port, std::make_shared<ProxyTypeMtproto>(parameter("secret").toStdString()));
  }
  // User and password are optional here; a missing one is passed as an empty string.
  if (kind == QLatin1String("socks")) {
    return std::make_shared<Proxy>(
        server, port,
        std::make_shared<ProxyTypeSocks5>(parameter("user").toStdString(), parameter("pass").toStdString()));
  }
  return nullptr;
}

// ---- Bots ----

QCoro::Task<std::shared_ptr<const CallbackQueryAnswer>> BotActions::callbackAnswer(
    TelegramAccount& account, MessagePtr message, std::shared_ptr<const CallbackQueryPayload> payload) {
  // `message` is dereferenced without a check, here and in the login URL methods, so it must not
  // be null.
  co_return co_await sent(account, GetCallbackQueryAnswer(message->chatId, message->id, payload));
}

QCoro::Task<std::shared_ptr<const LoginUrlInfo>> BotActions::loginUrlInfo(TelegramAccount& account, MessagePtr message,
                                                                          std::int64_t buttonId) {
  co_return co_await sent(account, GetLoginUrlInfo(message->chatId, message->id, buttonId));
}

QCoro::Task<std::string> BotActions::loginUrl(TelegramAccount& account, MessagePtr message, std::int64_t buttonId,
                                              bool allowWriteAccess) {
  co_return (co_await sent(account, GetLoginUrl(message->chatId, message->id, buttonId, allowWriteAccess)))->url;
}

QCoro::Task<std::shared_ptr<const PaymentForm>> BotActions::paymentForm(
    TelegramAccount& account, std::shared_ptr<const InputInvoiceMessage> invoice,
    std::shared_ptr<const ThemeParameters> theme) {
  co_return co_await sent(account, GetPaymentForm(invoice, theme));
}

QCoro::Task<std::shared_ptr<const PaymentResult>> BotActions::payWithStars(
    TelegramAccount& account, std::shared_ptr<const InputInvoiceMessage> invoice, std::int64_t formId) {
  // `formId` has to come from the answer of `paymentForm` for the same invoice.
  co_return co_await sent(account, SendPaymentForm(invoice, formId, std::string(), std::string(), nullptr));
}

QCoro::Task<BotActions::MessagePtr> BotActions::startBot(TelegramAccount& account, std::int64_t botUserId,
                                                         std::int64_t chatId) {
  co_return co_await sent(account, SendBotStartMessage(botUserId, chatId, std::string()));
}

QCoro::Task<std::shared_ptr<const WebAppInfo>> BotActions::openWebApp(TelegramAccount& account, std::int64_t chatId,
                                                                      std::int64_t botUserId, std::string url,
                                                                      std::shared_ptr<const ThemeParameters> theme) {
  // The answer carries the launch id that `closeWebApp` later needs; `webAppUrl` returns only an
  // address.
  co_return co_await sent(account, OpenWebApp(chatId, botUserId, url, webAppParameters(theme)));
}

QCoro::Task<std::string> BotActions::webAppUrl(TelegramAccount& account, std::int64_t botUserId, std::string url,
                                               std::shared_ptr<const ThemeParameters> theme) {
  co_return (co_await sent(account, GetWebAppUrl(botUserId, url, webAppParameters(theme))))->url;
}

QCoro::Task<std::shared_ptr<const Ok>> BotActions::closeWebApp(TelegramAccount& account, std::int64_t launchId) {
  // The await stands inside the try block so that its exception is caught here. The caller gets an
  // Ok either way and cannot tell whether TDLib closed the app.
  try {
    co_return co_await sent(account, CloseWebApp(launchId));
  } catch (...) {
    co_return std::make_shared<Ok>();
  }
}

QCoro::Task<std::shared_ptr<const BotInfo>> BotInfoActions::botInfo(TelegramAccount& account, std::int64_t userId) {
  try {
    // `botInfo` is already null in the full info of an ordinary user, so the caller cannot tell
    // that case from a TDLib error. Exceptions of other types still pass on.
    co_return (co_await sent(account, GetUserFullInfo(userId)))->botInfo;
  } catch (const TdException&) {
    co_return std::shared_ptr<const BotInfo>();
  }
}

// ---- Settings ----

QCoro::Task<std::vector<std::shared_ptr<const AddedProxy>>> SettingsActions::proxies(TelegramAccount& account) {
  co_return (co_await sent(account, GetProxies()))->proxies;
}

QCoro::Task<std::shared_ptr<const AddedProxy>> SettingsActions::addProxy(TelegramAccount& account,
                                                                         std::shared_ptr<const Proxy> proxy) {
  co_return co_await sent(account, AddProxy(proxy));
}

QCoro::Task<SettingsActions::OkPtr> SettingsActions::enableProxy(TelegramAccount& account, std::int64_t proxyId) {
  // TDLib uses one proxy at a time, so enabling this one replaces the one in use.
  co_return co_await sent(account, EnableProxy(proxyId));
}

QCoro::Task<SettingsActions::OkPtr> SettingsActions::disableProxy(TelegramAccount& account) {
  co_return co_await sent(account, DisableProxy());
}

QCoro::Task<SettingsActions::OkPtr> SettingsActions::removeProxy(TelegramAccount& account, std::int64_t proxyId) {
  co_return co_await sent(account, RemoveProxy(proxyId));
}

QCoro::Task<std::optional<std::int64_t>> SettingsActions::pingProxy(TelegramAccount& account,
                                                                    std::shared_ptr<const Proxy> proxy) {
  try {
    const auto answer = co_await sent(account, PingProxy(proxy));
    // TDLib reports seconds as a fraction: 0.0625 gives 62.5 and is returned as 63. An error gives
    // no value instead of 0, which would read as a very fast proxy.
    co_return std::llround(answer->seconds * 1000.0);  // halves away from zero
  } catch (const TdException&) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::shared_ptr<const StorageStatisticsFast>> SettingsActions::storageStats(TelegramAccount& account) {
  co_return co_await sent(account, GetStorageStatisticsFast());
}

QCoro::Task<SettingsActions::StatsPtr> SettingsActions::storageStatsByChat(TelegramAccount& account) {
  // Goes through the stored files, so it costs more than the quick approximate figures of
  // `storageStats`.
  co_return co_await sent(account, GetStorageStatistics());
}

QCoro::Task<SettingsActions::StatsPtr> SettingsActions::clearCache(
    TelegramAccount& account, std::vector<std::int64_t> chatIds,
    std::vector<std::shared_ptr<const FileType>> fileTypes) {
  // The zeros are the size, age and count limits and the protection time for new files, so nothing
  // matching may remain, however recent. The request takes file types before chats, the reverse of
  // this method's parameters. An empty `chatIds` does not mean no chats: TDLib then applies no
  // chat filter.
  co_return co_await sent(account, OptimizeStorage(0, 0, 0, 0, fileTypes, chatIds));
}

QCoro::Task<SettingsActions::StatsPtr> SettingsActions::applyCacheLimits(TelegramAccount& account,
                                                                         std::int64_t keepMediaDays,
                                                                         std::int64_t maxCacheGb) {
  // The largest signed 32-bit value, used for the limits that should not apply.
  constexpr std::int64_t kUnlimited = 2147483647;
  // 5 GB becomes 5368709120 bytes. Zero or less becomes 2199023254528 bytes, just under 2 TiB, so
  // "no limit" is really a very high one.
  const std::int64_t size = maxCacheGb >= 1 ? maxCacheGb * (std::int64_t{1} << 30) : kUnlimited * 1024;
  // 7 days become 604800 seconds; zero or less lifts the age limit.
  const std::int64_t ttl = keepMediaDays >= 1 ? keepMediaDays * 86400 : kUnlimited;
  // The file count is never limited. Both lists are empty, so TDLib chooses its default file types
  // across chats, unlike `clearCache`, where the caller chooses.
  co_return co_await sent(account, OptimizeStorage(size, ttl, kUnlimited, 3600, {}, {}));
}

QCoro::Task<SettingsActions::PasswordPtr> SettingsActions::passwordState(TelegramAccount& account) {
  co_return co_await sent(account, GetPasswordState());
}

QCoro::Task<SettingsActions::PasswordPtr> SettingsActions::setPassword(TelegramAccount& account,
                                                                       std::string newPassword, std::string oldPassword,
                                                                       PasswordArgs args) {
  // The request takes the old password first, the reverse of this method's order; both are
  // strings, so a swap would still compile. The flag tells TDLib whether to change the recovery
  // address, so an empty `recoveryEmail` leaves the present one alone.
  co_return co_await sent(
      account, SetPassword(oldPassword, newPassword, args.hint, !args.recoveryEmail.empty(), args.recoveryEmail));
}

QCoro::Task<SettingsActions::PasswordPtr> SettingsActions::setRecoveryEmail(TelegramAccount& account,
                                                                            std::string password, std::string email) {
  // Needs the current password. A new address takes effect only after its emailed code has gone
  // through `confirmRecoveryEmail`.
  co_return co_await sent(account, SetRecoveryEmailAddress(password, email));
}

QCoro::Task<SettingsActions::PasswordPtr> SettingsActions::confirmRecoveryEmail(TelegramAccount& account,
                                                                                std::string code) {
  co_return co_await sent(account, CheckRecoveryEmailAddressCode(code));
}

QCoro::Task<std::shared_ptr<const Chat>> SettingsActions::createSecretChat(TelegramAccount& account,
                                                                           std::int64_t userId) {
  // Each call starts another secret chat, even if one with this user already exists.
  co_return co_await sent(account, CreateNewSecretChat(userId));
}

}  // namespace norvel
