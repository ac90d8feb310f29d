#pragma once

#include "app/core/calls/webrtc/gst/media_source_factory.h"

#include <gst/gst.h>

#include <cerrno>

namespace norvel::test {

// Test sources whose cameras refuse this user as a capture device does when its node answers
// EACCES: a resource error "could not open" whose details carry the system's text for EACCES.
// (Permissions cannot stand in here: the tests may run as root.)
class RefusingCameras final : public webrtc::TestSourceFactory {
 public:
  GstElement* createCamera(int index) override {
    GstElement* camera = webrtc::TestSourceFactory::createCamera(index);
    if (!camera) return nullptr;
    GstPad* pad = gst_element_get_static_pad(camera, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, refuse, camera, nullptr);
    gst_object_unref(pad);
    return camera;
  }

 private:
  static GstPadProbeReturn refuse(GstPad*, GstPadProbeInfo*, gpointer camera) {
    GST_ELEMENT_ERROR(static_cast<GstElement*>(camera), RESOURCE, OPEN_READ_WRITE,
                      ("Could not open device '/dev/video0' for reading and writing."),
                      ("system error: %s", g_strerror(EACCES)));
    return GST_PAD_PROBE_DROP;
  }
};

}  // namespace norvel::test
