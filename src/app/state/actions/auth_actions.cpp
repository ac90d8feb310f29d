/*
 * Each sign-in step becomes a single TDLib request whose typed answer, or failure, comes back to
 * the caller as a task. Most steps are plain functions that move their arguments into the request
 * and return the task made by `ask`. Accepting the terms does further work once the answer is in,
 * and logging out goes through the account's own method. No step looks at the authorization state
 * first, so the caller has to pick the step that fits the state the account reports.
 */
#include "app/state/actions/auth_actions.h"

#include "app/state/actions/action_support.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

using actions_detail::sent;
using namespace td_api;

namespace {

// Each request is built apart from the co_await: GCC 12 destroys temporaries of an awaited
// call twice.
template <typename Request>
QCoro::Task<std::shared_ptr<const typename Request::ReturnType>> ask(TelegramAccount& account, Request request) {
  // `request` is a by-value parameter, so it lives in this coroutine's frame until the answer
  // arrives. `account` is only a reference and must outlive the task.
  auto answer = sent(account, request);
  co_return co_await answer;
}

}  // namespace

QCoro::Task<AuthActions::OkPtr> AuthActions::acceptTermsOfService(TelegramAccount& account, std::string id) {
  // `id` is copied into the request, not moved, because the comparison after the await still reads
  // it.
  auto accepting = ask(account, AcceptTermsOfService(id));
  auto ok = co_await accepting;
  // Read only after the await, since the account's terms can change while the request is under
  // way: if "a" is accepted after "b" has arrived, "b" stays. A refusal throws at the await, so
  // the terms then stay as well.
  const auto& pending = account.termsOfService.value();
  if (pending && pending->termsOfServiceId == id) account.caches_.termsOfService.set(nullptr);
  co_return ok;
}

QCoro::Task<AuthActions::OkPtr> AuthActions::requestQrCode(TelegramAccount& account) {
  return ask(account, RequestQrCodeAuthentication());
}

QCoro::Task<std::shared_ptr<const Text>> AuthActions::countryCode(TelegramAccount& account) {
  return ask(account, GetCountryCode());
}

QCoro::Task<std::shared_ptr<const Countries>> AuthActions::countries(TelegramAccount& account) {
  return ask(account, GetCountries());
}

QCoro::Task<AuthActions::OkPtr> AuthActions::setPhoneNumber(TelegramAccount& account, std::string number) {
  return ask(account, SetAuthenticationPhoneNumber(std::move(number)));
}

QCoro::Task<AuthActions::OkPtr> AuthActions::resendCode(TelegramAccount& account) {
  return ask(account, ResendAuthenticationCode());
}

QCoro::Task<AuthActions::OkPtr> AuthActions::checkCode(TelegramAccount& account, std::string code) {
  return ask(account, CheckAuthenticationCode(std::move(code)));
}

QCoro::Task<AuthActions::OkPtr> AuthActions::reportCodeMissing(TelegramAccount& account) {
  return ask(account, ReportAuthenticationCodeMissing());
}

QCoro::Task<AuthActions::OkPtr> AuthActions::checkPassword(TelegramAccount& account, std::string password) {
  return ask(account, CheckAuthenticationPassword(std::move(password)));
}

QCoro::Task<AuthActions::OkPtr> AuthActions::requestPasswordRecovery(TelegramAccount& account) {
  return ask(account, RequestAuthenticationPasswordRecovery());
}

QCoro::Task<AuthActions::OkPtr> AuthActions::checkPasswordRecoveryCode(TelegramAccount& account, std::string code) {
  return ask(account, CheckAuthenticationPasswordRecoveryCode(std::move(code)));
}

QCoro::Task<AuthActions::OkPtr> AuthActions::recoverPassword(TelegramAccount& account, std::string code) {
  return ask(account, RecoverAuthenticationPassword(std::move(code)));
}

QCoro::Task<AuthActions::OkPtr> AuthActions::registerUser(TelegramAccount& account, std::string firstName,
                                                          std::string lastName) {
  return ask(account, RegisterUser(std::move(firstName), std::move(lastName)));
}

QCoro::Task<AuthActions::OkPtr> AuthActions::resetEmailAddress(TelegramAccount& account) {
  return ask(account, ResetAuthenticationEmailAddress());
}

QCoro::Task<AuthActions::OkPtr> AuthActions::checkEmailCode(TelegramAccount& account, std::string code) {
  return ask(account,
             CheckAuthenticationEmailCode(std::make_shared<const EmailAddressAuthenticationCode>(std::move(code))));
}

QCoro::Task<AuthActions::OkPtr> AuthActions::setEmailAddress(TelegramAccount& account, std::string email) {
  return ask(account, SetAuthenticationEmailAddress(std::move(email)));
}

QCoro::Task<void> AuthActions::logOut(TelegramAccount& account) {
  // The task sits in a named local before the await, for the same compiler reason as in `ask`.
  auto closing = guarded(&account, account.logOut());
  co_await closing;
}

}  // namespace norvel
