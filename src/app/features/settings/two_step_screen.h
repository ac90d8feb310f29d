#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_page.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace norvel {

class LoadStateView;
class ProviderContainer;
class SettingsGroup;
class SettingsRow;
class TelegramAccount;
struct PasswordFormTexts;

using PasswordStatePtr = std::shared_ptr<const td_api::PasswordState>;

// ---- the ways back into a forgotten password, and the recovery address ----
// Each runs from `context`, sends through the ready account of `container` and stops, giving
// nothing, when an answer is nothing, a request failed (guard shows it) or `context` is gone.

// The code to the recovery address, then a new password typed into a PasswordForm, then
// recoverPassword; the new state.
QCoro::Task<PasswordStatePtr> recoverForgottenPassword(QWidget* context, ProviderContainer& container);
// What follows a checked recovery `code`: the form (`askForm`, a PasswordForm without the
// current-password and e-mail fields when empty) and recoverPassword. An empty new password
// turns two-step verification off, so it is sent only after a destructive confirmation; a
// refusal sends nothing and asks for the password again with the same code.
using PasswordFormAsker = std::function<QCoro::Task<std::shared_ptr<PasswordFormTexts>>()>;
QCoro::Task<PasswordStatePtr> recoverWithCode(QWidget* context, std::shared_ptr<TelegramAccount> account, QString code,
                                              PasswordFormAsker askForm = {});
// A reset of the password after the network's waiting period (asked first), then a toast of
// what the network said: done, pending until a date, or refused until a date.
QCoro::Task<void> resetForgottenPassword(QWidget* context, ProviderContainer& container);
// Cancels a pending reset; the state read again afterwards (nothing when that read fails).
QCoro::Task<PasswordStatePtr> cancelPasswordReset(QWidget* context, ProviderContainer& container);
// Asks for the password and shows the recovery address in a dialog ("state_off" when none).
QCoro::Task<void> showRecoveryEmail(QWidget* context, ProviderContainer& container);
// The three rows of a recovery address waiting for its code: enter the code, send it again,
// cancel the address. Each state they get from the network goes to `onState`.
std::vector<SettingsRow*> pendingRecoveryEmailTiles(QWidget* context, ProviderContainer& container,
                                                    const td_api::EmailAddressAuthenticationCodeInfo& info,
                                                    std::function<void(PasswordStatePtr)> onState);

// The account's two-step verification: a shield and whether it is on, setting or changing the
// password, a recovery address waiting for its code, setting, changing and showing the
// recovery address, the forgotten password (by e-mail, or a reset when there is no address)
// or a pending reset with its date, and turning the password off (in the error colour). It
// loads the state once; afterwards it shows the state each request answers. Every step after
// a form, a dialog or a request checks that the page is still shown. Passwords and codes go
// from the field into one request and are dropped. Pushed on a navigator; UI thread only.
class TwoStepScreen final : public SettingsPage {
 public:
  TwoStepScreen(ProviderContainer& container, const QWidget* context);

  const td_api::PasswordState* state() const { return state_.get(); }
  // The row of a text key ("two_step_set", "two_step_change", "recovery_email_set",
  // "recovery_email_show", "two_step_reset_pending", "forgot_password", "two_step_disable",
  // and the waiting address's "recovery_email_pending", "resend_code", "recovery_email_cancel"),
  // null when the state does not offer it.
  SettingsRow* row(const QString& key) const;
  QLabel* headerText() const { return header_; }
  LoadStateView* loadState() const { return loadState_; }

  void showState(PasswordStatePtr state);
  QCoro::Task<void> _load();
  QCoro::Task<void> _setOrChange();
  QCoro::Task<void> _afterChange(PasswordStatePtr state);
  QCoro::Task<void> _changeEmail();
  QCoro::Task<void> _remove();
  // A dialog with one line: the text as typed, nothing when cancelled or left empty.
  QCoro::Task<std::optional<QString>> _prompt(QString title, QString message, bool obscure = false);

 private:
  SettingsRow* addRow(std::vector<QWidget*>& rows, const QString& key, Icon glyph);
  QCoro::Task<void> forgot();
  QCoro::Task<void> cancelReset();

  ProviderContainer& container_;
  Strings strings_;
  PasswordStatePtr state_;
  LoadStateView* loadState_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* shield_ = nullptr;
  QLabel* header_ = nullptr;
  SettingsGroup* main_ = nullptr;
  SettingsGroup* pending_ = nullptr;
  SettingsGroup* more_ = nullptr;
  std::map<QString, SettingsRow*> rows_;
  std::vector<SettingsRow*> pendingRows_;
};

}  // namespace norvel
