/*
 * Turns calls about business settings, chat links, the connected bot and quick replies into TDLib
 * requests, keeping no state between calls. Every method builds a request, hands it to `sent` and
 * awaits the answer in a coroutine, so an exception raised there goes straight to the awaiting
 * caller. Strings and shared objects come in by value because the coroutine frame has to own them
 * across the suspension, while `account` is a reference and must outlive the request. The methods
 * that give a list unwrap it from the answer and turn a null answer into an empty list; the
 * setters hand on TDLib's answer as it came.
 */
#include "app/state/actions/business_actions.h"

#include "app/state/actions/action_support.h"
#include "app/state/actions/text_conversion.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

using actions_detail::sent;
using namespace td_api;

namespace {

// Shared by `addText` and `editText`, so new and edited quick replies are built alike: characters
// such as asterisks stay as typed because the text goes through `plainText`. The null leaves link
// previews at TDLib's default, and the false keeps a chat draft from being cleared.
std::shared_ptr<const InputMessageText> plainInput(const std::string& text) {
  return std::make_shared<InputMessageText>(plainText(text), nullptr, false);
}

}  // namespace

// The business information is one field of the user's full info, so the whole object is requested
// for the account's own id and the field picked out. A caller gets null both for a missing answer
// and for a user without business information, and has to check for it.
QCoro::Task<BusinessActions::Ptr<BusinessInfo>> BusinessActions::ownBusinessInfo(TelegramAccount& account) {
  const std::shared_ptr<const UserFullInfo> info = co_await sent(account, GetUserFullInfo(account.myId().value()));
  co_return info ? info->businessInfo : nullptr;
}

// The list is copied out of the const answer, so the caller may keep or change it after the answer
// is released.
QCoro::Task<std::vector<BusinessActions::Ptr<BusinessFeature>>> BusinessActions::features(TelegramAccount& account) {
  const std::shared_ptr<const BusinessFeatures> answer = co_await sent(account, GetBusinessFeatures());
  co_return answer ? answer->features : std::vector<Ptr<BusinessFeature>>{};
}

// The argument goes on unchecked, null included, because null is the value that removes the
// location.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::setLocation(TelegramAccount& account,
                                                                 Ptr<BusinessLocation> location) {
  co_return co_await sent(account, SetBusinessLocation(std::move(location)));
}

// Takes the input form of the page, not the one found in `BusinessInfo`, so a page read through
// `ownBusinessInfo` has to be converted before it is sent back.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::setStartPage(TelegramAccount& account,
                                                                  Ptr<InputBusinessStartPage> page) {
  co_return co_await sent(account, SetBusinessStartPage(std::move(page)));
}

// The object replaces the opening hours as a whole: to change one interval, the caller passes the
// full set with that interval altered.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::setOpeningHours(TelegramAccount& account,
                                                                     Ptr<BusinessOpeningHours> hours) {
  co_return co_await sent(account, SetBusinessOpeningHours(std::move(hours)));
}

// An empty list can also stand for a null answer, so it doesn't prove that TDLib knows no time
// zones.
QCoro::Task<std::vector<BusinessActions::Ptr<TimeZone>>> BusinessActions::timeZones(TelegramAccount& account) {
  const std::shared_ptr<const TimeZones> answer = co_await sent(account, GetTimeZones());
  co_return answer ? answer->timeZones : std::vector<Ptr<TimeZone>>{};
}

// The settings refer to a quick-reply shortcut for the message itself, so the text is made with
// `addText` and only its shortcut is named here.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::setGreeting(TelegramAccount& account,
                                                                 Ptr<BusinessGreetingMessageSettings> settings) {
  co_return co_await sent(account, SetBusinessGreetingMessageSettings(std::move(settings)));
}

// Works like `setGreeting`, with the schedule of the away message carried inside the settings
// object.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::setAway(TelegramAccount& account,
                                                             Ptr<BusinessAwayMessageSettings> settings) {
  co_return co_await sent(account, SetBusinessAwayMessageSettings(std::move(settings)));
}

