#include "app/core/recording/voice_recorder.h"

#include "app/core/async/debug_log.h"
#include "app/core/calls/webrtc/engine_internals.h"
#include "app/core/calls/webrtc/media_source_factory.h"

#include <gst/gst.h>

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace norvel {

namespace {

using webrtc::detail::UiRelay;

bool gstreamerReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error);
    if (!ready) debugLog(std::string("voice recorder: media framework failed: ") + (error ? error->message : "?"));
    if (error) g_error_free(error);
  });
  return ready;
}

// What the bus handler hands over to the UI thread: copies of these callbacks, each of which
// checks that its pipeline is still the recorder's one (a report may be queued behind the end).
struct BusTarget {
  std::shared_ptr<UiRelay> relay;
  GstElement* pipeline;
  std::function<void(double)> level;
  std::function<void()> playing;
  std::function<void(std::string)> error;
  std::function<void()> ended;
};

// The RMS of the first channel of a `level` message, in dB.
std::optional<double> levelOf(GstMessage* message) {
  const GstStructure* structure = gst_message_get_structure(message);
  if (!structure || !gst_structure_has_name(structure, "level")) return std::nullopt;
  const GValue* rms = gst_structure_get_value(structure, "rms");
  if (!rms || !G_VALUE_HOLDS(rms, G_TYPE_VALUE_ARRAY)) return std::nullopt;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* channels = static_cast<GValueArray*>(g_value_get_boxed(rms));
  if (!channels || channels->n_values == 0) return std::nullopt;
  return g_value_get_double(g_value_array_get_nth(channels, 0));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// Runs on the streaming threads; everything it learns is posted to the UI thread.
GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data) {
  auto* target = static_cast<BusTarget*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT:
      if (const auto level = levelOf(message)) {
        target->relay->post([report = target->level, value = *level] { report(value); });
      }
      break;
    case GST_MESSAGE_STATE_CHANGED:
      if (GST_MESSAGE_SRC(message) == GST_OBJECT(target->pipeline)) {
        GstState newState = GST_STATE_NULL;
        gst_message_parse_state_changed(message, nullptr, &newState, nullptr);
        if (newState == GST_STATE_PLAYING) target->relay->post(target->playing);
      }
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      std::string text = std::string(GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?") + ": " +
                         (error ? error->message : "unknown");
      if (error) g_error_free(error);
      target->relay->post([report = target->error, text = std::move(text)] { report(text); });
      break;
    }
    case GST_MESSAGE_EOS:
      target->relay->post(target->ended);
      break;
    default:
      break;
  }
  return GST_BUS_DROP;
}

void freeTarget(gpointer data) { delete static_cast<BusTarget*>(data); }

GstElement* element(const char* factory, const char* name = nullptr) {
  return gst_element_factory_make(factory, name);
}

}  // namespace

VoiceRecorder::VoiceRecorder(std::shared_ptr<webrtc::MediaSourceFactory> sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), relay_(std::make_shared<UiRelay>(this)) {}

VoiceRecorder::~VoiceRecorder() {
  relay_->detach();
  teardown();
  // Waiters hear the end rather than a lost promise.
  if (starting_) std::exchange(starting_, std::nullopt)->complete(false);
  if (ending_) std::exchange(ending_, std::nullopt)->complete();
}

void VoiceRecorder::teardown() {
  if (!pipeline_) return;
  ++generation_;
  GstElement* pipeline = std::exchange(pipeline_, nullptr);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
}

void VoiceRecorder::fail(const std::string& why) {
  debugLog("voice recorder failed: " + why);
  teardown();
  if (starting_) std::exchange(starting_, std::nullopt)->complete(false);
  if (ending_) std::exchange(ending_, std::nullopt)->complete();
}

QCoro::Task<bool> VoiceRecorder::start(QString path) {
  if (pipeline_ || !gstreamerReady() || !sources_) co_return false;
  GstElement* source = sources_->createMicrophone();
  if (!source) {
    debugLog("voice recorder failed: no microphone");
    co_return false;
  }
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* caps = element("capsfilter");
  GstElement* level = element("level");
  GstElement* encoder = element("voaacenc");
  GstElement* muxer = element("mp4mux");
  GstElement* sink = element("filesink");
  std::vector<GstElement*> chain{source, element("audioconvert"), element("audioresample"), caps, level, encoder, muxer, sink};
  if (std::find(chain.begin(), chain.end(), nullptr) != chain.end()) {
    for (GstElement* e : chain) {
      if (e) gst_object_unref(gst_object_ref_sink(e));
    }
    gst_object_unref(pipeline);
    debugLog("voice recorder failed: a media element is missing");
    co_return false;
  }
  GstCaps* format = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT, kSampleRate,
                                        "channels", G_TYPE_INT, kChannels, nullptr);
  g_object_set(caps, "caps", format, nullptr);
  gst_caps_unref(format);
  g_object_set(level, "interval", static_cast<guint64>(std::chrono::nanoseconds(kLevelInterval).count()), "post-messages",
               TRUE, nullptr);
  g_object_set(encoder, "bitrate", kBitRate, nullptr);
  g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
  for (GstElement* e : chain) gst_bin_add(GST_BIN(pipeline), e);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    if (!gst_element_link(chain[i], chain[i + 1])) {
      gst_object_unref(pipeline);
      debugLog("voice recorder failed: elements do not link");
      co_return false;
    }
  }

  pipeline_ = pipeline;
  path_ = path;
  const std::uint64_t generation = ++generation_;
  auto* target = new BusTarget{relay_, pipeline, {}, {}, {}, {}};
  target->level = [this, generation](double value) {
    if (generation == generation_ && onLevel_) onLevel_(value);
  };
  target->playing = [this, generation] {
    if (generation == generation_ && starting_) std::exchange(starting_, std::nullopt)->complete(true);
  };
  target->error = [this, generation](const std::string& text) {
    if (generation == generation_) fail(text);
  };
  target->ended = [this, generation] {
    if (generation != generation_) return;
    teardown();
    if (ending_) std::exchange(ending_, std::nullopt)->complete();
  };
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, onBus, target, freeTarget);
  gst_object_unref(bus);

  Completer<bool> completer;
  Future<bool> started = completer.future();
  starting_.emplace(std::move(completer));
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    fail("the pipeline did not start");
  }
  const bool ok = co_await started;
  co_return ok;
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop() {
  if (!pipeline_) co_return std::nullopt;
  const QString path = path_;
  if (starting_) std::exchange(starting_, std::nullopt)->complete(false);
  Completer<void> completer;
  Future<void> ended = completer.future();
  ending_.emplace(std::move(completer));
  gst_element_send_event(pipeline_, gst_event_new_eos());
  // A device that stalls never lets the end through; the file is then cut where it is.
  QTimer::singleShot(3000, this, [this, generation = generation_] {
    if (generation == generation_ && ending_) fail("the end of the stream did not come through");
  });
  co_await ended;
  co_return path;
}

int amplitudeSample(double dbfs) {
  if (std::isnan(dbfs)) return 0;
  const double scaled = std::clamp((dbfs + 50.0) / 50.0, 0.0, 1.0);
  return static_cast<int>(std::lround(scaled * 31.0));
}

std::vector<std::int64_t> voiceWaveform(const std::vector<int>& samples) {
  std::vector<std::int64_t> values;
  const std::size_t n = samples.size();
  if (n == 0) return values;
  values.reserve(100);
  for (std::size_t i = 0; i < 100; ++i) values.push_back(samples[i * n / 100]);
  return values;
}

}  // namespace norvel
