#pragma once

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

}  // namespace norvel
