/*
 * Checks how ChatSounds makes, encodes and plays its short sounds, without a real media player.
 * The playback tests give it a backend that stays idle until the test reports a status, then run
 * the event loop so that waiting plays can finish. The synthesis tests take the samples straight
 * from synthesize and compare lengths, chosen values and edges, and the WAV tests read the encoded
 * bytes back. The last test uses the shared instance and asks which names left a file behind.
 */
#include "app/core/chat_sounds.h"

#include "app/core/async/task_helpers.h"
#include "app/core/media_player.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstring>

namespace norvel {
namespace {

// The one player of a media module that plays nothing and reports only what the test says,
// except for the report of a new source, which comes at once as the real player's does.
class ScriptedBackend final : public MediaBackend {
 public:
  // Not an owner: the constructor sets it and the destructor clears it, so it follows one backend
  // at a time. With two alive, the end of the older would null the pointer to the newer.
  static inline ScriptedBackend* current = nullptr;

  explicit ScriptedBackend(Listener listener) : listener_(std::move(listener)) { current = this; }
  ~ScriptedBackend() override { current = nullptr; }

  static MediaBackend* create(bool, Listener listener) { return new ScriptedBackend(std::move(listener)); }

  // The status is stored before the listener is called, so a listener that asks status() back sees
  // the new value.
  void report(Status status) {
    status_ = status;
    listener_.statusChanged(status);
  }

  // The Loading report runs inside this call, so the listener is entered before setSource returns;
  // the source is stored first for that reason.
  void setSource(const QUrl& source) override {
    source_ = source;
    report(Status::Loading);
  }
  QUrl source() const override { return source_; }
  // Play, pause and stop change only the recorded state and tell the listener nothing, so a test
  // must report the end of a sound itself.
  void play() override { state_ = State::Playing; }
  void pause() override { state_ = State::Paused; }
  void stop() override { state_ = State::Stopped; }
  void setPosition(std::int64_t) override {}
  std::int64_t position() const override { return 0; }
  std::int64_t duration() const override { return 0; }
  void setLoops(int) override {}
  int loops() const override { return 1; }
  void setVolume(float) override {}
  float volume() const override { return 1; }
  void setPlaybackRate(double) override {}
  double playbackRate() const override { return 1; }
  Status status() const override { return status_; }
  State state() const override { return state_; }
  bool hasError() const override { return false; }
  QString errorString() const override { return {}; }
  QSize resolution() const override { return {}; }

