#include "journeys/call_peer.h"

#include "app/core/async/clock.h"
#include "app/core/async/task_helpers.h"
#include "app/core/calls/signaling_crypto.h"
#include "app/core/calls/webrtc/gst/media_engine.h"
#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "td_stand_in/td_json_builders.h"
#include "world/world.h"

#include <QCoro/QCoroTask>

namespace norvel::journeys {

using stand_in::Json;

CallPeer::CallPeer(const world::World& world, stand_in::TdStandIn& standIn, std::int64_t callId, const std::string& key)
    : world_(world), standIn_(standIn), callId_(callId), clock_(std::make_unique<SystemClock>()) {
  // Acknowledgements and resends go out when the packet layer asks for them.
  const std::weak_ptr<bool> alive = alive_;
  crypto_ = std::make_unique<SignalingCrypto>(
      false, QByteArray::fromBase64(QByteArray::fromStdString(key)),
      [this, alive](int delayMs, int cause) {
        // Even a delay of 0 runs from the event loop, so prepareService() is never entered from
        // inside the crypto call that asked for it.
        QTimer::singleShot(delayMs, this, [this, alive, cause] {
          if (alive.expired()) return;
          if (const std::optional<QByteArray> packet = crypto_->prepareService(cause)) sendPacket(*packet);
        });
      },
      *clock_);
  engine_ = std::make_unique<webrtc::gst::MediaEngine>(std::make_unique<webrtc::TestSourceFactory>(0, 660.0));
  webrtc::RtcConfiguration configuration;
  configuration.localAddresses = {QStringLiteral("127.0.0.1")};
  peer_ = engine_->createPeerConnection(configuration);
  connect(peer_.get(), &webrtc::PeerConnection::iceCandidate, this, [this](const webrtc::IceCandidate& candidate) {
    if (candidate.candidate.isEmpty()) return;
    send(Json{{"@type", "candidate"},
              {"sdp", candidate.candidate.toStdString()},
              {"mid", candidate.sdpMid.isEmpty() ? std::string("0") : candidate.sdpMid.toStdString()},
              {"mline", candidate.sdpMLineIndex}});
  });
  connect(&poller_, &QTimer::timeout, this, [this] { poll(); });
  // Started last, because poll() needs crypto_ and peer_ in place.
  poller_.start(5);
}

CallPeer::~CallPeer() {
  // Expires the token before anything is torn down, so a coroutine resuming from here on leaves
  // without using the members.
  alive_.reset();
  poller_.stop();
  if (peer_) peer_->close();
  peer_.reset();
  if (tone_) tone_->release();
}

bool CallPeer::connected() const { return peer_ && peer_->connectionState() == webrtc::PeerConnectionState::Connected; }

void CallPeer::poll() {
  const std::vector<Json> sent = world_.received("sendCallSignalingData");
  // seen_ keeps its place between polls: with 3 requests handled and 5 received, this pass takes
  // indexes 3 and 4. Requests of other calls are counted too, so they are skipped once.
  for (; seen_ < sent.size(); ++seen_) {
    const Json& request = sent[seen_];
    if (stand_in::int64Of(request.value("call_id", Json(0))) != callId_) continue;
    const QByteArray packet = QByteArray::fromBase64(QByteArray::fromStdString(request.value("data", std::string())));
    for (const QByteArray& message : crypto_->handleIncoming(packet)) handle(message);
  }
}

void CallPeer::handle(const QByteArray& bytes) {
  // With exceptions off, bytes that are not JSON give a discarded value, which the object check
  // below turns away.
  const Json message = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (!message.is_object()) return;
  const std::string type = message.value("@type", std::string());
  const std::weak_ptr<bool> alive = alive_;
  if (type == "candidate") {
    if (!remoteSet_) {
      // A candidate can't be applied before the remote description, so it waits here until the
      // offer is set.
      pendingCandidates_.push_back(message);
      return;
    }
    webrtc::IceCandidate candidate{QString::fromStdString(message.value("sdp", std::string())),
                                   QString::fromStdString(message.value("mid", std::string("0"))),
                                   message.value("mline", 0)};
    spawn(peer_->addIceCandidate(std::move(candidate)), "call peer candidate");
    return;
  }
  if (type != "offer") return;
  const QString sdp = QString::fromStdString(message.value("sdp", std::string()));
  // The lambda captures nothing: the coroutine frame keeps its parameters, while captures would
  // die with the temporary closure at the first suspension.
  spawn(
      [](CallPeer* self, std::weak_ptr<bool> alive, QString sdp) -> QCoro::Task<void> {
        // The tone is captured once and its tracks added before the answer is created, so that the
        // answer covers them; a later offer reuses them.
        if (!self->tone_) {
          webrtc::MediaConstraints constraints;
          constraints.audio = webrtc::AudioConstraints{true, true, true};
          auto capturing = self->engine_->getUserMedia(constraints);
          std::shared_ptr<webrtc::MediaStream> tone = co_await capturing;
          if (alive.expired()) co_return;
          self->tone_ = tone;
          for (const auto& track : tone->audioTracks()) self->peer_->addTrack(track, tone);
        }
        auto setting = self->peer_->setRemoteDescription({QStringLiteral("offer"), sdp});
        co_await setting;
        if (alive.expired()) co_return;
        // Set before the replay, or handle() would queue the held candidates again.
        self->remoteSet_ = true;
        for (const Json& held : std::exchange(self->pendingCandidates_, {}))
          self->handle(QByteArray::fromStdString(held.dump()));
        auto answering = self->peer_->createAnswer();
        const webrtc::SessionDescription answer = co_await answering;
        if (alive.expired()) co_return;
        auto applying = self->peer_->setLocalDescription(answer);
        co_await applying;
        if (alive.expired()) co_return;
        self->send(Json{{"@type", "answer"}, {"sdp", answer.sdp.toStdString()}});
        self->answered_ = true;
      }(this, alive, sdp),
      "call peer answer");
}

void CallPeer::send(const Json& message) {
  if (const std::optional<QByteArray> packet = crypto_->prepareMessage(QByteArray::fromStdString(message.dump()))) {
    sendPacket(*packet);
  }
}

void CallPeer::sendPacket(const QByteArray& packet) {
  standIn_.push(
      world_.client(),
      Json{{"@type", "updateNewCallSignalingData"}, {"call_id", callId_}, {"data", packet.toBase64().toStdString()}});
}

}  // namespace norvel::journeys
