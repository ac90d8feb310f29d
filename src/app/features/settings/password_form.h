#pragma once

#include "app/l10n/strings.h"
#include "app/widgets/settings_page.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvel {

// What a saved PasswordForm hands back: the current password and the new one as typed, the
// hint and the recovery e-mail address trimmed at both ends; a field the form did not show
// gives the empty text. The texts are overwritten when the value ends, so a password lives no
// longer than the one object that carries it.
struct PasswordFormTexts {
  QString current;
  QString password;
  QString hint;
  QString email;

  PasswordFormTexts() = default;
  PasswordFormTexts(const PasswordFormTexts&) = delete;
  PasswordFormTexts& operator=(const PasswordFormTexts&) = delete;
  ~PasswordFormTexts();
};

// Overwrites a text that held a secret and empties it.
void wipeText(QString& text);

// The text key of the first problem of a new password, in this order: shorter than 4 UTF-16
// code units (as typed, not trimmed): "password_too_short"; `repeat` differs:
// "passwords_mismatch"; the trimmed `hint` equals it: "hint_equals_password". Empty when there
// is none. Neither the current password nor the e-mail address is judged here.
QString passwordProblem(const QString& password, const QString& repeat, const QString& hint);

// The page where a new two-step password is typed: the current password (with
// `withCurrentPassword`), the new password and its repeat (all three hidden behind bullets and
// marked as sensitive input), a plain hint and, with `withRecoveryEmail`, a recovery e-mail
// address. "save" checks the new password (passwordProblem) and shows the problem above the
// button, or closes the page with the texts. Every field is emptied when the page ends, however
// it ends. Pushed on a navigator; UI thread only.
class PasswordForm final : public SettingsPage {
 public:
  PasswordForm(bool withCurrentPassword, bool withRecoveryEmail, const QWidget* context);
  ~PasswordForm() override;

  // Pushes a form on `context`'s navigator; the texts when it was saved, else nothing.
  static QCoro::Task<std::shared_ptr<PasswordFormTexts>> ask(QWidget* context, bool withCurrentPassword,
                                                             bool withRecoveryEmail);

  QLineEdit* currentField() const { return current_; }
  QLineEdit* passwordField() const { return password_; }
  QLineEdit* repeatField() const { return repeat_; }
  QLineEdit* hintField() const { return hint_; }
  QLineEdit* emailField() const { return email_; }
  QLabel* errorLabel() const { return error_; }
  QPushButton* saveButton() const { return save_; }

  void _submit();

 private:
  void clearFields();

  Strings strings_;
  QLineEdit* current_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* repeat_ = nullptr;
  QLineEdit* hint_ = nullptr;
  QLineEdit* email_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace norvel
