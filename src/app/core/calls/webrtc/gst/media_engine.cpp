/*
 * Runs capture and playback in one GStreamer pipeline per engine, which keeps playing while tracks
 * come and go. The constructor builds the loudspeaker path, from a silent source through the mixer
 * to the farEnd_ tee and the output. getUserMedia builds capture chains that each end in a tee and
 * wraps them in MediaStreamTracks; stopping or destroying a local track leads back to stopTrack,
 * which takes its chain apart. Bus messages are handled on the thread that posts them, and the
 * latency work they cause goes through relay_ to the UI thread.
 */
#include "app/core/calls/webrtc/gst/media_engine.h"

#include "app/core/async/debug_log.h"
#include "app/core/calls/webrtc/gst/engine_internals.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/calls/webrtc/gst/peer_connection.h"
#include "app/core/calls/webrtc/gst/video_renderer.h"
#include "app/core/calls/webrtc/media_stream.h"

#include <gst/gst.h>

#include <atomic>
#include <mutex>

namespace norvel::webrtc::gst {

namespace {

std::atomic<int> engineCounter{0};

void ensureGstreamer() {
  static std::once_flag once;
  // A throw leaves the flag unset, so the next engine tries to start the framework again.
  std::call_once(once, [] {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      const std::string text = error ? error->message : "unknown";
      if (error) g_error_free(error);
      throw WebRtcError("media framework failed to start: " + text);
    }
  });
}

// Runs on whichever thread posts: levels are stored at once, an error of a connection's
// receive path goes to that connection and any other error becomes one debug line,
// latency changes are redistributed from the UI thread. Every message is dropped afterwards,
// since nobody reads the bus; a sync handler that drops a message owns it and unrefs it (a
// message kept would keep the element that posted it alive).
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT:
      detail::storeLevelMessage(message);
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      const std::string text = std::string(GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "?") + ": " +
                               (error ? error->message : "unknown");
      if (!detail::reportReceiveError(GST_MESSAGE_SRC(message), text)) debugLog("webrtc media error: " + text);
      if (error) g_error_free(error);
      break;
    }
    case GST_MESSAGE_LATENCY: {
      auto* engine = static_cast<MediaEngine*>(data);
      detail::UiRelay* relay = engine->relay().get();
      // The engine is the relay's target, so this work is dropped if the engine goes first and the
      // captured pointer is not used after that.
      relay->post([engine] { gst_bin_recalculate_latency(GST_BIN(engine->pipeline())); });
      break;
    }
    default:
      break;
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

GstElement* capsFilter(const QByteArray& caps) {
  GstElement* filter = detail::makeElement("capsfilter");
  // The text must parse as caps; the filter takes its own reference, so this one is released
  // below.
  GstCaps* parsed = gst_caps_from_string(caps.constData());
  g_object_set(filter, "caps", parsed, nullptr);
  gst_caps_unref(parsed);
  return filter;
}

GstElement* makeTee() {
  GstElement* tee = detail::makeElement("tee");
  // A track exists before anyone consumes it. Without this, a tee with no branch would return a
  // not-linked error and stop its source.
  g_object_set(tee, "allow-not-linked", TRUE, nullptr);
  return tee;
}

}  // namespace

