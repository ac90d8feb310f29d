#pragma once

#include <QString>

#include <functional>

class QPushButton;

namespace norvel {

class DialogCard;

// Adds a filled button (the dialog's main answer) to the end of `card`'s button row; `onClick`
// runs when it is clicked, its failures logged.
QPushButton* addFilledButton(DialogCard* card, const QString& text, std::function<void()> onClick);

}  // namespace norvel
