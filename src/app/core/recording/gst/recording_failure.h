#pragma once

#include "app/core/recording/recording_failure.h"

#include <cstdint>

namespace norvel {

// The failure a GStreamer error stands for, from its domain (a GQuark) and code: the resource
// errors GST_RESOURCE_ERROR_NOT_FOUND (no device), _BUSY (busy), _OPEN_READ and _NOT_AUTHORIZED
// (the device would not open for reading or access was refused); every other error is Other.
RecordingFailure recordingFailureOf(std::uint32_t domain, int code);

}  // namespace norvel
