#pragma once

#include "app/core/async/clock.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace norvel {

// The packet layer of one one-to-one call's signalling: frames the call's JSON messages into
// encrypted packets with sequence words, acknowledgements, resends and a replay window.
//
// Owned by its call and used on the UI thread only. It never sends and never starts timers:
// it gives packets to its caller and asks for service packets through `RequestService`
// (delay in milliseconds, cause); the caller replaces a pending request of the same cause and,
// when the delay has passed, calls prepareService(cause) and sends what it gives. Resend
// spacing is measured on the monotonic time of `clock`.
class SignalingCrypto {
 public:
  using RequestService = std::function<void(int delayMs, int cause)>;

  enum ServiceCause : int { kSendNow = 0, kAckTimer = 1, kResendTimer = 2 };

  static constexpr int kKeySize = 256;
  static constexpr int kMaxOutgoingPacket = 16384;
  static constexpr int kMinIncomingPacket = 21;
  static constexpr int kMaxIncomingPacket = 131072;

  // `key` must be the call's 256-byte key (std::invalid_argument otherwise).
  SignalingCrypto(bool isOutgoing, QByteArray key, RequestService requestService, const Clock& clock);
  ~SignalingCrypto();

  SignalingCrypto(const SignalingCrypto&) = delete;
  SignalingCrypto& operator=(const SignalingCrypto&) = delete;

  // The packet that carries `message`, or none when it does not fit one packet.
  std::optional<QByteArray> prepareMessage(const QByteArray& message);
  // A service packet with pending acknowledgements and due resends, or none without either.
  std::optional<QByteArray> prepareService(int cause);
  // The new messages of one received packet, in packet order; a rejected packet gives none.
  std::vector<QByteArray> handleIncoming(const QByteArray& packet);

 private:
  struct Unacked {
    QByteArray data;
    // Empty: due at once.
    std::optional<Clock::TimePoint> lastSent;
  };

  void appendAcksAndResends(QByteArray& plaintext);
  bool registerIncoming(std::int64_t counter);
  bool registerSentAck(std::int64_t counter, bool first);
  std::uint32_t nextCounter();

  bool isOutgoing_;
  QByteArray key_;
  RequestService requestService_;
  const Clock& clock_;

  std::uint32_t counter_ = 0;
  std::vector<std::int64_t> incomingCounters_;
  std::vector<std::uint32_t> acksToSend_;
  std::vector<std::int64_t> acksSentCounters_;
  std::vector<Unacked> notYetAcked_;
  bool resendTimerActive_ = false;
  bool ackTimerActive_ = false;
};

namespace signaling_detail {

// The key offset of the party that encrypts: 128 for the call's creator, 136 for the other.
int keyOffset(bool creatorEncrypts);
// Message key followed by the AES-256-CTR encryption of `plaintext`.
QByteArray encryptPacket(const QByteArray& key, int x, const QByteArray& plaintext);
// The plaintext of `packet` when its message key matches, or none.
std::optional<QByteArray> decryptPacket(const QByteArray& key, int x, const QByteArray& packet);

}  // namespace signaling_detail

}  // namespace norvel
