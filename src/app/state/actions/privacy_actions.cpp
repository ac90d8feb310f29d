/*
 * Turns each privacy, security and session operation of an account into a TDLib request and hands
 * back the answer. Most methods build a request, pass it to `sent` and await it, leaving no trace
 * in the account. The first few also write to the account's caches: birthdays, the pending login,
 * suggested actions, auto-save settings and options. Tasks hold the account by reference across
 * the wait, so it has to outlive them. Several setters send a complete object or list, so a caller
 * changing one part starts from the value the matching getter returned.
 */
#include "app/state/actions/privacy_actions.h"

#include "app/core/tdlib/td_client.h"
#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel {

using actions_detail::sent;
using namespace td_api;

// Clears the cached birthdays only after TDLib has answered, either way, and not while the request
// is under way. Both paths share one lambda so that they stay alike.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::hideCloseBirthdays(TelegramAccount& account) {
  const auto forget = [&account] {
    account.caches_.closeBirthdayUsers.clear();
    // The birthday list is cleared directly, so the change to the users has to be marked
    // separately.
    account.markUsers();
  };
  try {
    auto hiding = sent(account, HideContactCloseBirthdays());
    auto ok = co_await hiding;
    forget();
    co_return ok;
  } catch (const TdException&) {
    // Cleared before the rethrow, so the caller that handles the refusal already finds the list
    // empty.
    forget();
    throw;
  }
}

// Compares the pointers, not the contents: `login` has to be the very object taken from the
// account. If login A was answered while B replaced it, the pointers differ and B stays. A null
// `login` changes nothing.
void PrivacyActions::forgetUnconfirmedSession(TelegramAccount& account,
                                              const std::shared_ptr<const td_api::UnconfirmedSession>& login) {
  if (login && account.unconfirmedSession.value() == login) account.caches_.unconfirmedSession.set(nullptr);
}

// Works on a copy and publishes it in one step, so the current value is never edited in place.
// With actions A, B and version 4, a `same` that matches B publishes A alone with version 5.
void PrivacyActions::dropSuggestedAction(TelegramAccount& account,
                                         const std::function<bool(const td_api::SuggestedAction&)>& same) {
  SuggestedActionList next = account.suggestedActions.value();
  // Null entries are skipped, so `same` can rely on getting a real action.
  const auto found = std::find_if(next.actions.begin(), next.actions.end(),
                                  [&](const auto& candidate) { return candidate && same(*candidate); });
  // Without a match nothing is published and the version stays as it was.
  if (found == next.actions.end()) return;
  next.actions.erase(found);
  ++next.version;
  account.caches_.suggestedActions.set(std::move(next));
}

// The cache is written only after a successful answer; a refused request throws at the co_await
// and leaves the earlier copy in place.
QCoro::Task<std::shared_ptr<const td_api::AutosaveSettings>> PrivacyActions::autosaveSettings(
    TelegramAccount& account) {
  auto reading = sent(account, GetAutosaveSettings());
  auto settings = co_await reading;
  account.caches_.autosaveSettings = settings;
  co_return settings;
}

QCoro::Task<std::shared_ptr<const td_api::OptionValue>> PrivacyActions::refreshOption(TelegramAccount& account,
                                                                                      std::string name) {
  // The name is copied into the request, not moved, because it is needed again as the cache key
  // after the answer.
  auto reading = sent(account, GetOption(name));
  auto value = co_await reading;
  account.caches_.options.put(name, value);
  co_return value;
}

// An empty answer reads as 0, the same as a timer that is off.
QCoro::Task<std::int64_t> PrivacyActions::defaultAutoDeleteTime(TelegramAccount& account) {
  const std::shared_ptr<const MessageAutoDeleteTime> answer = co_await sent(account, GetDefaultMessageAutoDeleteTime());
  co_return answer ? answer->time : 0;
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setDefaultAutoDeleteTime(TelegramAccount& account,
                                                                            std::int64_t seconds) {
  co_return co_await sent(account, SetDefaultMessageAutoDeleteTime(std::make_shared<MessageAutoDeleteTime>(seconds)));
}

QCoro::Task<PrivacyActions::SessionsPtr> PrivacyActions::sessions(TelegramAccount& account) {
  co_return co_await sent(account, GetActiveSessions());
}

// `sessionId` is the id of an entry from sessions(). No session list is kept here, so a caller
// that shows one has to drop the entry itself or read the list again.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::terminateSession(TelegramAccount& account, std::int64_t sessionId) {
  co_return co_await sent(account, TerminateSession(sessionId));
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::terminateOtherSessions(TelegramAccount& account) {
  co_return co_await sent(account, TerminateAllOtherSessions());
}

// Only tells TDLib. The account's pending login stays set until forgetUnconfirmedSession is called
// with it.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::confirmSession(TelegramAccount& account, std::int64_t sessionId) {
  co_return co_await sent(account, ConfirmSession(sessionId));
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setInactiveSessionTtl(TelegramAccount& account, int days) {
  co_return co_await sent(account, SetInactiveSessionTtl(days));
}

// `can` is the state wanted afterwards, not a flip of the present one, although the request is
// called a toggle; sending the same value twice ends in the same state.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setSessionCanAcceptCalls(TelegramAccount& account,
                                                                            std::int64_t sessionId, bool can) {
  co_return co_await sent(account, ToggleSessionCanAcceptCalls(sessionId, can));
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setSessionCanAcceptSecretChats(TelegramAccount& account,
                                                                                  std::int64_t sessionId, bool can) {
  co_return co_await sent(account, ToggleSessionCanAcceptSecretChats(sessionId, can));
}

QCoro::Task<PrivacyActions::RulesPtr> PrivacyActions::rules(TelegramAccount& account,
                                                            std::shared_ptr<const UserPrivacySetting> setting) {
  co_return co_await sent(account, GetUserPrivacySettingRules(std::move(setting)));
}

// The rules given replace the whole set for that one setting. To add an exception, pass the
// existing rules together with the new one.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setRules(TelegramAccount& account,
                                                            std::shared_ptr<const UserPrivacySetting> setting,
                                                            RulesPtr rules) {
  co_return co_await sent(account, SetUserPrivacySettingRules(std::move(setting), std::move(rules)));
}

QCoro::Task<std::shared_ptr<const ReadDatePrivacySettings>> PrivacyActions::readDate(TelegramAccount& account) {
  co_return co_await sent(account, GetReadDatePrivacySettings());
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setReadDate(TelegramAccount& account, bool showReadDate) {
  co_return co_await sent(account, SetReadDatePrivacySettings(std::make_shared<ReadDatePrivacySettings>(showReadDate)));
}

QCoro::Task<std::shared_ptr<const NewChatPrivacySettings>> PrivacyActions::newChatPrivacy(TelegramAccount& account) {
  co_return co_await sent(account, GetNewChatPrivacySettings());
}

// 0 stands for an empty answer here, so a caller should not take it for a real period of zero
// days.
QCoro::Task<int> PrivacyActions::accountTtlDays(TelegramAccount& account) {
  const std::shared_ptr<const AccountTtl> answer = co_await sent(account, GetAccountTtl());
  co_return answer ? static_cast<int>(answer->days) : 0;
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setAccountTtl(TelegramAccount& account, int days) {
  co_return co_await sent(account, SetAccountTtl(std::make_shared<AccountTtl>(days)));
}

QCoro::Task<std::shared_ptr<const ArchiveChatListSettings>> PrivacyActions::archiveSettings(TelegramAccount& account) {
  co_return co_await sent(account, GetArchiveChatListSettings());
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setArchiveSettings(
    TelegramAccount& account, std::shared_ptr<const ArchiveChatListSettings> settings) {
  co_return co_await sent(account, SetArchiveChatListSettings(std::move(settings)));
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::loginEmailRequired(TelegramAccount& account) {
  co_return co_await sent(account, IsLoginEmailAddressRequired());
}

// Reads only the total, not the senders that come with it: an answer with a total of 37 gives 37
// however many senders it carries. An empty answer gives 0.
QCoro::Task<int> PrivacyActions::blockedCount(TelegramAccount& account) {
  const std::shared_ptr<const MessageSenders> answer =
      co_await sent(account, GetBlockedMessageSenders(1, std::make_shared<BlockListMain>(), 0));
  co_return answer ? static_cast<int>(answer->totalCount) : 0;
}

QCoro::Task<int> PrivacyActions::importedContactCount(TelegramAccount& account) {
  const std::shared_ptr<const Count> answer = co_await sent(account, GetImportedContactCount());
  co_return answer ? static_cast<int>(answer->count) : 0;
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::clearImportedContacts(TelegramAccount& account) {
  co_return co_await sent(account, ClearImportedContacts());
}

// The two deletions are separate requests and are not undone together. If the second is refused,
// the task fails although the order information is already gone. The Ok returned is that of the
// second.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::clearPaymentInfo(TelegramAccount& account) {
  (void)co_await sent(account, DeleteSavedOrderInfo());
  co_return co_await sent(account, DeleteSavedCredentials());
}

// Does not touch the account's cached options, unlike refreshOption, which reads a value and
// stores it.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setBoolOption(TelegramAccount& account, std::string name,
                                                                 bool value) {
  co_return co_await sent(account, SetOption(std::move(name), std::make_shared<OptionValueBoolean>(value)));
}

QCoro::Task<PrivacyActions::CodeInfoPtr> PrivacyActions::setLoginEmail(TelegramAccount& account, std::string address) {
  co_return co_await sent(account, SetLoginEmailAddress(std::move(address)));
}

// Takes no address: it relies on the one TDLib holds from an earlier setLoginEmail.
QCoro::Task<PrivacyActions::CodeInfoPtr> PrivacyActions::resendLoginEmailCode(TelegramAccount& account) {
  co_return co_await sent(account, ResendLoginEmailAddressCode());
}

// The code is wrapped in an object because TDLib accepts several kinds of e-mail proof in this
// place; this one is a typed code.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::checkLoginEmailCode(TelegramAccount& account, std::string code) {
  co_return co_await sent(
      account, CheckLoginEmailAddressCode(std::make_shared<EmailAddressAuthenticationCode>(std::move(code))));
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::deleteAccount(TelegramAccount& account, std::string password) {
  co_return co_await sent(account, DeleteAccount(std::move(password)));
}

// The offset is fixed at 0, so a longer list is reached by asking again with a larger `limit`, not
// by paging.
QCoro::Task<std::shared_ptr<const MessageSenders>> PrivacyActions::blockedSenders(TelegramAccount& account, int limit) {
  GetBlockedMessageSenders request;
  request.blockList = std::make_shared<BlockListMain>();
  request.offset = 0;
  request.limit = limit;
  co_return co_await sent(account, request);
}

// A null list is how the request says that the sender is to be on no block list.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setBlocked(TelegramAccount& account,
                                                              std::shared_ptr<const MessageSender> sender,
                                                              bool blocked) {
  // The list is made before the awaited expression: GCC 12 can destroy a temporary that a
  // conditional expression makes inside a co_await twice (heap use after free).
  std::shared_ptr<const BlockListMain> list = blocked ? std::make_shared<const BlockListMain>() : nullptr;
  co_return co_await sent(account, SetMessageSenderBlockList(std::move(sender), std::move(list)));
}

QCoro::Task<std::shared_ptr<const Users>> PrivacyActions::contacts(TelegramAccount& account) {
  co_return co_await sent(account, GetContacts());
}

QCoro::Task<std::shared_ptr<const Users>> PrivacyActions::closeFriends(TelegramAccount& account) {
  co_return co_await sent(account, GetCloseFriends());
}

// Sends the complete list, not a change to it. With friends 11 and 12, passing only 13 leaves 13
// as the sole close friend; to add 13, pass all three. An empty vector clears the list.
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setCloseFriends(TelegramAccount& account,
                                                                   std::vector<std::int64_t> userIds) {
  SetCloseFriends request;
  request.userIds = std::move(userIds);
  co_return co_await sent(account, request);
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setNewChatPrivacy(
    TelegramAccount& account, std::shared_ptr<const NewChatPrivacySettings> settings) {
  SetNewChatPrivacySettings request;
  request.settings = std::move(settings);
  co_return co_await sent(account, request);
}

// The settings are read as part of the full information of the account's own user. The result is
// null when that information is empty or carries no gift settings, so callers have to check it.
QCoro::Task<std::shared_ptr<const GiftSettings>> PrivacyActions::giftSettings(TelegramAccount& account) {
  GetUserFullInfo request;
  request.userId = account.myId().value();
  const std::shared_ptr<const UserFullInfo> info = co_await sent(account, request);
  co_return info ? info->giftSettings : nullptr;
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setGiftSettings(TelegramAccount& account,
                                                                   std::shared_ptr<const GiftSettings> settings) {
  SetGiftSettings request;
  request.settings = std::move(settings);
  co_return co_await sent(account, request);
}

QCoro::Task<std::shared_ptr<const ConnectedWebsites>> PrivacyActions::websites(TelegramAccount& account) {
  co_return co_await sent(account, GetConnectedWebsites());
}

// `websiteId` comes from an entry of websites().
QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::disconnectWebsite(TelegramAccount& account, std::int64_t websiteId) {
  DisconnectWebsite request;
  request.websiteId = websiteId;
  co_return co_await sent(account, request);
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::disconnectAllWebsites(TelegramAccount& account) {
  co_return co_await sent(account, DisconnectAllWebsites());
}

// First step of the recovery: this has a code sent, checkPasswordRecoveryCode tests it, and
// recoverPassword uses it to set the new password.
QCoro::Task<PrivacyActions::CodeInfoPtr> PrivacyActions::requestPasswordRecovery(TelegramAccount& account) {
  co_return co_await sent(account, RequestPasswordRecovery());
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::checkPasswordRecoveryCode(TelegramAccount& account,
                                                                             std::string code) {
  CheckPasswordRecoveryCode request;
  request.recoveryCode = std::move(code);
  co_return co_await sent(account, request);
}

// Needs the recovery code again, even after checkPasswordRecoveryCode accepted it, so the caller
// has to keep the code between the two calls.
QCoro::Task<PrivacyActions::PasswordPtr> PrivacyActions::recoverPassword(TelegramAccount& account, std::string code,
                                                                         std::string newPassword, std::string hint) {
  co_return co_await sent(account, RecoverPassword(std::move(code), std::move(newPassword), std::move(hint)));
}

// A task that ends without an exception does not mean the password is gone: TDLib can also answer
// that the reset is pending or declined, so the caller has to look at the kind of result.
// cancelPasswordReset withdraws a pending one.
QCoro::Task<std::shared_ptr<const ResetPasswordResult>> PrivacyActions::resetPassword(TelegramAccount& account) {
  co_return co_await sent(account, ResetPassword());
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::cancelPasswordReset(TelegramAccount& account) {
  co_return co_await sent(account, CancelPasswordReset());
}

QCoro::Task<std::shared_ptr<const RecoveryEmailAddress>> PrivacyActions::recoveryEmail(TelegramAccount& account,
                                                                                       std::string password) {
  GetRecoveryEmailAddress request;
  request.password = std::move(password);
  co_return co_await sent(account, request);
}

// Like cancelRecoveryEmail below, takes no address and acts on the one awaiting confirmation. Both
// return the new password state, which the caller can show without another request.
QCoro::Task<PrivacyActions::PasswordPtr> PrivacyActions::resendRecoveryEmailCode(TelegramAccount& account) {
  co_return co_await sent(account, ResendRecoveryEmailAddressCode());
}

QCoro::Task<PrivacyActions::PasswordPtr> PrivacyActions::cancelRecoveryEmail(TelegramAccount& account) {
  co_return co_await sent(account, CancelRecoveryEmailAddressVerification());
}

}  // namespace norvel
