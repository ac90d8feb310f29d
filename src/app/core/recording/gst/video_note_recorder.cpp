/*
 * Records a square MP4 of H.264 pictures, with AAC sound where there is a microphone, and hands
 * the same pictures to the UI. Each camera has its own chain into an input-selector, and a tee
 * behind that feeds the encoder and a preview branch. start builds the pipeline and waits for the
 * first preview picture; switchTo opens another chain, which changeOver puts on once it gives
 * pictures; stop sends the end of the stream and waits for it to reach the sinks. Bus and pad
 * reports come back through the relay, and generation_ tells those of an ended pipeline from
 * current ones.
 */
#include "app/core/recording/gst/video_note_recorder.h"

#include "app/core/async/debug_log.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/recording/gst/recording_bus.h"
#include "app/core/recording/gst/voice_recorder.h"

#include <QFile>
#include <QTimer>

#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace norvel::gst {

namespace {

using namespace recording_detail;
using webrtc::detail::UiRelay;

// How long a camera may take to give its first picture before it counts as unavailable.
constexpr int kFirstPictureMs = 10000;
// How long the end of the stream may take before the file is cut where it is.
constexpr int kEndMs = 3000;

CameraError cameraError(const char* code, std::string description) {
  return CameraError{QString::fromLatin1(code), QString::fromStdString(description)};
}

// A refused device shows as a resource error whose system text is that of EACCES (in the
// process's language) or as a refusal outright.
CameraError cameraErrorOf(const BusFault& fault) {
  const std::string detail = fault.text + (fault.debug.empty() ? "" : " (" + fault.debug + ")");
  if (fault.domain == GST_RESOURCE_ERROR) {
    // A failed opening alone is not a refusal. OPEN_READ whose details hold the EACCES text gives
    // CameraAccessDenied; the same code without it gives CameraUnavailable.
    const bool opening = fault.code == GST_RESOURCE_ERROR_OPEN_READ || fault.code == GST_RESOURCE_ERROR_OPEN_WRITE ||
                         fault.code == GST_RESOURCE_ERROR_OPEN_READ_WRITE;
    // g_strerror gives the text in UTF-8 and strerror in the locale's own encoding, so the details
    // are searched for both.
    const bool eacces = fault.debug.find(g_strerror(EACCES)) != std::string::npos ||
                        fault.debug.find(std::strerror(EACCES)) != std::string::npos;
    if (fault.code == GST_RESOURCE_ERROR_NOT_AUTHORIZED || (opening && eacces)) {
      return cameraError("CameraAccessDenied", detail);
    }
    if (opening || fault.code == GST_RESOURCE_ERROR_NOT_FOUND || fault.code == GST_RESOURCE_ERROR_BUSY) {
      return cameraError("CameraUnavailable", detail);
    }
  }
  return cameraError("CameraFailed", detail);
}

// A capture element that names its device node (v4l2src) and may not open it.
bool deviceRefused(GstElement* source) {
  // Looked up first, because reading a property the element lacks makes GLib warn, and the string
  // type is checked because the value is read into a gchar pointer.
  GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(source), "device");
  if (!property || property->value_type != G_TYPE_STRING) return false;
  gchar* device = nullptr;
  g_object_get(source, "device", &device, nullptr);
  // errno is read straight after access fails, before g_free could change it. A missing node gives
  // ENOENT and is not a refusal; that is left for the pipeline to report.
  const bool refused = device && *device && ::access(device, R_OK | W_OK) != 0 && errno == EACCES;
  g_free(device);
  return refused;
}

// Each camera stamps its pictures with its own clock from its own start; stamped with the
// pipeline's running time instead, a camera switched in mid-recording carries the timeline on.
GstPadProbeReturn stampRunningTime(GstPad* pad, GstPadProbeInfo* info, gpointer) {
  GstElement* owner = GST_ELEMENT(GST_PAD_PARENT(pad));
  GstClock* clock = owner ? gst_element_get_clock(owner) : nullptr;
  // Without a clock there is no running time to give, so the buffer passes with the stamp it has.
  if (!clock) return GST_PAD_PROBE_OK;
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(owner);
  // This gives up the old reference and may return a copy, so the result has to go back into the
  // probe info below.
  GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
  // With the clock at 12 s and a base time of 10 s the picture gets 2 s. A clock not past the base
  // gives 0, as the unsigned subtraction would otherwise wrap to a huge time.
  GST_BUFFER_PTS(buffer) = now > base ? now - base : 0;
  GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  return GST_PAD_PROBE_OK;
}

