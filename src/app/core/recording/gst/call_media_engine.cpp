// The call media module: the engine of calls and the recorders of voice and video notes over
// GStreamer, built as call_media_engine.so beside `app` and loaded on first use
// (webrtc/call_media_module.h). Its one entry gives the table of what it makes.
#include "app/core/calls/webrtc/call_media_module.h"
#include "app/core/recording/gst/linked_call_media.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) const norvel::webrtc::CallMediaModule* norvel_call_media() {
  return &norvel::gst::linkedCallMedia();
}

static_assert(std::is_same_v<decltype(&norvel_call_media), norvel::webrtc::CallMediaEntry>);
