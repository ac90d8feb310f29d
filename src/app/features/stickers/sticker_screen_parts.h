#pragma once

#include <QString>

class QLabel;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace norvel {

class BusySpinner;

// Pieces the sticker screens build alike. Each returns a widget owned by the given parent.

// The loading page of a screen's body: a spinner named "spinner", added to `body`.
BusySpinner* addSpinnerPage(QStackedWidget* body);
// The text of an empty list: centred, wrapped, in the hint colour, 24 px inside the page.
QLabel* newEmptyText(const QString& objectName, QWidget* parent);
// A flat button of the app bar with a 24-px icon and the pointing hand.
QToolButton* newBarButton(const QString& objectName, QWidget* bar);

// The room a bottom sheet's card keeps above its content for the drag handle.
int handleRoom(const QWidget* view);

}  // namespace norvel