 private:
  Listener listener_;
  QUrl source_;
  Status status_ = Status::NoMedia;
  State state_ = State::Stopped;
};

// Everything posted so far and what that posts in turn, to a bound.
void runPostedWork() {
  // A fixed number of turns lets a chain of posted work finish, while work that keeps posting
  // itself cannot hang the test.
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
}

TEST(ChatSoundsTest, ASoundTakenOverEndsWhenItsOwnReportsArriveLate) {
  ChatSounds sounds(MediaModule{&ScriptedBackend::create, {}});
  bool firstDone = false;
  bool secondDone = false;
  // As the program plays them: nobody keeps the finished play.
  whenDone(sounds.play("pop"), nullptr, [&] { firstDone = true; });
  ASSERT_NE(ScriptedBackend::current, nullptr);
  whenDone(sounds.play("ding"), nullptr, [&] { secondDone = true; });
  // Reports of the first sound's loading come only after the second took the player.
  ScriptedBackend::current->report(MediaBackend::Status::Loaded);
  ScriptedBackend::current->report(MediaBackend::Status::Buffered);
  runPostedWork();
  EXPECT_TRUE(firstDone);
  // Loaded and Buffered must not end the second sound; it waits for the EndOfMedia below. The
  // first has ended without any such report, just by losing the player.
  EXPECT_FALSE(secondDone);

  ScriptedBackend::current->report(MediaBackend::Status::EndOfMedia);
  runPostedWork();
  EXPECT_TRUE(secondDone);
}

TEST(ChatSoundsTest, APlayEndsQuietlyWhenItsPlayerGoes) {
  auto sounds = std::make_unique<ChatSounds>(MediaModule{&ScriptedBackend::create, {}});
  bool done = false;
  whenDone(sounds->play("chime"), nullptr, [&] { done = true; });
  runPostedWork();
  // Shows that the play is still pending here, so its end below can only come from destroying its
  // owner.
  ASSERT_FALSE(done);
  sounds.reset();
  runPostedWork();
  EXPECT_TRUE(done);
}

// Reads an unsigned little-endian number of up to four bytes, highest byte first. The bytes 44 AC
// 00 00 (hex) give 0, 0, 0xAC and then 0xAC44, which is 44100.
std::uint32_t le(const QByteArray& bytes, int at, int size) {
  std::uint32_t value = 0;
  // Without the cast to an unsigned byte, a char of 0x80 or more could be sign-extended and
  // overwrite the higher bits.
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | std::uint8_t(bytes[at + i]);
  return value;
}

TEST(ChatSoundsTest, SampleCountsOfEveryRecipe) {
  struct Case {
    const char* name;
    std::size_t samples;
  };
  // Counts are durations at 44100 samples a second: "ding" is 0.5 s, and "click" is 0.025 s, or
  // 1102.5 samples rounded up to 1103. The chime is the sum of its two notes. A silent or unknown
  // name gives no samples.
  for (const Case& c :
       {Case{"swoosh", 7056}, Case{"pop", 3969}, Case{"bubble", 4851}, Case{"ding", 22050}, Case{"chime", 5733 + 13230},
        Case{"click", 1103}, Case{"ringback", 176400}, Case{"ringtone", 118188}, Case{"none", 0}, Case{"trumpet", 0}}) {
    const auto samples = ChatSounds::synthesize(c.name);
    EXPECT_EQ(samples.size(), c.samples) << c.name;
    // ASSERT leaves the test at the first sample out of range, rather than reporting up to 176400
    // failures.
    for (double s : samples) ASSERT_LE(std::abs(s), 1.0) << c.name;
  }
}

TEST(ChatSoundsTest, NoiselessSoundsMatchSamplesComputedOutsideTheProgram) {
  struct Case {
    const char* name;
    std::size_t index;
    double value;
  };
  // From data/chat_sound_samples.py, which follows the recipes with Python's math module.
  const Case cases[] = {
      {"pop", 1, 0.0020189004849212482},
      {"pop", 100, 0.5837183202384474},
      {"pop", 132, -0.7029709075010538},
      {"pop", 1000, -0.16181361580574488},
      {"pop", 3968, 5.411445873393412e-06},
      {"bubble", 5, 0.012140300517872344},
      {"bubble", 176, 0.5867218009623278},
      {"bubble", 2000, -0.07600414813041295},
      {"bubble", 4850, -4.654232833029943e-06},
      {"ding", 1, 0.005087068848779837},
      {"ding", 88, -0.3849715747869456},
      {"ding", 500, -0.1465247889080079},
      {"ding", 10000, 0.005324021458326256},
      {"ding", 22049, 3.732682927611727e-07},
      {"chime", 60, 0.4263372501162767},
      {"chime", 5732, 5.874503678487185e-06},
      {"chime", 5733, 0.0},
      {"chime", 5800, -0.458477087225774},
      {"chime", 12000, -0.0226792417874058},
      {"ringback", 0, 0.0},
      {"ringback", 100, -0.04099630064291659},
      {"ringback", 441, 0.8},
      {"ringback", 20000, -0.7993860226111931},
      {"ringback", 44099, -0.0},
      {"ringback", 44100, 0.0},
      {"ringtone", 10, 0.03642686759956675},
      {"ringtone", 7056, 0.0},
      {"ringtone", 16000, 0.43033605027641036},
      {"ringtone", 28300, 0.0},
      {"ringtone", 40000, 0.06621910109999884},
      {"ringtone", 70000, 0.0},
  };
  for (const Case& c : cases) {
    const auto samples = ChatSounds::synthesize(c.name);
    // Must come before the read below: a recipe that came out short or empty fails here instead of
    // being indexed past its end.
    ASSERT_LT(c.index, samples.size()) << c.name;
    // The tolerance leaves room for last-digit differences between math libraries, and makes -0.0
    // and 0.0 equal.
    EXPECT_NEAR(samples[c.index], c.value, 1e-9) << c.name << " sample " << c.index;
  }
}

TEST(ChatSoundsTest, TonesStartSilentAndFadeOut) {
  for (const char* name : {"swoosh", "pop", "bubble", "ding", "chime", "click"}) {
    const auto samples = ChatSounds::synthesize(name);
    EXPECT_EQ(samples.front(), 0.0) << name;
    // 0.01 of full scale is about 328 of the 32767 steps of a 16-bit sample.
    EXPECT_LT(std::abs(samples.back()), 0.01) << name;
  }
  // The chime's second note starts from silence again.
  EXPECT_EQ(ChatSounds::synthesize("chime")[5733], 0.0);
}

TEST(ChatSoundsTest, RenderingIsDeterministicNoiseIncluded) {
  for (const char* name : {"swoosh", "click", "ringtone"}) {
    // Each side is synthesized anew, so noise that carried its generator's state from one call to
    // the next would fail here.
    EXPECT_EQ(ChatSounds::wav(ChatSounds::synthesize(name)), ChatSounds::wav(ChatSounds::synthesize(name))) << name;
  }
  // The noise really is there: the click differs from its noiseless tone.
  const auto click = ChatSounds::synthesize("click");
  EXPECT_NE(click[10], 0.0);
}

TEST(ChatSoundsTest, WavHeaderAndClamping) {
  const QByteArray click = ChatSounds::wav(ChatSounds::synthesize("click"));
  // A 44-byte header, then 1103 samples of two bytes each.
  EXPECT_EQ(click.size(), 44 + 2206);
  EXPECT_EQ(click.first(4), "RIFF");
  // The RIFF size leaves out its own first eight bytes, hence 36 rather than 44.
  EXPECT_EQ(le(click, 4, 4), 36u + 2206u);
  EXPECT_EQ(click.sliced(8, 8), "WAVEfmt ");
  EXPECT_EQ(le(click, 16, 4), 16u);
  EXPECT_EQ(le(click, 20, 2), 1u);
  EXPECT_EQ(le(click, 22, 2), 1u);
  EXPECT_EQ(le(click, 24, 4), 44100u);
  // Bytes per second: 44100 samples of one channel at two bytes each.
  EXPECT_EQ(le(click, 28, 4), 88200u);
  EXPECT_EQ(le(click, 32, 2), 2u);
  EXPECT_EQ(le(click, 34, 2), 16u);
  EXPECT_EQ(click.sliced(36, 4), "data");
  EXPECT_EQ(le(click, 40, 4), 2206u);

  struct Case {
    double in;
    std::int16_t out;
  };
  // Full scale is 32767 both ways, so -1.0 gives -32767 and not -32768. Half of it, 16383.5,
  // rounds away from zero to 16384. 2.5 would come to about 81917, too large for 16 bits, so it
  // has to be clamped.
  for (const Case& c : {Case{1.0, 32767}, Case{-1.0, -32767}, Case{2.5, 32767}, Case{-7, -32767}, Case{0.5, 16384},
                        Case{-0.5, -16384}, Case{0, 0}}) {
    const QByteArray bytes = ChatSounds::wav({c.in});
    // The cast restores the sign: -32767 is read as 32769 and becomes negative again as a 16-bit
    // value.
    EXPECT_EQ(std::int16_t(le(bytes, 44, 2)), c.out) << c.in;
  }
}

TEST(ChatSoundsTest, SilentAndUnknownNamesWriteNoFile) {
  auto& sounds = ChatSounds::instance();
  test::awaitTask(sounds.play("none"));
  test::awaitTask(sounds.play("trumpet"));
  // "ringback" and "pop" do have samples, but each is asked for here through the call that does
  // not serve it: play for the one, loop for the other. Both tasks must still finish, and leave no
  // file.
  test::awaitTask(sounds.play("ringback"));
  test::awaitTask(sounds.loop("pop"));
  for (const char* name : {"none", "trumpet", "ringback", "pop"}) EXPECT_FALSE(sounds.hasFile(name)) << name;
}

}  // namespace
}  // namespace norvel
