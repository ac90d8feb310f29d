#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <string>

namespace norvel {

class TelegramAccount;

// The sign-in steps, one request each; TDLib answers with a new authorization state, which the
// account reports. TDLib's refusal fails the task with a TdException (the screens show it
// through their form).
struct AuthActions {
  using OkPtr = std::shared_ptr<const td_api::Ok>;

  static QCoro::Task<OkPtr> requestQrCode(TelegramAccount& account);
  // Accepts the terms of that id; once accepted they leave the account, unless newer terms
  // replaced them meanwhile.
  static QCoro::Task<OkPtr> acceptTermsOfService(TelegramAccount& account, std::string id);
  // The country the network guesses for this connection (a two-letter code), and every country.
  static QCoro::Task<std::shared_ptr<const td_api::Text>> countryCode(TelegramAccount& account);
  static QCoro::Task<std::shared_ptr<const td_api::Countries>> countries(TelegramAccount& account);
  static QCoro::Task<OkPtr> setPhoneNumber(TelegramAccount& account, std::string number);
  static QCoro::Task<OkPtr> resendCode(TelegramAccount& account);
  static QCoro::Task<OkPtr> checkCode(TelegramAccount& account, std::string code);
  static QCoro::Task<OkPtr> reportCodeMissing(TelegramAccount& account);
  static QCoro::Task<OkPtr> checkPassword(TelegramAccount& account, std::string password);
  static QCoro::Task<OkPtr> requestPasswordRecovery(TelegramAccount& account);
  static QCoro::Task<OkPtr> checkPasswordRecoveryCode(TelegramAccount& account, std::string code);
  static QCoro::Task<OkPtr> recoverPassword(TelegramAccount& account, std::string code);
  static QCoro::Task<OkPtr> registerUser(TelegramAccount& account, std::string firstName, std::string lastName);
  static QCoro::Task<OkPtr> resetEmailAddress(TelegramAccount& account);
  static QCoro::Task<OkPtr> checkEmailCode(TelegramAccount& account, std::string code);
  static QCoro::Task<OkPtr> setEmailAddress(TelegramAccount& account, std::string email);
  // TDLib's logOut; TDLib then reports the closed state.
  static QCoro::Task<void> logOut(TelegramAccount& account);
};

}  // namespace norvel
