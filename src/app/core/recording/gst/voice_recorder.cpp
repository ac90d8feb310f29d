/*
 * Records the microphone into an MP4 file over a GStreamer pipeline. start() builds and links the
 * chain, gives the bus its handlers and waits on starting_, which the playing or error report
 * completes; stop() sends the end of the stream down the chain and waits on ending_. The handlers
 * compare the generation they captured with generation_ before they touch shared state. A
 * Completer is moved out of its optional before it is completed, so none is completed twice.
 */
#include "app/core/recording/gst/voice_recorder.h"

#include "app/core/async/debug_log.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/recording/gst/recording_bus.h"

#include <QFile>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <cmath>

namespace norvel::gst {

namespace {

using namespace recording_detail;

GstElement* element(const char* factory, const char* name = nullptr) { return gst_element_factory_make(factory, name); }

}  // namespace

VoiceRecorder::VoiceRecorder(std::shared_ptr<webrtc::MediaSourceFactory> sources, QObject* parent)
    : norvel::VoiceRecorder(parent),
      sources_(std::move(sources)),
      relay_(std::make_shared<webrtc::detail::UiRelay>(this)) {}

VoiceRecorder::~VoiceRecorder() {
  relay_->detach();
  teardown();
  // Waiters hear the end rather than a lost promise.
  if (starting_) std::exchange(starting_, std::nullopt)->complete(false);
  if (ending_) std::exchange(ending_, std::nullopt)->complete();
}

// Does nothing without a pipeline, so fail() and the destructor can call it in any state.
void VoiceRecorder::teardown() {
  if (!pipeline_) return;
  // The first start() makes generation 1, its teardown 2 and the next start() 3, so a report that
  // captured 1 matches neither an idle recorder nor a later recording.
  ++generation_;
  dropPipeline(std::exchange(pipeline_, nullptr));
}

void VoiceRecorder::fail(const std::string& why) {
  debugLog("voice recorder failed: " + why);
  // The pipeline goes before the waiters are completed, so a caller that resumes finds running()
  // false and can start again.
  teardown();
  if (starting_) std::exchange(starting_, std::nullopt)->complete(false);
  if (ending_) std::exchange(ending_, std::nullopt)->complete();
}

QCoro::Task<bool> VoiceRecorder::start(QString path) {
  // A refused second start leaves failure_ and the running recording as they were.
  if (pipeline_) co_return false;
  // Set ahead of the early exits, so that only a missing microphone has to name another cause.
  failure_ = RecordingFailure::Other;
  if (!gstreamerReady() || !sources_) co_return false;
  GstElement* source = sources_->createMicrophone();
  if (!source) {
    debugLog("voice recorder failed: no microphone");
    failure_ = RecordingFailure::NoDevice;
    co_return false;
  }
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* caps = element("capsfilter");
  GstElement* level = element("level");
  GstElement* encoder = element("voaacenc");
  GstElement* muxer = element("mp4mux");
  GstElement* sink = element("filesink");
  std::vector<GstElement*> chain{source, element("audioconvert"), element("audioresample"), caps, level, encoder, muxer,
                                 sink};
  // gst_element_factory_make gives null for an element whose plugin is not installed. The elements
  // are in no bin yet, so dropping the pipeline would not free them and dropLoose gets them
  // separately.
  if (std::find(chain.begin(), chain.end(), nullptr) != chain.end()) {
    dropLoose(chain);
    gst_object_unref(pipeline);
    debugLog("voice recorder failed: a media element is missing");
    co_return false;
  }
  // Pinned behind audioconvert and audioresample, which turn whatever the microphone delivers into
  // this format for the encoder.
  GstCaps* format = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate", G_TYPE_INT,
                                        kSampleRate, "channels", G_TYPE_INT, kChannels, nullptr);
  g_object_set(caps, "caps", format, nullptr);
  gst_caps_unref(format);
  // level counts in nanoseconds, so 100 ms becomes 100000000. The cast matters: g_object_set is
  // variadic and reads a 64-bit value here.
  g_object_set(level, "interval", static_cast<guint64>(std::chrono::nanoseconds(kLevelInterval).count()),
               "post-messages", TRUE, nullptr);
  g_object_set(encoder, "bitrate", kBitRate, nullptr);
  g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
  // The bin takes the elements over, so from here on dropping the pipeline frees them too.
  for (GstElement* e : chain) gst_bin_add(GST_BIN(pipeline), e);
  // Eight elements make seven links; the bound i + 1 keeps the last one from looking past the end.
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    if (!gst_element_link(chain[i], chain[i + 1])) {
      gst_object_unref(pipeline);
      debugLog("voice recorder failed: elements do not link");
      co_return false;
    }
  }

  // Set only once the whole chain is linked, so every earlier exit leaves running() false.
  pipeline_ = pipeline;
  path_ = path;
  const std::uint64_t generation = ++generation_;
  BusHandlers handlers;
  handlers.source = source;
  handlers.level = [this, generation](double value) {
    if (generation == generation_ && onLevel_) onLevel_(value);
  };
  // starting_ is empty after the first report, or when stop() came before it; a later report then
  // changes nothing.
  handlers.playing = [this, generation] {
    if (generation != generation_ || !starting_) return;
    // Written before the completion, because the waiter may read lastFailure() as soon as it
    // resumes.
    failure_ = RecordingFailure::None;
    std::exchange(starting_, std::nullopt)->complete(true);
  };
  handlers.error = [this, generation](const BusFault& fault) {
    if (generation != generation_) return;
    // Only the microphone's own errors are about the device: a file that cannot be written is
    // not a missing microphone.
    if (starting_) failure_ = fault.fromSource ? recordingFailureOf(fault.domain, fault.code) : RecordingFailure::Other;
    fail(fault.text);
  };
  handlers.ended = [this, generation] {
    if (generation != generation_) return;
    // The pipeline is dropped before stop() resumes, so the caller gets the path when nothing
    // writes to the file any more.
    teardown();
    if (ending_) std::exchange(ending_, std::nullopt)->complete();
  };
  watchBus(pipeline, relay_, std::move(handlers));

  Completer<bool> completer;
  Future<bool> started = completer.future();
  // In place before the state change, so that the reports it causes find a waiter.
  starting_.emplace(std::move(completer));
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    // Behind the element's own error, which the bus posted on the way and which says why.
    relay_->post([this, generation] {
      // When the bus error was handled first, its fail() has raised generation_ and this general
      // message is dropped.
      if (generation == generation_) fail("the pipeline did not start");
    });
  }
  // Only a local is read after the wait: the destructor completes it as well, and the members may
  // be gone by then.
  const bool ok = co_await started;
  co_return ok;
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop() {
  if (!pipeline_) co_return std::nullopt;
  // Copied before the wait, for the same reason as in start().
  const QString path = path_;
  // A stop before the pipeline plays makes the pending start() answer false.
  if (starting_) std::exchange(starting_, std::nullopt)->complete(false);
  Completer<void> completer;
  Future<void> ended = completer.future();
  ending_.emplace(std::move(completer));
  gst_element_send_event(pipeline_, gst_event_new_eos());
  // A device that stalls never lets the end through; the file is then cut where it is.
  QTimer::singleShot(3000, this, [this, generation = generation_] {
    // The generation keeps a timer left over from a finished recording from ending the next one.
    if (generation == generation_ && ending_) fail("the end of the stream did not come through");
  });
  co_await ended;
  co_return path;
}

}  // namespace norvel::gst
