/*
 * Ignores its argument and yields an empty optional without waiting.
 */
#include "app/core/video_note_crop.h"

namespace norvel {

QCoro::Task<std::optional<QString>> cropVideoNoteSquare(QString) { co_return std::nullopt; }

}  // namespace norvel
