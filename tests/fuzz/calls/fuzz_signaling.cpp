// Feeds arbitrary plaintexts, sealed with the peer's key so they pass the message-key check,
// and arbitrary raw packets to the signalling packet reader.
#include "app/core/calls/signaling_crypto.h"

#include <cstddef>
#include <cstdint>

namespace {

// Time stands still at 100 seconds and singleShot drops its callback, so no timer fires and a
// given input meets the same clock on every run.
class FixedClock final : public norvel::Clock {
 public:
  TimePoint now() const override { return TimePoint(std::chrono::seconds(100)); }
  Duration sinceBoot() const override { return std::chrono::seconds(100); }
  std::int64_t wallMs() const override { return 100000; }
  TimerHandle singleShot(Duration, QObject*, std::function<void()>) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const FixedClock clock;
  QByteArray key(norvel::SignalingCrypto::kKeySize, '\0');
  // Wraps modulo 256: bytes run 7, 38, 69, and i = 9 gives 286, stored as 30.
  for (int i = 0; i < key.size(); ++i) key[i] = char(i * 31 + 7);
  // Built anew for each input, so no packet state carries over between runs.
  norvel::SignalingCrypto receiver(
      false, key, [](int, int) {}, clock);
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  receiver.handleIncoming(input);
  if (input.size() >= 5) {
    // Sealed with the offset for true, since the receiver was built with false.
    const QByteArray packet =
        norvel::signaling_detail::encryptPacket(key, norvel::signaling_detail::keyOffset(true), input);
    receiver.handleIncoming(packet);
    // The same packet again, now meeting the state its first delivery left.
    receiver.handleIncoming(packet);
  }
  receiver.prepareService(norvel::SignalingCrypto::kSendNow);
  receiver.prepareMessage(input);
  return 0;
}
