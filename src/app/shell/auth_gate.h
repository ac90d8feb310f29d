#pragma once

#include "app/features/auth/auth_screen_table.h"
#include "app/state/holder_container.h"
#include "app/state/shell_inputs.h"
#include "tdlib_ex/td_object.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace norvel {

class TelegramAccount;
class ViewWatch;

// The screen AuthGate shows, decided by the first rule that applies (see chooseAuthScreen).
struct AuthChoice {
  enum class Screen {
    Splash,
    Credentials,
    StartError,
    Registration,
    Unsupported,
    Phone,
    Password,
    QrLogin,
    EmailCode,
    EmailAddress,
    Code,
    Session,
  };
  Screen screen = Screen::Splash;
  int rule = 1;
  // A new identity makes a fresh screen; the same identity keeps the screen and its input.
  std::string identity;
  td_api::TdObjectPtr state;
  QString errorText;  // StartError
  int slot = 0;       // Session
};

// The fourteen ordered rules: credentials loading -> splash; no credentials -> credentials
// screen; account start failed -> its error; account starting -> splash; then the
// authorization state: registration, premium purchase, phone, password, other device, e-mail
// code, e-mail address, code (identity: the code type's TDLib name), ready (identity: the
// slot id); anything else -> splash.
AuthChoice chooseAuthScreen(const AsyncValue<std::optional<TelegramCredentials>>& credentials,
                            const AsyncValue<std::shared_ptr<TelegramAccount>>& account,
                            const td_api::TdObjectPtr& authState);

// The home page of the root navigator: shows the screen of the current credentials, account
// and authorization state, and replaces it when its identity changes (the old one is deleted).
// Created by the root view as its root navigator's home page, which owns it; lives on the UI
// thread and emits no signals.
class AuthGate final : public QWidget {
 public:
  AuthGate(ProviderContainer& container, AuthScreens screens, QWidget* parent = nullptr);

  const AuthChoice& choice() const { return choice_; }
  QWidget* screen() const { return screen_; }

  // While the credentials are loading (rule 1): makes the credentials screen hidden behind the
  // splash, built and polished in steps a turn apart, so that what the event loop waits for
  // meanwhile is taken between them. The gate shows that screen when the credentials turn out
  // to be missing, and drops it unshown when the choice goes anywhere else. Does nothing once
  // the credentials are known, or when a screen is prepared already.
  void prepareCredentials();
  // The screen prepareCredentials made that is not shown yet, or null.
  QWidget* preparedScreen() const { return prepared_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void show(AuthChoice choice);
  QWidget* make(const AuthChoice& choice);
  void prepareStep(int step);
  // The prepared screen, made when the choice is `choice`: taken out of preparation (null
  // when there is none or `choice` is not the credentials); dropped when the choice moved on.
  QWidget* takePrepared(const AuthChoice& choice);

  ProviderContainer& container_;
  AuthScreens screens_;
  AuthChoice choice_;
  bool shown_ = false;
  QPointer<QWidget> screen_;
  QPointer<QWidget> prepared_;
};

// The constant start screen: the logo, "NORVEL" and a small progress ring.
class Splash final : public QWidget {
 public:
  explicit Splash(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int angle_ = 0;
  int timer_ = 0;
};

// A plain page with one centred text, 24 px from every edge (the start error; the placeholders).
QWidget* plainTextPage(const QString& text);

}  // namespace norvel
