#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace norvel {

// The one-line dialog of promptText for a secret: the field hides what is typed and asks the
// input method for no prediction or memory of it, has the focus from the start, and "ok" gives
// the text exactly as typed (not trimmed, possibly empty) while the field keeps no copy;
// nothing when cancelled or dismissed. UI thread.
QCoro::Task<std::optional<QString>> promptPassword(const QWidget* context, QString label, QString title);

}  // namespace norvel
