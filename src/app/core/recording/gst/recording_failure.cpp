#include "app/core/recording/gst/recording_failure.h"

#include <gst/gst.h>

namespace norvel {

RecordingFailure recordingFailureOf(std::uint32_t domain, int code) {
  if (domain != GST_RESOURCE_ERROR) return RecordingFailure::Other;
  switch (code) {
    case GST_RESOURCE_ERROR_NOT_FOUND:
      return RecordingFailure::NoDevice;
    case GST_RESOURCE_ERROR_BUSY:
      return RecordingFailure::Busy;
    // Sound servers and ALSA report a device they may not open as one that does not open for
    // reading; desktop portals say access was not authorised.
    case GST_RESOURCE_ERROR_OPEN_READ:
    case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
      return RecordingFailure::Refused;
    default:
      return RecordingFailure::Other;
  }
}

}  // namespace norvel
