#include "app/core/recording/gst/recording_bus.h"

#include "app/core/async/debug_log.h"

#include <mutex>
#include <optional>

namespace norvel::recording_detail {

namespace {

using webrtc::detail::UiRelay;

struct BusTarget {
  std::shared_ptr<UiRelay> relay;
  GstElement* pipeline;
  BusHandlers handlers;
};

std::optional<double> levelOf(GstMessage* message) {
  const GstStructure* structure = gst_message_get_structure(message);
  if (!structure || !gst_structure_has_name(structure, "level")) return std::nullopt;
  const GValue* rms = gst_structure_get_value(structure, "rms");
  // The level element posts its levels as a GValueArray, deprecated with no other form to read;
  // its type macro warns past the deprecation guard, so the check calls the type's getter.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (!rms || !G_VALUE_HOLDS(rms, g_value_array_get_type())) return std::nullopt;
  auto* channels = static_cast<GValueArray*>(g_value_get_boxed(rms));
  if (!channels || channels->n_values == 0) return std::nullopt;
  return g_value_get_double(g_value_array_get_nth(channels, 0));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Runs on the streaming threads; everything it learns is posted to the UI thread, and every
// message is dropped afterwards.
GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data) {
  auto* target = static_cast<BusTarget*>(data);
  const BusHandlers& on = target->handlers;
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT:
      if (!on.level) break;
      if (const auto level = levelOf(message)) {
        target->relay->post([report = on.level, value = *level] { report(value); });
      }
      break;
    case GST_MESSAGE_STATE_CHANGED:
      if (on.playing && GST_MESSAGE_SRC(message) == GST_OBJECT(target->pipeline)) {
        GstState newState = GST_STATE_NULL;
        gst_message_parse_state_changed(message, nullptr, &newState, nullptr);
        if (newState == GST_STATE_PLAYING) target->relay->post(on.playing);
      }
      break;
    case GST_MESSAGE_ERROR: {
      if (!on.error) break;
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      BusFault fault;
      fault.domain = error ? error->domain : 0;
      fault.code = error ? error->code : 0;
      fault.text = std::string(GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?") + ": " +
                   (error ? error->message : "unknown");
      fault.debug = debug ? debug : "";
      GstObject* from = GST_MESSAGE_SRC(message);
      fault.fromSource = on.source != nullptr && from != nullptr &&
                         (from == GST_OBJECT(on.source) || gst_object_has_as_ancestor(from, GST_OBJECT(on.source)));
      if (error) g_error_free(error);
      g_free(debug);
      target->relay->post([report = on.error, fault = std::move(fault)] { report(fault); });
      break;
    }
    case GST_MESSAGE_EOS:
      if (on.ended) target->relay->post(on.ended);
      break;
    default:
      break;
  }
  // A sync handler that drops a message owns it; kept, each message would keep the element
  // that posted it, and so the whole pipeline, alive.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void freeTarget(gpointer data) { delete static_cast<BusTarget*>(data); }

}  // namespace

bool gstreamerReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error);
    if (!ready) debugLog(std::string("recorder: media framework failed: ") + (error ? error->message : "?"));
    if (error) g_error_free(error);
  });
  return ready;
}

void watchBus(GstElement* pipeline, const std::shared_ptr<UiRelay>& relay, BusHandlers handlers) {
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, onBus, new BusTarget{relay, pipeline, std::move(handlers)}, freeTarget);
  gst_object_unref(bus);
}

void dropPipeline(GstElement* pipeline) {
  if (!pipeline) return;
  gst_element_set_state(pipeline, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
}

void dropLoose(const std::vector<GstElement*>& elements) {
  for (GstElement* e : elements) {
    if (e && !GST_OBJECT_PARENT(e)) gst_object_unref(gst_object_ref_sink(e));
  }
}

}  // namespace norvel::recording_detail
