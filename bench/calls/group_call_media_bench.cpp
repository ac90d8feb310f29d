// A video chat's audio over the fake media server, median of 10 (targets in brackets):
//  - join: from asking the call service to join to the first decoded buffer of the speaker the
//    participant list announces (below 1 s);
//  - speaker change: from the participant update announcing a speaker the server already sends
//    to the first decoded buffer of that speaker (below 0.5 s);
// against the bare engine of the same run: two plain webrtcbin pipelines on 127.0.0.1, Opus at
// payload 111, negotiating in memory, from the first offer to the first decoded buffer, and
// from a second audio stream added to the first decoded buffer of it after the renegotiation.
// A decoded buffer is the first one out of an opusdec; its speaker the ssrc on the caps that
// its depayloader received.
#include "app/state/calls/group_call_rig.h"

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace norvel {
namespace {

constexpr int kRounds = 10;
constexpr int kTimeoutMs = 20000;

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

// The first decoded buffer of every source in a pipeline: each opusdec added anywhere in it gets
// a probe on its output. Buffers come on streaming threads.
class DecodedWatch {
 public:
  explicit DecodedWatch(GstElement* pipeline) : pipeline_(GST_ELEMENT(gst_object_ref(pipeline))) {
    handler_ = g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(&DecodedWatch::onAdded), this);
  }
  ~DecodedWatch() {
    g_signal_handler_disconnect(pipeline_, handler_);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [pad, probe] : probes_) {
      gst_pad_remove_probe(pad, probe);
      gst_object_unref(pad);
    }
    gst_object_unref(pipeline_);
  }
  DecodedWatch(const DecodedWatch&) = delete;
  DecodedWatch& operator=(const DecodedWatch&) = delete;

  // When the first decoded buffer of `ssrc` (unsigned, as on the wire) came; 0 before it.
  std::int64_t firstOf(std::uint32_t ssrc) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = first_.find(ssrc);
    return found == first_.end() ? 0 : found->second;
  }
  // When the first decoded buffer of any source but `other` came; 0 before it.
  std::int64_t firstOfAny(std::optional<std::uint32_t> other = std::nullopt) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::int64_t earliest = 0;
    for (const auto& [ssrc, at] : first_) {
      if (ssrc != other) earliest = earliest == 0 ? at : std::min(earliest, at);
    }
    return earliest;
  }
  // The source decoded first; 0 before any.
  std::uint32_t firstSource() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint32_t source = 0;
    std::int64_t earliest = 0;
    for (const auto& [ssrc, at] : first_) {
      if (earliest == 0 || at < earliest) std::tie(earliest, source) = std::pair(at, ssrc);
    }
    return source;
  }

 private:
  static void onAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory == nullptr || g_strcmp0(GST_OBJECT_NAME(factory), "opusdec") != 0) return;
    auto* self = static_cast<DecodedWatch*>(data);
    GstPad* pad = gst_element_get_static_pad(element, "src");
    const gulong probe = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &DecodedWatch::onBuffer, self, nullptr);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->probes_.emplace_back(pad, probe);
  }

  static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo*, gpointer data) {
    const std::int64_t at = nowNs();
    auto* self = static_cast<DecodedWatch*>(data);
    const std::uint32_t ssrc = sourceOf(pad);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->first_.emplace(ssrc, at);
    return GST_PAD_PROBE_OK;
  }

  // The ssrc on the caps of the depayloader before the decoder of `decoderOutput`; 0 unknown.
  static std::uint32_t sourceOf(GstPad* decoderOutput) {
    std::uint32_t ssrc = 0;
    GstElement* decoder = gst_pad_get_parent_element(decoderOutput);
    GstPad* decoderInput = decoder ? gst_element_get_static_pad(decoder, "sink") : nullptr;
    GstPad* depayOutput = decoderInput ? gst_pad_get_peer(decoderInput) : nullptr;
    GstElement* depay = depayOutput ? gst_pad_get_parent_element(depayOutput) : nullptr;
    GstPad* depayInput = depay ? gst_element_get_static_pad(depay, "sink") : nullptr;
    GstCaps* caps = depayInput ? gst_pad_get_current_caps(depayInput) : nullptr;
    guint value = 0;
    if (caps && gst_caps_get_size(caps) > 0 && gst_structure_get_uint(gst_caps_get_structure(caps, 0), "ssrc", &value))
      ssrc = value;
    if (caps) gst_caps_unref(caps);
    for (GstPad* p : {depayInput, depayOutput, decoderInput}) {
      if (p) gst_object_unref(p);
    }
    for (GstElement* e : {depay, decoder}) {
      if (e) gst_object_unref(e);
    }
    return ssrc;
  }

  GstElement* pipeline_;
  gulong handler_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::pair<GstPad*, gulong>> probes_;  // guarded by mutex_
  std::map<std::uint32_t, std::int64_t> first_;     // guarded by mutex_
};

