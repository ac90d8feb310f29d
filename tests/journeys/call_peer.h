#pragma once

// The other end of a one-to-one call for the journeys: the person called, on a media engine of
// its own in this process, answering over 127.0.0.1. It reads the signalling the program sent
// to the world (sendCallSignalingData), decrypts it with the call's key as the receiving side,
// answers the program's offer with its own tone and hands its answer and candidates back as
// TDLib hands the other side's signalling over (updateNewCallSignalingData).
//
// Made by a journey once the world made the call ready, on the UI thread, where it lives and
// works (it looks at what the world received on a short timer); it closes its connection and
// releases its tone when destroyed.
//
//   CallPeer peer(j.world(), j.standIn(), callId, key);   // once the call is ready
//   j.waitUntil([&] { return peer.connected(); });

#include "td_stand_in/td_stand_in.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

namespace norvel {
class SignalingCrypto;
class SystemClock;
namespace webrtc {
class MediaEngine;
class MediaStream;
class PeerConnection;
}  // namespace webrtc
namespace world {
class World;
}

namespace journeys {

class CallPeer final : public QObject {
 public:
  // `key`: the call's encryption key as callStateReady carries it (base64).
  CallPeer(const world::World& world, stand_in::TdStandIn& standIn, std::int64_t callId, const std::string& key);
  ~CallPeer() override;

  bool connected() const;
  // The program's offer came and was answered.
  bool answered() const { return answered_; }

 private:
  void poll();
  void handle(const QByteArray& message);
  void send(const stand_in::Json& message);
  void sendPacket(const QByteArray& packet);

  const world::World& world_;
  stand_in::TdStandIn& standIn_;
  std::int64_t callId_;
  std::unique_ptr<SystemClock> clock_;
  std::unique_ptr<SignalingCrypto> crypto_;
  std::unique_ptr<webrtc::MediaEngine> engine_;
  std::unique_ptr<webrtc::PeerConnection> peer_;
  std::shared_ptr<webrtc::MediaStream> tone_;
  std::vector<stand_in::Json> pendingCandidates_;
  std::size_t seen_ = 0;
  bool remoteSet_ = false;
  bool answered_ = false;
  QTimer poller_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace journeys
}  // namespace norvel
