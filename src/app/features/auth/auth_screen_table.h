#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_object.h"

#include <functional>

class QWidget;

namespace norvel {

// The screens the root gate (AuthGate) chooses between, one factory each. The entry point
// fills the table with the sign-in screens (signInScreens) and the session view of a signed-in
// slot; tests fill it with stand-ins. The gate calls a factory on the UI thread whenever the
// identity of its choice changes, and owns the widget from then on (it deletes it when it shows
// another); an empty factory leaves that state without a screen.
struct AuthScreens {
  std::function<QWidget*()> credentials;
  std::function<QWidget*()> phone;
  std::function<QWidget*()> unsupported;
  // The whole authorization state is handed over; the screen reads its own fields.
  std::function<QWidget*(td_api::TdObjectPtr state)> registration;  // terms of service
  std::function<QWidget*(td_api::TdObjectPtr state)> password;
  std::function<QWidget*(td_api::TdObjectPtr state)> qrLogin;    // the link
  std::function<QWidget*(td_api::TdObjectPtr state)> emailCode;  // code info, reset state
  std::function<QWidget*()> emailAddress;
  std::function<QWidget*(td_api::TdObjectPtr state)> code;  // code info
  // The session view of the signed-in slot around the home shell, on the gate's container.
  std::function<QWidget*(ProviderContainer& container, int slot)> session;
};

}  // namespace norvel