bool waitUntil(const std::function<bool()>& done) { return QTest::qWaitFor(done, kTimeoutMs); }

// ---- The bare engine: two webrtcbin pipelines in loopback ----

GstElement* make(const char* factory) {
  GstElement* element = gst_element_factory_make(factory, nullptr);
  if (element == nullptr) std::printf("group call media: no element %s\n", factory);
  return element;
}

// A live tone encoded as the engine sends it: Opus at payload 111.
void addTone(GstElement* pipeline, GstElement* webrtc, double hz) {
  GstElement* chain[] = {make("audiotestsrc"), make("audioconvert"), make("audioresample"),
                         make("opusenc"),      make("rtpopuspay"),   make("capsfilter")};
  g_object_set(chain[0], "is-live", TRUE, "wave", 0, "freq", hz, nullptr);
  g_object_set(chain[4], "pt", 111, nullptr);
  GstCaps* caps = gst_caps_from_string("application/x-rtp,media=audio,encoding-name=OPUS,payload=111");
  g_object_set(chain[5], "caps", caps, nullptr);
  gst_caps_unref(caps);
  for (GstElement* element : chain) gst_bin_add(GST_BIN(pipeline), element);
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) gst_element_link(chain[i], chain[i + 1]);
  GstPad* sink = gst_element_request_pad_simple(webrtc, "sink_%u");
  GstPad* source = gst_element_get_static_pad(chain[5], "src");
  gst_pad_link(source, sink);
  gst_object_unref(source);
  gst_object_unref(sink);
  for (GstElement* element : chain) gst_element_sync_state_with_parent(element);
}

// Each new pad of the receiving webrtcbin is decoded and discarded, as the engine's chain does.
void onRemotePad(GstElement* webrtc, GstPad* pad, gpointer) {
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
  GstElement* chain[] = {make("queue"), make("rtpopusdepay"), make("opusdec"), make("audioconvert"), make("fakesink")};
  g_object_set(chain[4], "sync", FALSE, "async", FALSE, nullptr);
  for (GstElement* element : chain) gst_bin_add(GST_BIN(pipeline), element);
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) gst_element_link(chain[i], chain[i + 1]);
  for (GstElement* element : chain) gst_element_sync_state_with_parent(element);
  GstPad* sink = gst_element_get_static_pad(chain[0], "sink");
  gst_pad_link(pad, sink);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

void onCandidate(GstElement*, guint mline, gchar* candidate, gpointer other) {
  g_signal_emit_by_name(GST_ELEMENT(other), "add-ice-candidate", mline, candidate);
}

// Runs `signal` on `webrtc` with a promise and waits for its reply (webrtcbin answers on its
// own thread); the reply's description, for create-offer and create-answer.
GstWebRTCSessionDescription* await(GstElement* webrtc, const char* signal, GstWebRTCSessionDescription* description,
                                   const char* field) {
  GstPromise* promise = gst_promise_new();
  if (description != nullptr) {
    g_signal_emit_by_name(webrtc, signal, description, promise);
  } else {
    g_signal_emit_by_name(webrtc, signal, nullptr, promise);
  }
  gst_promise_wait(promise);
  GstWebRTCSessionDescription* result = nullptr;
  if (field != nullptr) {
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (reply) gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &result, nullptr);
  }
  gst_promise_unref(promise);
  return result;
}

void negotiate(GstElement* offerer, GstElement* answerer) {
  GstWebRTCSessionDescription* offer = await(offerer, "create-offer", nullptr, "offer");
  if (offer == nullptr) return;
  await(offerer, "set-local-description", offer, nullptr);
  await(answerer, "set-remote-description", offer, nullptr);
  GstWebRTCSessionDescription* answer = await(answerer, "create-answer", nullptr, "answer");
  if (answer != nullptr) {
    await(answerer, "set-local-description", answer, nullptr);
    await(offerer, "set-remote-description", answer, nullptr);
    gst_webrtc_session_description_free(answer);
  }
  gst_webrtc_session_description_free(offer);
}

GstElement* webrtcIn(GstElement* pipeline, const char* name) {
  GstElement* webrtc = gst_element_factory_make("webrtcbin", name);
  gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-bundle");
  gst_bin_add(GST_BIN(pipeline), webrtc);
  GstObject* ice = nullptr;
  g_object_get(webrtc, "ice-agent", &ice, nullptr);
  if (ice) {
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    gst_object_unref(ice);
  }
  return webrtc;
}

struct BareTimes {
  double setup = -1;
  double added = -1;
};

