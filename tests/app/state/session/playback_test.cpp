#include "app/state/session/playback.h"

#include "app/core/tdlib/td_client.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::playback_test {
namespace {

// The downloads are answered on the stand-in's receive thread.
void spin() {
  test::StandInAccounts::settle();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// A player that does what it is told at once; loads of "bad" paths fail.
class FakePlayer final : public AudioPlayer {
 public:
  QCoro::Task<void> load(QString path) override {
    // The path is recorded before the failure check, so the list counts failed attempts as well as
    // successful ones. The exception is kept in the task and comes out at the caller's co_await.
    loads.push_back(path);
    if (path.contains("bad")) throw LoadFailed("unsupported format");
    setProcessing(Processing::Ready);
    co_return;
  }
  void play() override {
    // The state is changed before the signal goes out, so a slot that asks playing() already gets
    // the new answer.
    isPlaying = true;
    Q_EMIT playingChanged();
  }
  QCoro::Task<void> pause() override {
    isPlaying = false;
    co_return;
  }
  void seek(std::int64_t ms) override {
    // No signal is sent here, and load() leaves the position alone. A position of 0 after a test
    // set another value therefore comes from an explicit seek.
    position = ms;
    seeks.push_back(ms);
  }
  QCoro::Task<void> stop() override {
    isPlaying = false;
    stops++;
    co_return;
  }
  void setSpeed(double s) override { speed = s; }
  bool playing() const override { return isPlaying; }
  Processing processing() const override { return processing_; }
  std::int64_t positionMs() const override { return position; }
  std::optional<std::int64_t> durationMs() const override { return duration; }
  // Tests call this with Completed to imitate a track reaching its end. The new state is stored
  // before the signal, since listeners read it back through processing().
  void setProcessing(Processing p) {
    processing_ = p;
    Q_EMIT processingChanged();
  }

  std::vector<QString> loads;
  std::vector<std::int64_t> seeks;
  bool isPlaying = false;
  int stops = 0;
  double speed = 1.0;
  std::int64_t position = 0;
  std::optional<std::int64_t> duration = 61'900;

 private:
  Processing processing_ = Processing::Idle;
};

// An empty path makes a file that is not downloaded yet, any other path a finished one.
td_api::TdObjectPtr fileWith(std::int64_t id, std::string path) {
  auto file = std::make_shared<td_api::File>();
  file->id = id;
  auto local = std::make_shared<td_api::LocalFile>();
  local->path = std::move(path);
  // The flag is taken from local->path because the parameter has just been moved from and no
  // longer holds a dependable value.
  local->isDownloadingCompleted = !local->path.empty();
  file->local = local;
  return file;
}

// The file has no local path, so moving to this note makes Playback download it first. The message
// id sets the order within the chat and the file id identifies the track in the checks.
td_api::TdObjectPtr voiceMessage(std::int64_t id, std::int64_t fileId) {
  auto message = std::make_shared<td_api::Message>();
  message->id = id;
  message->chatId = 100;
  auto voice = std::make_shared<td_api::VoiceNote>();
  voice->voice = std::static_pointer_cast<const td_api::File>(fileWith(fileId, ""));
  auto content = std::make_shared<td_api::MessageVoiceNote>();
  content->voiceNote = voice;
  message->content = content;
  return message;
}

td_api::TdObjectPtr musicMessage(std::int64_t id, std::string title, std::string performer) {
  auto message = std::make_shared<td_api::Message>();
  message->id = id;
  message->chatId = 100;
  auto audio = std::make_shared<td_api::Audio>();
  audio->title = std::move(title);
  audio->performer = std::move(performer);
  audio->fileName = "song.mp3";
  // The file id is ten times the message id: message 5 carries file 50, the number the tests pass
  // to load() and expect back.
  audio->audio = std::static_pointer_cast<const td_api::File>(fileWith(id * 10, ""));
  auto content = std::make_shared<td_api::MessageAudio>();
  content->audio = audio;
  message->content = content;
  return message;
}

// The account's request path, scripted: the chat's voice notes by id. Downloads go to the
// account, whose TDLib completes each at once.
struct Scripted {
  std::vector<td_api::TdObjectPtr> chat;
  std::vector<std::string> sent;
  Playback::Send send() {
    // The returned function holds a pointer to this object, not a copy, so answers follow later
    // changes to the chat list.
    return [this](td_api::TdFunctionPtr request) { return answer(this, std::move(request)); };
  }
  // A static coroutine that takes the object as a parameter keeps the pointer in its own frame. A
  // capturing lambda used as the coroutine would lose its captures once the lambda object was
  // gone.
  static QCoro::Task<td_api::TdObjectPtr> answer(Scripted* self, td_api::TdFunctionPtr request) {
    self->sent.emplace_back(request->getConstructor());
    // The whole chat is returned whatever the search asked for, so choosing the right neighbour is
    // left to Playback.
    if (dynamic_cast<const td_api::SearchChatMessages*>(request.get()) != nullptr) {
      auto found = std::make_shared<td_api::FoundChatMessages>();
      for (const auto& m : self->chat) found->messages.push_back(std::static_pointer_cast<const td_api::Message>(m));
      co_return found;
    }
    co_return std::make_shared<td_api::Ok>();
  }
};

struct Fixture {
  test::StandInAccounts accounts;
  // Declared before playback because that member's initializer takes ownership of it. The raw
  // pointer stays valid for the tests as long as playback lives.
  FakePlayer* player = new FakePlayer;
  Playback playback{std::unique_ptr<AudioPlayer>(player)};
  Scripted td;
  // While set, downloads wait for the test to answer them.
  bool holdDownloads = false;
  // The account a track belongs to; its files cache is empty.
  Fixture() {
    // Giving no answer here leaves the request to the hold rule below, and it stays open until a
    // test replies to it by hand.
    test::StandInAccounts::standIn().handle(
        "downloadFile", [this](int, const stand_in::Json& request) -> std::optional<stand_in::Json> {
          if (holdDownloads) return std::nullopt;
          return downloaded(request.at("file_id").get<std::int32_t>());
        });
    test::StandInAccounts::standIn().on("downloadFile").hold();
    // The download rules are in place before the account is handed over, so no request can come
    // too early for them.
    playback.setAccount(accounts.start(1), td.send());
  }
  // The path carries the file id: file 2 becomes /tmp/voice2.ogg, which lets a test see which
  // download reached the player.
  static stand_in::Json downloaded(std::int32_t id) {
    return stand_in::file({.id = id,
                           .size = 100,
                           .localPath = "/tmp/voice" + std::to_string(id) + ".ogg",
                           .downloadedSize = 100,
                           .downloadCompleted = true});
  }
};

template <typename T>
T run(QCoro::Task<T> task) {
  std::optional<T> out;
  [](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<void> { o = co_await t; }(std::move(task), out);
  for (int i = 0; i < 50 && !out; ++i) spin();
  EXPECT_TRUE(out.has_value());
  return out.value_or(T{});
}

void runVoid(QCoro::Task<void> task) {
  bool done = false;
  // The lambda captures nothing and gets the task and the flag as parameters, which live in the
  // coroutine's frame. It can thus go on after the temporary lambda has been destroyed.
  [](QCoro::Task<void> t, bool& d) -> QCoro::Task<void> {
    co_await t;
    d = true;
  }(std::move(task), done);
  // The loop stops as soon as the task is done; after 50 spins the check below reports a task that
  // never ended.
  for (int i = 0; i < 50 && !done; ++i) spin();
  EXPECT_TRUE(done);
}

// Starting from 1.0, the fourth step is the one that proves the cycle wraps round instead of
// stopping.
TEST(Playback, SpeedCyclesThroughItsThreeSteps) {
  Fixture f;
  std::vector<double> seen;
  for (int i = 0; i < 4; ++i) {
    f.playback.cycleSpeed();
    seen.push_back(f.playback.speed().value());
  }
  EXPECT_EQ(seen, (std::vector<double>{1.5, 2.0, 1.0, 1.5}));
  EXPECT_EQ(f.player->speed, 1.5);
}

TEST(Playback, PickNeighborTakesTheClosestIdInTheDirection) {
  // The ids are deliberately out of order. Both 30 and 40 lie after 20, so the answer 30 shows
  // that distance decides and not the place in the list.
  const std::vector<td_api::TdObjectPtr> found{voiceMessage(30, 3), voiceMessage(10, 1), voiceMessage(20, 2),
                                               voiceMessage(40, 4)};
  EXPECT_EQ(dynamic_cast<const td_api::Message&>(*Playback::pickNeighbor(found, 20, true)).id, 30);
  EXPECT_EQ(dynamic_cast<const td_api::Message&>(*Playback::pickNeighbor(found, 20, false)).id, 10);
  EXPECT_EQ(Playback::pickNeighbor(found, 40, true), nullptr);
  EXPECT_EQ(Playback::pickNeighbor(found, 10, false), nullptr);
}

TEST(Playback, AMusicFileWithoutATitleIsNamedByItsFile) {
  Fixture f;
  // For music, the last argument is not used as the title even when the file has none of its own.
  runVoid(f.playback.load(musicMessage(5, "", ""), 50, "/tmp/a.mp3", "ignored"));
  ASSERT_TRUE(f.playback.nowPlaying().value());
  EXPECT_EQ(f.playback.nowPlaying().value()->title, "song.mp3");
  EXPECT_TRUE(f.playback.nowPlaying().value()->subtitle.isEmpty());
  EXPECT_TRUE(f.playback.isPlaying());
}

TEST(Playback, CompletingTheNewestVoiceNotePausesAtTheStartAndKeepsTheTrack) {
  Fixture f;
  // Nothing in the chat is newer than message 20, so the search that follows completion finds no
  // next note.
  f.td.chat = {voiceMessage(10, 1), voiceMessage(20, 2)};
  runVoid(f.playback.load(voiceMessage(20, 2), 2, "/tmp/v2.ogg", "Voice message"));
  f.player->position = 5000;
  f.player->setProcessing(AudioPlayer::Processing::Completed);
  // Finding out that no note follows takes a request and its answer before the pause, hence more
  // than one spin.
  spin();
  spin();
  ASSERT_TRUE(f.playback.nowPlaying().value());
  EXPECT_EQ(f.playback.nowPlaying().value()->fileId, 2);
  EXPECT_FALSE(f.player->isPlaying);
  EXPECT_EQ(f.player->position, 0);
  // A voice note is not reported as listened music.
  EXPECT_EQ(std::count(f.td.sent.begin(), f.td.sent.end(), "listenToAudio"), 0);
}

TEST(Playback, CompletionMovesToTheNextVoiceNoteWithTheTitle) {
  Fixture f;
  f.td.chat = {voiceMessage(10, 1), voiceMessage(20, 2)};
  runVoid(f.playback.load(voiceMessage(10, 1), 1, "/tmp/v1.ogg", "Voice message"));
  // Message 20 has no local file, so completion leads through a search and a download before the
  // player loads again.
  f.player->setProcessing(AudioPlayer::Processing::Completed);
  for (int i = 0; i < 5; ++i) spin();
  ASSERT_TRUE(f.playback.nowPlaying().value());
  EXPECT_EQ(f.playback.nowPlaying().value()->fileId, 2);
  EXPECT_EQ(f.playback.nowPlaying().value()->title, "Voice message");
  EXPECT_EQ(f.player->loads.back(), "/tmp/voice2.ogg");
  // The next track is fetched at once and ahead of other downloads.
  const auto download = test::StandInAccounts::standIn().lastRequest("downloadFile");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->request.value("file_id", 0), 2);
  EXPECT_EQ(download->request.value("priority", 0), 32);
  EXPECT_TRUE(download->request.value("synchronous", false));
}

// The limit is 3000 ms and belongs to the restart side: 2900 moves to file 1, while exactly 3000
// stays on file 2 and seeks to 0.
TEST(Playback, PreviousBelowThreeSecondsGoesBackElseRestarts) {
  const struct {
    std::int64_t position;
    std::int64_t expectedFile;
  } cases[] = {{2900, 1}, {3000, 2}};
  for (const auto& c : cases) {
    Fixture f;
    f.td.chat = {voiceMessage(10, 1), voiceMessage(20, 2)};
    runVoid(f.playback.load(voiceMessage(20, 2), 2, "/tmp/v2.ogg", "Voice"));
    f.player->position = c.position;
    runVoid(f.playback.skipToPrevious());
    ASSERT_TRUE(f.playback.nowPlaying().value());
    EXPECT_EQ(f.playback.nowPlaying().value()->fileId, c.expectedFile) << c.position;
    if (c.expectedFile == 2) {
      EXPECT_EQ(f.player->position, 0);
    }
  }
}

TEST(Playback, NextStillDownloadingThenCloseStartsNothing) {
  Fixture f;
  f.td.chat = {voiceMessage(10, 1), voiceMessage(20, 2)};
  runVoid(f.playback.load(voiceMessage(10, 1), 1, "/tmp/v1.ogg", "Voice"));
  f.holdDownloads = true;
  // Set to true so that the false expected later can only have come from skipToNext().
  bool started = true;
  bool done = false;
  [](Playback& p, bool& s, bool& d) -> QCoro::Task<void> {
    s = co_await p.skipToNext();
    d = true;
  }(f.playback, started, done);
  // Lets the search be answered and the download request go out, so that stop() meets a skip that
  // is waiting for its file.
  spin();
  runVoid(f.playback.stop());
  const auto held = test::StandInAccounts::standIn().lastRequest("downloadFile");
  ASSERT_TRUE(held);
  test::StandInAccounts::standIn().reply(*held, Fixture::downloaded(2));
  for (int i = 0; i < 5 && !done; ++i) spin();
  ASSERT_TRUE(done);
  EXPECT_FALSE(started);
  EXPECT_EQ(f.playback.nowPlaying().value(), nullptr);
  // The one load is that of the first note; the file that arrived after the stop was not given to
  // the player.
  EXPECT_EQ(f.player->loads.size(), 1u);
}

TEST(Playback, AFileThePlayerCannotLoadStopsPlayback) {
  Fixture f;
  // The task ends normally, so Playback handles the player's LoadFailed itself and the caller sees
  // no exception.
  runVoid(f.playback.load(voiceMessage(10, 1), 1, "/tmp/bad.ogg", "Voice"));
  EXPECT_EQ(f.playback.nowPlaying().value(), nullptr);
  EXPECT_EQ(f.player->stops, 1);
}

TEST(Playback, AFinishedMusicTrackIsReported) {
  Fixture f;
  f.td.chat = {};
  runVoid(f.playback.load(musicMessage(5, "Song", "Band"), 50, "/tmp/a.mp3", ""));
  EXPECT_EQ(f.playback.nowPlaying().value()->subtitle, "Band");
  f.player->setProcessing(AudioPlayer::Processing::Completed);
  for (int i = 0; i < 5; ++i) spin();
  EXPECT_EQ(std::count(f.td.sent.begin(), f.td.sent.end(), "listenToAudio"), 1);
  // No next track: the finished one stays, paused at its start.
  EXPECT_EQ(f.playback.nowPlaying().value()->fileId, 50);
  EXPECT_FALSE(f.player->isPlaying);
}

// A short tone as a WAV file, for the Qt player.
QString writeTone(const QString& path) {
  const int rate = 8000;
  // Half a second of sound: 4000 samples of two bytes, 8000 bytes in all.
  const int samples = rate / 2;
  QByteArray pcm;
  for (int i = 0; i < samples; ++i) {
    const qint16 v = static_cast<qint16>(8000 * std::sin(2 * 3.14159265 * 440 * i / rate));
    pcm.append(reinterpret_cast<const char*>(&v), 2);
  }
  QByteArray wav;
  auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  wav.append("RIFF");
  // The RIFF size leaves out its own eight leading bytes: 36 bytes of remaining header plus 8000
  // of samples give 8036, in a file of 8044 bytes.
  u32(36 + pcm.size());
  wav.append("WAVEfmt ");
  // The format block is 16 bytes long and says plain PCM, one channel, 8000 samples and 16000
  // bytes per second, two bytes per frame and 16 bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  wav.append("data");
  u32(pcm.size());
  wav.append(pcm);
  // The file closes when this function returns, so the samples are written out before a player
  // opens the path.
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(wav);
  return path;
}

TEST(QtAudioPlayer, MakesItsMediaPlayerOnlyWhenSomethingIsPlayed) {
  QTemporaryDir dir;
  const QString tone = writeTone(dir.filePath("tone.wav"));
  bool done = false;  // outlives the player, whose end completes the load
  QtAudioPlayer player;
  // What a playback bar asks of a player nobody used yet.
  player.setSpeed(1.5);
  player.seek(100);
  test::awaitTask(player.pause());
  test::awaitTask(player.stop());
  EXPECT_FALSE(player.playing());
  // The seek to 100 leaves no trace, because there is no media player yet to hold a position.
  EXPECT_EQ(player.positionMs(), 0);
  EXPECT_FALSE(player.durationMs().has_value());
  EXPECT_FALSE(player.hasMediaPlayer());
  [](QtAudioPlayer& p, QString path, bool& d) -> QCoro::Task<void> {
    // A failed load counts as finished too, so this test also passes on a machine without an audio
    // back end.
    try {
      co_await p.load(path);
    } catch (const std::exception&) {
    }
    d = true;
  }(player, tone, done);
  // This can be checked without waiting because the task runs at once up to its first suspension,
  // and the media player is made before that.
  EXPECT_TRUE(player.hasMediaPlayer());
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000)) << "the load never finished";
}