// Owned by the probe. Its share of the relay keeps that alive for as long as the probe can still
// run.
struct FirstPicture {
  std::shared_ptr<UiRelay> relay;
  std::function<void()> report;
};

// Runs on a streaming thread, so the report is posted rather than called. Removing the probe makes
// it fire once and lets freeFirstPicture delete its data.
GstPadProbeReturn onFirstPicture(GstPad*, GstPadProbeInfo*, gpointer data) {
  auto* first = static_cast<FirstPicture*>(data);
  first->relay->post(first->report);
  return GST_PAD_PROBE_REMOVE;
}

void freeFirstPicture(gpointer data) { delete static_cast<FirstPicture*>(data); }

GstElement* make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

GstElement* capsFilter(const char* caps) {
  GstElement* filter = make("capsfilter");
  if (!filter) return nullptr;
  GstCaps* parsed = gst_caps_from_string(caps);
  g_object_set(filter, "caps", parsed, nullptr);
  gst_caps_unref(parsed);
  return filter;
}

// A null stands for an element whose factory is missing. Chains are made whole and checked here
// once, before any element goes into a bin, so that dropLoose can free the rest.
bool allMade(const std::vector<GstElement*>& elements) {
  return std::find(elements.begin(), elements.end(), nullptr) == elements.end();
}

bool linkChain(const std::vector<GstElement*>& elements) {
  for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
    if (!gst_element_link(elements[i], elements[i + 1])) return false;
  }
  return true;
}

}  // namespace

VideoNoteRecorder::VideoNoteRecorder(std::shared_ptr<webrtc::MediaSourceFactory> sources, QObject* parent)
    : norvel::VideoNoteRecorder(parent), sources_(std::move(sources)), relay_(std::make_shared<UiRelay>(this)) {}

VideoNoteRecorder::~VideoNoteRecorder() {
  // The relay is detached before the teardown, so that reports still under way do not reach an
  // object being destroyed.
  relay_->detach();
  release();
}

void VideoNoteRecorder::release() {
  teardown();
  // Waiters hear the end rather than a lost promise.
  if (starting_) {
    // The field is emptied before the waiter is completed, here and elsewhere, so whatever the
    // completion runs does not find the same waiter again.
    std::exchange(starting_, std::nullopt)->complete(cameraError("CameraFailed", "the camera was released"));
  }
  if (ending_) std::exchange(ending_, std::nullopt)->complete(false);
}

std::optional<int> VideoNoteRecorder::firstCamera() const {
  if (!sources_ || sources_->cameraCount() <= 0) return std::nullopt;
  return sources_->cameraFacing(webrtc::FacingMode::User);
}

std::optional<int> VideoNoteRecorder::otherCamera() const {
  if (!sources_ || camera_ < 0) return std::nullopt;
  const int other = sources_->cameraFacing(facesUser() ? webrtc::FacingMode::Environment : webrtc::FacingMode::User);
  // When the factory answers with the same index for both directions, as with 0 and 0, there is
  // nothing to switch to.
  if (other == camera_ || other < 0 || other >= sources_->cameraCount()) return std::nullopt;
  return other;
}

bool VideoNoteRecorder::facesUser() const {
  return sources_ && camera_ >= 0 && camera_ == sources_->cameraFacing(webrtc::FacingMode::User);
}

// Raises the generation first, which makes reports already queued stale. The selector pads are
// references held here and are dropped by hand; the camera elements and the selector belong to the
// pipeline and go with it. Waiters are left alone: whoever calls this completes them. Without a
// pipeline it does nothing.
void VideoNoteRecorder::teardown() {
  if (!pipeline_) return;
  ++generation_;
  for (std::optional<Camera>* camera : {&current_, &pending_}) {
    if (*camera && (*camera)->selectorPad) gst_object_unref((*camera)->selectorPad);
    camera->reset();
  }
  selector_ = nullptr;
  dropPipeline(std::exchange(pipeline_, nullptr));
}

