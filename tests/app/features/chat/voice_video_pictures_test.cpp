// Voice notes, music files and video notes in a private chat of the home fixture, drawn in every
// language, brightness and width for a person to look at ($NORVEL_PNG_DIR, else
// voice_video_pictures below the working folder): empty and full waveforms, one note current at
// 1.5x, the three recognition results, long titles, a missing performer, a download, and video
// notes in the preview and with sound.
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/chat/media_window.h"
#include "app/features/messages/live_preview_host.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/video_note_view.h"
#include "app/state/session/playback.h"
#include "app/state/session/playback_provider.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/theme_style.h"
#include "support/fake_video_player.h"
#include "support/render_png.h"
#include "tdlib_ex/extensions/voice_waveform.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace norvel::testing {
namespace {

// Held as 64-bit, so products such as 10 * kMiB (10,485,760) are worked out in the type the file
// sizes use.
constexpr std::int64_t kMiB = 1024 * 1024;
// The file of message 2 and `now->fileId` both take this id. It is what ties the player to that
// voice row, so the two must stay the same.
constexpr std::int32_t kCurrentVoice = 902;

// A player that holds one note at a position, playing.
class HeldPlayer final : public AudioPlayer {
 public:
  // Loading, pausing, seeking and changing the speed alter nothing here, and the coroutines finish
  // at once, so the state reported below is the same in every picture.
  QCoro::Task<void> load(QString) override { co_return; }
  void play() override {}
  QCoro::Task<void> pause() override { co_return; }
  void seek(std::int64_t) override {}
  QCoro::Task<void> stop() override { co_return; }
  void setSpeed(double) override {}
  bool playing() const override { return true; }
  Processing processing() const override { return Processing::Ready; }
  // Fixed at 17 s of 42 s, so progress is drawn at 17,000 / 42,000, about 0.40, however long the
  // rendering takes.
  std::int64_t positionMs() const override { return 17'000; }
  std::optional<std::int64_t> durationMs() const override { return 42'000; }
};

Json caption() { return {{"@type", "formattedText"}, {"text", ""}, {"entities", Json::array()}}; }

// Builds the content of a voice message. An empty `levels` gives the note without a waveform, and
// a null `result` leaves the recognition key out altogether instead of writing a null into the
// note.
Json voice(Json file, int duration, std::vector<std::int64_t> levels, Json result = nullptr) {
  Json note{{"@type", "voiceNote"},
            {"duration", duration},
            {"waveform", td_api::encodeWaveform(levels)},
            {"mime_type", "audio/ogg"},
            {"voice", std::move(file)}};
  if (!result.is_null()) note["speech_recognition_result"] = std::move(result);
  return {
      {"@type", "messageVoiceNote"}, {"voice_note", std::move(note)}, {"is_listened", true}, {"caption", caption()}};
}

// `title` and `performer` may be empty and are still written as empty strings; `name` is then what
// is left to tell the track by.
Json audio(Json file, int duration, std::string title, std::string performer, std::string name) {
  return {{"@type", "messageAudio"},
          {"audio",
           {{"@type", "audio"},
            {"duration", duration},
            {"title", std::move(title)},
            {"performer", std::move(performer)},
            {"file_name", std::move(name)},
            {"mime_type", "audio/mpeg"},
            {"external_album_covers", Json::array()},
            {"audio", std::move(file)}}},
          {"caption", caption()}};
}

// A null `thumbnail` leaves the key out, which is how the note that is still downloading gets no
// picture.
Json videoNote(Json file, int duration, bool viewed, Json thumbnail) {
  Json note{
      {"@type", "videoNote"}, {"duration", duration}, {"waveform", ""}, {"length", 384}, {"video", std::move(file)}};
  if (!thumbnail.is_null()) note["thumbnail"] = std::move(thumbnail);
  return {{"@type", "messageVideoNote"}, {"video_note", std::move(note)}, {"is_viewed", viewed}, {"is_secret", false}};
}

std::vector<std::int64_t> speech(int count) {
  std::vector<std::int64_t> levels;
  // The sine keeps the levels between 1 and 31, inside the five bits a Telegram waveform has for
  // each. The cast cuts off the fraction: i = 0 gives 16, and i = 3 gives 16 + 15 * 0.976 = 30.6,
  // stored as 30. One wave takes about 14 levels, so 60 levels show a little over four.
  for (int i = 0; i < count; ++i) levels.push_back(static_cast<std::int64_t>(16 + 15 * std::sin(i * 0.45)));
  return levels;
}

Json thumbnailOf(std::int32_t id, const QString& path) {
  return {{"@type", "thumbnail"},
          {"format", {{"@type", "thumbnailFormatJpeg"}}},
          {"width", 240},
          {"height", 240},
          {"file", completeFile(id, 1000, path)}};
}

// The afternoon of voices, tracks and round videos, oldest first; the ids of the video notes.
std::vector<std::int64_t> voicesAndTracks(ChatWindow& w, MediaFiles& media, std::int64_t chat) {
  const std::int64_t ann = w.person(0);
  const std::int64_t me = w.home.myId();
  // A reference into the history of the window, so `add` fills that list in place. All messages
  // are in it before installHistory() is called below.
  auto& list = w.history.messages[chat];
  int minute = 0;
  // Each call moves `minute` on by one, so the dates rise in the order of the calls; a message put
  // in between must be added at its place in time. The direction follows from the sender, and `n`
  // goes through serverId(), which the test uses again to find the rows.
  const auto add = [&](std::int64_t n, std::int64_t sender, Json content) {
    list.push_back(si::message({.id = serverId(n),
                                .chatId = chat,
                                .senderUserId = sender,
                                .date = localTime(12, 15, minute++),
                                .isOutgoing = sender == me,
                                .content = std::move(content)}));
  };
  // Neither a local path nor levels: this is the voice note that is not downloaded and has an
  // empty waveform.
  add(1, ann, voice(si::file({.id = 901, .size = 30'000}), 7, {}));
  add(2, me, voice(completeFile(kCurrentVoice, 90'000, media.bytes("current.ogg")), 42, speech(60)));
  add(3, ann,
      voice(completeFile(903, 60'000, media.bytes("text.ogg")), 12, speech(40),
            {{"@type", "speechRecognitionResultText"}, {"text", "Meet at the station at six, platform two."}}));
  add(4, ann,
      voice(completeFile(904, 60'000, media.bytes("pending.ogg")), 9, speech(30),
            {{"@type", "speechRecognitionResultPending"}, {"partial_text", "hel"}}));
  add(5, ann,
      voice(completeFile(905, 60'000, media.bytes("error.ogg")), 9, speech(30),
            {{"@type", "speechRecognitionResultError"},
             {"error", {{"@type", "error"}, {"code", 400}, {"message", "CHANNEL_PRIVATE"}}}}));
  add(6, ann,
      audio(si::file({.id = 906, .size = 8 * kMiB}), 185,
            "A very long title of a live recording of the winter concert in the old hall, second night",
            "The Northern Lights Chamber Orchestra and Friends", "concert.mp3"));
  // The length is 0 as well as the names being empty. When the test later makes file 907 current,
  // the 42 s can come only from the player.
  add(7, ann, audio(si::file({.id = 907, .size = 3 * kMiB}), 0, "", "", "field recording 2026-12-01.flac"));
  // 4 of 10 MiB are there and the download is active, so progress stands at 40 %.
  Json partial = si::file({.id = 908,
                           .size = 10 * kMiB,
                           .localPath = "/tmp/partial",
                           .downloadedSize = 4 * kMiB,
                           .downloadingActive = true});
  add(8, me, audio(partial, 240, "Morning", "Ann", "morning.mp3"));
  // One poster file serves both finished video notes, under the separate file ids 919 and 920.
  const QString poster = media.poster("round.jpg", {240, 240}, QColor(255, 252, 225), QColor(170, 215, 255));
  add(9, ann, videoNote(completeFile(909, 500'000, media.bytes("unviewed.webm")), 24, false, thumbnailOf(919, poster)));
  add(10, ann, videoNote(completeFile(910, 500'000, media.bytes("viewed.webm")), 5400, true, thumbnailOf(920, poster)));
  // 320,000 of 800,000 bytes, again 40 %, but this time on a round video without a thumbnail.
  Json loading = si::file({.id = 911,
                           .size = 800'000,
                           .localPath = "/tmp/partial-note",
                           .downloadedSize = 320'000,
                           .downloadingActive = true});
  add(11, me, videoNote(loading, 8, true, nullptr));
  w.installHistory();
  w.settle(1);
  // The test picks these by position: [0] is the unviewed note it plays and [2] the one still
  // downloading.
  return {serverId(9), serverId(10), serverId(11)};
}

QString nameOf(const char* language, Brightness brightness, QSize size, const char* where) {
  // For example "voice_ru_dark_480_voices". Only the width enters the name, so two sizes of equal
  // width would write over each other's pictures.
  return QStringLiteral("voice_%1_%2_%3_%4")
      .arg(QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
           QString::number(size.width()), QString::fromLatin1(where));
}

// Scrolls the list so that the row of `messageId` is in the middle.
void centre(ChatScreen* screen, std::int64_t messageId) {
  const int row = screen->model()->rowOfMessage(messageId);
  // A message that is not in the model leaves the list where it is.
  if (row < 0) return;
  screen->list()->scrollTo(screen->model()->index(row), QAbstractItemView::PositionAtCenter);
}

TEST(VoiceVideoPictures, EveryLanguageBrightnessAndWidth) {
  const QByteArray given = qgetenv("NORVEL_PNG_DIR");
  const QString dir = given.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("voice_video_pictures"))
                                      : QString::fromUtf8(given);
  // Written back so that code reading the variable later in this process finds the chosen folder,
  // also when none was given.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // One window for every case: the chat is opened anew in each language, brightness and width,
  // the voice note current again.
  Playback playback(std::make_unique<HeldPlayer>());
  // The window's scope holds a plain pointer to `playback`, which therefore has to be declared
  // first: locals are destroyed in reverse order, so the window goes before the player.
  ChatWindow w({homePlaybackProvider.overrideWithValue(&playback)});
  FakeVideoPlayers players;
  // Set before the first screen is opened, so that the video notes get fake players, which the
  // test can feed with frames.
  w.scope->services().makeVideoPlayer = players.factory();
  MediaFiles media;
  const std::int64_t chat = w.pickChat("chatTypePrivate");
  const std::vector<std::int64_t> notes = voicesAndTracks(w, media, chat);
  auto now = std::make_shared<NowPlaying>();
  now->fileId = kCurrentVoice;
  now->title = QStringLiteral("voice");
  // Called once, outside the loops: another call in each case would move the speed on from 1.5x.
  playback.cycleSpeed();  // 1.5x
  // Three languages, two widths and two brightnesses make 12 cases. Each draws up to eight
  // pictures, so a full run writes 96.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 900), QSize(1200, 900)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(nameOf(language, brightness, size, "").toStdString());
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        // The case before ended on a video note played with sound, so the voice note is made
        // current anew.
        playback.nowPlaying().set(now);
        ChatScreen* screen = w.openScreen(chat, size);
        w.settle(3);
        centre(screen, serverId(3));
        w.settle(2);
        // Only this first picture is checked. A null image ends the whole test here, as ASSERT
        // returns from it.
        ASSERT_FALSE(renderPng(w.window.get(), size, nameOf(language, brightness, size, "voices")).isNull());
        centre(screen, serverId(7));
        w.settle(2);
        renderPng(w.window.get(), size, nameOf(language, brightness, size, "tracks"));
        // The untitled track current (its duration the player's): the seek bar, its thumb at 40 %.
        auto track = std::make_shared<NowPlaying>();
        track->fileId = 907;
        track->title = QStringLiteral("track");
        playback.nowPlaying().set(track);
        w.settle(2);
        renderPng(w.window.get(), size, nameOf(language, brightness, size, "track_current"));
        // The voice note is current again before the video notes are drawn.
        playback.nowPlaying().set(now);
        w.settle(1);
        centre(screen, notes[0]);
        w.settle(2);
        // The pause after the scroll over: the host chooses what plays.
        screen->livePreviews()->choose();
        w.settle(2);
        // Without a player the picture is still drawn, just without a frame. The 24,000 ms given
        // to open() match the 24 s of message 9.
        if (FakeVideoPlayer* player = players.last()) {
          player->open(24'000, {240, 240});
          QImage frame(240, 240, QImage::Format_RGB32);
          frame.fill(QColor(250, 245, 230));
          player->showFrame(frame);
        }
        w.settle(1);
        renderPng(w.window.get(), size, nameOf(language, brightness, size, "notes"));
        // The viewed note of an hour and a half and the outgoing one still downloading.
        centre(screen, notes[2]);
        w.settle(2);
        renderPng(w.window.get(), size, nameOf(language, brightness, size, "notes_end"));
        centre(screen, notes[0]);
        w.settle(2);
        // With sound: the first note tapped, midway through its growth and after it.
        MediaHost& host = static_cast<ChatMessageDelegate*>(screen->list()->itemDelegate())->media();
        const auto message = screen->model()->rowAt(screen->model()->rowOfMessage(notes[0])).message;
        if (message != nullptr) {
          VideoNoteState::ensure(host, message).tap(media.dir.filePath(QStringLiteral("unviewed.webm")));
          w.settle(1);
          const auto grown = [&](double part) {
            // Runs the event loop, so the animation moves on while waiting. The state is looked up
            // anew on each try, and a missing one counts as not grown yet. The limit is 5 s more
            // than the growth takes; since the callers drop the result, running out of time gives
            // a picture of whatever is there and no failure.
            return QTest::qWaitFor(
                [&] {
                  const VideoNoteState* state = VideoNoteState::of(&host, message->id);
                  return state != nullptr && state->growth() >= part;
                },
                VideoNoteState::kGrowMs + 5000);
          };
          (void)grown(0.5);
          // Drawn at the first check that finds half or more, so the size can be slightly past the
          // middle.
          renderPng(w.window.get(), size, nameOf(language, brightness, size, "growing"));
          (void)grown(1.0);
          w.settle(2);
          renderPng(w.window.get(), size, nameOf(language, brightness, size, "sound"));
          VideoNoteState::ensure(host, message).tap(QString());  // pause
          w.settle(2);
          renderPng(w.window.get(), size, nameOf(language, brightness, size, "paused"));
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
