#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel {

class TelegramAccount;

// The opening parameters of every bot mini-app: the caller's theme, the application name
// "NORVEL" and the full-size mode.
std::shared_ptr<const td_api::WebAppOpenParameters> webAppParameters(
    std::shared_ptr<const td_api::ThemeParameters> theme);

// A proxy link the user pasted ("tg://proxy?...", "tg://socks?...", or a web link whose first
// path segment is "proxy" or "socks"), or null for anything that is not a usable MTProto or
// SOCKS5 proxy. Never fails.
std::shared_ptr<const td_api::Proxy> parseProxyLink(const std::string& text);

// Inline keyboard buttons of bot messages, payments in stars, starting a bot and mini-apps.
// Built like ChatActions: failures pass on unchanged unless an operation says otherwise.
// UI thread only.
struct BotActions {
  using MessagePtr = std::shared_ptr<const td_api::Message>;
  static QCoro::Task<std::shared_ptr<const td_api::CallbackQueryAnswer>> callbackAnswer(
      TelegramAccount& account, MessagePtr message, std::shared_ptr<const td_api::CallbackQueryPayload> payload);
  static QCoro::Task<std::shared_ptr<const td_api::LoginUrlInfo>> loginUrlInfo(TelegramAccount& account,
                                                                               MessagePtr message,
                                                                               std::int64_t buttonId);
  static QCoro::Task<std::string> loginUrl(TelegramAccount& account, MessagePtr message, std::int64_t buttonId,
                                           bool allowWriteAccess);
  static QCoro::Task<std::shared_ptr<const td_api::PaymentForm>> paymentForm(
      TelegramAccount& account, std::shared_ptr<const td_api::InputInvoiceMessage> invoice,
      std::shared_ptr<const td_api::ThemeParameters> theme);
  // Stars only: no credentials, order, shipping option or tip.
  static QCoro::Task<std::shared_ptr<const td_api::PaymentResult>> payWithStars(
      TelegramAccount& account, std::shared_ptr<const td_api::InputInvoiceMessage> invoice, std::int64_t formId);
  static QCoro::Task<MessagePtr> startBot(TelegramAccount& account, std::int64_t botUserId, std::int64_t chatId);
  static QCoro::Task<std::shared_ptr<const td_api::WebAppInfo>> openWebApp(
      TelegramAccount& account, std::int64_t chatId, std::int64_t botUserId, std::string url,
      std::shared_ptr<const td_api::ThemeParameters> theme);
  static QCoro::Task<std::string> webAppUrl(TelegramAccount& account, std::int64_t botUserId, std::string url,
                                            std::shared_ptr<const td_api::ThemeParameters> theme);
  // Never fails.
  static QCoro::Task<std::shared_ptr<const td_api::Ok>> closeWebApp(TelegramAccount& account, std::int64_t launchId);
};

// The bot information the composer loads when a chat with a bot opens.
struct BotInfoActions {
  // Null for a user that is not a bot, and when TDLib answers with an error.
  static QCoro::Task<std::shared_ptr<const td_api::BotInfo>> botInfo(TelegramAccount& account, std::int64_t userId);
};

struct PasswordArgs {
  std::string hint;
  std::string recoveryEmail;
};

// Proxies, storage, the two-step verification password and new secret chats.
struct SettingsActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;
  using StatsPtr = std::shared_ptr<const td_api::StorageStatistics>;
  using PasswordPtr = std::shared_ptr<const td_api::PasswordState>;

  static QCoro::Task<std::vector<std::shared_ptr<const td_api::AddedProxy>>> proxies(TelegramAccount& account);
  // Adds the proxy and turns it on.
  static QCoro::Task<std::shared_ptr<const td_api::AddedProxy>> addProxy(TelegramAccount& account,
                                                                         std::shared_ptr<const td_api::Proxy> proxy);
  static QCoro::Task<OkPtr> enableProxy(TelegramAccount& account, std::int64_t proxyId);
  static QCoro::Task<OkPtr> disableProxy(TelegramAccount& account);
  static QCoro::Task<OkPtr> removeProxy(TelegramAccount& account, std::int64_t proxyId);
  // The round trip in whole milliseconds; nothing when TDLib answers with an error.
  static QCoro::Task<std::optional<std::int64_t>> pingProxy(TelegramAccount& account,
                                                            std::shared_ptr<const td_api::Proxy> proxy);
  static QCoro::Task<std::shared_ptr<const td_api::StorageStatisticsFast>> storageStats(TelegramAccount& account);
  static QCoro::Task<StatsPtr> storageStatsByChat(TelegramAccount& account);
  // Deletes every file of `fileTypes` in `chatIds` at once.
  static QCoro::Task<StatsPtr> clearCache(TelegramAccount& account, std::vector<std::int64_t> chatIds,
                                          std::vector<std::shared_ptr<const td_api::FileType>> fileTypes);
  // The user's limits (0: none) as TDLib's storage optimiser call; files younger than an
  // hour stay.
  static QCoro::Task<StatsPtr> applyCacheLimits(TelegramAccount& account, std::int64_t keepMediaDays,
                                                std::int64_t maxCacheGb);
  static QCoro::Task<PasswordPtr> passwordState(TelegramAccount& account);
  static QCoro::Task<PasswordPtr> setPassword(TelegramAccount& account, std::string newPassword,
                                              std::string oldPassword, PasswordArgs args = {});
  static QCoro::Task<PasswordPtr> setRecoveryEmail(TelegramAccount& account, std::string password, std::string email);
  static QCoro::Task<PasswordPtr> confirmRecoveryEmail(TelegramAccount& account, std::string code);
  static QCoro::Task<std::shared_ptr<const td_api::Chat>> createSecretChat(TelegramAccount& account,
                                                                           std::int64_t userId);
};

}  // namespace norvel