TEST(QtAudioPlayer, LoadsAShortToneAndKnowsItsDuration) {
  QTemporaryDir dir;
  const QString tone = writeTone(dir.filePath("tone.wav"));
  QtAudioPlayer player;
  bool loaded = false;
  std::string failure;
  [](QtAudioPlayer& p, QString path, bool& l, std::string& f) -> QCoro::Task<void> {
    try {
      co_await p.load(path);
      l = true;
    } catch (const std::exception& e) {
      f = e.what();
    }
  }(player, tone, loaded, failure);
  // Either outcome ends the wait. A failure then skips the test, so a missing back end is not
  // taken for a broken player.
  ASSERT_TRUE(QTest::qWaitFor([&] { return loaded || !failure.empty(); }, 5000)) << "the load never finished";
  if (!failure.empty()) GTEST_SKIP() << "no audio back end here: " << failure;
  ASSERT_TRUE(loaded);
  EXPECT_EQ(player.processing(), AudioPlayer::Processing::Ready);
  ASSERT_TRUE(player.durationMs().has_value());
  // The tone lasts 4000 / 8000 s, that is 500 ms; 60 ms either way allows for back ends that round
  // to whole audio blocks.
  EXPECT_NEAR(static_cast<double>(*player.durationMs()), 500, 60);
}

}  // namespace
}  // namespace norvel::playback_test
