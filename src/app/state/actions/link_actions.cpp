/*
 * Sends the TDLib requests behind opening a link, one request per operation, and returns the
 * answer as it came. The operations keep no state and do not call each other, so the caller chains
 * them: it first finds out what kind of link it has, then looks up the target, then acts on it.
 * Strings arrive by value, so each coroutine owns its copy and can move it into the request.
 * Nothing is caught or checked here, so failures surface where the task is awaited.
 */
#include "app/state/actions/link_actions.h"

#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {
using actions_detail::sent;
using namespace td_api;
}  // namespace

QCoro::Task<LinkActions::Ptr<InternalLinkType>> LinkActions::internalLinkType(TelegramAccount& account,
                                                                              std::string link) {
  // The type of this answer tells the caller which of the more specific operations fits the link.
  co_return co_await sent(account, GetInternalLinkType(std::move(link)));
}

QCoro::Task<LinkActions::Ptr<WebBrowserType>> LinkActions::webBrowserType(TelegramAccount& account, std::string link) {
  co_return co_await sent(account, GetLinkWebBrowserType(std::move(link)));
}

QCoro::Task<LinkActions::Ptr<MessageLinkInfo>> LinkActions::messageLinkInfo(TelegramAccount& account, std::string url) {
  co_return co_await sent(account, GetMessageLinkInfo(std::move(url)));
}

QCoro::Task<LinkActions::Ptr<DeepLinkInfo>> LinkActions::deepLinkInfo(TelegramAccount& account, std::string link) {
  co_return co_await sent(account, GetDeepLinkInfo(std::move(link)));
}

QCoro::Task<LinkActions::Ptr<WebPageInstantView>> LinkActions::webPageInstantView(TelegramAccount& account,
                                                                                  std::string url) {
  // The false turns off the local-only mode, so the page may be fetched over the network.
  co_return co_await sent(account, GetWebPageInstantView(std::move(url), false));
}

QCoro::Task<LinkActions::Ptr<Chat>> LinkActions::publicChat(TelegramAccount& account, std::string username) {
  // Uses the same search as ComposeActions::inlineBot but without its filtering: chats of other
  // kinds are returned too, and an unknown name fails instead of giving null.
  co_return co_await sent(account, SearchPublicChat(std::move(username)));
}

QCoro::Task<LinkActions::Ptr<User>> LinkActions::userByPhoneNumber(TelegramAccount& account, std::string phoneNumber) {
  // As above, false allows a server lookup, so a number that is not known locally can still be
  // found.
  co_return co_await sent(account, SearchUserByPhoneNumber(std::move(phoneNumber), false));
}

QCoro::Task<LinkActions::Ptr<User>> LinkActions::userByToken(TelegramAccount& account, std::string token) {
  co_return co_await sent(account, SearchUserByToken(std::move(token)));
}

QCoro::Task<LinkActions::Ptr<Message>> LinkActions::startBot(TelegramAccount& account, std::int64_t botUserId,
                                                             std::int64_t chatId, std::string parameter) {
  // The bot and the target chat are given separately, so a bot can be started in a group as well
  // as in its own private chat.
  co_return co_await sent(account, SendBotStartMessage(botUserId, chatId, std::move(parameter)));
}

QCoro::Task<LinkActions::Ptr<ChatInviteLinkInfo>> LinkActions::inviteLinkInfo(TelegramAccount& account,
                                                                              std::string link) {
  // Only looks at the invite and does not join, so its answer can be shown before joinByInviteLink
  // is called with the same link.
  co_return co_await sent(account, CheckChatInviteLink(std::move(link)));
}

QCoro::Task<LinkActions::Ptr<ChatJoinResult>> LinkActions::joinByInviteLink(TelegramAccount& account,
                                                                            std::string link) {
  co_return co_await sent(account, JoinChatByInviteLink(std::move(link)));
}

QCoro::Task<LinkActions::Ptr<ChatFolderInviteLinkInfo>> LinkActions::folderLinkInfo(TelegramAccount& account,
                                                                                    std::string link) {
  // The preview step for folders. Its answer names the chats from which the chatIds for
  // addFolderByLink can be picked.
  co_return co_await sent(account, CheckChatFolderInviteLink(std::move(link)));
}

QCoro::Task<LinkActions::Ptr<Ok>> LinkActions::addFolderByLink(TelegramAccount& account, std::string link,
                                                               std::vector<std::int64_t> chatIds) {
  // Joins only the chats listed in chatIds; the link alone does not select them.
  co_return co_await sent(account, AddChatFolderByInviteLink(std::move(link), std::move(chatIds)));
}

QCoro::Task<LinkActions::Ptr<Background>> LinkActions::backgroundByName(TelegramAccount& account, std::string name) {
  co_return co_await sent(account, SearchBackground(std::move(name)));
}

QCoro::Task<LinkActions::Ptr<Background>> LinkActions::setDefaultBackground(TelegramAccount& account,
                                                                            Ptr<Background> background,
                                                                            bool forDarkTheme) {
  // The background is named by its id on the server, so no image is uploaded. The background must
  // not be null, as its id and type are both read here.
  auto remote = std::make_shared<InputBackgroundRemote>(background->id);
  // The type is passed beside the id because it holds the display settings, such as blur, which
  // the id alone does not convey.
  co_return co_await sent(account, SetDefaultBackground(std::move(remote), background->type, forDarkTheme));
}

QCoro::Task<LinkActions::Ptr<OauthLinkInfo>> LinkActions::oauthLinkInfo(TelegramAccount& account, std::string url) {
  co_return co_await sent(account, GetOauthLinkInfo(std::move(url), std::string()));
}

QCoro::Task<LinkActions::Ptr<Ok>> LinkActions::checkOauthMatchCode(TelegramAccount& account, std::string url,
                                                                   std::string matchCode) {
  // Only checks the code; the request stays open until acceptOauthRequest or declineOauthRequest
  // is called with the same url.
  co_return co_await sent(account, CheckOauthRequestMatchCode(std::move(url), std::move(matchCode)));
}

QCoro::Task<LinkActions::Ptr<HttpUrl>> LinkActions::acceptOauthRequest(TelegramAccount& account, std::string url,
                                                                       std::string matchCode, bool allowWriteAccess,
                                                                       bool allowPhoneNumberAccess) {
  // Accepting takes the match code again, as no earlier check is remembered here. The two
  // permissions are independent, so a user can sign in while refusing either or both.
  co_return co_await sent(
      account, AcceptOauthRequest(std::move(url), std::move(matchCode), allowWriteAccess, allowPhoneNumberAccess));
}

QCoro::Task<LinkActions::Ptr<Ok>> LinkActions::declineOauthRequest(TelegramAccount& account, std::string url) {
  co_return co_await sent(account, DeclineOauthRequest(std::move(url)));
}

}  // namespace norvel
