#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace norvel {

class SettingsRow;

// A filled button named `name` for the end of a row, a little lower than the controls of
// `context`'s theme; the caller connects it.
QPushButton* rowButton(const QString& text, const QString& name, const QWidget* context);

// One line of a group holding `row` and, vertically centred at its end, `button` (none: the row
// alone).
QWidget* withButton(SettingsRow* row, QPushButton* button);

}  // namespace norvel