// These are the account's own links. To look into a link by its name, use `chatLinkInfo`.
QCoro::Task<std::vector<BusinessActions::Ptr<BusinessChatLink>>> BusinessActions::chatLinks(TelegramAccount& account) {
  const std::shared_ptr<const BusinessChatLinks> answer = co_await sent(account, GetBusinessChatLinks());
  co_return answer ? answer->links : std::vector<Ptr<BusinessChatLink>>{};
}

// Gives back the link as TDLib made it. The address is assigned by the server, so the caller has
// to take it from the result before it can edit or delete the link.
QCoro::Task<BusinessActions::Ptr<BusinessChatLink>> BusinessActions::createChatLink(TelegramAccount& account,
                                                                                    Ptr<InputBusinessChatLink> info) {
  co_return co_await sent(account, CreateBusinessChatLink(std::move(info)));
}

// `link` selects the link to change and `info` replaces its content. Use the returned object
// afterwards, as the one the caller held still shows the old content.
QCoro::Task<BusinessActions::Ptr<BusinessChatLink>> BusinessActions::editChatLink(TelegramAccount& account,
                                                                                  std::string link,
                                                                                  Ptr<InputBusinessChatLink> info) {
  co_return co_await sent(account, EditBusinessChatLink(std::move(link), std::move(info)));
}

QCoro::Task<BusinessActions::OkPtr> BusinessActions::deleteChatLink(TelegramAccount& account, std::string link) {
  co_return co_await sent(account, DeleteBusinessChatLink(std::move(link)));
}

// Expects the name of the link, where `editChatLink` and `deleteChatLink` take the link itself;
// the two are not interchangeable.
QCoro::Task<BusinessActions::Ptr<BusinessChatLinkInfo>> BusinessActions::chatLinkInfo(TelegramAccount& account,
                                                                                      std::string linkName) {
  co_return co_await sent(account, GetBusinessChatLinkInfo(std::move(linkName)));
}

QCoro::Task<BusinessActions::Ptr<BusinessConnectedBot>> BusinessActions::connectedBot(TelegramAccount& account) {
  co_return co_await sent(account, GetBusinessConnectedBot());
}

QCoro::Task<BusinessActions::OkPtr> BusinessActions::setConnectedBot(TelegramAccount& account,
                                                                     Ptr<BusinessConnectedBot> bot) {
  co_return co_await sent(account, SetBusinessConnectedBot(std::move(bot)));
}

QCoro::Task<BusinessActions::OkPtr> BusinessActions::confirmConnectedBot(TelegramAccount& account,
                                                                         std::int64_t botUserId) {
  co_return co_await sent(account, ConfirmBusinessConnectedBot(botUserId));
}

QCoro::Task<BusinessActions::OkPtr> BusinessActions::deleteConnectedBot(TelegramAccount& account,
                                                                        std::int64_t botUserId) {
  co_return co_await sent(account, DeleteBusinessConnectedBot(botUserId));
}

// `paused` is the state wanted, not a flip of the present one, although the request is called a
// toggle: passing true twice leaves the bot paused.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::setBotPausedInChat(TelegramAccount& account, std::int64_t chatId,
                                                                        bool paused) {
  co_return co_await sent(account, ToggleBusinessConnectedBotChatIsPaused(chatId, paused));
}

// Affects this one chat and leaves the bot connected to the account, which only
// `deleteConnectedBot` ends.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::removeBotFromChat(TelegramAccount& account, std::int64_t chatId) {
  co_return co_await sent(account, RemoveBusinessConnectedBotFromChat(chatId));
}

// Ok is no list: it says only that the request was accepted, so the caller must watch the
// account's updates for the shortcuts.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::loadShortcuts(TelegramAccount& account) {
  co_return co_await sent(account, LoadQuickReplyShortcuts());
}

QCoro::Task<BusinessActions::OkPtr> BusinessActions::checkShortcutName(TelegramAccount& account, std::string name) {
  co_return co_await sent(account, CheckQuickReplyShortcutName(std::move(name)));
}

// Shortcuts are addressed by id here but by name in `addText`, `addAlbum`, `addInlineResult` and
// `readdMessage`, so a caller that keeps the old name must replace it after a rename.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::renameShortcut(TelegramAccount& account, std::int64_t shortcutId,
                                                                    std::string name) {
  co_return co_await sent(account, SetQuickReplyShortcutName(shortcutId, std::move(name)));
}

