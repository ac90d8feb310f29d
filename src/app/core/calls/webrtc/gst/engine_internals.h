#pragma once

// Pieces shared by the engine's sources; not part of the layer's interface.

#include "app/core/calls/webrtc/webrtc_types.h"

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace norvel::webrtc::detail {

// Carries work from media threads to a QObject on the UI thread by queued call. The target
// detaches itself in its destructor (on the UI thread); a post after that is dropped, and a
// post queued before it is dropped by Qt together with the target. Thread-safe.
class UiRelay {
 public:
  explicit UiRelay(QObject* target) : target_(target) {}

  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (!target_) return;
    QMetaObject::invokeMethod(
        target_, [work = std::move(work)] { runGuarded(work); }, Qt::QueuedConnection);
  }
  void detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

 private:
  static void runGuarded(const std::function<void()>& work) noexcept;

  std::mutex mutex_;
  QObject* target_;  // guarded by mutex_
};

// A heap handle on a relay for GLib callbacks' user data; freed by relayHandleFree.
using RelayHandle = std::shared_ptr<UiRelay>;
inline gpointer newRelayHandle(const RelayHandle& relay) { return new RelayHandle(relay); }
void relayHandleFree(gpointer data, GClosure*);
void relayHandleDestroy(gpointer data);
inline UiRelay& relayOf(gpointer data) { return **static_cast<RelayHandle*>(data); }

// The latest audio level measured by one `level` element; written by the bus handler on the
// streaming thread, read by statistics on the UI thread. A stream whose buffers stop (a speaker
// whose packets stopped, a capture that stalled) posts no more measurements, so a level older
// than kStale reads as silence rather than as the last sound heard.
struct LevelMeter {
  // Three of the `level` element's 100 ms intervals.
  static constexpr std::chrono::milliseconds kStale{300};

  void store(double value);
  double current() const;

 private:
  std::atomic<double> level_{0.0};
  std::atomic<std::int64_t> measuredAtNs_{0};  // steady clock; 0 before the first measurement
};
// Makes a `level` element whose measurements land in `meter`.
GstElement* makeLevelElement(const std::shared_ptr<LevelMeter>& meter);
// Called by the engine's bus handler for every element message.
void storeLevelMessage(GstMessage* message);

// Owns one reference on a GStreamer object.
template <typename T>
class GstRef {
 public:
  GstRef() = default;
  // Takes over a reference the caller owns; a floating one is sunk.
  static GstRef adopt(T* object) {
    GstRef ref;
    if (object && g_object_is_floating(object)) gst_object_ref_sink(object);
    ref.object_ = object;
    return ref;
  }
  static GstRef share(T* object) {
    GstRef ref;
    if (object) ref.object_ = static_cast<T*>(gst_object_ref(object));
    return ref;
  }
  GstRef(const GstRef& other) : object_(other.object_ ? static_cast<T*>(gst_object_ref(other.object_)) : nullptr) {}
  GstRef(GstRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GstRef& operator=(GstRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GstRef() {
    if (object_) gst_object_unref(object_);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// The pipeline's structure (elements added or removed, links made or broken, states changed)
// is changed only on the engine's thread, the UI thread that made the engine; the streaming
// and signalling threads of GStreamer only push data, run probes and post work there.

// A pad probe that drops every buffer and downstream event: a pad that has no place to go yet,
// or no longer has one, swallows its data instead of failing the flow upstream.
GstPadProbeReturn dropData(GstPad*, GstPadProbeInfo*, gpointer);
// Stops `source` (a source pad) feeding its peer: from now on it drops what comes, and it is
// unlinked as soon as no push runs through it (an idle probe). Waits a bounded time for a
// push in progress; a push that outlasts the wait ends when its downstream goes to NULL, and
// the link goes then.
void detachPad(GstPad* source);

// Marks `element`, and everything inside it, as a connection's receive path: an error posted
// from there goes to `report` (on the posting thread) instead of the engine's debug log.
void markReceivePath(GstElement* element, std::function<void(const std::string&)> report);
// Called by the engine's bus handler: hands an error from a receive path to its connection;
// false when `source` is on none.
bool reportReceiveError(GstObject* source, const std::string& text);

// Adds `elements` to `pipeline`, links them in order and brings them to the pipeline's state.
// Throws WebRtcError when an element is missing, a link fails or an element fails to start
// (the elements are then removed again).
void addChain(GstElement* pipeline, const std::vector<GstElement*>& elements);
// Brings `elements` to NULL and removes them from `pipeline`.
void removeElements(GstElement* pipeline, const std::vector<GstElement*>& elements);
GstElement* makeElement(const char* factory);

// One consumer of a track's output: a request pad of the track's tee and the chain behind it.
struct Branch {
  GstRef<GstElement> tee;
  GstRef<GstPad> teePad;
  std::vector<GstElement*> elements;  // owned by the pipeline
};
// Builds `elements` into `pipeline`, runs `linkDownstream` (which links the last element
// onward and throws WebRtcError when it cannot) and only then feeds them from `tee`, so no
// buffer reaches an element whose output goes nowhere.
Branch attachBranch(GstElement* pipeline, GstElement* tee, std::vector<GstElement*> elements,
                    const std::function<void(GstElement* last)>& linkDownstream = {});
// Stops feeding the branch (its tee pad detached while idle, then released) and removes its
// elements. Safe on an empty branch.
void releaseBranch(GstElement* pipeline, Branch& branch);

// The media side of one track, local or remote: its elements in the engine's pipeline and the
// tee that every consumer (a sender, a renderer, the loudspeaker) branches from.
struct TrackCore {
  QString id;
  MediaKind kind = MediaKind::Audio;
  bool remote = false;
  GstRef<GstElement> pipeline;
  std::vector<GstElement*> elements;  // in chain order; owned by the pipeline
  GstElement* source = nullptr;       // local tracks: the capture element (first of elements)
  GstElement* gate = nullptr;         // `volume` (audio) or `valve` (video)
  GstElement* tee = nullptr;
  std::shared_ptr<LevelMeter> meter;  // audio only
  int cameraIndex = 0;                // local video only
  std::uint32_t ssrc = 0;             // remote only, 0 when unknown
  GstRef<GstPad> input;               // remote only: webrtcbin's pad that feeds the chain
  Branch playback;                    // remote audio: the branch into the loudspeaker mixer
  GstRef<GstPad> mixerPad;            // remote audio: the mixer's request pad, released on stop
  Branch echo;                        // local audio: the echo probe's branch off the loudspeaker
  bool stopped = false;
};

// An appsink that hands each frame, as an RGBA QImage, to `deliver` on the UI thread through
// `relay`. It holds one frame: frames that come faster than they are taken are dropped, so a
// slow UI never piles them up. A floating element, or nullptr when appsink is missing.
GstElement* makeFrameSink(const std::shared_ptr<UiRelay>& relay, std::function<void(QImage)> deliver);

QString randomToken(int length);

}  // namespace norvel::webrtc::detail
