/*
 * Holds the out-of-line destructor of the abstract video note recorder.
 */
#include "app/core/recording/video_note_recorder.h"

namespace norvel {

VideoNoteRecorder::~VideoNoteRecorder() = default;

}  // namespace norvel
