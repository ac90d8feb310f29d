#pragma once

// Two signed-in accounts in one process (slots 1 and 2, users 100 and 200) on clients of the
// TDLib stand-in, and the stand-in playing the network between them for one-to-one calls:
// signalling data sent by one client arrives at the other under the other's call id; the
// call requests (createCall, acceptCall, discardCall) push the call states TDLib would push.

#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/calls/webrtc/media_engine.h"
#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_clients.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvel::test {

using stand_in::Json;

constexpr std::int64_t kUserA = 100;
constexpr std::int64_t kUserB = 200;
// Each side knows the call under its own id, as TDLib numbers calls per client.
constexpr std::int64_t kCallA = 11;
constexpr std::int64_t kCallB = 22;
// Generous: seven builds share this machine's cores.
constexpr int kMediaTimeoutMs = 45000;

inline Json callJson(std::int64_t id, std::int64_t userId, bool outgoing, bool video, Json state) {
  return Json{{"@type", "call"},         {"id", id},          {"unique_id", "0"},         {"user_id", userId},
              {"is_outgoing", outgoing}, {"is_video", video}, {"state", std::move(state)}};
}
inline Json updateCall(Json call) { return Json{{"@type", "updateCall"}, {"call", std::move(call)}}; }
inline Json pending() { return Json{{"@type", "callStatePending"}, {"is_created", true}, {"is_received", true}}; }
inline Json exchangingKeys() { return Json{{"@type", "callStateExchangingKeys"}}; }
inline Json hangingUp() { return Json{{"@type", "callStateHangingUp"}}; }
inline Json callProtocolJson() {
  return Json{{"@type", "callProtocol"}, {"udp_p2p", true}, {"udp_reflector", true},
              {"min_layer", 65},         {"max_layer", 92}, {"library_versions", Json::array({"10.0.0"})}};
}
inline Json ready(const std::string& key, Json servers = Json::array(), bool allowP2p = true) {
  return Json{{"@type", "callStateReady"},
              {"protocol", callProtocolJson()},
              {"servers", std::move(servers)},
              {"config", ""},
              {"encryption_key", key},
              {"emojis", Json::array({"\xF0\x9F\x98\x80", "\xF0\x9F\x8E\xB8", "\xF0\x9F\x90\xB1", "\xF0\x9F\x8D\x8E"})},
              {"allow_p2p", allowP2p},
              {"is_group_call_supported", false},
              {"custom_parameters", ""}};
}
inline Json discarded(const char* reason = "callDiscardReasonHungUp", bool needRating = false, bool debug = false,
                      bool log = false) {
  return Json{{"@type", "callStateDiscarded"},
              {"reason", Json{{"@type", reason}}},
              {"need_rating", needRating},
              {"need_debug_information", debug},
              {"need_log", log}};
}
inline Json callError(int code, const std::string& message) {
  return Json{{"@type", "callStateError"}, {"error", Json{{"@type", "error"}, {"code", code}, {"message", message}}}};
}
// One random 256-byte call key, base64 as TDLib writes bytes.
inline std::string randomKey() {
  QByteArray key(256, Qt::Uninitialized);
  QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
  return key.toBase64().toStdString();
}

inline std::shared_ptr<const td_api::Call> decodeCall(const Json& call) {
  auto object = td_api::ConvertExtensions::toTdObject(call);
  return std::dynamic_pointer_cast<const td_api::Call>(object);
}

// A capture that waits for the test before it opens the devices, or fails.
class HeldCapture {
 public:
  explicit HeldCapture(std::function<webrtc::MediaEngine&()> engine) : engine_(std::move(engine)) {}
  void hold() { held_ = std::make_shared<Completion<void>>(); }
  void release() {
    if (held_) held_->complete();
  }
  void failNext() { fail_ = true; }
  int calls() const { return calls_; }
  const std::vector<std::shared_ptr<webrtc::MediaStream>>& streams() const { return streams_; }

  std::function<QCoro::Task<std::shared_ptr<webrtc::MediaStream>>(webrtc::MediaConstraints)> capture() {
    return [this](webrtc::MediaConstraints constraints) { return run(constraints); };
  }

 private:
  QCoro::Task<std::shared_ptr<webrtc::MediaStream>> run(webrtc::MediaConstraints constraints) {
    ++calls_;
    if (auto held = held_) {
      co_await held->future();
    }
    if (fail_) {
      fail_ = false;
      throw webrtc::WebRtcError("no microphone");
    }
    auto capturing = engine_().getUserMedia(constraints);
    auto stream = co_await capturing;
    streams_.push_back(stream);
    co_return stream;
  }

  std::function<webrtc::MediaEngine&()> engine_;
  std::shared_ptr<Completion<void>> held_;
  bool fail_ = false;
  int calls_ = 0;
  std::vector<std::shared_ptr<webrtc::MediaStream>> streams_;
};

// How the stand-in plays the calls.
struct CallScript {
  bool needRating = false;
};

// The two accounts and the stand-in's part of the network.
class CallNetwork {
 public:
  CallNetwork() {
    stand_in::TdStandIn& standIn = StandInAccounts::standIn();
    clientA_ = standIn.stats().lastClientId + 1;
    stand_in::installForClient(scriptFor(kUserA, kUserB), standIn, clientA_);
    a = accounts.start(1);
    clientB_ = standIn.stats().lastClientId + 1;
    stand_in::installForClient(scriptFor(kUserB, kUserA), standIn, clientB_);
    b = accounts.start(2);
    standIn.handle("sendCallSignalingData", [this](int client, const Json& request) -> std::optional<Json> {
      std::lock_guard lock(mutex_);
      ++signalingSent_[client == clientA_ ? 0 : 1];
      if (!relaying_) return stand_in::ok();
      const int to = client == clientA_ ? clientB_ : clientA_;
      const std::int64_t callId = client == clientA_ ? kCallB : kCallA;
      Json update{{"@type", "updateNewCallSignalingData"}, {"call_id", callId}, {"data", request.value("data", "")}};
      if (holding_) {
        held_.emplace_back(to, std::move(update));
        return stand_in::ok();
      }
      StandInAccounts::standIn().push(to, update);
      if (duplicate_) StandInAccounts::standIn().push(to, update);
      return stand_in::ok();
    });
  }
  ~CallNetwork() { StandInAccounts::settle(); }

