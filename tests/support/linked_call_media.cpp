// Compiled into the test programs that run calls and recordings: the engine and recorders linked
// into the program are the process's call media from its start, in place of the module on disk
// (which lives beside `app`, not beside a test program).
#include "app/core/recording/gst/linked_call_media.h"

#include "app/core/calls/webrtc/call_media_module.h"

namespace {

const bool linked = [] {
  norvel::webrtc::useLinkedCallMedia(norvel::gst::linkedCallMedia());
  return true;
}();

}  // namespace