// Ends the recording and tells whoever waits: start gets the error, stop gets false. With no
// waiter the error is only logged, and a later stop finds no pipeline and returns nothing.
void VideoNoteRecorder::fail(CameraError error) {
  teardown();
  if (starting_) {
    std::exchange(starting_, std::nullopt)->complete(std::move(error));
    return;
  }
  if (ending_) {
    // An MP4 without its end has no index: nothing of it can be played.
    debugLog("video note stop failed: " + error.description.toStdString());
    std::exchange(ending_, std::nullopt)->complete(false);
    return;
  }
  debugLog("video note recorder failed: " + error.description.toStdString());
}

// Needs pipeline_ and selector_ to be set. On each failure the chain is taken out again, so the
// recording is left without traces of this camera.
std::optional<CameraError> VideoNoteRecorder::addCamera(int index, Camera& added) {
  GstElement* source = sources_->createCamera(index);
  if (!source) return cameraError("CameraUnavailable", "no camera " + std::to_string(index));
  if (deviceRefused(source)) {
    // A new element carries a floating reference; it is sunk first so that the unref frees it.
    gst_object_unref(gst_object_ref_sink(source));
    return cameraError("CameraAccessDenied", "the camera's device node refused this user");
  }
  // The medium preset where the camera has it (640 x 480), else what it gives; either way the
  // centre square of it, so the note is round for every peer.
  std::vector<GstElement*> chain{source,
                                 capsFilter("video/x-raw,width=640,height=480;video/x-raw"),
                                 make("videoconvert"),
                                 make("aspectratiocrop"),
                                 make("videoscale"),
                                 capsFilter("video/x-raw,format=I420,width=480,height=480,pixel-aspect-ratio=1/1")};
  if (!allMade(chain)) {
    dropLoose(chain);
    return cameraError("CameraFailed", "a media element is missing");
  }
  // A 640 x 480 picture loses 80 columns on each side and becomes 480 x 480. A 1280 x 720 one is
  // cut to 720 x 720 and then scaled down. The last filter gives every camera the same format, so
  // the encoder sees no change at a switch.
  gst_util_set_object_arg(G_OBJECT(chain[3]), "aspect-ratio", "1/1");
  for (GstElement* e : chain) gst_bin_add(GST_BIN(pipeline_), e);
  // Filled in before linking, so that removeCamera can undo a chain that was only half joined.
  added.index = index;
  added.elements = chain;
  GstPad* out = gst_element_get_static_pad(chain.back(), "src");
  added.selectorPad = gst_element_request_pad_simple(selector_, "sink_%u");
  const bool linked = linkChain(chain) && added.selectorPad && gst_pad_link(out, added.selectorPad) == GST_PAD_LINK_OK;
  if (!linked) {
    gst_object_unref(out);
    removeCamera(added);
    return cameraError("CameraFailed", "the camera's elements do not link");
  }
  gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, stampRunningTime, nullptr, nullptr);
  auto* first = new FirstPicture{relay_, [this, index, generation = generation_] { changeOver(index, generation); }};
  gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, onFirstPicture, first, freeFirstPicture);
  gst_object_unref(out);
  // Joining a running pipeline: downstream first, so nothing is pushed into a stopped element.
  GstState state = GST_STATE_NULL;
  // The zero timeout reads the state without waiting. From start the pipeline is still in NULL and
  // this part is skipped, as start sets everything playing later; on a switch the new elements
  // have to catch up here.
  gst_element_get_state(pipeline_, &state, nullptr, 0);
  if (state != GST_STATE_NULL) {
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!gst_element_sync_state_with_parent(*it)) {
        removeCamera(added);
        return cameraError("CameraUnavailable", "the camera did not start");
      }
    }
  }
  return std::nullopt;
}

void VideoNoteRecorder::removeCamera(Camera& camera) {
  // All elements are stopped before the first is removed: the bin may hold the last reference, and
  // an element must be in NULL when it is freed. The pointers are then cleared, as they may no
  // longer be valid.
  for (GstElement* e : camera.elements) gst_element_set_state(e, GST_STATE_NULL);
  for (GstElement* e : camera.elements) gst_bin_remove(GST_BIN(pipeline_), e);
  camera.elements.clear();
  if (camera.selectorPad) {
    gst_element_release_request_pad(selector_, camera.selectorPad);
    gst_object_unref(std::exchange(camera.selectorPad, nullptr));
  }
}

void VideoNoteRecorder::changeOver(int index, std::uint64_t generation) {
  // A report counts only for the camera still awaited. After switching to 1 and then to 2 before 1
  // has shown a picture, a late report of 1 finds index 2 pending and is ignored.
  if (generation != generation_ || !pending_ || pending_->index != index) return;
  // The selector moves to the new pad before the old chain goes, so its active pad is never one
  // being removed.
  g_object_set(selector_, "active-pad", pending_->selectorPad, nullptr);
  if (current_) removeCamera(*current_);
  current_ = std::exchange(pending_, std::nullopt);
}

// Completes with nothing once the first picture reaches takeFrame, and with an error when the
// recording could not begin or was stopped before that.
QCoro::Task<std::optional<CameraError>> VideoNoteRecorder::start(QString path, int camera) {
  if (pipeline_) co_return cameraError("CameraFailed", "a recording runs already");
  if (!gstreamerReady() || !sources_) co_return cameraError("CameraFailed", "no media framework");
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* selector = make("input-selector");
  GstElement* tee = make("tee");
  std::vector<GstElement*> video{
      selector,        tee, make("queue"), make("videoconvert"), make("openh264enc"), make("h264parse"), make("mp4mux"),
      make("filesink")};
  GstElement* previewQueue = make("queue");
  std::vector<GstElement*> preview{
      previewQueue, make("videoconvert"),
      webrtc::detail::makeFrameSink(
          relay_, [this, generation = generation_ + 1](QImage frame) { takeFrame(std::move(frame), generation); })};
  GstElement* microphone = sources_->createMicrophone();
  std::vector<GstElement*> audio;
  if (microphone) {
    audio = {microphone,
             make("audioconvert"),
             make("audioresample"),
             capsFilter("audio/x-raw,format=S16LE,rate=48000,channels=1"),
             make("queue"),
             make("voaacenc")};
  } else {
    debugLog("video note: no microphone, the picture alone is recorded");
  }
  std::vector<GstElement*> all = video;
  all.insert(all.end(), preview.begin(), preview.end());
  all.insert(all.end(), audio.begin(), audio.end());
  if (!allMade(all)) {
    dropLoose(all);
    gst_object_unref(pipeline);
    co_return cameraError("CameraFailed", "a media element is missing");
  }
  // Places in the list above, counted from the selector as 0: 4 is openh264enc and 6 is mp4mux.
  // They must follow any change to that list.
  GstElement* encoder = video[4];
  GstElement* muxer = video[6];
  g_object_set(encoder, "bitrate", static_cast<guint>(kVideoBitRate), nullptr);
  g_object_set(video.back(), "location", QFile::encodeName(path).constData(), nullptr);
  // The preview never holds up the file: a slow UI loses pictures, not the recording.
  g_object_set(previewQueue, "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
  // With room for one picture, a full queue drops the old one for the new, so the preview shows
  // the latest.
  gst_util_set_object_arg(G_OBJECT(previewQueue), "leaky", "downstream");
  if (microphone) g_object_set(audio.back(), "bitrate", VoiceRecorder::kBitRate, nullptr);
  for (GstElement* e : all) gst_bin_add(GST_BIN(pipeline), e);
  const bool linked = linkChain(video) && gst_element_link(tee, previewQueue) && linkChain(preview) &&
                      (audio.empty() || (linkChain(audio) && gst_element_link(audio.back(), muxer)));
  if (!linked) {
    // The pipeline owns every element by now, so this one unref frees them all.
    gst_object_unref(pipeline);
    co_return cameraError("CameraFailed", "the media elements do not link");
  }

  pipeline_ = pipeline;
  selector_ = selector;
  path_ = path;
  const std::uint64_t generation = ++generation_;
  // The first camera starts as pending too, and becomes current through changeOver just like one
  // switched to.
  pending_.emplace();
  if (auto error = addCamera(camera, *pending_)) {
    pending_.reset();
    teardown();
    co_return error;
  }
  camera_ = camera;
  frame_ = QImage();
  framesShown_ = 0;

  BusHandlers handlers;
  handlers.error = [this, generation](const BusFault& fault) {
    if (generation == generation_) fail(cameraErrorOf(fault));
  };
  handlers.ended = [this, generation] {
    if (generation != generation_) return;
    // Stopping the pipeline before completing the waiter closes the file, so stop returns a path
    // whose file is finished.
    teardown();
    if (ending_) std::exchange(ending_, std::nullopt)->complete(true);
  };
  watchBus(pipeline, relay_, std::move(handlers));

  Completer<std::optional<CameraError>> completer;
  Future<std::optional<CameraError>> started = completer.future();
  starting_.emplace(std::move(completer));
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    // The element's own error is on its way to this thread and says more; this comes after it.
    relay_->post([this, generation] {
      if (generation == generation_) fail(cameraError("CameraUnavailable", "the camera did not start"));
    });
  }
  // Once a picture has come starting_ is empty and the timer does nothing. With `this` as its
  // context it does not fire after the recorder is destroyed.
  QTimer::singleShot(kFirstPictureMs, this, [this, generation] {
    if (generation == generation_ && starting_) fail(cameraError("CameraUnavailable", "the camera gave no picture"));
  });
  auto result = co_await started;
  co_return result;
}

