#pragma once

// A group call's media server on this machine, for the tests and pictures of group calls: a
// second media engine plays the server's side of a join. It answers the join requests the
// stand-in receives (joinVideoChat, joinLiveStory, joinGroupCall, createGroupCall) the way
// the network's server does: from the client's join payload (ICE credentials, DTLS
// fingerprint, audio source) it writes the client's side as an offer for its own engine (one
// audio section, actpass, so its engine answers active), gathers host candidates on 127.0.0.1
// and answers the JSON transport taken from its engine's answer. Its engine sends a tone on
// that section, under the audio source sendingSsrc(), and hears the client's microphone.
// Extra voices (setExtraVoices) are further tones on further sections of the same bundle, each
// under its own source, as a real server sends speakers the client may not have mapped yet;
// any voice can be held silent (no packets) and started later.
//
// UI thread only; the program sends its requests on that thread, so the stand-in asks this
// server there, and the server answers a turn later once its engine is ready.

#include "app/core/async/task_helpers.h"
#include "app/core/calls/group_call_sdp.h"
#include "app/core/calls/webrtc/gst/engine_internals.h"
#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "support/await_task.h"
#include "td_stand_in/td_json_builders.h"
#include "td_stand_in/td_stand_in.h"

#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel::test {

using stand_in::Json;

// A groupCall as TDLib writes it; the fields the tests vary.
struct GroupCallFields {
  std::int64_t id = 1;
  std::string title;
  std::string inviteLink;
  std::int64_t paidMessageStarCount = 0;
  std::int64_t scheduledStartDate = 0;
  bool isActive = true;
  bool isVideoChat = true;
  bool isLiveStory = false;
  bool isRtmpStream = false;
  bool isJoined = false;
  bool needRejoin = false;
  bool isOwned = false;
  bool canBeManaged = false;
  std::int64_t participantCount = 0;
  bool canSendMessages = true;
  bool areMessagesAllowed = true;
  std::int64_t recordDuration = 0;
};

inline Json groupCallJson(const GroupCallFields& fields) {
  return Json{{"@type", "groupCall"},
              {"id", fields.id},
              {"unique_id", "1"},
              {"title", fields.title},
              {"invite_link", fields.inviteLink},
              {"paid_message_star_count", fields.paidMessageStarCount},
              {"scheduled_start_date", fields.scheduledStartDate},
              {"enabled_start_notification", false},
              {"is_active", fields.isActive},
              {"is_video_chat", fields.isVideoChat},
              {"is_live_story", fields.isLiveStory},
              {"is_rtmp_stream", fields.isRtmpStream},
              {"is_joined", fields.isJoined},
              {"need_rejoin", fields.needRejoin},
              {"is_owned", fields.isOwned},
              {"can_be_managed", fields.canBeManaged},
              {"participant_count", fields.participantCount},
              {"has_hidden_listeners", false},
              {"loaded_all_participants", false},
              {"recent_speakers", Json::array()},
              {"is_my_video_enabled", false},
              {"is_my_video_paused", false},
              {"can_enable_video", false},
              {"mute_new_participants", false},
              {"can_toggle_mute_new_participants", false},
              {"can_send_messages", fields.canSendMessages},
              {"are_messages_allowed", fields.areMessagesAllowed},
              {"can_toggle_are_messages_allowed", false},
              {"can_delete_messages", false},
              {"record_duration", fields.recordDuration},
              {"is_video_recorded", false},
              {"duration", 0}};
}

// A groupCallParticipant as TDLib writes it. An empty `order` is a participant who left.
struct ParticipantFields {
  std::int64_t userId = 0;  // 0: the chat `chatId` speaks
  std::int64_t chatId = 0;
  std::int64_t audioSourceId = 0;
  bool isCurrentUser = false;
  bool isSpeaking = false;
  bool isHandRaised = false;
  bool canBeMutedForAllUsers = false;
  bool canBeUnmutedForAllUsers = false;
  bool isMutedForAllUsers = false;
  bool isMutedForCurrentUser = false;
  bool canUnmuteSelf = true;
  std::int64_t volumeLevel = 10000;
  std::string order = "1";
  std::string bio;
};

