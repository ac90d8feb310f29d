/*
 * Holds the plumbing the engine's sources share for changing a running GStreamer pipeline and
 * carrying news out of it. Chains are added and removed whole, and a branch is fed from its tee
 * only once everything behind it is linked; releasing it runs the other way, from the tee pad
 * down. Level meters and error reports hang on elements as object data, which lets the bus handler
 * get from a message's source to its owner without a table of its own. That data is freed with the
 * element.
 */
#include "app/core/calls/webrtc/gst/engine_internals.h"

#include "app/core/async/unhandled.h"

#include <QRandomGenerator>

#include <chrono>
#include <cmath>
#include <condition_variable>

namespace norvel::webrtc {

namespace detail {

// Being noexcept, it lets nothing thrown by the work travel into Qt's event loop.
void UiRelay::runGuarded(const std::function<void()>& work) noexcept { catchAll("webrtc engine event", work); }

// The same deletion in two signatures: this one for signal closures, the next for a plain
// GDestroyNotify.
void relayHandleFree(gpointer data, GClosure*) { delete static_cast<RelayHandle*>(data); }
void relayHandleDestroy(gpointer data) { delete static_cast<RelayHandle*>(data); }

namespace {
constexpr const char* kMeterKey = "norvel-level-meter";

void freeMeter(gpointer data) { delete static_cast<std::shared_ptr<LevelMeter>*>(data); }

std::int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void LevelMeter::store(double value) {
  level_.store(value);
  // Written after the level, and current() reads in the opposite order, so a fresh time never
  // comes with a level older than itself.
  measuredAtNs_.store(steadyNowNs());
}

double LevelMeter::current() const {
  const std::int64_t measured = measuredAtNs_.load();
  // A level measured 250 ms ago is still returned; at 301 ms it reads as 0.0, as it does before
  // the first measurement.
  if (measured == 0 || steadyNowNs() - measured > std::chrono::nanoseconds(kStale).count()) return 0.0;
  return level_.load();
}

GstElement* makeLevelElement(const std::shared_ptr<LevelMeter>& meter) {
  GstElement* level = makeElement("level");
  // The meta feeds the audio-level header extension of the packets sent.
  g_object_set(level, "post-messages", TRUE, "interval", guint64(100 * GST_MSECOND), "audio-level-meta", TRUE, nullptr);
  // The element holds its own share of the meter, so a late message still finds it after the track
  // has let go.
  g_object_set_data_full(G_OBJECT(level), kMeterKey, new std::shared_ptr<LevelMeter>(meter), freeMeter);
  return level;
}

void storeLevelMessage(GstMessage* message) {
  const GstStructure* structure = gst_message_get_structure(message);
  // Element messages of other kinds arrive here too and are passed over.
  if (!structure || !gst_structure_has_name(structure, "level") || !GST_MESSAGE_SRC(message)) return;
  auto* meter =
      static_cast<std::shared_ptr<LevelMeter>*>(g_object_get_data(G_OBJECT(GST_MESSAGE_SRC(message)), kMeterKey));
  if (!meter) return;
  const GValue* rms = gst_structure_get_value(structure, "rms");
  // The level element posts its levels as a GValueArray, deprecated with no other form to read;
  // its type macro warns past the deprecation guard, so the check calls the type's getter.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (!rms || !G_VALUE_HOLDS(rms, g_value_array_get_type())) return;
  auto* channels = static_cast<GValueArray*>(g_value_get_boxed(rms));
  // Channels are converted one by one and then averaged: converted levels of 0.2 and 0.4 store
  // 0.3, and no channels store 0.0.
  double sum = 0.0;
  for (guint i = 0; i < channels->n_values; ++i) {
    sum += audioLevelFromDb(g_value_get_double(g_value_array_get_nth(channels, i)));
  }
  (*meter)->store(channels->n_values ? sum / channels->n_values : 0.0);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

GstElement* makeElement(const char* factory) {
  // The new element has a floating reference, which the bin sinks when addChain adds it.
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (!element) throw WebRtcError(std::string("media element missing: ") + factory);
  return element;
}

void addChain(GstElement* pipeline, const std::vector<GstElement*>& elements) {
  for (GstElement* element : elements) {
    if (!element) {
      for (GstElement* other : elements) {
        // Nothing has been added yet, so elements without a parent would leak; sinking the
        // floating reference and dropping it frees them.
        if (other && !GST_OBJECT_PARENT(other)) gst_object_unref(gst_object_ref_sink(other));
      }
      throw WebRtcError("media element missing");
    }
  }
  // The pipeline owns the elements from here on, so later failures undo everything through
  // removeElements.
  for (GstElement* element : elements) gst_bin_add(GST_BIN(pipeline), element);
  for (std::size_t i = 1; i < elements.size(); ++i) {
    if (!gst_element_link(elements[i - 1], elements[i])) {
      removeElements(pipeline, elements);
      throw WebRtcError(std::string("media link failed: ") + GST_OBJECT_NAME(elements[i - 1]) + " to " +
                        GST_OBJECT_NAME(elements[i]));
    }
  }
  // From the sink end, so no element pushes into one that is not running yet.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (!gst_element_sync_state_with_parent(*it)) {
      // Copied first, since removal can free the element together with its name.
      const std::string name = GST_OBJECT_NAME(*it);
      removeElements(pipeline, elements);
      throw WebRtcError("media start failed: " + name);
    }
  }
}

void removeElements(GstElement* pipeline, const std::vector<GstElement*>& elements) {
  for (GstElement* element : elements) {
    // An element must be in NULL before its last reference goes, and the bin may hold that one;
    // the pointers can dangle after the loop.
    gst_element_set_state(element, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline), element);
  }
}

namespace {
constexpr const char* kReceivePathKey = "norvel-receive-path";
using ReceiveReport = std::function<void(const std::string&)>;
}  // namespace

void markReceivePath(GstElement* element, std::function<void(const std::string&)> report) {
  // Marking the same element again replaces and frees the earlier report.
  g_object_set_data_full(G_OBJECT(element), kReceivePathKey, new ReceiveReport(std::move(report)),
                         [](gpointer data) { delete static_cast<ReceiveReport*>(data); });
}

bool reportReceiveError(GstObject* source, const std::string& text) {
  // Climbs from the source through its parents to the nearest marked one. Each step holds a
  // reference, so an element removed meanwhile on the UI thread stays valid while it is looked at.
  for (GstObject* object = source ? GST_OBJECT(gst_object_ref(source)) : nullptr; object;) {
    if (auto* report = static_cast<ReceiveReport*>(g_object_get_data(G_OBJECT(object), kReceivePathKey))) {
      (*report)(text);
      gst_object_unref(object);
      return true;
    }
    GstObject* parent = gst_object_get_parent(object);
    gst_object_unref(object);
    object = parent;
  }
  return false;
}

GstPadProbeReturn dropData(GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_DROP; }

namespace {
// Long enough for one buffer to pass any element of the engine; a push still running after it
// is stuck downstream and ends when that element stops.
constexpr auto kIdleWait = std::chrono::seconds(2);

struct IdleUnlink {
  std::mutex mutex;
  std::condition_variable unlinked;
  bool done = false;  // guarded by mutex
};

GstPadProbeReturn unlinkWhenIdle(GstPad* pad, GstPadProbeInfo*, gpointer data) {
  if (GstPad* peer = gst_pad_get_peer(pad)) {
    gst_pad_unlink(pad, peer);
    gst_object_unref(peer);
  }
  auto& state = **static_cast<std::shared_ptr<IdleUnlink>*>(data);
  {
    std::lock_guard lock(state.mutex);
    // Set under the lock so the waiter cannot check, miss the change and then sleep through the
    // notification.
    state.done = true;
  }
  state.unlinked.notify_all();
  return GST_PAD_PROBE_REMOVE;
}
}  // namespace

void detachPad(GstPad* source) {
  if (!source) return;
  // Added before the idle probe, so new buffers end at this pad and cannot keep it busy. It is not
  // removed, so a detached pad cannot be fed onward again.
  gst_pad_add_probe(source, GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM, dropData, nullptr, nullptr);
  if (!gst_pad_is_linked(source)) return;
  // Shared with the probe, which may run after the wait has timed out and this function has
  // returned.
  auto state = std::make_shared<IdleUnlink>();
  // Runs at once when the pad is idle, else on the streaming thread when the push ends.
  gst_pad_add_probe(source, GST_PAD_PROBE_TYPE_IDLE, unlinkWhenIdle, new std::shared_ptr<IdleUnlink>(state),
                    [](gpointer data) { delete static_cast<std::shared_ptr<IdleUnlink>*>(data); });
  std::unique_lock lock(state->mutex);
  // If the probe ran at once, done is already true and this does not sleep; after a timeout the
  // caller simply goes on.
  state->unlinked.wait_for(lock, kIdleWait, [&] { return state->done; });
}

Branch attachBranch(GstElement* pipeline, GstElement* tee, std::vector<GstElement*> elements,
                    const std::function<void(GstElement* last)>& linkDownstream) {
  // A failure here needs no undo, because addChain removes its own elements before throwing.
  addChain(pipeline, elements);
  Branch branch;
  branch.tee = GstRef<GstElement>::share(tee);
  branch.elements = std::move(elements);
  if (linkDownstream) {
    try {
      linkDownstream(branch.elements.back());
    } catch (...) {
      // There is no tee pad yet, so this only removes the elements.
      releaseBranch(pipeline, branch);
      throw;
    }
  }
  GstPad* teePad = gst_element_request_pad_simple(tee, "src_%u");
  if (!teePad) {
    releaseBranch(pipeline, branch);
    throw WebRtcError("media link failed: track output");
  }
  branch.teePad = GstRef<GstPad>::adopt(teePad);
  GstPad* sinkPad = gst_element_get_static_pad(branch.elements.front(), "sink");
  const GstPadLinkReturn linked = gst_pad_link(teePad, sinkPad);
  gst_object_unref(sinkPad);
  if (linked != GST_PAD_LINK_OK) {
    // The tee pad is already in the branch, so it is given back to the tee as well.
    releaseBranch(pipeline, branch);
    throw WebRtcError("media link failed: track output");
  }
  return branch;
}

void releaseBranch(GstElement* pipeline, Branch& branch) {
  if (branch.teePad) {
    // The pad is detached and released before the elements stop, so the tee does not push into a
    // stopped element and report a failed flow to its other consumers.
    detachPad(branch.teePad.get());
    gst_element_release_request_pad(branch.tee.get(), branch.teePad.get());
  }
  removeElements(pipeline, branch.elements);
  // Emptied so that a second release finds no pad and no elements and does nothing.
  branch = Branch{};
}

QString randomToken(int length) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
  QString token;
  token.reserve(length);
  // The alphabet has 64 characters and bounded(64) yields 0 to 63, so the closing zero byte is
  // never picked; at 6 bits each, 16 characters carry 96 random bits.
  for (int i = 0; i < length; ++i) token.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(64)]));
  return token;
}

}  // namespace detail
}  // namespace norvel::webrtc