// The first frame completes start, before onFrame_ is called for it. The last frame stays readable
// after the recording ends, until the next start clears it.
void VideoNoteRecorder::takeFrame(QImage frame, std::uint64_t generation) {
  if (generation != generation_) return;
  frame_ = std::move(frame);
  ++framesShown_;
  if (starting_) std::exchange(starting_, std::nullopt)->complete(std::nullopt);
  if (onFrame_) onFrame_();
}

QCoro::Task<std::optional<QString>> VideoNoteRecorder::stop() {
  if (!pipeline_) co_return std::nullopt;
  // Copied before the wait, since a start made after the teardown would replace path_.
  const QString path = path_;
  if (starting_) {
    std::exchange(starting_, std::nullopt)->complete(cameraError("CameraFailed", "stopped before the first picture"));
  }
  Completer<bool> completer;
  Future<bool> ended = completer.future();
  ending_.emplace(std::move(completer));
  // A camera switched to but not yet showing goes; the note ends on the one it shows.
  if (pending_ && current_) {
    removeCamera(*pending_);
    pending_.reset();
  }
  // The event enters at the sources, so the encoders drain and the muxer writes its index. The
  // pipeline stays up until the end comes back over the bus and `ended` tears it down.
  gst_element_send_event(pipeline_, gst_event_new_eos());
  QTimer::singleShot(kEndMs, this, [this, generation = generation_] {
    if (generation == generation_ && ending_)
      fail(cameraError("CameraFailed", "the end of the stream did not come through"));
  });
  const bool whole = co_await ended;
  if (!whole) co_return std::nullopt;
  co_return path;
}

// Success means the camera was opened, or that nothing had to change. The recorded picture follows
// later in changeOver, while camera() and facesUser() answer for the new camera at once.
std::optional<CameraError> VideoNoteRecorder::switchTo(int camera) {
  if (!pipeline_ || camera == camera_) return std::nullopt;
  // Kept apart from pending_ until it is open, so a failure leaves both the shown and the awaited
  // camera as they were.
  Camera added;
  if (auto error = addCamera(camera, added)) return error;
  // A camera not yet shown gives way to the newer one, also the first camera of the note
  // before its first picture; it goes only once the newer one is open, so a camera that fails
  // to open leaves it recording.
  if (pending_) removeCamera(*pending_);
  pending_ = std::move(added);
  camera_ = camera;
  return std::nullopt;
}

std::optional<CameraError> VideoNoteRecorder::setTorch(bool on) {
  ++torchRequests_;
  return cameraError("TorchUnsupported", std::string("the camera has no light to turn ") + (on ? "on" : "off"));
}

}  // namespace norvel::gst
