#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace norvel {

class ProviderContainer;

// Asks for the current PIN before a protected action: during a lockout it only says how long
// to wait and gives false; otherwise it opens a PinEntryScreen and checks the PIN (a wrong one
// counts as a failure and is reported with "passcode_wrong"). True only for the right PIN. A
// failure of the secure store is shown as an error and gives false.
QCoro::Task<bool> checkCurrentPasscode(QWidget* context, ProviderContainer& container);

}  // namespace norvel
