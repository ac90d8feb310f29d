#pragma once

#include <QString>

#include <cstdint>

namespace norvel::gst {

// The length of the video file at `path` in milliseconds, as GStreamer's discoverer reads it
// from the file's container; -1 when it cannot tell (no such file, a type it does not know, a
// stream without a length). Blocks for up to five seconds: callers run it off the UI thread.
// Thread-safe.
std::int64_t videoLengthMs(const QString& path);

}  // namespace norvel::gst
