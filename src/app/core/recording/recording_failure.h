#pragma once

#include <cstdint>

namespace norvel {

// Why a recording could not start, as the person can act on it: plug in a microphone, close
// the program that holds it, allow access to it, or none of these.
enum class RecordingFailure {
  None,
  NoDevice,  // no microphone, or the one asked for is gone
  Busy,      // another program holds the device
  Refused,   // the system does not let the program open the device
  Other,     // anything else: a missing media element, a file that cannot be written, ...
};

// The failure a GStreamer error stands for, from its domain (a GQuark) and code: the resource
// errors GST_RESOURCE_ERROR_NOT_FOUND (no device), _BUSY (busy), _OPEN_READ and _NOT_AUTHORIZED
// (the device would not open for reading or access was refused); every other error is Other.
RecordingFailure recordingFailureOf(std::uint32_t domain, int code);

}  // namespace norvel
