// The packet layer of call signalling on 16,000-byte messages: one side frames and encrypts a
// message, the other checks and decrypts it and acknowledges it, the first takes the
// acknowledgement (target: 50 MB/s of message text on one core). The baseline is one bare
// AES-256-CTR pass over the same bytes, the least any encryption must do.
#include "app/core/async/clock.h"
#include "app/core/calls/signaling_crypto.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace norvel {
namespace {

constexpr int kMessageSize = 16000;
constexpr int kRounds = 4000;

QByteArray randomBytes(int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (char& c : bytes) c = char(QRandomGenerator::global()->bounded(256));
  return bytes;
}

// Seconds for `rounds` message round trips through two packet layers.
double packetLayerSeconds(int rounds, const QByteArray& message) {
  ManualClock clock;
  const QByteArray key = randomBytes(SignalingCrypto::kKeySize);
  bool ackAsked = false;
  SignalingCrypto sender(
      true, key, [](int, int) {}, clock);
  SignalingCrypto receiver(
      false, key, [&](int delay, int) { ackAsked = ackAsked || delay == 0; }, clock);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    const auto packet = sender.prepareMessage(message);
    if (!packet) throw std::runtime_error("message did not fit");
    const auto messages = receiver.handleIncoming(*packet);
    if (messages.size() != 1) throw std::runtime_error("message lost");
    if (ackAsked) {
      ackAsked = false;
      if (const auto ack = receiver.prepareService(SignalingCrypto::kSendNow)) sender.handleIncoming(*ack);
    }
    benchmark::DoNotOptimize(messages.front().constData());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double bareCtrSeconds(int rounds, const QByteArray& message) {
  const QByteArray key = randomBytes(32);
  const QByteArray iv = randomBytes(16);
  QByteArray out(message.size(), Qt::Uninitialized);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    int written = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(iv.constData()));
    EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                      reinterpret_cast<const unsigned char*>(message.constData()), int(message.size()));
    benchmark::DoNotOptimize(out.constData());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SignalingThroughput(benchmark::State& state) {
  const QByteArray message = randomBytes(kMessageSize);
  for (auto _ : state) {
    const double bare = bareCtrSeconds(kRounds, message);
    const double layer = packetLayerSeconds(kRounds, message);
    const double megabytes = double(kMessageSize) * kRounds / 1e6;
    state.counters["layer_MBps"] = megabytes / layer;
    state.counters["bare_ctr_MBps"] = megabytes / bare;
    std::printf(
        "signalling packets: %.0f MB/s of 16,000-byte messages (target 50); one bare AES-256-CTR pass "
        "%.0f MB/s; ratio %.3f\n",
        megabytes / layer, megabytes / bare, bare / layer);
  }
}
BENCHMARK(BM_SignalingThroughput)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvel
