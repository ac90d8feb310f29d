#include "app/core/calls/signaling_crypto.h"

#include "app/core/crypto/libcrypto.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace norvel {
namespace {

constexpr std::uint32_t kSingleMessage = 0x80000000u;
constexpr std::uint32_t kNeedsAck = 0x40000000u;
constexpr std::uint32_t kCounterMask = 0x3FFFFFFFu;
constexpr char kTypeMessage = char(0x7F);
constexpr char kTypeEmpty = char(0xFE);
constexpr char kTypeAck = char(0xFF);
constexpr std::uint32_t kMaxIncomingMessage = 0x100000;
constexpr int kMessageKeySize = 16;
constexpr int kEmptyRecordSize = 5;
constexpr auto kResendAfter = std::chrono::milliseconds(3000);
constexpr int kResendPeriodMs = 5000;
constexpr int kAckDelayMs = 5000;
constexpr std::int64_t kSeenMessagesWindow = 1024;

void appendWord(QByteArray& out, std::uint32_t word) {
  out.append(char(word >> 24)).append(char(word >> 16)).append(char(word >> 8)).append(char(word));
}

std::uint32_t readWord(const QByteArray& in, qsizetype at) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.constData() + at);
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

QByteArray sha256(std::initializer_list<QByteArrayView> parts) {
  const libcrypto::Functions& crypto = libcrypto::functions();
  std::unique_ptr<EVP_MD_CTX, decltype(crypto.digestFree)> ctx(crypto.digestNew(), crypto.digestFree);
  QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
  unsigned int size = 0;
  if (!ctx || crypto.digestInit(ctx.get(), crypto.sha256Method(), nullptr) != 1) {
    throw std::runtime_error("sha-256 unavailable");
  }
  for (const auto& part : parts) {
    if (crypto.digestUpdate(ctx.get(), part.data(), size_t(part.size())) != 1) {
      throw std::runtime_error("sha-256 failed");
    }
  }
  if (crypto.digestFinal(ctx.get(), reinterpret_cast<unsigned char*>(digest.data()), &size) != 1) {
    throw std::runtime_error("sha-256 failed");
  }
  return digest;
}

QByteArray messageKey(const QByteArray& key, int x, const QByteArray& plaintext) {
  return sha256({QByteArrayView(key).sliced(88 + x, 32), plaintext}).sliced(8, kMessageKeySize);
}

QByteArray aesCtr(const QByteArray& key, int x, const QByteArray& msgKey, QByteArrayView data) {
  const QByteArray a = sha256({msgKey, QByteArrayView(key).sliced(x, 36)});
  const QByteArray b = sha256({QByteArrayView(key).sliced(x + 40, 36), msgKey});
  const QByteArray aesKey = a.sliced(0, 8) + b.sliced(8, 16) + a.sliced(24, 8);
  const QByteArray iv = b.sliced(0, 4) + a.sliced(8, 8) + b.sliced(24, 4);

  const libcrypto::Functions& crypto = libcrypto::functions();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(crypto.cipherFree)> ctx(crypto.cipherNew(), crypto.cipherFree);
  QByteArray out(data.size(), Qt::Uninitialized);
  int written = 0;
  int finalWritten = 0;
  // OpenSSL's CTR mode increments the whole 16-byte block as one big-endian number.
  if (!ctx ||
      crypto.encryptInit(ctx.get(), crypto.aes256Ctr(), nullptr,
                         reinterpret_cast<const unsigned char*>(aesKey.constData()),
                         reinterpret_cast<const unsigned char*>(iv.constData())) != 1 ||
      crypto.encryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                           reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) != 1 ||
      crypto.encryptFinal(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &finalWritten) != 1) {
    throw std::runtime_error("aes-256-ctr failed");
  }
  return out;
}

bool fits(const QByteArray& plaintext, qsizetype extra) {
  return kMessageKeySize + plaintext.size() + extra <= SignalingCrypto::kMaxOutgoingPacket;
}

}  // namespace