// From the first offer to the first decoded buffer; then from a second tone added to the
// sender to its first decoded buffer after the renegotiation.
BareTimes bareTimes() {
  BareTimes times;
  GstElement* sending = gst_pipeline_new("bare-sender");
  GstElement* receiving = gst_pipeline_new("bare-receiver");
  GstElement* a = webrtcIn(sending, "a");
  GstElement* b = webrtcIn(receiving, "b");
  g_signal_connect(a, "on-ice-candidate", G_CALLBACK(onCandidate), b);
  g_signal_connect(b, "on-ice-candidate", G_CALLBACK(onCandidate), a);
  g_signal_connect(b, "pad-added", G_CALLBACK(onRemotePad), nullptr);
  addTone(sending, a, 440.0);
  DecodedWatch decoded(receiving);
  gst_element_set_state(sending, GST_STATE_PLAYING);
  gst_element_set_state(receiving, GST_STATE_PLAYING);
  std::int64_t start = nowNs();
  negotiate(a, b);
  if (waitUntil([&] { return decoded.firstOfAny() != 0; })) times.setup = (decoded.firstOfAny() - start) / 1e9;
  // The second stream comes under a source of its own.
  const std::uint32_t first = decoded.firstSource();
  start = nowNs();
  addTone(sending, a, 660.0);
  negotiate(a, b);
  if (times.setup >= 0 && waitUntil([&] { return decoded.firstOfAny(first) != 0; }))
    times.added = (decoded.firstOfAny(first) - start) / 1e9;
  gst_element_set_state(sending, GST_STATE_NULL);
  gst_element_set_state(receiving, GST_STATE_NULL);
  gst_object_unref(sending);
  gst_object_unref(receiving);
  return times;
}

// ---- The video chat ----

struct ChatTimes {
  double join = -1;
  double change = -1;
};

ChatTimes chatTimes() {
  ChatTimes times;
  test::GroupCallRig rig;
  // The participant list as TDLib gives it after the join: the server's main speaker.
  test::FakeMediaServer* server = &rig.server;
  rig.standIn().handle(
      "loadGroupCallParticipants", [server](int, const stand_in::Json&) -> std::optional<stand_in::Json> {
        return stand_in::answerThen(
            stand_in::ok(), {test::updateParticipant(
                                test::kCall, {.userId = 300, .audioSourceId = server->sendingSsrc(), .order = "3"})});
      });
  rig.server.setExtraVoices(1);
  DecodedWatch decoded(static_cast<webrtc::gst::MediaEngine&>(rig.service->engine()).pipeline());
  const std::int64_t start = nowNs();
  const auto session = rig.join();
  if (!session) return times;
  const auto main = static_cast<std::uint32_t>(rig.server.sendingSsrc());
  if (rig.waitFor([&] { return decoded.firstOf(main) != 0; }, kTimeoutMs))
    times.join = (decoded.firstOf(main) - start) / 1e9;
  // The second voice flows from the join on; the list announces it only now.
  const std::int64_t extra = rig.server.extraSsrc(0);
  const std::int64_t announced = nowNs();
  rig.apply(test::updateParticipant(test::kCall, {.userId = 301, .audioSourceId = extra, .order = "2"}));
  if (rig.waitFor([&] { return decoded.firstOf(static_cast<std::uint32_t>(extra)) != 0; }, kTimeoutMs))
    times.change = (decoded.firstOf(static_cast<std::uint32_t>(extra)) - announced) / 1e9;
  return times;
}

void BM_GroupCallMedia(benchmark::State& state) {
  // The bare pipelines run before any engine has initialised GStreamer.
  gst_init(nullptr, nullptr);
  for (auto _ : state) {
    std::vector<double> bareSetup, bareAdded, join, change;
    int failed = 0;
    for (int i = 0; i < kRounds; ++i) {
      const BareTimes bare = bareTimes();
      const ChatTimes chat = chatTimes();
      std::printf("round %d: bare set-up %.3f s, bare second stream %.3f s, join %.3f s, speaker change %.3f s\n", i,
                  bare.setup, bare.added, chat.join, chat.change);
      std::fflush(stdout);
      failed += (bare.setup < 0) + (bare.added < 0) + (chat.join < 0) + (chat.change < 0);
      if (bare.setup >= 0) bareSetup.push_back(bare.setup);
      if (bare.added >= 0) bareAdded.push_back(bare.added);
      if (chat.join >= 0) join.push_back(chat.join);
      if (chat.change >= 0) change.push_back(chat.change);
    }
    const double bs = median(bareSetup), ba = median(bareAdded), j = median(join), c = median(change);
    state.counters["join_median_s"] = j;
    state.counters["change_median_s"] = c;
    state.counters["bare_setup_median_s"] = bs;
    state.counters["bare_added_median_s"] = ba;
    std::printf(
        "video chat over the fake media server, median of %d: join to first decoded audio %.3f s (target below 1 s), "
        "bare webrtcbin pair %.3f s, ratio %.2f; speaker change to first decoded audio %.3f s (target below 0.5 s), "
        "bare second stream %.3f s, ratio %.2f; %d measurements failed\n",
        kRounds, j, bs, bs > 0 ? j / bs : 0, c, ba, ba > 0 ? c / ba : 0, failed);
  }
}
BENCHMARK(BM_GroupCallMedia)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvel
