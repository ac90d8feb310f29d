#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvel {

class TelegramAccount;

// The account-wide privacy and security settings and the account's sessions, one request
// each. A refused request fails the task with a TdException; screens send through `guard`.
// Passwords and codes pass straight into the request; nothing here logs or keeps them.
struct PrivacyActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;
  using SessionsPtr = std::shared_ptr<const td_api::Sessions>;
  using RulesPtr = std::shared_ptr<const td_api::UserPrivacySettingRules>;
  using CodeInfoPtr = std::shared_ptr<const td_api::EmailAddressAuthenticationCodeInfo>;

  // What the screens learn of the account-wide state that the account's caches keep, written
  // there as they learn it.
  // Hides the birthdays of contacts; the account's list of them empties also when TDLib
  // refuses (the refusal passes on).
  static QCoro::Task<OkPtr> hideCloseBirthdays(TelegramAccount& account);
  // The pending login leaves the account once it was answered, unless TDLib announced another
  // one meanwhile (the account then holds that one).
  static void forgetUnconfirmedSession(TelegramAccount& account,
                                       const std::shared_ptr<const td_api::UnconfirmedSession>& login);
  // Takes the first of the account's suggested actions for which `same` holds out of its list
  // (a new list), as once it was hidden; nothing when there is none (TDLib withdrew it).
  static void dropSuggestedAction(TelegramAccount& account,
                                  const std::function<bool(const td_api::SuggestedAction&)>& same);
  // The auto-save settings, kept as the account's copy.
  static QCoro::Task<std::shared_ptr<const td_api::AutosaveSettings>> autosaveSettings(TelegramAccount& account);
  // The option's value, kept in the account's options.
  static QCoro::Task<std::shared_ptr<const td_api::OptionValue>> refreshOption(TelegramAccount& account,
                                                                               std::string name);

  // The auto-delete timer of chats created from now on, in seconds; 0 is off.
  static QCoro::Task<std::int64_t> defaultAutoDeleteTime(TelegramAccount& account);
  static QCoro::Task<OkPtr> setDefaultAutoDeleteTime(TelegramAccount& account, std::int64_t seconds);

  // ---- sessions ----
  static QCoro::Task<SessionsPtr> sessions(TelegramAccount& account);
  static QCoro::Task<OkPtr> terminateSession(TelegramAccount& account, std::int64_t sessionId);
  static QCoro::Task<OkPtr> terminateOtherSessions(TelegramAccount& account);
  static QCoro::Task<OkPtr> confirmSession(TelegramAccount& account, std::int64_t sessionId);
  static QCoro::Task<OkPtr> setInactiveSessionTtl(TelegramAccount& account, int days);
  static QCoro::Task<OkPtr> setSessionCanAcceptCalls(TelegramAccount& account, std::int64_t sessionId, bool can);
  static QCoro::Task<OkPtr> setSessionCanAcceptSecretChats(TelegramAccount& account, std::int64_t sessionId, bool can);

  // ---- privacy rules ----
  static QCoro::Task<RulesPtr> rules(TelegramAccount& account,
                                     std::shared_ptr<const td_api::UserPrivacySetting> setting);
  static QCoro::Task<OkPtr> setRules(TelegramAccount& account,
                                     std::shared_ptr<const td_api::UserPrivacySetting> setting, RulesPtr rules);
  static QCoro::Task<std::shared_ptr<const td_api::ReadDatePrivacySettings>> readDate(TelegramAccount& account);
  // `showReadDate`: whether others see when the user read their messages.
  static QCoro::Task<OkPtr> setReadDate(TelegramAccount& account, bool showReadDate);
  static QCoro::Task<std::shared_ptr<const td_api::NewChatPrivacySettings>> newChatPrivacy(TelegramAccount& account);

  // ---- the account ----
  static QCoro::Task<int> accountTtlDays(TelegramAccount& account);
  static QCoro::Task<OkPtr> setAccountTtl(TelegramAccount& account, int days);
  static QCoro::Task<std::shared_ptr<const td_api::ArchiveChatListSettings>> archiveSettings(TelegramAccount& account);
  static QCoro::Task<OkPtr> setArchiveSettings(TelegramAccount& account,
                                               std::shared_ptr<const td_api::ArchiveChatListSettings> settings);
  // Fails with TDLib's error when no login e-mail address is required.
  static QCoro::Task<OkPtr> loginEmailRequired(TelegramAccount& account);
  // The server's count of senders on the main block list.
  static QCoro::Task<int> blockedCount(TelegramAccount& account);
  static QCoro::Task<int> importedContactCount(TelegramAccount& account);
  static QCoro::Task<OkPtr> clearImportedContacts(TelegramAccount& account);
  // The saved order information, then the saved credentials, after the first succeeded.
  static QCoro::Task<OkPtr> clearPaymentInfo(TelegramAccount& account);
  static QCoro::Task<OkPtr> setBoolOption(TelegramAccount& account, std::string name, bool value);
  static QCoro::Task<CodeInfoPtr> setLoginEmail(TelegramAccount& account, std::string address);
  static QCoro::Task<CodeInfoPtr> resendLoginEmailCode(TelegramAccount& account);
  static QCoro::Task<OkPtr> checkLoginEmailCode(TelegramAccount& account, std::string code);
  // Ends the account for good; the authorization state then closes the session.
  static QCoro::Task<OkPtr> deleteAccount(TelegramAccount& account, std::string password);

  // ---- blocked senders, close friends, new chats, gifts and websites ----
  // The first `limit` senders of the main block list, in TDLib's order.
  static QCoro::Task<std::shared_ptr<const td_api::MessageSenders>> blockedSenders(TelegramAccount& account, int limit);
  // Puts `sender` on the main block list, or takes it off when `blocked` is false.
  static QCoro::Task<OkPtr> setBlocked(TelegramAccount& account, std::shared_ptr<const td_api::MessageSender> sender,
                                       bool blocked);
  static QCoro::Task<std::shared_ptr<const td_api::Users>> contacts(TelegramAccount& account);
  static QCoro::Task<std::shared_ptr<const td_api::Users>> closeFriends(TelegramAccount& account);
  static QCoro::Task<OkPtr> setCloseFriends(TelegramAccount& account, std::vector<std::int64_t> userIds);
  static QCoro::Task<OkPtr> setNewChatPrivacy(TelegramAccount& account,
                                              std::shared_ptr<const td_api::NewChatPrivacySettings> settings);
  // The gift settings of the account's own full information.
  static QCoro::Task<std::shared_ptr<const td_api::GiftSettings>> giftSettings(TelegramAccount& account);
  static QCoro::Task<OkPtr> setGiftSettings(TelegramAccount& account,
                                            std::shared_ptr<const td_api::GiftSettings> settings);
  static QCoro::Task<std::shared_ptr<const td_api::ConnectedWebsites>> websites(TelegramAccount& account);
  static QCoro::Task<OkPtr> disconnectWebsite(TelegramAccount& account, std::int64_t websiteId);
  static QCoro::Task<OkPtr> disconnectAllWebsites(TelegramAccount& account);

  // ---- a forgotten two-step password and the recovery address ----
  using PasswordPtr = std::shared_ptr<const td_api::PasswordState>;
  static QCoro::Task<CodeInfoPtr> requestPasswordRecovery(TelegramAccount& account);
  static QCoro::Task<OkPtr> checkPasswordRecoveryCode(TelegramAccount& account, std::string code);
  static QCoro::Task<PasswordPtr> recoverPassword(TelegramAccount& account, std::string code, std::string newPassword,
                                                  std::string hint);
  static QCoro::Task<std::shared_ptr<const td_api::ResetPasswordResult>> resetPassword(TelegramAccount& account);
  static QCoro::Task<OkPtr> cancelPasswordReset(TelegramAccount& account);
  static QCoro::Task<std::shared_ptr<const td_api::RecoveryEmailAddress>> recoveryEmail(TelegramAccount& account,
                                                                                        std::string password);
  static QCoro::Task<PasswordPtr> resendRecoveryEmailCode(TelegramAccount& account);
  static QCoro::Task<PasswordPtr> cancelRecoveryEmail(TelegramAccount& account);
};

}  // namespace norvel