namespace signaling_detail {

int keyOffset(bool creatorEncrypts) { return creatorEncrypts ? 128 : 136; }

QByteArray encryptPacket(const QByteArray& key, int x, const QByteArray& plaintext) {
  const QByteArray msgKey = messageKey(key, x, plaintext);
  return msgKey + aesCtr(key, x, msgKey, plaintext);
}

std::optional<QByteArray> decryptPacket(const QByteArray& key, int x, const QByteArray& packet) {
  if (packet.size() < kMessageKeySize) return std::nullopt;
  const QByteArray received = packet.first(kMessageKeySize);
  const QByteArray plaintext = aesCtr(key, x, received, QByteArrayView(packet).sliced(kMessageKeySize));
  const QByteArray expected = messageKey(key, x, plaintext);
  // Every byte is compared, so the time taken tells nothing about where a forgery differs.
  unsigned char difference = 0;
  for (int i = 0; i < kMessageKeySize; ++i) {
    difference |= static_cast<unsigned char>(received[i] ^ expected[i]);
  }
  if (difference != 0) return std::nullopt;
  return plaintext;
}

}  // namespace signaling_detail

SignalingCrypto::SignalingCrypto(bool isOutgoing, QByteArray key, RequestService requestService, const Clock& clock)
    : isOutgoing_(isOutgoing), key_(std::move(key)), requestService_(std::move(requestService)), clock_(clock) {
  if (key_.size() != kKeySize) throw std::invalid_argument("call key must be 256 bytes");
}

SignalingCrypto::~SignalingCrypto() { key_.fill('\0'); }

std::uint32_t SignalingCrypto::nextCounter() {
  counter_ = (counter_ + 1) & kCounterMask;
  return counter_;
}

std::optional<QByteArray> SignalingCrypto::prepareMessage(const QByteArray& message) {
  QByteArray record;
  appendWord(record, nextCounter() | kNeedsAck);
  record.append(kTypeMessage);
  appendWord(record, std::uint32_t(message.size()));
  record.append(message);
  // Room for a service packet's empty record too: a message that could go out alone but never
  // inside a service packet would block every later resend behind it.
  if (!fits(record, kEmptyRecordSize)) return std::nullopt;

  if (notYetAcked_.empty()) {
    QByteArray plaintext = record;
    appendAcksAndResends(plaintext);
    notYetAcked_.push_back({record, clock_.now()});
    // A lone message that is lost must still be resent, even when nothing else is sent.
    if (!resendTimerActive_) {
      resendTimerActive_ = true;
      requestService_(kResendPeriodMs, kResendTimer);
    }
    return signaling_detail::encryptPacket(key_, signaling_detail::keyOffset(isOutgoing_), plaintext);
  }
  notYetAcked_.push_back({record, clock_.now()});
  for (auto& entry : notYetAcked_) entry.lastSent.reset();
  return prepareService(kSendNow);
}

std::optional<QByteArray> SignalingCrypto::prepareService(int cause) {
  if (cause == kAckTimer) ackTimerActive_ = false;
  if (cause == kResendTimer) resendTimerActive_ = false;
  if (notYetAcked_.empty() && acksToSend_.empty()) return std::nullopt;

  QByteArray plaintext;
  appendWord(plaintext, nextCounter());
  plaintext.append(kTypeEmpty);
  appendAcksAndResends(plaintext);
  return signaling_detail::encryptPacket(key_, signaling_detail::keyOffset(isOutgoing_), plaintext);
}

void SignalingCrypto::appendAcksAndResends(QByteArray& plaintext) {
  std::size_t taken = 0;
  while (taken < acksToSend_.size() && fits(plaintext, 5)) {
    appendWord(plaintext, acksToSend_[taken]);
    plaintext.append(kTypeAck);
    ++taken;
  }
  acksToSend_.erase(acksToSend_.begin(), acksToSend_.begin() + std::ptrdiff_t(taken));

  if (notYetAcked_.empty()) return;

  const auto now = clock_.now();
  for (auto& entry : notYetAcked_) {
    const bool due = !entry.lastSent || now >= *entry.lastSent + kResendAfter;
    if (!due || !fits(plaintext, entry.data.size())) break;
    plaintext.append(entry.data);
    entry.lastSent = now;
  }
  if (!resendTimerActive_) {
    resendTimerActive_ = true;
    requestService_(kResendPeriodMs, kResendTimer);
  }
}

