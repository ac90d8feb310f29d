#pragma once

#include "app/features/auth/auth_frame.h"
#include "app/features/auth/auth_screen_table.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace norvel {

class DigitsValidator;
class ViewWatch;

// The sign-in screens for the root gate; the session entry is left empty for the caller.
AuthScreens signInScreens();

// The messaging network's application credentials: the developer page, "api_id" and
// "api_hash"; a valid pair is saved to the secure store through the credentials holder.
class CredentialsScreen final : public AuthFrame {
 public:
  CredentialsScreen();
  QCoro::Task<void> save();
  AuthField* idField() const { return id_; }
  AuthField* hashField() const { return hash_; }
  QPushButton* pageButton() const { return page_; }

 protected:
  void buildFields() override;
  void primaryAction() override;

 private:
  AuthField* id_ = nullptr;
  AuthField* hash_ = nullptr;
  QPushButton* page_ = nullptr;
};

// The phone number: the country of the typed number, TDLib's formatting, the detected
// calling code in place of the preset, the test-server path and the QR sign-in.
class PhoneScreen final : public AuthFrame {
 public:
  PhoneScreen();
  QCoro::Task<void> send();
  QCoro::Task<void> guessCountryCode();
  void updateCountry();
  Submitting& submitting() { return submitting_; }
  AuthField* phoneField() const { return phone_; }
  QPushButton* qrButton() const { return qr_; }
  // The country shown above the field (its two-letter code), empty for none.
  QString shownCountry() const { return countryCode_; }
  QLabel* countryName() const { return countryName_; }
  QLabel* countryFlag() const { return flag_; }

 protected:
  void buildFields() override;
  void primaryAction() override;

 private:
  void onEdited(const QString& text);
  void changed();

  Submitting submitting_;
  AuthField* phone_ = nullptr;
  QLabel* flag_ = nullptr;
  QLabel* countryName_ = nullptr;
  QWidget* countryRow_ = nullptr;
  QPushButton* qr_ = nullptr;
  QString countryCode_;
  bool countryShown_ = false;
};

// The code the network sent, keyed by the code type; the resend countdown and auto-submit.
class CodeScreen final : public AuthFrame {
 public:
  explicit CodeScreen(td_api::TdObjectPtr state);
  QCoro::Task<void> check();
  int expectedLength() const;
  QString subtitleText() const;
  int secondsLeft() const { return secondsLeft_; }
  Submitting& submitting() { return submitting_; }
  AuthField* codeField() const { return code_; }
  QLabel* resendCountdown() const { return countdown_; }
  QPushButton* resendButton() const { return resend_; }
  QPushButton* missingButton() const { return missing_; }
  void tick();

 protected:
  void buildFields() override;
  void primaryAction() override;

 private:
  void setInfo(std::shared_ptr<const td_api::AuthenticationCodeInfo> info);
  void refresh();
  void changed();
  QCoro::Task<void> reportMissing();

  Submitting submitting_;
  std::shared_ptr<const td_api::AuthenticationCodeInfo> info_;
  int secondsLeft_ = 0;
  QTimer timer_;
  AuthField* code_ = nullptr;
  DigitsValidator* codeDigits_ = nullptr;  // owned by the code field's edit
  QLabel* countdown_ = nullptr;
  QPushButton* resend_ = nullptr;
  QPushButton* missing_ = nullptr;
};

// The two-step password, with recovery through the recovery e-mail address.
class PasswordScreen final : public AuthFrame {
 public:
  explicit PasswordScreen(td_api::TdObjectPtr state);
  QCoro::Task<void> check();
  QCoro::Task<void> recover();
  Submitting& submitting() { return submitting_; }
  AuthField* passwordField() const { return password_; }
  QPushButton* forgotButton() const { return forgot_; }
  bool hidden() const { return hidden_; }
  void toggleHidden();

  // Asks for the recovery code; the entered text trimmed, or nothing.
  static QCoro::Task<std::optional<QString>> prompt(QWidget* context, QString message);

 protected:
  void buildFields() override;
  void primaryAction() override;

 private:
  void setState(std::shared_ptr<const td_api::AuthorizationStateWaitPassword> state);
  void changed();

  Submitting submitting_;
  std::shared_ptr<const td_api::AuthorizationStateWaitPassword> state_;
  AuthField* password_ = nullptr;
  QAction* eye_ = nullptr;
  QPushButton* forgot_ = nullptr;
  bool hidden_ = true;
};

// A new account's name, after the terms of service when TDLib asks to show them.
class RegistrationScreen final : public AuthFrame {
 public:
  explicit RegistrationScreen(td_api::TdObjectPtr state);
  QCoro::Task<void> registerUser();
  Submitting& submitting() { return submitting_; }
  AuthField* firstNameField() const { return first_; }
  AuthField* lastNameField() const { return last_; }

  // The terms dialog: true only when the user accepted.
  static QCoro::Task<bool> askTerms(QWidget* context, QString text);

 protected:
  void buildFields() override;
  void primaryAction() override;

 private:
  void changed();

  Submitting submitting_;
  std::shared_ptr<const td_api::TermsOfService> terms_;
  AuthField* first_ = nullptr;
  AuthField* last_ = nullptr;
};

// The login e-mail: its code (code mode, with the reset row) or the address itself.
class EmailScreen final : public AuthFrame {
 public:
  // `state` is authorizationStateWaitEmailCode (code mode) or null (address mode).
  explicit EmailScreen(td_api::TdObjectPtr state);
  QCoro::Task<void> submit();
  bool codeMode() const { return codeMode_; }
  Submitting& submitting() { return submitting_; }
  AuthField* field() const { return field_; }
  QPushButton* resetButton() const { return reset_; }
  QLabel* resetIn() const { return resetIn_; }

 protected:
  void buildFields() override;
  void primaryAction() override;

 private:
  void setState(std::shared_ptr<const td_api::AuthorizationStateWaitEmailCode> state);
  void changed();

  Submitting submitting_;
  bool codeMode_ = false;
  std::shared_ptr<const td_api::AuthorizationStateWaitEmailCode> state_;
  AuthField* field_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* resetIn_ = nullptr;
};

// The QR code of the sign-in link, for the other device to scan.
class QrLoginScreen final : public AuthFrame {
 public:
  explicit QrLoginScreen(td_api::TdObjectPtr state);
  const QString& link() const { return link_; }
  QLabel* image() const { return image_; }

 protected:
  void buildFields() override;

 private:
  void setLink(const QString& link);

  QString link_;
  QLabel* image_ = nullptr;
};

// A fixed notice for an authorization state this program does not serve.
class UnsupportedAuthScreen final : public AuthFrame {
 public:
  UnsupportedAuthScreen();

 protected:
  void buildFields() override;
};

// The white margin a reader needs around a QR code, in modules.
inline constexpr int kQrQuietZone = 4;

// The QR code of `text`: dark modules on white, each `module` pixels, inside a white quiet
// zone of kQrQuietZone modules on every side; a null image when the text cannot be encoded.
QImage qrImage(const QString& text, int module);

}  // namespace norvel
