#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvel {

class TelegramAccount;

// The business tools of a premium account: its business information, opening hours, greeting
// and away messages, chat links, the connected bot and the quick-reply shortcuts, one request
// each. A refused request fails the task with a TdException; screens send through `guard`.
// UI thread only.
struct BusinessActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;
  template <typename T>
  using Ptr = std::shared_ptr<const T>;

  // The signed-in user's business information; null when the user has none.
  static QCoro::Task<Ptr<td_api::BusinessInfo>> ownBusinessInfo(TelegramAccount& account);
  static QCoro::Task<std::vector<Ptr<td_api::BusinessFeature>>> features(TelegramAccount& account);
  // Null removes the location, the opening hours, the start page or the settings of a message.
  static QCoro::Task<OkPtr> setLocation(TelegramAccount& account, Ptr<td_api::BusinessLocation> location);
  static QCoro::Task<OkPtr> setStartPage(TelegramAccount& account, Ptr<td_api::InputBusinessStartPage> page);
  static QCoro::Task<OkPtr> setOpeningHours(TelegramAccount& account, Ptr<td_api::BusinessOpeningHours> hours);
  static QCoro::Task<std::vector<Ptr<td_api::TimeZone>>> timeZones(TelegramAccount& account);
  static QCoro::Task<OkPtr> setGreeting(TelegramAccount& account,
                                        Ptr<td_api::BusinessGreetingMessageSettings> settings);
  static QCoro::Task<OkPtr> setAway(TelegramAccount& account, Ptr<td_api::BusinessAwayMessageSettings> settings);

  // ---- chat links ----
  static QCoro::Task<std::vector<Ptr<td_api::BusinessChatLink>>> chatLinks(TelegramAccount& account);
  static QCoro::Task<Ptr<td_api::BusinessChatLink>> createChatLink(TelegramAccount& account,
                                                                   Ptr<td_api::InputBusinessChatLink> info);
  static QCoro::Task<Ptr<td_api::BusinessChatLink>> editChatLink(TelegramAccount& account, std::string link,
                                                                 Ptr<td_api::InputBusinessChatLink> info);
  static QCoro::Task<OkPtr> deleteChatLink(TelegramAccount& account, std::string link);
  static QCoro::Task<Ptr<td_api::BusinessChatLinkInfo>> chatLinkInfo(TelegramAccount& account, std::string linkName);

  // ---- the connected bot ----
  // Fails with TDLib's 404 when no bot is connected.
  static QCoro::Task<Ptr<td_api::BusinessConnectedBot>> connectedBot(TelegramAccount& account);
  static QCoro::Task<OkPtr> setConnectedBot(TelegramAccount& account, Ptr<td_api::BusinessConnectedBot> bot);
  static QCoro::Task<OkPtr> confirmConnectedBot(TelegramAccount& account, std::int64_t botUserId);
  static QCoro::Task<OkPtr> deleteConnectedBot(TelegramAccount& account, std::int64_t botUserId);
  static QCoro::Task<OkPtr> setBotPausedInChat(TelegramAccount& account, std::int64_t chatId, bool paused);
  static QCoro::Task<OkPtr> removeBotFromChat(TelegramAccount& account, std::int64_t chatId);

  // ---- quick replies (the shortcuts arrive as updates; see TelegramAccount) ----
  static QCoro::Task<OkPtr> loadShortcuts(TelegramAccount& account);
  static QCoro::Task<OkPtr> checkShortcutName(TelegramAccount& account, std::string name);
  static QCoro::Task<OkPtr> renameShortcut(TelegramAccount& account, std::int64_t shortcutId, std::string name);
  static QCoro::Task<OkPtr> reorderShortcuts(TelegramAccount& account, std::vector<std::int64_t> shortcutIds);
  static QCoro::Task<OkPtr> deleteShortcut(TelegramAccount& account, std::int64_t shortcutId);
  static QCoro::Task<OkPtr> loadShortcutMessages(TelegramAccount& account, std::int64_t shortcutId);
  // The text as it is, without entities.
  static QCoro::Task<Ptr<td_api::QuickReplyMessage>> addText(TelegramAccount& account, std::string shortcutName,
                                                             std::string text);
  static QCoro::Task<OkPtr> editText(TelegramAccount& account, std::int64_t shortcutId, std::int64_t messageId,
                                     std::string text);
  // One photo per local path, without captions.
  static QCoro::Task<Ptr<td_api::QuickReplyMessages>> addAlbum(TelegramAccount& account, std::string shortcutName,
                                                               std::vector<std::string> paths);
  static QCoro::Task<Ptr<td_api::QuickReplyMessage>> addInlineResult(TelegramAccount& account, std::string shortcutName,
                                                                     std::int64_t queryId, std::string resultId);
  static QCoro::Task<Ptr<td_api::QuickReplyMessages>> readdMessage(TelegramAccount& account, std::string shortcutName,
                                                                   std::int64_t messageId);
  static QCoro::Task<OkPtr> deleteMessage(TelegramAccount& account, std::int64_t shortcutId, std::int64_t messageId);
};

}  // namespace norvel
