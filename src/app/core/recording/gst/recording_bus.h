#pragma once

// Pieces the recorders share; not part of the layer's interface.

#include "app/core/calls/webrtc/gst/engine_internals.h"

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <string>

namespace norvel::recording_detail {

// Whether GStreamer could be set up (once per process; a failure goes to the debug log).
bool gstreamerReady();

// An error a pipeline reported: "element: message" in `text`, the element's own details
// (often the system's error text) in `debug`.
struct BusFault {
  GQuark domain = 0;
  int code = 0;
  std::string text;
  std::string debug;
  bool fromSource = false;  // reported by BusHandlers::source or an element inside it
};

// What a recorder hears from its pipeline, each on the UI thread. Empty ones are not called.
struct BusHandlers {
  std::function<void(double)> level;  // the RMS in dB of the first channel of a `level`
  std::function<void()> playing;      // the pipeline reached PLAYING
  std::function<void(BusFault)> error;
  std::function<void()> ended;  // end of stream at every sink
  // The pipeline's source, whose errors are marked as its own; none when null.
  GstElement* source = nullptr;
};

// Hears `pipeline`'s bus on the streaming threads and posts what it learns through `relay`.
// A report of a pipeline that is gone is dropped by the handlers' own checks.
void watchBus(GstElement* pipeline, const std::shared_ptr<webrtc::detail::UiRelay>& relay, BusHandlers handlers);

// Stops `pipeline` at once, stops hearing its bus and drops the reference.
void dropPipeline(GstElement* pipeline);

// Unrefs the elements of `elements` that no bin took.
void dropLoose(const std::vector<GstElement*>& elements);

}  // namespace norvel::recording_detail