QCoro::Task<BusinessActions::OkPtr> BusinessActions::reorderShortcuts(TelegramAccount& account,
                                                                      std::vector<std::int64_t> shortcutIds) {
  co_return co_await sent(account, ReorderQuickReplyShortcuts(std::move(shortcutIds)));
}

QCoro::Task<BusinessActions::OkPtr> BusinessActions::deleteShortcut(TelegramAccount& account, std::int64_t shortcutId) {
  co_return co_await sent(account, DeleteQuickReplyShortcut(shortcutId));
}

// As with `loadShortcuts`, the messages are not part of the answer.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::loadShortcutMessages(TelegramAccount& account,
                                                                          std::int64_t shortcutId) {
  co_return co_await sent(account, LoadQuickReplyShortcutMessages(shortcutId));
}

// The shortcut is given by name, which lets TDLib create it when none with that name exists yet.
QCoro::Task<BusinessActions::Ptr<QuickReplyMessage>> BusinessActions::addText(TelegramAccount& account,
                                                                              std::string shortcutName,
                                                                              std::string text) {
  co_return co_await sent(account, AddQuickReplyShortcutMessage(std::move(shortcutName), plainInput(text)));
}

QCoro::Task<BusinessActions::OkPtr> BusinessActions::editText(TelegramAccount& account, std::int64_t shortcutId,
                                                              std::int64_t messageId, std::string text) {
  co_return co_await sent(account, EditQuickReplyMessage(shortcutId, messageId, plainInput(text)));
}

// The paths are moved out one by one, and their order becomes the order of the album. The number
// of paths isn't checked here, so a count TDLib refuses fails the task.
QCoro::Task<BusinessActions::Ptr<QuickReplyMessages>> BusinessActions::addAlbum(TelegramAccount& account,
                                                                                std::string shortcutName,
                                                                                std::vector<std::string> paths) {
  std::vector<std::shared_ptr<const InputMessageContent>> contents;
  contents.reserve(paths.size());
  for (std::string& path : paths) {
    // Thumbnail, video and stickers are left out, and width and height go as 0 because the files
    // are not opened to measure them.
    auto photo = std::make_shared<InputPhoto>(std::make_shared<InputFileLocal>(std::move(path)), nullptr, nullptr,
                                              std::vector<std::int64_t>{}, 0, 0);
    contents.push_back(
        std::make_shared<InputMessagePhoto>(std::move(photo), formattedText(std::string()), false, nullptr, false));
  }
  co_return co_await sent(account, AddQuickReplyShortcutMessageAlbum(std::move(shortcutName), std::move(contents)));
}

QCoro::Task<BusinessActions::Ptr<QuickReplyMessage>> BusinessActions::addInlineResult(TelegramAccount& account,
                                                                                      std::string shortcutName,
                                                                                      std::int64_t queryId,
                                                                                      std::string resultId) {
  co_return co_await sent(
      account, AddQuickReplyShortcutInlineQueryResultMessage(std::move(shortcutName), queryId, std::move(resultId)));
}

// The request takes a list, so the single id is wrapped: message 5 is sent as {5}. The answer is a
// list for the same reason.
QCoro::Task<BusinessActions::Ptr<QuickReplyMessages>> BusinessActions::readdMessage(TelegramAccount& account,
                                                                                    std::string shortcutName,
                                                                                    std::int64_t messageId) {
  std::vector<std::int64_t> ids{messageId};
  co_return co_await sent(account, ReaddQuickReplyShortcutMessages(std::move(shortcutName), std::move(ids)));
}

// Removes one message of the shortcut by sending a list with a single id; the shortcut itself is
// deleted with `deleteShortcut`.
QCoro::Task<BusinessActions::OkPtr> BusinessActions::deleteMessage(TelegramAccount& account, std::int64_t shortcutId,
                                                                   std::int64_t messageId) {
  std::vector<std::int64_t> ids{messageId};
  co_return co_await sent(account, DeleteQuickReplyShortcutMessages(shortcutId, std::move(ids)));
}

}  // namespace norvel
