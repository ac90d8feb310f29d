#pragma once

#include <QDate>

class QWidget;

namespace norvel {

// Today in local time on the clock of the window `context` sits in; the system's date when it
// sits in none.
QDate todayOf(const QWidget* context);

}  // namespace norvel
