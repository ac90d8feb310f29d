#pragma once

#include "app/core/calls/webrtc/call_media_module.h"

namespace norvel::gst {

// The call media of the engine and recorders linked into this binary: the call media module's
// entry gives it, and programs that link them in (tests, benchmarks, the fixture program) make
// it the process's with webrtc::useLinkedCallMedia.
const webrtc::CallMediaModule& linkedCallMedia();

}  // namespace norvel::gst
