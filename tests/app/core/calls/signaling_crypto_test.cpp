/*
 * Tests the encrypted message channel of a call: packing, acknowledging, resending and the refusal
 * of packets that do not belong. Party wraps a SignalingCrypto, arms a timer on the shared
 * ManualClock for each service request and sends what prepareService() then yields. Packets move
 * only when a test takes them from one outbox and gives them to the other side's receive(), so
 * loss, repetition and delay are in the test's hands. encryptPacket() and decryptPacket() let the
 * tests build records themselves and read what was sent, always with the key offset of the sending
 * side.
 */
#include "app/core/calls/signaling_crypto.h"

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>

namespace norvel {
namespace {

using namespace std::chrono_literals;
using signaling_detail::decryptPacket;
using signaling_detail::encryptPacket;
using signaling_detail::keyOffset;

// The fixed seed gives the same bytes on every call, so two parties built separately share one
// key.
QByteArray testKey() {
  QByteArray key(SignalingCrypto::kKeySize, '\0');
  std::mt19937 random(42);
  for (auto& byte : key) byte = char(random());
  return key;
}

// The highest byte comes first: 0x40000001 becomes the bytes 40 00 00 01.
QByteArray word(std::uint32_t w) {
  QByteArray out;
  out.append(char(w >> 24)).append(char(w >> 16)).append(char(w >> 8)).append(char(w));
  return out;
}

// A message record is a sequence word, the type byte 0x7F, the length and the body, which makes 9
// bytes around the body. The size tests below count on that.
QByteArray messageRecord(std::uint32_t sequenceWord, const QByteArray& body) {
  return word(sequenceWord) + char(0x7F) + word(std::uint32_t(body.size())) + body;
}

// One party of a call: answers service requests with timers on the shared clock, as a call does.
struct Party {
  // The callback captures this and writes to requests, which is declared after crypto. It may
  // therefore run only once the whole Party has been constructed.
  Party(bool outgoing, ManualClock& clock)
      : clock(clock),
        crypto(
            outgoing, testKey(), [this](int delay, int cause) { request(delay, cause); }, clock) {}

  // Even a delay of 0 goes through the clock, so nothing is sent before the test advances it.
  // prepareService() may find nothing to send when the timer fires, and then no packet leaves.
  void request(int delay, int cause) {
    requests.emplace_back(delay, cause);
    timers[cause] = clock.singleShot(std::chrono::milliseconds(delay), &context, [this, cause] {
      if (auto packet = crypto.prepareService(cause)) send(*packet);
    });
  }
  // All packets a Party sends pass through here, so the size limit is checked for each. Tests may
  // empty the outbox, while sentPackets keeps the total.
  void send(const QByteArray& packet) {
    EXPECT_LE(packet.size(), SignalingCrypto::kMaxOutgoingPacket);
    outbox.push_back(packet);
    ++sentPackets;
  }
  void sendMessage(const QByteArray& message) {
    if (auto packet = crypto.prepareMessage(message)) send(*packet);
  }
  void receive(const QByteArray& packet) {
    for (auto& message : crypto.handleIncoming(packet)) received.push_back(message);
  }

