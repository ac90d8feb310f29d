#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace norvel {

class TelegramAccount;

// The requests of opening links: what a link is, the chats, users and folders it names, and
// the answers to a site's sign-in request. Each operation sends one request with the given
// parameters and gives back its answer; a failed request passes its failure on unchanged.
// UI thread only; the account must outlive the operation's start.
struct LinkActions {
  template <typename T>
  using Ptr = std::shared_ptr<const T>;

  static QCoro::Task<Ptr<td_api::InternalLinkType>> internalLinkType(TelegramAccount& account, std::string link);
  static QCoro::Task<Ptr<td_api::WebBrowserType>> webBrowserType(TelegramAccount& account, std::string link);
  static QCoro::Task<Ptr<td_api::MessageLinkInfo>> messageLinkInfo(TelegramAccount& account, std::string url);
  static QCoro::Task<Ptr<td_api::DeepLinkInfo>> deepLinkInfo(TelegramAccount& account, std::string link);
  // The instant view TDLib builds for a web page (fetched when it is not stored yet).
  static QCoro::Task<Ptr<td_api::WebPageInstantView>> webPageInstantView(TelegramAccount& account, std::string url);

  static QCoro::Task<Ptr<td_api::Chat>> publicChat(TelegramAccount& account, std::string username);
  static QCoro::Task<Ptr<td_api::User>> userByPhoneNumber(TelegramAccount& account, std::string phoneNumber);
  static QCoro::Task<Ptr<td_api::User>> userByToken(TelegramAccount& account, std::string token);
  static QCoro::Task<Ptr<td_api::Message>> startBot(TelegramAccount& account, std::int64_t botUserId,
                                                    std::int64_t chatId, std::string parameter);

  static QCoro::Task<Ptr<td_api::ChatInviteLinkInfo>> inviteLinkInfo(TelegramAccount& account, std::string link);
  static QCoro::Task<Ptr<td_api::ChatJoinResult>> joinByInviteLink(TelegramAccount& account, std::string link);
  static QCoro::Task<Ptr<td_api::ChatFolderInviteLinkInfo>> folderLinkInfo(TelegramAccount& account, std::string link);
  static QCoro::Task<Ptr<td_api::Ok>> addFolderByLink(TelegramAccount& account, std::string link,
                                                      std::vector<std::int64_t> chatIds);

  static QCoro::Task<Ptr<td_api::Background>> backgroundByName(TelegramAccount& account, std::string name);
  // Makes the background the default one of the light (forDarkTheme false) or dark theme.
  static QCoro::Task<Ptr<td_api::Background>> setDefaultBackground(TelegramAccount& account,
                                                                   Ptr<td_api::Background> background,
                                                                   bool forDarkTheme);

  // A site's sign-in request: what it asks, the match code the user picked, and the answer.
  static QCoro::Task<Ptr<td_api::OauthLinkInfo>> oauthLinkInfo(TelegramAccount& account, std::string url);
  static QCoro::Task<Ptr<td_api::Ok>> checkOauthMatchCode(TelegramAccount& account, std::string url,
                                                          std::string matchCode);
  static QCoro::Task<Ptr<td_api::HttpUrl>> acceptOauthRequest(TelegramAccount& account, std::string url,
                                                              std::string matchCode, bool allowWriteAccess,
                                                              bool allowPhoneNumberAccess);
  static QCoro::Task<Ptr<td_api::Ok>> declineOauthRequest(TelegramAccount& account, std::string url);
};

}  // namespace norvel
