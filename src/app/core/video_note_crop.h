#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace norvel {

// A square copy of the recorded video note at `path`, or nothing when the platform makes none.
// This platform makes none and answers at once: the recorder already writes the note square,
// so the recorded file is what is sent.
QCoro::Task<std::optional<QString>> cropVideoNoteSquare(QString path);

}  // namespace norvel