MediaEngine::MediaEngine(std::unique_ptr<MediaSourceFactory> sources, QObject* parent)
    : webrtc::MediaEngine(parent), sources_(std::move(sources)) {
  // GStreamer must be started before any of the calls below.
  ensureGstreamer();
  relay_ = std::make_shared<detail::UiRelay>(this);
  // Part of the echo probes' names, which keeps two engines in one process from sharing a probe
  // name.
  engineNumber_ = engineCounter.fetch_add(1);
  pipeline_ = static_cast<GstElement*>(gst_object_ref_sink(gst_pipeline_new(nullptr)));

  GstBus* bus = gst_element_get_bus(pipeline_);
  // Installed before anything plays, so messages from the start-up are handled too.
  gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
  gst_object_unref(bus);

  // The loudspeaker: a live silence keeps the mixer and the microphones' echo probes (each a
  // branch of farEnd_) running while no remote audio plays.
  GstElement* silence = detail::makeElement("audiotestsrc");
  g_object_set(silence, "is-live", TRUE, nullptr);
  gst_util_set_object_arg(G_OBJECT(silence), "wave", "silence");
  mixer_ = detail::makeElement("audiomixer");
  farEnd_ = makeTee();
  GstElement* output = sources_->createAudioOutput();
  if (!output) throw WebRtcError("no audio output");
  // The pipeline is not running yet, so this only adds and links; the state change below starts
  // everything together. The caps match the microphone chain's, which keeps the echo probe and the
  // dsp at one sample rate.
  detail::addChain(pipeline_,
                   {silence, mixer_, detail::makeElement("audioconvert"), detail::makeElement("audioresample"),
                    capsFilter("audio/x-raw,format=S16LE,rate=48000,channels=1"), farEnd_, output});
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

MediaEngine::~MediaEngine() {
  // From here no latency work can reach an engine that is being destroyed.
  relay_->detach();
  GstBus* bus = gst_element_get_bus(pipeline_);
  // The handler stays until the streaming threads have stopped, so messages posted during shutdown
  // are still dropped and do not pile up on the bus.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pipeline_);
}

QCoro::Task<std::shared_ptr<MediaStream>> MediaEngine::getUserMedia(MediaConstraints constraints) {
  auto stream = std::make_shared<MediaStream>(detail::randomToken(16));
  std::vector<std::shared_ptr<detail::TrackCore>> cores;
  // Tracks are made only once every requested capture stands. With audio and video asked for and
  // no camera present, the microphone opens first, captureCamera throws, and the microphone is
  // stopped again before the error goes on.
  try {
    if (constraints.audio) cores.push_back(captureMicrophone(*constraints.audio));
    if (constraints.video) cores.push_back(captureCamera(sources_->cameraFacing(constraints.video->facingMode)));
  } catch (...) {
    for (auto& core : cores) stopTrack(*core);
    throw;
  }
  for (auto& core : cores) stream->addTrack(std::make_shared<MediaStreamTrack>(this, core));
  co_return stream;
}

std::shared_ptr<detail::TrackCore> MediaEngine::captureMicrophone(const AudioConstraints& constraints) {
  auto core = std::make_shared<detail::TrackCore>();
  core->id = detail::randomToken(16);
  core->kind = MediaKind::Audio;
  core->pipeline = detail::GstRef<GstElement>::share(pipeline_);
  core->meter = std::make_shared<detail::LevelMeter>();
  GstElement* source = sources_->createMicrophone();
  if (!source) throw WebRtcError("no microphone");
  // A webrtcdsp holds its probe alone while it runs, so each microphone gets a probe of its
  // own on the loudspeaker path; the probe runs before the dsp starts and looks for it.
  const QByteArray probeName =
      "norvel-echo-probe-" + QByteArray::number(engineNumber_) + "-" + QByteArray::number(++probeCounter_);
  GstElement* probe = detail::makeElement("webrtcechoprobe");
  // The dsp finds its probe by this name: engine 0 with a counter of 3 gives
  // norvel-echo-probe-0-3.
  g_object_set(probe, "name", probeName.constData(), nullptr);
  // Synced like the output, so the probe sees the far end when it is heard; the latency is
  // spread again so the new probe learns it.
  GstElement* probeSink = detail::makeElement("fakesink");
  // Without async the sink does not hold up a state change waiting for its first buffer; no last
  // sample means it keeps no buffer alive.
  g_object_set(probeSink, "sync", TRUE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
  // The queue gives the probe a thread of its own, so the synced sink does not block the
  // loudspeaker's tee.
  core->echo = detail::attachBranch(pipeline_, farEnd_, {detail::makeElement("queue"), probe, probeSink});
  gst_bin_recalculate_latency(GST_BIN(pipeline_));
  GstElement* dsp = detail::makeElement("webrtcdsp");
  g_object_set(dsp, "probe", probeName.constData(), "echo-cancel", gboolean(constraints.echoCancellation),
               "noise-suppression", gboolean(constraints.noiseSuppression), "gain-control",
               gboolean(constraints.autoGainControl), nullptr);
  // The gate comes after the dsp, which keeps hearing the room while muted, and before the level
  // element, so a muted microphone measures as silence.
  core->gate = detail::makeElement("volume");
  core->tee = makeTee();
  core->source = source;
  core->elements = {source,
                    detail::makeElement("audioconvert"),
                    detail::makeElement("audioresample"),
                    capsFilter("audio/x-raw,format=S16LE,rate=48000,channels=1"),
                    dsp,
                    core->gate,
                    detail::makeLevelElement(core->meter),
                    core->tee};
  try {
    detail::addChain(pipeline_, core->elements);
  } catch (...) {
    // The probe's branch is not part of core->elements, so addChain's own clean-up does not reach
    // it.
    detail::releaseBranch(pipeline_, core->echo);
    throw;
  }
  return core;
}

std::shared_ptr<detail::TrackCore> MediaEngine::captureCamera(int index) {
  auto core = std::make_shared<detail::TrackCore>();
  core->id = detail::randomToken(16);
  core->kind = MediaKind::Video;
  core->pipeline = detail::GstRef<GstElement>::share(pipeline_);
  core->cameraIndex = index;
  GstElement* source = sources_->createCamera(index);
  if (!source) throw WebRtcError("no camera");
  const QSize size = sources_->captureSize();
  core->gate = detail::makeElement("valve");
  core->tee = makeTee();
  core->source = source;
  // The caps fix size, rate and format, so what leaves the tee stays the same when the camera is
  // switched. A capture size of 1280 by 720 ends the string in width=1280,height=720.
  core->elements = {source,
                    detail::makeElement("videoconvert"),
                    detail::makeElement("videoscale"),
                    detail::makeElement("videorate"),
                    capsFilter(QByteArray("video/x-raw,format=I420,framerate=30/1,pixel-aspect-ratio=1/1,width=") +
                               QByteArray::number(size.width()) + ",height=" + QByteArray::number(size.height())),
                    core->gate,
                    core->tee};
  detail::addChain(pipeline_, core->elements);
  return core;
}

void MediaEngine::stopTrack(detail::TrackCore& core) {
  if (core.stopped) return;
  // The source, gate and tee pointers are not cleared and may dangle after this call, so test this
  // flag before using them. It also makes a stop() followed by the destructor harmless.
  core.stopped = true;
  // Upstream first: webrtcbin's pad swallows what still comes, so nothing fails upstream.
  if (core.input) detail::detachPad(core.input.get());
  core.input = {};
  if (core.mixerPad && !core.playback.elements.empty()) {
    GstPad* queueSource = gst_element_get_static_pad(core.playback.elements.back(), "src");
    // The queue must stop feeding the mixer before the mixer's pad is released, and the pad goes
    // before the queue itself is removed.
    detail::detachPad(queueSource);
    gst_object_unref(queueSource);
    gst_element_release_request_pad(mixer_, core.mixerPad.get());
  }
  core.mixerPad = {};
  detail::releaseBranch(pipeline_, core.playback);
  detail::removeElements(pipeline_, core.elements);
  core.elements.clear();
  // After the dsp: it lets go of its probe when it stops.
  detail::releaseBranch(pipeline_, core.echo);
}

void MediaEngine::switchCamera(detail::TrackCore& core, int index) {
  // The second element is the converter the new camera is linked to, so it has to exist.
  if (core.stopped || core.elements.size() < 2) throw WebRtcError("camera track is stopped");
  // Made before the old camera is touched, so a failure here leaves the old one running.
  GstElement* replacement = sources_->createCamera(index);
  if (!replacement) throw WebRtcError("no camera");
  GstElement* old = core.elements.front();
  GstPad* oldSource = gst_element_get_static_pad(old, "src");
  // Waits for a frame in progress to pass before the camera is stopped under it.
  detail::detachPad(oldSource);
  if (oldSource) gst_object_unref(oldSource);
  gst_element_set_state(old, GST_STATE_NULL);
  gst_bin_remove(GST_BIN(pipeline_), old);
  gst_bin_add(GST_BIN(pipeline_), replacement);
  // Recorded before linking, so stopTrack removes the replacement even if the link fails.
  core.elements.front() = replacement;
  core.source = replacement;
  core.cameraIndex = index;
  if (!gst_element_link(replacement, core.elements[1])) throw WebRtcError("media link failed: camera");
  // Started last, once it has somewhere to push its frames.
  gst_element_sync_state_with_parent(replacement);
}

void MediaEngine::connectToLoudspeaker(detail::TrackCore& core) {
  GstElement* queue = detail::makeElement("queue");
  GstElement* mixer = mixer_;
  detail::GstRef<GstPad> mixerPad;
  // The queue reaches the mixer before the track's tee feeds it.
  core.playback = detail::attachBranch(pipeline_, core.tee, {queue}, [mixer, &mixerPad](GstElement* last) {
    // The lambda runs inside attachBranch, so writing to the local mixerPad by reference is valid.
    mixerPad = detail::GstRef<GstPad>::adopt(gst_element_request_pad_simple(mixer, "sink_%u"));
    if (!mixerPad) throw WebRtcError("media link failed: loudspeaker");
    GstPad* queuePad = gst_element_get_static_pad(last, "src");
    const bool linked = gst_pad_link(queuePad, mixerPad.get()) == GST_PAD_LINK_OK;
    gst_object_unref(queuePad);
    if (!linked) {
      // Gives the pad back to the mixer; the throw then makes attachBranch remove the queue.
      gst_element_release_request_pad(mixer, mixerPad.get());
      throw WebRtcError("media link failed: loudspeaker");
    }
  });
  // Kept so that stopTrack can release the pad.
  core.mixerPad = std::move(mixerPad);
}

int MediaEngine::loudspeakerInputs() const {
  // Pads are counted under the object's lock. The silence holds one itself, so an engine without
  // remote audio gives 1.
  GST_OBJECT_LOCK(mixer_);
  const int pads = static_cast<int>(mixer_->numsinkpads);
  GST_OBJECT_UNLOCK(mixer_);
  return pads;
}

int MediaEngine::elementCount() const {
  GST_OBJECT_LOCK(pipeline_);
  // Counts direct children only, not those inside nested bins. An idle engine has 7, the
  // loudspeaker path; a microphone adds 8 for its chain and 3 for its echo branch, giving 18.
  const int children = GST_BIN_NUMCHILDREN(pipeline_);
  GST_OBJECT_UNLOCK(pipeline_);
  return children;
}

QCoro::Task<void> MediaEngine::setSpeakerphoneOn(bool on) {
  // Only the choice is recorded; the pipeline is not touched.
  speakerphoneOn_ = on;
  co_return;
}

std::unique_ptr<webrtc::PeerConnection> MediaEngine::createPeerConnection(const RtcConfiguration& configuration) {
  return std::make_unique<PeerConnection>(this, configuration);
}

std::unique_ptr<webrtc::VideoRenderer> MediaEngine::createRenderer() { return std::make_unique<VideoRenderer>(this); }

// --- MediaStreamTrack ---

const std::shared_ptr<detail::TrackCore>& coreOf(const webrtc::MediaStreamTrack& track) {
  // The cast is unchecked, so the track must be one of this engine's own type.
  return static_cast<const MediaStreamTrack&>(track).core();
}

MediaStreamTrack::MediaStreamTrack(MediaEngine* engine, std::shared_ptr<detail::TrackCore> core)
    : engine_(engine), core_(std::move(core)) {}

MediaStreamTrack::~MediaStreamTrack() {
  // A capture nobody holds any more must not keep the microphone or camera open. A remote
  // track plays on until its connection closes, whether or not anyone keeps it.
  if (!core_->remote) stop();
}

QString MediaStreamTrack::id() const { return core_->id; }
MediaKind MediaStreamTrack::kind() const { return core_->kind; }
bool MediaStreamTrack::isRemote() const { return core_->remote; }
bool MediaStreamTrack::stopped() const { return core_->stopped; }

void MediaStreamTrack::setEnabled(bool enabled) {
  // Remembered even when there is no gate to act on or the track has stopped.
  enabled_ = enabled;
  if (core_->stopped || !core_->gate) return;
  if (core_->kind == MediaKind::Audio) {
    // Muted audio keeps flowing as silence, while the video valve below lets no frames through at
    // all.
    g_object_set(core_->gate, "mute", gboolean(!enabled), nullptr);
  } else {
    g_object_set(core_->gate, "drop", gboolean(!enabled), nullptr);
  }
}

void MediaStreamTrack::stop() {
  if (engine_) {
    engine_->stopTrack(*core_);
  } else {
    // With no engine there is no pipeline to take apart, so the track is just marked.
    core_->stopped = true;
  }
}

QCoro::Task<void> MediaStreamTrack::switchCamera() {
  // Thrown inside the coroutine, so the error reaches whoever awaits the task.
  if (!engine_ || core_->remote || core_->kind != MediaKind::Video || core_->stopped) {
    throw WebRtcError("not a local camera track");
  }
  const int count = engine_->sources().cameraCount();
  if (count < 2) throw WebRtcError("no other camera");
  // Goes round the cameras in order: with 3 of them, index 2 is followed by (2 + 1) % 3 = 0.
  engine_->switchCamera(*core_, (core_->cameraIndex + 1) % count);
  co_return;
}

}  // namespace norvel::webrtc::gst

#include "moc_media_engine.cpp"