std::vector<QByteArray> SignalingCrypto::handleIncoming(const QByteArray& packet) {
  if (packet.size() < kMinIncomingPacket || packet.size() > kMaxIncomingPacket) return {};
  const auto decrypted = signaling_detail::decryptPacket(key_, signaling_detail::keyOffset(!isOutgoing_), packet);
  if (!decrypted) return {};
  const QByteArray& plain = *decrypted;
  const qsizetype size = plain.size();

  std::uint32_t word = readWord(plain, 0);
  const std::int64_t packetCounter = word & kCounterMask;
  if (!registerIncoming(packetCounter)) return {};

  std::vector<QByteArray> result;
  qsizetype p = 4;
  bool additional = false;
  bool firstAck = true;
  bool newAck = false;
  bool complete = false;
  while (true) {
    if ((word & kSingleMessage) && additional) break;
    const char type = plain[p];
    if (type == kTypeEmpty) {
      if (additional) break;
      p += 1;
    } else if (type == kTypeAck) {
      if (!additional) break;
      std::erase_if(notYetAcked_, [word](const Unacked& entry) { return readWord(entry.data, 0) == word; });
      p += 1;
    } else if (type == kTypeMessage) {
      if (size - p < 5) break;
      const std::uint32_t length = readWord(plain, p + 1);
      if (length > kMaxIncomingMessage || p + 5 + qsizetype(length) > size) break;
      const std::int64_t counter = word & kCounterMask;
      bool skip = false;
      if (word & kNeedsAck) {
        const bool notSeen = registerSentAck(counter, firstAck);
        skip = !notSeen;
        firstAck = false;
        if (notSeen) newAck = true;
        if (std::find(acksToSend_.begin(), acksToSend_.end(), word) == acksToSend_.end()) {
          acksToSend_.push_back(word);
        }
      } else if (additional) {
        skip = counter > packetCounter || !registerIncoming(counter);
      }
      if (!skip) result.push_back(plain.sliced(p + 5, length));
      p += 5 + qsizetype(length);
    } else {
      break;
    }

    if (p >= size) {
      complete = true;
      break;
    }
    if ((word & kSingleMessage) || size - p < 5) break;
    word = readWord(plain, p);
    p += 4;
    additional = true;
  }

  if (complete && !acksToSend_.empty()) {
    if (newAck) {
      requestService_(0, kSendNow);
    } else if (!ackTimerActive_) {
      ackTimerActive_ = true;
      requestService_(kAckDelayMs, kAckTimer);
    }
  }
  return result;
}

bool SignalingCrypto::registerIncoming(std::int64_t counter) {
  const std::int64_t largest = incomingCounters_.empty() ? 0 : incomingCounters_.back();
  if (counter + 64 <= largest ||
      std::find(incomingCounters_.begin(), incomingCounters_.end(), counter) != incomingCounters_.end()) {
    return false;
  }
  std::erase_if(incomingCounters_, [counter](std::int64_t e) { return e + 64 <= counter; });
  incomingCounters_.push_back(counter);
  std::sort(incomingCounters_.begin(), incomingCounters_.end());
  return true;
}

bool SignalingCrypto::registerSentAck(std::int64_t counter, bool first) {
  const bool seen = std::find(acksSentCounters_.begin(), acksSentCounters_.end(), counter) != acksSentCounters_.end();
  // Only counters far below are forgotten: a resend of a message that arrived before a newer
  // one must still be recognised, or it would be delivered twice.
  if (first) {
    std::erase_if(acksSentCounters_, [counter](std::int64_t e) { return e + kSeenMessagesWindow <= counter; });
  }
  if (!seen) {
    acksSentCounters_.push_back(counter);
    std::sort(acksSentCounters_.begin(), acksSentCounters_.end());
  }
  return !seen;
}

}  // namespace norvel