inline Json participantJson(const ParticipantFields& fields) {
  return Json{{"@type", "groupCallParticipant"},
              {"participant_id", fields.userId != 0 ? stand_in::messageSenderUser(fields.userId)
                                                    : stand_in::messageSenderChat(fields.chatId)},
              {"audio_source_id", fields.audioSourceId},
              {"screen_sharing_audio_source_id", 0},
              {"bio", fields.bio},
              {"is_current_user", fields.isCurrentUser},
              {"is_speaking", fields.isSpeaking},
              {"is_hand_raised", fields.isHandRaised},
              {"can_be_muted_for_all_users", fields.canBeMutedForAllUsers},
              {"can_be_unmuted_for_all_users", fields.canBeUnmutedForAllUsers},
              {"can_be_muted_for_current_user", false},
              {"can_be_unmuted_for_current_user", false},
              {"is_muted_for_all_users", fields.isMutedForAllUsers},
              {"is_muted_for_current_user", fields.isMutedForCurrentUser},
              {"can_unmute_self", fields.canUnmuteSelf},
              {"volume_level", fields.volumeLevel},
              {"order", fields.order}};
}

inline Json updateGroupCall(const GroupCallFields& fields) {
  return Json{{"@type", "updateGroupCall"}, {"group_call", groupCallJson(fields)}};
}
inline Json updateParticipant(std::int64_t groupCallId, const ParticipantFields& fields) {
  return Json{{"@type", "updateGroupCallParticipant"},
              {"group_call_id", groupCallId},
              {"participant", participantJson(fields)}};
}

class FakeMediaServer final : public QObject {
 public:
  static constexpr int kJoinTimeoutMs = 20000;

  // `toneHz`: what the server plays to the client.
  explicit FakeMediaServer(double toneHz = 880.0)
      : engine_(std::make_unique<webrtc::gst::MediaEngine>(std::make_unique<webrtc::TestSourceFactory>(0, toneHz))) {}
  ~FakeMediaServer() override {
    if (peer_) peer_->close();
    peer_.reset();
    if (tone_) tone_->release();
    for (const auto& tone : extraTones_) tone->release();
  }

  // Answers the joins of `client` (0: every client). Conference joins answer with
  // `groupCallId`.
  void install(stand_in::TdStandIn& standIn, int client = 0, std::int64_t groupCallId = 1) {
    groupCallId_ = groupCallId;
    for (const char* type : {"joinVideoChat", "joinLiveStory", "joinGroupCall", "createGroupCall"}) {
      auto rule = standIn.on(type);
      if (client != 0) rule.forClient(client);
      rule.hold();
    }
    QPointer<FakeMediaServer> self(this);
    for (const char* type : {"joinVideoChat", "joinLiveStory", "joinGroupCall", "createGroupCall"}) {
      standIn.handle(type, [self, client](int from, const Json& request) -> std::optional<Json> {
        if (self && (client == 0 || from == client)) {
          // The rule holds the request; the answer comes once the engine has one.
          QTimer::singleShot(0, self.data(), [self, from, request] {
            if (self) spawn(self->serve(from, request), "fake media server");
          });
        }
        return std::nullopt;
      });
    }
  }

  // Later joins also send `count` extra voices, each on a section of its own.
  void setExtraVoices(int count) { extraCount_ = count; }
  // The source of extra voice `index` in the last join, signed; 0 before it.
  std::int64_t extraSsrc(int index) const {
    return index < static_cast<int>(extraSsrcs_.size()) ? extraSsrcs_[static_cast<std::size_t>(index)] : 0;
  }
  // Voice -1 is the main tone, 0… the extra voices; a voice that is off sends no packet.
  void setVoiceOn(int voice, bool on) { gateOf(voice)->store(on); }
  // Scales the amplitude of `voice` (1: the tone as captured, a sine of amplitude 0.5), so
  // that voices can be told apart by their level; now and in later joins.
  void setVoiceVolume(int voice, double volume) {
    volumes_[voice] = volume;
    std::shared_ptr<webrtc::MediaStream> tone = tone_;
    if (voice >= 0)
      tone = voice < static_cast<int>(extraTones_.size()) ? extraTones_[static_cast<std::size_t>(voice)] : nullptr;
    if (tone) g_object_set(webrtc::gst::coreOf(*tone->audioTracks().front())->gate, "volume", volume, nullptr);
  }
  // How many packets the server sent under `ssrc`, or -1 before it sent any.
  double packetsSent(std::int64_t ssrc) const {
    if (!peer_) return -1;
    double sent = -1;
    for (const webrtc::StatsReport& report : awaitTask(peer_->getStats())) {
      if (report.type != QLatin1String("outbound-rtp")) continue;
      if (signedSsrc(report.values.value(QStringLiteral("ssrc")).toLongLong()) != signedSsrc(ssrc)) continue;
      sent = std::max(sent, report.values.value(QStringLiteral("packetsSent")).toDouble());
    }
    return sent;
  }