  ManualClock& clock;
  QObject context;
  std::map<int, Clock::TimerHandle> timers;
  SignalingCrypto crypto;
  std::vector<QByteArray> outbox;
  std::vector<QByteArray> received;
  std::vector<std::pair<int, int>> requests;
  int sentPackets = 0;
};

// The plaintext a packet from `party` carries, read as its peer would.
QByteArray plaintextFrom(bool senderOutgoing, const QByteArray& packet) {
  auto plain = decryptPacket(testKey(), keyOffset(senderOutgoing), packet);
  EXPECT_TRUE(plain.has_value());
  // EXPECT_TRUE does not stop the test, so a failed decryption goes on as an empty text instead of
  // reading an empty optional.
  return plain.value_or(QByteArray());
}

// Computed outside the program by data/signaling_vectors.py (hashlib's SHA-256 and the
// cryptography package's AES-256-CTR) for the key bytes (7 i + 3) mod 256 and the first record
// a side sends: sequence word 0x40000001, type 0x7F, the length and the message.
const char* const kVectorMessage =
    R"({"@type":"candidate","sdpMid":"0","candidate":"candidate:1 1 udp 2122260223 10.0.0.2 51000 typ host"})";
const char* const kVectorCreator =  // x = 128
    "367e7d54b6a972c63bd75500892e08168ebdf06b4a62045945d1647295ff927354714205caf539603bf37141f8477922"
    "b377053ac3a134bce8df1fe1c92ecfd299fb11c71a81d90e5ec880d34fe7602e8b2f08fd67bdc1aae2edf75f3b237acb"
    "9ad3b0d10e2aa2d49df1722175b724243898080dda5a2da48f3c3d837451";
const char* const kVectorOther =  // x = 136
    "281c91943167a1e0b4265e0f26e1603464fafcc534c7df67121c25366c72b7b3426ff27c0eb2f180c1153ae743140083"
    "7867a3381cce4192a641f09a21c7e0decc5bcfe7be9353344be164475242ca6ce350260fcaf56a30421c3825a52b991b"
    "abfb476c684174163683c12d459506df2a2a7e9eff9dc1abec28790fec84";

QByteArray vectorKey() {
  QByteArray key(SignalingCrypto::kKeySize, '\0');
  // The formula has to match the one the vectors were made with: the bytes start 3, 10, 17, reach
  // 255 at index 36 and continue with 6, since 262 mod 256 is 6.
  for (int i = 0; i < key.size(); ++i) key[i] = char((7 * i + 3) % 256);
  return key;
}

TEST(SignalingCryptoTest, PacketsMatchVectorsComputedOutsideTheProgram) {
  struct Case {
    bool creator;
    int x;
    const char* packet;
  };
  const QByteArray plaintext = messageRecord(0x40000001u, kVectorMessage);
  // Both directions are needed because the offset into the key differs: 128 for packets of the
  // creating side and 136 for those of the other.
  for (const Case& c : {Case{true, 128, kVectorCreator}, Case{false, 136, kVectorOther}}) {
    SCOPED_TRACE(c.x);
    const QByteArray expected = QByteArray::fromHex(c.packet);
    EXPECT_EQ(keyOffset(c.creator), c.x);
    EXPECT_EQ(encryptPacket(vectorKey(), c.x, plaintext).toHex(), expected.toHex());
    EXPECT_EQ(decryptPacket(vectorKey(), c.x, expected), plaintext);
    // The first message a side sends is exactly that packet, and the other side reads it.
    ManualClock clock;
    SignalingCrypto sender(
        c.creator, vectorKey(), [](int, int) {}, clock);
    const auto sent = sender.prepareMessage(kVectorMessage);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->toHex(), expected.toHex());
    SignalingCrypto receiver(
        !c.creator, vectorKey(), [](int, int) {}, clock);
    EXPECT_EQ(receiver.handleIncoming(expected), std::vector<QByteArray>{kVectorMessage});
    // A side never reads its own direction.
    SignalingCrypto same(
        c.creator, vectorKey(), [](int, int) {}, clock);
    EXPECT_TRUE(same.handleIncoming(expected).empty());
  }
}

TEST(SignalingCryptoTest, FirstMessageIsAcknowledgedAtOnceInAServicePacket) {
  ManualClock clock;
  Party caller(true, clock);
  Party callee(false, clock);

  caller.sendMessage("{\"a\":1}");
  ASSERT_EQ(caller.outbox.size(), 1u);
  EXPECT_EQ(plaintextFrom(true, caller.outbox[0]), messageRecord(0x40000001, "{\"a\":1}"));

  callee.receive(caller.outbox[0]);
  EXPECT_EQ(callee.received, std::vector<QByteArray>{"{\"a\":1}"});
  // The pair is delay and cause: 0 ms asks for an immediate packet, which leaves once the clock is
  // advanced by 0 ms.
  EXPECT_EQ(callee.requests, (std::vector<std::pair<int, int>>{{0, 0}}));

  clock.advance(0ms);
  ASSERT_EQ(callee.outbox.size(), 1u);
  // The service packet has its own counter, 1, and the type 0xFE. Behind them, the acknowledgement
  // repeats the sequence word of the message, followed by 0xFF.
  EXPECT_EQ(plaintextFrom(false, callee.outbox[0]), word(0x00000001) + char(0xFE) + word(0x40000001) + char(0xFF));

  // The acknowledgement ends the caller's resends: its resend timer finds nothing to send.
  caller.receive(callee.outbox[0]);
  clock.advance(20s);
  EXPECT_EQ(caller.sentPackets, 1);
}

TEST(SignalingCryptoTest, MessageWhileAnotherWaitsResendsAllInOneServicePacket) {
  ManualClock clock;
  Party caller(true, clock);
  caller.sendMessage("one");
  clock.advance(1s);
  caller.sendMessage("two");
  ASSERT_EQ(caller.outbox.size(), 2u);
  // The two messages used counters 1 and 2, so this packet is number 3. Inside it the messages
  // keep their original sequence words, by which the receiver can tell a repeat.
  EXPECT_EQ(plaintextFrom(true, caller.outbox[1]),
            word(0x00000003) + char(0xFE) + messageRecord(0x40000001, "one") + messageRecord(0x40000002, "two"));

  // The resend timer armed by the first message fires 5 s after it; both are due by then.
  clock.advance(3900ms);
  EXPECT_EQ(caller.outbox.size(), 2u);
  clock.advance(100ms);
  ASSERT_EQ(caller.outbox.size(), 3u);
  // A repeat goes out under a new packet counter, 4, since a packet with a counter already used
  // would be refused.
  EXPECT_EQ(plaintextFrom(true, caller.outbox[2]),
            word(0x00000004) + char(0xFE) + messageRecord(0x40000001, "one") + messageRecord(0x40000002, "two"));
}

TEST(SignalingCryptoTest, ResentMessageIsDeliveredOnceButAcknowledgedAgain) {
  ManualClock clock;
  Party caller(true, clock);
  Party callee(false, clock);
  caller.sendMessage("hello");
  callee.receive(caller.outbox[0]);
  clock.advance(0ms);  // the callee's acknowledgement is lost
  clock.advance(5s);   // the caller resends
  ASSERT_EQ(caller.outbox.size(), 2u);
  callee.receive(caller.outbox[1]);
  EXPECT_EQ(callee.received, std::vector<QByteArray>{"hello"});
  // Seen before: no immediate packet, the 5 s acknowledgement timer instead.
  EXPECT_EQ(callee.requests.back(), std::make_pair(5000, 1));
  clock.advance(5s);
  ASSERT_EQ(callee.outbox.size(), 2u);
  // The first packet in the outbox is the lost one; this is the second, with counter 2 and the
  // same acknowledgement.
  EXPECT_EQ(plaintextFrom(false, callee.outbox[1]), word(0x00000002) + char(0xFE) + word(0x40000001) + char(0xFF));
}

TEST(SignalingCryptoTest, RejectsForeignDamagedRepeatedAndOutOfWindowPackets) {
  ManualClock clock;
  Party caller(true, clock);
  Party callee(false, clock);
  caller.sendMessage("x");
  const QByteArray packet = caller.outbox[0];

  QByteArray damaged = packet;
  // Byte 20 lies behind the first 16 bytes, in the part that carries the plaintext. One changed
  // bit there must make the whole packet fail.
  damaged[20] = char(damaged[20] ^ 1);
  QByteArray wrongKey = testKey();
  wrongKey[200] = char(wrongKey[200] ^ 1);

  caller.receive(packet);  // its own direction
  callee.receive(damaged);
  callee.receive(encryptPacket(wrongKey, keyOffset(true), messageRecord(0x40000001, "x")));
  EXPECT_TRUE(caller.received.empty());
  EXPECT_TRUE(callee.received.empty());
  // A refused packet does not even ask for a service packet, so the sender gets no sign of it.
  EXPECT_TRUE(callee.requests.empty());

  // The same packet twice: the second one has a counter already seen and delivers nothing.
  callee.receive(packet);
  callee.receive(packet);
  EXPECT_EQ(callee.received.size(), 1u);

  // The window of 64 counters below the largest accepted one.
  const auto plainPacket = [](std::uint32_t counter) {
    return encryptPacket(testKey(), keyOffset(true), messageRecord(counter, "c" + QByteArray::number(counter)));
  };
  struct Case {
    std::uint32_t counter;
    bool accepted;
  };
  // After 100, counter 36 is refused because 100 - 64 = 36 is just outside the window, while 37 is
  // the lowest one inside. The second 37 is a repeat. After 164 the limit moves to 100, so 101 is
  // now the lowest that can be taken.
  for (const Case& c : {Case{100, true}, Case{36, false}, Case{37, true}, Case{99, true}, Case{37, false},
                        Case{164, true}, Case{100, false}, Case{101, true}}) {
    const auto before = callee.received.size();
    callee.receive(plainPacket(c.counter));
    EXPECT_EQ(callee.received.size() - before, c.accepted ? 1u : 0u) << c.counter;
  }
}

TEST(SignalingCryptoTest, SizeLimits) {
  ManualClock clock;
  Party caller(true, clock);
  Party callee(false, clock);

  // The largest message still fits a service packet when it has to be resent.
  caller.sendMessage(QByteArray(16354, 'm'));
  EXPECT_FALSE(caller.crypto.prepareMessage(QByteArray(16355, 'm')).has_value());
  caller.sendMessage("after");
  ASSERT_EQ(caller.outbox.size(), 2u);
  // Resent in a service packet, the message needs 16 bytes in front, 5 for the service header, 9
  // for its record and 16354 for the body: 16384 in all. The first sending has no service header
  // and is 5 bytes smaller.
  EXPECT_EQ(caller.outbox[0].size(), 16384 - 5);
  // "after" waits behind the big message until that one is acknowledged.
  for (int round = 0; round < 3; ++round) {
    // std::exchange() empties the outbox as it hands over the packets, so each is carried once. A
    // round delivers them, lets the acknowledgement return and then gives the 5 s timers time to
    // fire.
    for (const auto& packet : std::exchange(caller.outbox, {})) callee.receive(packet);
    clock.advance(0ms);
    for (const auto& packet : std::exchange(callee.outbox, {})) caller.receive(packet);
    clock.advance(5s);
  }
  EXPECT_EQ(callee.received, (std::vector<QByteArray>{QByteArray(16354, 'm'), "after"}));
  callee.received.clear();

  struct Case {
    qsizetype packetSize;
    bool accepted;
  };
  // Starts well above the counters used so far, so that only the size can decide whether a packet
  // is taken.
  std::uint32_t counter = 100;
  for (const Case& c : {Case{20, false}, Case{131072, true}, Case{131073, false}}) {
    ++counter;
    // 16 bytes in front of the encrypted part and 9 of record header. For a packet of 20 bytes
    // this gives -5, so that case uses four plain bytes instead of a record.
    const qsizetype bodySize = c.packetSize - 16 - 9;
    const QByteArray plain =
        bodySize >= 0 ? messageRecord(counter, QByteArray(bodySize, 'b')) : QByteArray(c.packetSize - 16, '\0');
    const auto before = callee.received.size();
    callee.receive(encryptPacket(testKey(), keyOffset(true), plain));
    EXPECT_EQ(callee.received.size() - before, c.accepted ? 1u : 0u) << c.packetSize;
  }
  // The smallest packet carries no message; its counter still enters the window.
  const QByteArray smallest = encryptPacket(testKey(), keyOffset(true), word(200) + char(0xFE));
  // 16 + 4 + 1: a sequence word and a type are the least a packet can hold, which is why 20 bytes
  // were refused above.
  ASSERT_EQ(smallest.size(), 21);
  callee.receive(smallest);
  // Counter 200 was used up by the packet without a message, so this one counts as a repeat.
  callee.receive(encryptPacket(testKey(), keyOffset(true), messageRecord(200, "again")));
  callee.receive(encryptPacket(testKey(), keyOffset(true), messageRecord(201 + 5, "new")));
  EXPECT_EQ(callee.received.back(), "new");
  EXPECT_EQ(std::count(callee.received.begin(), callee.received.end(), "again"), 0);
}

TEST(SignalingCryptoTest, UnreadableRecordsEndReadingWithoutLosingEarlierMessages) {
  ManualClock clock;
  struct Case {
    const char* name;
    QByteArray plaintext;
    std::vector<QByteArray> delivered;
    bool requestsService;
  };
  // In each row the first message is delivered, whatever follows it. A service packet is requested
  // only where the packet could be read to its end. 0x100001 is one byte above 1 MiB, and in the
  // last row counter 6 lies above the packet's own 5.
  const std::vector<Case> cases = {
      {"single-message flag",
       word(0x80000000 | 0x40000001) + char(0x7F) + word(1) + "a" + messageRecord(0x40000002, "b"),
       {"a"},
       false},
      {"length above 1 MiB",
       messageRecord(0x40000001, "a") + word(0x40000002) + char(0x7F) + word(0x100001) + "b",
       {"a"},
       false},
      {"length past the end",
       messageRecord(0x40000001, "a") + word(0x40000002) + char(0x7F) + word(10) + "b",
       {"a"},
       false},
      {"unknown type", messageRecord(0x40000001, "a") + word(0x40000002) + char(0x10), {"a"}, false},
      {"empty record after the first", messageRecord(0x40000001, "a") + word(2) + char(0xFE), {"a"}, false},
      {"two messages read in full", messageRecord(0x40000001, "a") + messageRecord(0x40000002, "b"), {"a", "b"}, true},
      {"later unflagged record above the packet counter",
       word(5) + char(0xFE) + messageRecord(4, "old") + messageRecord(6, "ahead"),
       {"old"},
       false},
  };
  for (const auto& c : cases) {
    // A fresh receiver for each row, since the rows reuse the same counters and would otherwise be
    // refused as repeats.
    Party callee(false, clock);
    callee.receive(encryptPacket(testKey(), keyOffset(true), c.plaintext));
    EXPECT_EQ(callee.received, c.delivered) << c.name;
    EXPECT_EQ(!callee.requests.empty(), c.requestsService) << c.name;
  }
}

TEST(SignalingCryptoTest, AcknowledgementsThatDoNotFitWaitForTheNextPacket) {
  ManualClock clock;
  Party caller(true, clock);
  Party callee(false, clock);
  // 3,400 acknowledgements need 17,000 bytes: more than one packet holds.
  QByteArray plain = word(1) + char(0xFE);
  // An empty message still takes 9 bytes, so the packet has 16 + 5 + 30600 = 30621 bytes, well
  // below the 131072 accepted on the way in. These records carry the bit 0x40000000 and may have
  // counters above the packet's own.
  for (std::uint32_t c = 1; c <= 3400; ++c) plain += messageRecord(0x40000000 | c, "");
  callee.receive(encryptPacket(testKey(), keyOffset(true), plain));
  ASSERT_EQ(callee.received.size(), 3400u);
  clock.advance(0ms);
  ASSERT_EQ(callee.outbox.size(), 1u);
  const QByteArray first = plaintextFrom(false, callee.outbox[0]);
  EXPECT_LE(16 + first.size(), 16384);
  // The packet is filled as far as it goes: 3272 acknowledgements of 5 bytes and 21 bytes around
  // them make 16381, and one more would need 16386. The other 128 are left for the next packet.
  EXPECT_GT(16 + first.size() + 5, 16384);
  auto second = callee.crypto.prepareService(0);
  ASSERT_TRUE(second.has_value());
  const QByteArray rest = plaintextFrom(false, *second);
  // The 5 bytes taken off each packet are its sequence word and type.
  EXPECT_EQ((first.size() - 5) / 5 + (rest.size() - 5) / 5, 3400);
  EXPECT_EQ(rest.right(5), word(0x40000000 | 3400) + char(0xFF));
}

// Both parties exchange messages over a channel that drops, duplicates and reorders packets;
// every message arrives exactly once, and once the channel heals the resends stop.
TEST(SignalingCryptoTest, RoundTripOverLossyDuplicatingReorderingChannel) {
  ManualClock clock;
  Party caller(true, clock);
  Party callee(false, clock);
  std::mt19937 random(7);
  struct InFlight {
    Clock::TimePoint at;
    Party* to;
    QByteArray packet;
  };
  std::vector<InFlight> channel;
  bool lossy = true;
  const auto carry = [&](Party& from, Party& to) {
    for (auto& packet : from.outbox) {
      // Of ten packets about three are lost; of the rest about one in five is doubled. The seed is
      // fixed, so each run meets the same losses.
      const int copies = !lossy ? 1 : (random() % 10 < 3 ? 0 : (random() % 10 < 2 ? 2 : 1));
      for (int i = 0; i < copies; ++i) {
        // Each copy draws its own delay of up to 2499 ms. Steps are 100 ms apart, so later packets
        // can overtake earlier ones.
        channel.push_back({clock.now() + std::chrono::milliseconds(random() % 2500), &to, packet});
      }
    }
    from.outbox.clear();
  };
  const auto step = [&] {
    clock.advance(100ms);
    carry(caller, callee);
    carry(callee, caller);
    // The packets due are first taken out of the channel and then delivered, so none can be
    // delivered again in a later step.
    std::vector<InFlight> due;
    std::erase_if(channel, [&](InFlight& f) {
      if (f.at > clock.now()) return false;
      due.push_back(std::move(f));
      return true;
    });
    for (auto& f : due) f.to->receive(f.packet);
  };

  std::vector<QByteArray> fromCaller;
  std::vector<QByteArray> fromCallee;
  for (int i = 0; i < 40; ++i) {
    fromCaller.push_back("{\"caller\":" + QByteArray::number(i) + "}");
    fromCallee.push_back("{\"callee\":" + QByteArray::number(i) + "}");
    caller.sendMessage(fromCaller.back());
    if (i % 2 == 0) callee.sendMessage(fromCallee.back());
    if (i % 2 == 1) callee.sendMessage(fromCallee.back());
    for (int s = 0; s < 7; ++s) step();
  }
  // 60 s more with losses, then 30 s without, enough for the 5 s timers to repeat what is still
  // unacknowledged.
  for (int s = 0; s < 600; ++s) step();
  lossy = false;
  for (int s = 0; s < 300; ++s) step();

  const auto sorted = [](std::vector<QByteArray> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // The order of arrival is not part of the promise, so both lists are sorted. Equal lists still
  // rule out a lost message as well as a doubled one.
  EXPECT_EQ(sorted(callee.received), sorted(fromCaller));
  EXPECT_EQ(sorted(caller.received), sorted(fromCallee));

  const int callerSent = caller.sentPackets;
  const int calleeSent = callee.sentPackets;
  // Another 30 s without a single packet shows that no message is waiting for its acknowledgement
  // and that acknowledgements do not call forth further ones.
  for (int s = 0; s < 300; ++s) step();
  EXPECT_EQ(caller.sentPackets, callerSent);
  EXPECT_EQ(callee.sentPackets, calleeSent);
}

}  // namespace
}  // namespace norvel
