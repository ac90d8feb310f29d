#pragma once

#include "app/shell/auth_gate.h"
#include "app/shell/velq_app.h"

#include <QString>

namespace norvel::test {

// A table of plain pages, each naming its screen ("PhoneScreen", "HomeShell"): the screens of a
// test of the gate and the shell that needs no real sign-in. Each call makes new factories; each
// factory call a new page the caller owns.
inline AuthScreens placeholderScreens() {
  AuthScreens s;
  auto page = [](const char* name) { return plainTextPage(QString::fromLatin1(name)); };
  s.credentials = [page] { return page("CredentialsScreen"); };
  s.phone = [page] { return page("PhoneScreen"); };
  s.unsupported = [page] { return page("UnsupportedAuthScreen"); };
  s.registration = [page](td_api::TdObjectPtr) { return page("RegistrationScreen"); };
  s.password = [page](td_api::TdObjectPtr) { return page("PasswordScreen"); };
  s.qrLogin = [page](td_api::TdObjectPtr) { return page("QrLoginScreen"); };
  s.emailCode = [page](td_api::TdObjectPtr) { return page("EmailScreen (code)"); };
  s.emailAddress = [page] { return page("EmailScreen (address)"); };
  s.code = [page](td_api::TdObjectPtr) { return page("CodeScreen"); };
  s.session = [page](ProviderContainer&, int) { return page("HomeShell"); };
  return s;
}

// The root view's options with the placeholder screens.
inline VelqApp::Options placeholderOptions() {
  VelqApp::Options options;
  options.screens = placeholderScreens();
  return options;
}

}  // namespace norvel::test