  // Later join answers wait for releaseAnswers() (the server has them ready).
  void holdAnswers() { holding_ = true; }
  void releaseAnswers() {
    holding_ = false;
    for (auto& [client, extra, answer] : std::exchange(held_, {})) {
      stand_in::TdStandIn::instance().reply(client, extra, answer);
    }
  }
  // Answers ready and held.
  std::size_t heldAnswers() const { return held_.size(); }
  // Join answers given (held ones included).
  int joins() const { return joins_; }
  // The last join's payload as the client wrote it.
  const Json& lastPayload() const { return payload_; }
  const std::string& lastRequestType() const { return lastType_; }

  webrtc::gst::MediaEngine& engine() { return *engine_; }
  // The server's side of the last join.
  webrtc::PeerConnection* peer() const { return peer_.get(); }
  bool connected() const { return peer_ && peer_->connectionState() == webrtc::PeerConnectionState::Connected; }
  // The audio source the server's tone goes out under, signed as TDLib numbers sources.
  std::int64_t sendingSsrc() const { return sendingSsrc_; }
  // What the server hears of the client (0 to 1), or -1 before anything came.
  double inboundLevel() const { return levelOf(peer_.get(), std::nullopt); }

  // The level a connection hears on its inbound audio of `ssrc` (any when empty), or -1.
  static double levelOf(webrtc::PeerConnection* peer, std::optional<std::int64_t> ssrc) {
    if (!peer) return -1;
    double best = -1;
    for (const webrtc::StatsReport& report : awaitTask(peer->getStats())) {
      if (report.type != QLatin1String("inbound-rtp") || !report.values.contains(QStringLiteral("audioLevel")))
        continue;
      if (ssrc && signedSsrc(report.values.value(QStringLiteral("ssrc")).toLongLong()) != signedSsrc(*ssrc)) continue;
      best = std::max(best, report.values.value(QStringLiteral("audioLevel")).toDouble());
    }
    return best;
  }

 private:
  struct Held {
    int client;
    Json extra;
    Json answer;
  };

  QCoro::Task<void> serve(int client, Json request) {
    const std::string type = request.value("@type", "");
    const Json extra = request.value("@extra", Json());
    try {
      const Json parameters = request.value("join_parameters", Json::object());
      const Json payload = Json::parse(parameters.value("payload", std::string("{}")));
      auto building = transportFor(payload);
      const Json transport = co_await building;
      payload_ = payload;
      lastType_ = type;
      ++joins_;
      const std::string text = Json{{"transport", transport}}.dump();
      Json answer = type == "joinVideoChat" || type == "joinLiveStory"
                        ? Json{{"@type", "text"}, {"text", text}}
                        : Json{{"@type", "groupCallInfo"}, {"group_call_id", groupCallId_}, {"join_payload", text}};
      if (holding_) {
        held_.push_back({client, extra, std::move(answer)});
      } else {
        stand_in::TdStandIn::instance().reply(client, extra, std::move(answer));
      }
    } catch (const std::exception& failure) {
      stand_in::TdStandIn::instance().reply(client, extra,
                                            stand_in::error(400, std::string("JOIN_FAILED ") + failure.what()));
    }
  }

  using Gate = std::shared_ptr<std::atomic<bool>>;

  Gate& gateOf(int voice) {
    if (voice < 0) return mainGate_;
    while (static_cast<int>(extraGates_.size()) <= voice)
      extraGates_.push_back(std::make_shared<std::atomic<bool>>(true));
    return extraGates_[static_cast<std::size_t>(voice)];
  }

  // A capture of the tone whose packets flow only while `gate` is open.
  QCoro::Task<std::shared_ptr<webrtc::MediaStream>> gatedTone(int voice) {
    Gate gate = gateOf(voice);
    webrtc::MediaConstraints constraints;
    constraints.audio = webrtc::AudioConstraints{false, false, false};
    auto capturing = engine_->getUserMedia(constraints);
    std::shared_ptr<webrtc::MediaStream> stream = co_await capturing;
    GstElement* volume = webrtc::gst::coreOf(*stream->audioTracks().front())->gate;
    if (const auto set = volumes_.find(voice); set != volumes_.end())
      g_object_set(volume, "volume", set->second, nullptr);
    GstPad* pad = gst_element_get_static_pad(volume, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
          return (*static_cast<Gate*>(data))->load() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
        },
        new Gate(std::move(gate)), [](gpointer data) { delete static_cast<Gate*>(data); });
    gst_object_unref(pad);
    co_return stream;
  }

  // The client's side written as the offer the server's engine answers; the extra voices'
  // sections receive only.
  static QString offerFrom(const Json& payload, int extraVoices) {
    const Json fingerprint = payload.at("fingerprints").at(0);
    const std::uint32_t ssrc = static_cast<std::uint32_t>(payload.at("ssrc").get<std::int64_t>());
    const QStringList lines = {
        QStringLiteral("v=0"),
        QStringLiteral("o=- 1 1 IN IP4 0.0.0.0"),
        QStringLiteral("s=-"),
        QStringLiteral("t=0 0"),
        QStringLiteral("a=group:BUNDLE 0") + bundleExtras(extraVoices),
        QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111"),
        QStringLiteral("c=IN IP4 0.0.0.0"),
        QStringLiteral("a=rtcp:9 IN IP4 0.0.0.0"),
        QStringLiteral("a=ice-ufrag:") + QString::fromStdString(payload.at("ufrag").get<std::string>()),
        QStringLiteral("a=ice-pwd:") + QString::fromStdString(payload.at("pwd").get<std::string>()),
        QStringLiteral("a=fingerprint:") + QString::fromStdString(fingerprint.at("hash").get<std::string>()) +
            QLatin1Char(' ') + QString::fromStdString(fingerprint.at("fingerprint").get<std::string>()),
        QStringLiteral("a=setup:actpass"),
        QStringLiteral("a=mid:0"),
        QStringLiteral("a=sendrecv"),
        QStringLiteral("a=rtcp-mux"),
        QStringLiteral("a=rtpmap:111 opus/48000/2"),
        QStringLiteral("a=fmtp:111 minptime=10;useinbandfec=1"),
        QStringLiteral("a=ssrc:%1 cname:client").arg(ssrc),
    };
    QStringList extras;
    for (int i = 1; i <= extraVoices; ++i) {
      // Bundled: the transport lines repeat the first section's.
      extras << QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111") << QStringLiteral("c=IN IP4 0.0.0.0") << lines[8]
             << lines[9] << lines[10] << lines[11] << QStringLiteral("a=mid:%1").arg(i) << QStringLiteral("a=recvonly")
             << QStringLiteral("a=rtcp-mux") << QStringLiteral("a=rtpmap:111 opus/48000/2")
             << QStringLiteral("a=fmtp:111 minptime=10;useinbandfec=1");
    }
    return (lines + extras).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  }
  static QString bundleExtras(int extraVoices) {
    QString mids;
    for (int i = 1; i <= extraVoices; ++i) mids += QStringLiteral(" %1").arg(i);
    return mids;
  }

  // "candidate:<foundation> <component> <protocol> <priority> <ip> <port> typ <type> ..."
  static std::optional<Json> candidateJson(const QString& line) {
    const QStringList pieces = line.mid(line.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 8 || pieces[6] != QLatin1String("typ")) return std::nullopt;
    return Json{{"foundation", pieces[0].toStdString()},
                {"component", pieces[1].toStdString()},
                {"protocol", pieces[2].toLower().toStdString()},
                {"priority", pieces[3].toStdString()},
                {"ip", pieces[4].toStdString()},
                {"port", pieces[5].toStdString()},
                {"type", pieces[7].toStdString()},
                {"generation", "0"}};
  }

  QCoro::Task<Json> transportFor(const Json& payload) {
    if (peer_) peer_->close();
    peer_.reset();
    if (!tone_) {
      auto capturing = gatedTone(-1);
      tone_ = co_await capturing;
    }
    while (static_cast<int>(extraTones_.size()) < extraCount_) {
      auto capturing = gatedTone(static_cast<int>(extraTones_.size()));
      extraTones_.push_back(co_await capturing);
    }
    webrtc::RtcConfiguration configuration;
    configuration.localAddresses = {QStringLiteral("127.0.0.1")};
    peer_ = engine_->createPeerConnection(configuration);
    webrtc::PeerConnection* peer = peer_.get();
    auto candidates = std::make_shared<std::vector<Json>>();
    QObject::connect(peer, &webrtc::PeerConnection::iceCandidate, peer, [candidates](const webrtc::IceCandidate& c) {
      if (!c.candidate.contains(QLatin1String(" 127.0.0.1 "))) return;
      if (auto parsed = candidateJson(c.candidate)) candidates->push_back(*parsed);
    });
    webrtc::TransceiverInit init;
    init.direction = webrtc::TransceiverDirection::SendRecv;
    init.streams = {tone_};
    peer->addTransceiver(tone_->audioTracks().front(), init);
    for (int i = 0; i < extraCount_; ++i) {
      webrtc::TransceiverInit extra;
      extra.direction = webrtc::TransceiverDirection::SendOnly;
      extra.streams = {extraTones_[static_cast<std::size_t>(i)]};
      peer->addTransceiver(extraTones_[static_cast<std::size_t>(i)]->audioTracks().front(), extra);
    }
    auto remote = peer->setRemoteDescription({QStringLiteral("offer"), offerFrom(payload, extraCount_)});
    co_await remote;
    auto answering = peer->createAnswer();
    const webrtc::SessionDescription answer = co_await answering;
    auto local = peer->setLocalDescription(answer);
    co_await local;
    // Host candidates on the loopback come within a moment of the local description.
    for (int waited = 0; candidates->empty() && waited < kJoinTimeoutMs; waited += 20) {
      auto sleeping = sleepMs(20);
      co_await sleeping;
      if (peer_.get() != peer) throw std::runtime_error("a newer join replaced this one");
    }
    if (candidates->empty()) throw std::runtime_error("no loopback candidate");

    Json transport{{"ufrag", ""}, {"pwd", ""}, {"fingerprints", Json::array()}, {"candidates", Json::array()}};
    sendingSsrc_ = 0;
    extraSsrcs_.clear();
    int section = -1;
    for (const QString& raw : answer.sdp.split(QLatin1Char('\n'))) {
      const QString line = raw.trimmed();
      if (line.startsWith(QLatin1String("m="))) ++section;
      if (line.startsWith(QLatin1String("a=ssrc:")) && section > 0 && static_cast<int>(extraSsrcs_.size()) < section) {
        extraSsrcs_.push_back(signedSsrc(line.mid(7).section(QLatin1Char(' '), 0, 0).toLongLong()));
      }
      if (line.startsWith(QLatin1String("a=ice-ufrag:"))) transport["ufrag"] = line.mid(12).toStdString();
      if (line.startsWith(QLatin1String("a=ice-pwd:"))) transport["pwd"] = line.mid(10).toStdString();
      if (line.startsWith(QLatin1String("a=fingerprint:"))) {
        const QStringList pieces = line.mid(14).split(QLatin1Char(' '));
        transport["fingerprints"].push_back(Json{
            {"hash", pieces.first().toStdString()}, {"setup", "active"}, {"fingerprint", pieces.last().toStdString()}});
      }
      if (line.startsWith(QLatin1String("a=ssrc:")) && section == 0 && sendingSsrc_ == 0) {
        sendingSsrc_ = signedSsrc(line.mid(7).section(QLatin1Char(' '), 0, 0).toLongLong());
      }
    }
    for (const Json& candidate : *candidates) transport["candidates"].push_back(candidate);
    co_return transport;
  }

  static QCoro::Task<void> sleepMs(int ms) {
    Completion<void> done;
    QTimer::singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.future();
  }

  std::unique_ptr<webrtc::gst::MediaEngine> engine_;
  std::unique_ptr<webrtc::PeerConnection> peer_;
  std::shared_ptr<webrtc::MediaStream> tone_;
  Gate mainGate_ = std::make_shared<std::atomic<bool>>(true);
  int extraCount_ = 0;
  std::vector<std::shared_ptr<webrtc::MediaStream>> extraTones_;
  std::vector<Gate> extraGates_;
  std::map<int, double> volumes_;
  std::vector<std::int64_t> extraSsrcs_;
  std::int64_t groupCallId_ = 1;
  std::int64_t sendingSsrc_ = 0;
  bool holding_ = false;
  std::vector<Held> held_;
  int joins_ = 0;

  Json payload_;
  std::string lastType_;
};

}  // namespace norvel::test
