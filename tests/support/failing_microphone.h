#pragma once

// A microphone that will not open, as a real device reports it: its source posts GStreamer's
// resource error of the chosen code when the pipeline starts it, and the start fails. Include
// it in one file of a test program (it registers a GObject type).

#include "app/core/calls/webrtc/gst/media_source_factory.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

namespace norvel::testing {
namespace failing_microphone_detail {

struct FailingSource {
  GstBaseSrc parent;
};
struct FailingSourceClass {
  GstBaseSrcClass parent;
};

G_DEFINE_TYPE(FailingSource, norvel_failing_source, GST_TYPE_BASE_SRC)

inline constexpr const char* kCodeKey = "norvel-resource-error";

static gboolean failToStart(GstBaseSrc* source) {
  const int code = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(source), kCodeKey));
  GError* error = g_error_new_literal(GST_RESOURCE_ERROR, code, "the test's device will not open");
  gst_element_post_message(GST_ELEMENT(source), gst_message_new_error(GST_OBJECT(source), error, "test"));
  g_error_free(error);
  return FALSE;
}

static void norvel_failing_source_class_init(FailingSourceClass* type) {
  static GstStaticPadTemplate src = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(GST_ELEMENT_CLASS(type), &src);
  gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(type), "Failing microphone", "Source/Audio",
                                        "A device that will not open", "NORVEL tests");
  GST_BASE_SRC_CLASS(type)->start = failToStart;
}

static void norvel_failing_source_init(FailingSource*) {}

}  // namespace failing_microphone_detail

class FailingMicrophone final : public webrtc::TestSourceFactory {
 public:
  explicit FailingMicrophone(GstResourceError code) : code_(code) {}
  GstElement* createMicrophone() override {
    auto* source = GST_ELEMENT(g_object_new(failing_microphone_detail::norvel_failing_source_get_type(), nullptr));
    g_object_set_data(G_OBJECT(source), failing_microphone_detail::kCodeKey, GINT_TO_POINTER(code_));
    return source;
  }

 private:
  GstResourceError code_;
};

}  // namespace norvel::testing