  int clientA() const { return clientA_; }
  int clientB() const { return clientB_; }
  int clientOf(const TelegramAccount& account) const { return &account == a.get() ? clientA_ : clientB_; }
  void setRelaying(bool relaying) {
    std::lock_guard lock(mutex_);
    relaying_ = relaying;
  }
  void setDuplicating(bool duplicate) {
    std::lock_guard lock(mutex_);
    duplicate_ = duplicate;
  }
  // While held, the signalling both sides send waits in one queue, in the order sent;
  // releasing delivers it all, in that order, and lets later signalling through at once.
  void holdSignaling() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void releaseSignaling() {
    std::vector<std::pair<int, Json>> held;
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
      held = std::exchange(held_, {});
    }
    for (const auto& [to, update] : held) StandInAccounts::standIn().push(to, update);
  }
  int signalingSent(int side) {
    std::lock_guard lock(mutex_);
    return signalingSent_[side];
  }

  // The requests of calls answered as TDLib does: a new call rings on both sides, an accept
  // exchanges keys and makes the call ready on both, a discard ends it on both.
  void playCalls(CallScript options = {}) {
    stand_in::TdStandIn& standIn = StandInAccounts::standIn();
    standIn.handle("createCall", [this](int client, const Json& request) -> std::optional<Json> {
      video_ = request.value("is_video", false);
      callerA_ = client == clientA_;
      push(callerA_ ? clientB_ : clientA_, side(!callerA_, pending()));
      return stand_in::answerThen(Json{{"@type", "callId"}, {"id", callerA_ ? kCallA : kCallB}},
                                  {updateCall(side(callerA_, pending()))});
    });
    standIn.handle("acceptCall", [this](int client, const Json&) -> std::optional<Json> {
      const bool fromA = client == clientA_;
      const std::string key = randomKey();
      const int other = fromA ? clientB_ : clientA_;
      push(other, side(!fromA, exchangingKeys()));
      push(other, side(!fromA, ready(key)));
      return stand_in::answerThen(stand_in::ok(),
                                  {updateCall(side(fromA, exchangingKeys())), updateCall(side(fromA, ready(key)))});
    });
    standIn.handle("discardCall", [this, options](int client, const Json& request) -> std::optional<Json> {
      const bool fromA = client == clientA_;
      const std::int64_t id = request.value("call_id", std::int64_t{0});
      if (id != (fromA ? kCallA : kCallB)) return std::nullopt;  // another call: the test's rules
      const Json ended = discarded("callDiscardReasonHungUp", options.needRating);
      push(fromA ? clientB_ : clientA_, side(!fromA, ended));
      return stand_in::answerThen(stand_in::ok(),
                                  {updateCall(side(fromA, hangingUp())), updateCall(side(fromA, ended))});
    });
  }

  // Side A's or B's call in `state`.
  Json side(bool sideA, Json state) const {
    return callJson(sideA ? kCallA : kCallB, sideA ? kUserB : kUserA, sideA == callerA_, video_, std::move(state));
  }
  static void push(int client, const Json& call) { StandInAccounts::standIn().push(client, updateCall(call)); }

  // Runs the event loop until `done`, firing the timers that are due now (the acknowledgements
  // of the signalling go out at once) without moving the clock.
  bool waitFor(const std::function<bool()>& done, int timeoutMs = kMediaTimeoutMs) {
    return QTest::qWaitFor(
        [&] {
          accounts.clock.advance(std::chrono::milliseconds(0));
          return done();
        },
        timeoutMs);
  }

  StandInAccounts accounts;
  std::shared_ptr<TelegramAccount> a;
  std::shared_ptr<TelegramAccount> b;

 private:
  static stand_in::ScriptedAccount scriptFor(std::int64_t me, std::int64_t other) {
    stand_in::ScriptedAccount script;
    script.me = stand_in::user({.id = me, .firstName = me == kUserA ? "Ann" : "Bob"});
    script.users = {stand_in::user({.id = other, .firstName = other == kUserA ? "Ann" : "Bob"})};
    return script;
  }

  std::mutex mutex_;
  int clientA_ = 0;
  int clientB_ = 0;
  bool relaying_ = true;                    // guarded by mutex_
  bool duplicate_ = false;                  // guarded by mutex_
  bool holding_ = false;                    // guarded by mutex_
  std::vector<std::pair<int, Json>> held_;  // guarded by mutex_: (client, update) in the order sent
  int signalingSent_[2] = {0, 0};           // guarded by mutex_
  bool video_ = false;
  bool callerA_ = true;
};

// The inbound audio level of a connection's first inbound audio report, or -1.
inline double inboundAudioLevel(webrtc::PeerConnection* peer) {
  if (!peer) return -1;
  for (const webrtc::StatsReport& report : awaitTask(peer->getStats())) {
    if (report.type == QLatin1String("inbound-rtp") && report.values.contains(QStringLiteral("audioLevel"))) {
      return report.values.value(QStringLiteral("audioLevel")).toDouble();
    }
  }
  return -1;
}

}  // namespace norvel::test
