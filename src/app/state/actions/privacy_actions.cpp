#include "app/state/actions/privacy_actions.h"

#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

using actions_detail::sent;
using namespace td_api;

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

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::terminateSession(TelegramAccount& account, std::int64_t sessionId) {
  co_return co_await sent(account, TerminateSession(sessionId));
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::terminateOtherSessions(TelegramAccount& account) {
  co_return co_await sent(account, TerminateAllOtherSessions());
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::confirmSession(TelegramAccount& account, std::int64_t sessionId) {
  co_return co_await sent(account, ConfirmSession(sessionId));
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setInactiveSessionTtl(TelegramAccount& account, int days) {
  co_return co_await sent(account, SetInactiveSessionTtl(days));
}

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

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::clearPaymentInfo(TelegramAccount& account) {
  (void)co_await sent(account, DeleteSavedOrderInfo());
  co_return co_await sent(account, DeleteSavedCredentials());
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::setBoolOption(TelegramAccount& account, std::string name,
                                                                bool value) {
  co_return co_await sent(account, SetOption(std::move(name), std::make_shared<OptionValueBoolean>(value)));
}

QCoro::Task<PrivacyActions::CodeInfoPtr> PrivacyActions::setLoginEmail(TelegramAccount& account,
                                                                       std::string address) {
  co_return co_await sent(account, SetLoginEmailAddress(std::move(address)));
}

QCoro::Task<PrivacyActions::CodeInfoPtr> PrivacyActions::resendLoginEmailCode(TelegramAccount& account) {
  co_return co_await sent(account, ResendLoginEmailAddressCode());
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::checkLoginEmailCode(TelegramAccount& account, std::string code) {
  co_return co_await sent(account,
                          CheckLoginEmailAddressCode(std::make_shared<EmailAddressAuthenticationCode>(std::move(code))));
}

QCoro::Task<PrivacyActions::OkPtr> PrivacyActions::deleteAccount(TelegramAccount& account, std::string password) {
  co_return co_await sent(account, DeleteAccount(std::move(password)));
}

}  // namespace norvel
