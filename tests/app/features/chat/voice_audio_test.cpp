// Voice notes and music rows of messages: the waveform, what they show of the program's audio
// player (which they only read), and their taps, against the TDLib stand-in (downloadFile answered
// or held, updateFile pushed, recognizeSpeech failing) with a scripted player under Playback.
#include "app/features/chat/media_window.h"
#include "app/features/messages/audio_view.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/features/messages/voice_note_view.h"
#include "app/features/messages/waveform_painter.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/playback.h"
#include "app/state/session/playback_provider.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/extensions/voice_waveform.h"
#include "tdlib_ex/td_api.h"

#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace norvel::testing::voice_audio_test {
namespace {

namespace si = stand_in;
using si::Json;

// Private chat whose id equals the incoming sender's user id in the builders below; the speech
// recognition test expects this value back as chat_id.
constexpr std::int64_t kChat = 2;

// A player whose state the test sets; it records the seeks and speeds it was given.
class ScriptedPlayer final : public AudioPlayer {
 public:
  // Finishes at once without touching the processing state or the duration, so a test that needs
  // Ready, Completed or a known length has to call setProcessing itself.
  QCoro::Task<void> load(QString) override { co_return; }
  void play() override { setPlaying(true); }
  QCoro::Task<void> pause() override {
    setPlaying(false);
    co_return;
  }
  // Goes through tick so that a seek also moves the position and emits positionChanged, which lets
  // the views see the new place without a further step in the test.
  void seek(std::int64_t positionMs) override {
    seeks.push_back(positionMs);
    tick(positionMs);
  }
  QCoro::Task<void> stop() override { co_return; }
  void setSpeed(double speed) override { speeds.push_back(speed); }
  bool playing() const override { return playing_; }
  Processing processing() const override { return processing_; }
  std::int64_t positionMs() const override { return position_; }
  std::optional<std::int64_t> durationMs() const override { return duration_; }

  // Emits on every call, even when the position stays the same, so one tick is one
  // positionChanged; the tests that count repaints per tick rely on that.
  void tick(std::int64_t positionMs) {
    position_ = positionMs;
    Q_EMIT positionChanged();
  }
  void setPlaying(bool playing) {
    playing_ = playing;
    Q_EMIT playingChanged();
  }
  // The duration is replaced together with the state: leaving the argument out resets it to
  // nullopt and drops a duration set earlier.
  void setProcessing(Processing processing, std::optional<std::int64_t> durationMs = std::nullopt) {
    processing_ = processing;
    duration_ = durationMs;
    Q_EMIT processingChanged();
  }

  std::vector<std::int64_t> seeks;
  std::vector<double> speeds;

 private:
  bool playing_ = false;
  Processing processing_ = Processing::Idle;
  std::int64_t position_ = 0;
  // Empty while the length is unknown, which is a different answer from a length of zero.
  std::optional<std::int64_t> duration_;
};

// The MIME types openLocalFile was asked to check: the file guard's own verdicts otherwise.
class RecordingChecks final : public LocalFileChecks {
 public:
  // Notes the type first and then asks the default checks, so a file is accepted or refused
  // exactly as it would be without the recorder.
  std::optional<QString> checkName(const QString& fileName, const QString& mimeType) const override {
    mimeTypes.push_back(mimeType);
    return defaultLocalFileChecks().checkName(fileName, mimeType);
  }
  std::optional<QString> sniffProgram(const QByteArray& head) const override {
    return defaultLocalFileChecks().sniffProgram(head);
  }
  // Mutable because checkName is const in the interface, yet each call has to be recorded.
  mutable std::vector<QString> mimeTypes;
};

// The content window with the program's player made of a scripted one; the system may be told
// to refuse the addresses it is asked to open.
struct VoiceWindow : MediaWindow {
  // Borrowed: playback owns the object, so this pointer is good for as long as playback lives.
  ScriptedPlayer* player = nullptr;
  // A member of the derived struct, so it is destroyed before the MediaWindow base. That is why
  // the destructor calls close() first: otherwise views in the window could outlive the player
  // they read.
  std::unique_ptr<Playback> playback;
  RecordingChecks checks;

  // The order matters: the raw pointer is taken before the unique_ptr is moved away, the Playback
  // exists before open() hands its address to the provider, and the recording checks are in place
  // before the window is shown.
  VoiceWindow() {
    auto scripted = std::make_unique<ScriptedPlayer>();
    player = scripted.get();
    playback = std::make_unique<Playback>(std::move(scripted));
    open({homePlaybackProvider.overrideWithValue(playback.get())});
    scope->services().fileChecks = &checks;
    show();
  }
  // The views read the player: they go first.
  ~VoiceWindow() { close(); }
  // Makes `fileId` the player's current item, as the shared player does when it holds it.
  void makeCurrent(std::int64_t fileId, td_api::TdObjectPtr message = nullptr) {
    // Sets the current item directly, with no load and no play, so the player's playing flag and
    // position stay as the test left them. A fresh NowPlaying is built per call, so two calls with
    // one file id still give two different pointers.
    auto now = std::make_shared<NowPlaying>();
    now->fileId = fileId;
    now->message = std::move(message);
    now->title = QStringLiteral("current");
    playback->nowPlaying().set(now);
  }
  const Theme& theme() const { return themeOf(window.get()); }
  Strings strings() const { return stringsOf(window.get()); }
};

Json voiceMessage(std::int64_t id, Json file, int duration, std::string waveform = {}, Json result = nullptr,
                  bool outgoing = false) {
  Json note{{"@type", "voiceNote"},
            {"duration", duration},
            {"waveform", std::move(waveform)},
            {"mime_type", "audio/ogg"},
            {"voice", std::move(file)}};
  // With the default null the key is left out altogether, which is how a note without any
  // recognition result reaches the parser.
  if (!result.is_null()) note["speech_recognition_result"] = std::move(result);
  Json content{{"@type", "messageVoiceNote"},
               {"voice_note", std::move(note)},
               {"is_listened", false},
               {"caption", {{"@type", "formattedText"}, {"text", ""}, {"entities", Json::array()}}}};
  return si::message({.id = id,
                      .chatId = kChat,
                      .senderUserId = outgoing ? 1 : 2,
                      .isOutgoing = outgoing,
                      .content = std::move(content)});
}

Json audioMessage(std::int64_t id, Json file, int duration, std::string title, std::string performer,
                  std::string fileName = "track.mp3") {
  Json audio{{"@type", "audio"},
             {"duration", duration},
             {"title", std::move(title)},
             {"performer", std::move(performer)},
             {"file_name", std::move(fileName)},
             {"mime_type", "audio/mpeg"},
             {"external_album_covers", Json::array()},
             {"audio", std::move(file)}};
  Json content{{"@type", "messageAudio"},
               {"audio", std::move(audio)},
               {"caption", {{"@type", "formattedText"}, {"text", ""}, {"entities", Json::array()}}}};
  return si::message({.id = id, .chatId = kChat, .senderUserId = 2, .content = std::move(content)});
}

Json textResult(std::string text) { return {{"@type", "speechRecognitionResultText"}, {"text", std::move(text)}}; }
Json pendingResult(std::string text) {
  return {{"@type", "speechRecognitionResultPending"}, {"partial_text", std::move(text)}};
}
// The code is fixed at 400; the argument becomes the error's message, which is the part the view
// turns into text.
Json errorResult(std::string code) {
  return {{"@type", "speechRecognitionResultError"},
          {"error", {{"@type", "error"}, {"code", 400}, {"message", std::move(code)}}}};
}

std::shared_ptr<const td_api::Message> messageOf(const Json& json) { return td_api::Message::fromJson(json); }

std::unique_ptr<VoiceNoteView> voiceOf(const VoiceWindow& w, const Json& json, double maxWidth = 360) {
  const auto message = messageOf(json);
  // Points into the message, which the local shared_ptr keeps alive for this call. The cast is
  // unchecked, so the JSON has to come from voiceMessage.
  const auto* content = static_cast<const td_api::MessageVoiceNote*>(message->content.get());
  return std::make_unique<VoiceNoteView>(message, content->voiceNote, maxWidth, w.strings(), w.theme());
}

// Pass the host when the row's height should reflect the player: room for the seek bar is settled
// while the row is built, and the player's state is reached through the host. Rows built without
// one suit tests that start from a track that is not current.
std::unique_ptr<AudioView> audioOf(const VoiceWindow& w, const Json& json, const MediaHost* host = nullptr,
                                   double maxWidth = 360) {
  const auto message = messageOf(json);
  const auto* content = static_cast<const td_api::MessageAudio*>(message->content.get());
  MediaContext context{w.strings(), FileGuardSettings{}, 1, host, 480};
  return std::make_unique<AudioView>(message, content->audio, maxWidth, context, w.theme());
}

// Painting is more than a picture here: it is how the host learns that a row is in sight. Tests
// call it to start a voice note's fetch or to have the host follow a file, and often drop the
// image.
template <typename View>
QImage paintView(const View& view, MediaHost* host, const Theme& theme) {
  QImage picture(view.size().toSize(), QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  view.paint(p, QRectF(QPointF(), view.size()), host, theme);
  return picture;
}

// Places the view at the origin, so points and rectangles in the tests are the view's own
// coordinates.
QRectF boxOf(const MediaView& view) { return {QPointF(), view.size()}; }

// ---- the waveform -------------------------------------------------------------------------------

TEST(WaveformPainter, BarsCountHeightsAndSamples) {
  // Bars are 2.5 wide and start every 4 units, so 37 fit: the last one runs from 144 to 146.5,
  // while a 38th would end at 150.5, beyond the width.
  const QSizeF size(150, 26);
  struct Case {
    const char* name;
    std::vector<std::int64_t> samples;
    // The expected height of bar i.
    std::function<double(int)> height;
  };
  // Ten distinct rising levels, so a bar that picked the wrong sample would show a wrong height.
  std::vector<std::int64_t> ten{3, 6, 9, 12, 15, 18, 21, 24, 27, 30};
  const Case cases[] = {
      {"empty: every bar at level 4", {}, [](int) { return 26.0 * 4 / 31; }},
      {"silence keeps the least height", {0}, [](int) { return 2.0; }},
      {"the top level fills the height", {31}, [](int) { return 26.0; }},
      {"fewer samples than bars repeat", ten,
       [ten](int i) {
         // Bar i takes sample i * 10 / 37 in integer division: bars 0 to 3 take the first sample
         // (3 * 26 / 31, about 2.52) and bar 36 takes the last (30 * 26 / 31, about 25.16). The
         // least height of 2 does not come into play for these levels.
         return std::max(2.0, static_cast<double>(ten[static_cast<std::size_t>(i * 10 / 37)]) * 26 / 31);
       }},
  };
  for (const Case& c : cases) {
    const auto bars = WaveformPainter(c.samples, 0, Qt::blue).bars(size);
    ASSERT_EQ(bars.size(), 37u) << c.name;
    for (int i = 0; i < 37; ++i) {
      const QRectF r = bars[static_cast<std::size_t>(i)].rect;
      EXPECT_NEAR(r.height(), c.height(i), 1e-9) << c.name << " bar " << i;
      EXPECT_DOUBLE_EQ(r.left(), 4.0 * i) << c.name;
      EXPECT_DOUBLE_EQ(r.width(), 2.5) << c.name;
      // The middle of a bar is half of the 26 units of height, whatever its level, so bars grow up
      // and down alike.
      EXPECT_NEAR(r.top() + r.height() / 2, 13.0, 1e-9) << c.name << ": centred";
    }
  }
  // More samples than bars: some are skipped, in order.
  std::vector<std::int64_t> many;
  // With 74 samples bar i takes sample i * 74 / 37 = 2i, an even index, so the zeros at the odd
  // places are all skipped. Averaging neighbours instead would give bars of about half the height.
  for (int i = 0; i < 74; ++i) many.push_back(i % 2 == 0 ? 31 : 0);
  const auto bars = WaveformPainter(many, 0, Qt::blue).bars(size);
  for (const auto& bar : bars) EXPECT_DOUBLE_EQ(bar.rect.height(), 26.0) << "every other sample, the loud ones";
}

TEST(WaveformPainter, ABarIsPlayedUpToAndIncludingTheProgress) {
  const int n = 37;
  for (const int i : {0, 1, 18, 36}) {
    const auto bars = WaveformPainter({}, static_cast<double>(i) / n, Qt::blue).bars(QSizeF(150, 26));
    // The progress i / 37 sits exactly on the start of bar i, so this pins the inclusive side of
    // the comparison; the next bar starts beyond it and stays unplayed.
    EXPECT_TRUE(bars[static_cast<std::size_t>(i)].played) << i;
    // Bar 36 is the last, so there is no following bar to look at.
    if (i + 1 < n) {
      EXPECT_FALSE(bars[static_cast<std::size_t>(i + 1)].played) << i + 1;
    }
  }
  // A progress of 0 already marks bar 0 as played, as the loop's first case shows; it takes a
  // value below zero to leave every bar unplayed.
  const auto none = WaveformPainter({}, -0.01, Qt::blue).bars(QSizeF(150, 26));
  EXPECT_FALSE(none[0].played);
}

TEST(WaveformPainter, PlayedBarsAreOpaqueTheRestFaint) {
  const QColor colour = QColor::fromRgb(0x2A7FD4);
  QImage picture(150, 26, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    // One sample at the top level makes all bars fill the height, so the row of pixels at y 13
    // crosses each of them.
    WaveformPainter({31}, 0.5, colour).paint(p, QRectF(0, 0, 150, 26));
  }
  const QColor played = picture.pixelColor(1, 13);
  // x 121 lies inside bar 30, which covers 120 to 122.5. That bar starts at 30 / 37, about 0.81,
  // well past the progress of 0.5. Pixels are taken away from bar edges, where smoothing would
  // blend the colour.
  const QColor faint = picture.pixelColor(4 * 30 + 1, 13);
  EXPECT_EQ(played.alpha(), 255);
  EXPECT_NEAR(faint.alphaF(), 0.35, 0.02);
  EXPECT_EQ(picture.pixelColor(3, 13).alpha(), 0) << "the gap stays empty";
}

TEST(WaveformPainter, RepaintsOnlyForAChangeOfWhatItDraws) {
  const WaveformPainter base({1, 2, 3}, 0.5, Qt::blue);
  struct Case {
    const char* name;
    WaveformPainter next;
    bool repaint;
  } const cases[] = {
      {"same", WaveformPainter({1, 2, 3}, 0.5, Qt::blue), false},
      {"progress", WaveformPainter({1, 2, 3}, 0.6, Qt::blue), true},
      {"samples", WaveformPainter({1, 2, 4}, 0.5, Qt::blue), true},
      {"colour", WaveformPainter({1, 2, 3}, 0.5, Qt::red), true},
  };
  // The new painter is asked and the old one is the argument; each case differs from the base in a
  // single property, so a comparison that forgot one would fail by name.
  for (const Case& c : cases) EXPECT_EQ(c.next.shouldRepaint(base), c.repaint) << c.name;
}

// ---- voice notes --------------------------------------------------------------------------------

TEST(VoiceNoteView, ProgressAndTimeFollowThePlayerOnlyWhileCurrent) {
  struct Case {
    const char* name;
    PlayerView player;
    // In seconds, as the message carries it, while the player's position is in milliseconds;
    // mixing them would put the progress out by a factor of 1000.
    std::int64_t duration;
    double progress;
    QString time;
  };
  // Progress is position over duration, 10'000 / 20'000 = 0.5, held to 1 at most and 0 when the
  // duration is 0. The time is the total until the position moves, then the elapsed time, which is
  // not held back: 30 s into a 20 s note reads 0:30 with the progress at 1.
  const Case cases[] = {
      {"not current", {.current = false, .positionMs = 9000}, 20, 0, "0:20"},
      {"current at the start", {.current = true, .positionMs = 0}, 20, 0, "0:20"},
      {"current halfway", {.current = true, .positionMs = 10'000}, 20, 0.5, "0:10"},
      {"duration 0", {.current = true, .positionMs = 0}, 0, 0, "0:00"},
      {"duration 0 while playing", {.current = true, .positionMs = 3000}, 0, 0, "0:03"},
      {"past the end", {.current = true, .positionMs = 30'000}, 20, 1, "0:30"},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(VoiceNoteView::progressOf(c.player, c.duration), c.progress) << c.name;
    EXPECT_EQ(VoiceNoteView::timeTextOf(c.player, c.duration), c.time) << c.name;
  }
  EXPECT_EQ(VoiceNoteView::speedTextOf(1.0), "1x");
  EXPECT_EQ(VoiceNoteView::speedTextOf(1.5), "1.5x");
  EXPECT_EQ(VoiceNoteView::speedTextOf(2.0), "2x");
}

TEST(VoiceNoteView, TheSpeedChipShowsWhileCurrentAndCyclesTheSpeed) {
  VoiceWindow w;
  MediaHost host(*w.container);
  auto view = voiceOf(w, voiceMessage(11, remoteFile(110, 4000), 12));
  const QRectF box = boxOf(*view);
  const QPointF chip = view->chipRect(box).center();
  // The chip's rectangle can be asked for at any time, but a tap there is taken only while the
  // note is current; false leaves the tap to the row.
  EXPECT_FALSE(view->tap(chip, box, host, w.window.get())) << "no chip while the note is not current";
  EXPECT_DOUBLE_EQ(w.playback->speed().value(), 1.0);

  w.makeCurrent(110);
  // Moves the speed from 1.0 to 1.5, so that the tap below is seen to continue the shared cycle
  // and not to start one of its own.
  w.playback->cycleSpeed();
  ASSERT_DOUBLE_EQ(w.playback->speed().value(), 1.5);
  const PlayerView player = PlayerView::of(&host, view->fileId());
  EXPECT_TRUE(player.current);
  EXPECT_EQ(VoiceNoteView::speedTextOf(player.speed), "1.5x");
  EXPECT_TRUE(view->tap(chip, box, host, w.window.get()));
  EXPECT_DOUBLE_EQ(w.playback->speed().value(), 2.0);
  // The tap has to reach the player itself as well as the value the views read.
  EXPECT_EQ(w.player->speeds.back(), 2.0);
  // The chip is clear of the waveform and the time.
  EXPECT_FALSE(view->chipRect(box).intersects(view->waveRect(box)));
  EXPECT_FALSE(view->chipRect(box).intersects(view->timeRect(box)));
  EXPECT_TRUE(box.contains(view->chipRect(box)));
}

TEST(VoiceNoteView, ANoteNotCurrentIgnoresThePlayersTicks) {
  VoiceWindow w;
  MediaHost host(*w.container);
  auto view = voiceOf(
      w, voiceMessage(12, remoteFile(120, 4000), 12, td_api::encodeWaveform(std::vector<std::int64_t>(40, 20))));
  // Tells the host that file 120 is in sight; the later takeover by that file is noticed because
  // of it.
  paintView(*view, &host, w.theme());
  // Another track plays (a file this list does not show).
  w.makeCurrent(999);
  w.player->setPlaying(true);
  // Lets the events of the track change run out before the spy exists, so that only the ticks and
  // the speed change below are counted.
  spinEvents();
  QSignalSpy repaints(&host, &MediaHost::repaintNeeded);
  for (int ms = 100; ms <= 1000; ms += 100) w.player->tick(ms);
  w.playback->cycleSpeed();
  spinEvents();
  EXPECT_EQ(repaints.count(), 0) << "no repaint for the position or speed of a track not shown";
  EXPECT_FALSE(host.followsPlayback());
  const PlayerView player = PlayerView::of(&host, view->fileId());
  EXPECT_FALSE(player.current);
  EXPECT_FALSE(player.playing);
  EXPECT_DOUBLE_EQ(VoiceNoteView::progressOf(player, 12), 0);
  const QPointF chip = view->chipRect(boxOf(*view)).center();
  EXPECT_FALSE(view->tap(chip, boxOf(*view), host, w.window.get()));

  // Once the note is current, its ticks repaint the list.
  w.makeCurrent(120);
  // Following starts with the change of the current item itself, not with the next paint.
  EXPECT_TRUE(host.followsPlayback());
  // Drops the repaint that the takeover may have caused, so the count below belongs to the single
  // tick.
  repaints.clear();
  w.player->tick(6000);
  EXPECT_EQ(repaints.count(), 1);
  const PlayerView now = PlayerView::of(&host, view->fileId());
  // True without another setPlaying: the flag set for the other track belongs to the player and is
  // still on, and the view now reads it because its file is current.
  EXPECT_TRUE(now.playing);
  // 6000 ms of a 12 s note is one half.
  EXPECT_DOUBLE_EQ(VoiceNoteView::progressOf(now, 12), 0.5);
  // A completed track is not playing, whatever its flag says.
  w.player->setProcessing(AudioPlayer::Processing::Completed);
  EXPECT_FALSE(PlayerView::of(&host, view->fileId()).playing);
  // The row left the list: the ticks stop repainting.
  host.keepOnly({});
  repaints.clear();
  w.player->tick(7000);
  EXPECT_EQ(repaints.count(), 0);
}

TEST(VoiceNoteView, TheRecognitionResultUnderTheRow) {
  VoiceWindow w;
  struct Case {
    const char* name;
    Json result;
    VoiceNoteView::Result kind;
    QString text;
    bool enabled;
  };
  // Pending text gets an ellipsis, and an error code is shown with its underscores as spaces. Only
  // a finished text disables the button; after an error, or while a result is pending, it can be
  // pressed.
  const Case cases[] = {
      {"none", nullptr, VoiceNoteView::Result::None, "", true},
      {"text", textResult("hello there"), VoiceNoteView::Result::Text, "hello there", false},
      {"pending", pendingResult("hel"), VoiceNoteView::Result::Pending, QStringLiteral("hel\u2026"), true},
      {"error", errorResult("CHANNEL_PRIVATE"), VoiceNoteView::Result::Error, "CHANNEL PRIVATE", true},
  };
  // Height of the row without a result, taken from the first case; the others are compared with
  // it, so "none" must stay first in the table.
  double plain = 0;
  for (const Case& c : cases) {
    auto view = voiceOf(w, voiceMessage(13, remoteFile(130, 4000), 5, {}, c.result));
    EXPECT_EQ(view->result(), c.kind) << c.name;
    EXPECT_EQ(view->resultText(), c.text) << c.name;
    EXPECT_EQ(view->speechToTextEnabled(), c.enabled) << c.name;
    if (c.kind == VoiceNoteView::Result::None) {
      plain = view->size().height();
    } else {
      EXPECT_GT(view->size().height(), plain) << c.name << ": the result takes room under the row";
    }
  }
  // A long text wraps within the room and takes more lines.
  auto longer =
      voiceOf(w, voiceMessage(14, remoteFile(140, 4000), 5, {}, textResult(std::string(400, 'a') + " b")), 300);
  // The 400 letters form one unbroken word, so breaking at spaces alone would leave a line wider
  // than the room.
  EXPECT_LE(longer->size().width(), 300);
  auto shorter = voiceOf(w, voiceMessage(15, remoteFile(150, 4000), 5, {}, textResult("a b")), 300);
  EXPECT_GT(longer->size().height(), shorter->size().height());
}

TEST(VoiceNoteView, AFailedRecognitionIsShownAndTheButtonStaysPressable) {
  VoiceWindow w;
  MediaHost host(*w.container);
  w.td.standIn().on("recognizeSpeech").fail(400, "MSG_VOICE_MISSING");
  auto view = voiceOf(w, voiceMessage(16, remoteFile(160, 4000), 5));
  const QRectF box = boxOf(*view);
  const QRectF chip = view->chipRect(box);
  // The point is worked out from the chip's right edge, 20 further across and 26 below the row's
  // top. The assertion that follows stops the test when the layout changes, before a tap lands on
  // some other part of the row.
  const QPointF speech(chip.right() + 4 + 16, box.top() + 4 + 22);
  ASSERT_EQ(view->hitAt(speech, box), VoiceNoteView::Hit::SpeechToText);
  EXPECT_TRUE(view->tap(speech, box, host, w.window.get()));
  w.settle();
  const auto asked = w.td.standIn().requests(0, "recognizeSpeech");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].request.value("chat_id", std::int64_t{0}), kChat);
  EXPECT_EQ(asked[0].request.value("message_id", std::int64_t{0}), 16);
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "guard shows the failure";
  EXPECT_TRUE(view->speechToTextEnabled());
  // The failure must not leave the button locked or the request marked as running, or this second
  // press would send nothing.
  view->tap(speech, box, host, w.window.get());
  w.settle();
  EXPECT_EQ(w.td.standIn().requests(0, "recognizeSpeech").size(), 2u) << "pressed again, asked again";

  // With the text there, the button sends nothing.
  auto done = voiceOf(w, voiceMessage(17, remoteFile(170, 4000), 5, {}, textResult("ok")));
  done->tap(speech, boxOf(*done), host, w.window.get());
  w.settle();
  EXPECT_EQ(w.td.standIn().requests(0, "recognizeSpeech").size(), 2u);
}

TEST(VoiceNoteView, ShowingFetchesATapFetchesAtOpenPriorityAndOpensWithTheMimeType) {
  VoiceWindow w;
  MediaHost host(*w.container);
  // Requests stay unanswered until the test replies, so both fetches can be seen before the file
  // is complete.
  w.td.standIn().on("downloadFile").hold();
  auto view = voiceOf(w, voiceMessage(18, remoteFile(180, 4000), 5));
  paintView(*view, &host, w.theme());
  w.settle();
  EXPECT_EQ(w.downloadPriorities(180), std::vector<std::int64_t>{16}) << "shown: fetched at once";

  const QRectF box = boxOf(*view);
  EXPECT_TRUE(view->tap(QPointF(22, 26), box, host, w.window.get()));
  w.settle();
  // The tap asks again for a file already being fetched, raising its priority from 16 to 32,
  // because somebody is now waiting for it.
  EXPECT_EQ(w.downloadPriorities(180), (std::vector<std::int64_t>{16, 32}));
  EXPECT_TRUE(w.opened.empty());
  // The length is given because the bytes contain zeros, which would otherwise end the string
  // early; it also matches the size of 6 reported for the completed file.
  const QString path = w.write("voice.ogg", QByteArray("OggS\0\0", 6));
  // Answers the newest request, the one made by the tap; opening the file waits for that answer.
  w.td.standIn().reply(w.td.standIn().requests(0, "downloadFile").back(), completeFile(180, 6, path));
  w.settle();
  ASSERT_EQ(w.opened.size(), 1u);
  EXPECT_EQ(w.opened[0], QUrl::fromLocalFile(path));
  ASSERT_FALSE(w.checks.mimeTypes.empty());
  // The type comes from the message's mime_type and is handed to the file checks before the file
  // is opened.
  EXPECT_EQ(w.checks.mimeTypes.back(), "audio/ogg");
  EXPECT_EQ(w.playback->nowPlaying().value(), nullptr) << "a tap never starts the player";
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

// The desktop has no application for .ogg files: the system's refusal is played by a handler of
// "file" addresses without the method it names (QDesktopServices then answers false).
TEST(VoiceNoteView, AFileTheSystemCannotOpenSaysSo) {
  VoiceWindow w;
  MediaHost host(*w.container);
  // Takes out the window's recorder of opened addresses, so the address goes on to
  // QDesktopServices, where the handler below receives it.
  w.scope->services().openUrl = {};
  QObject refusing;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &refusing, "noSuchHandler");
  const QString path = w.write("voice.ogg", QByteArray("OggS\0\0", 6));
  auto view = voiceOf(w, voiceMessage(19, completeFile(190, 6, path), 5));
  EXPECT_TRUE(view->tap(QPointF(22, 26), boxOf(*view), host, w.window.get()));
  w.settle();
  // The handler is registered for the whole process, so it is removed before the object it names
  // goes out of scope and before other tests open files. The check above is an EXPECT, which does
  // not leave the test early.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  EXPECT_EQ(w.snacks->currentText(), w.strings().t(u"err_GENERIC"));
  EXPECT_TRUE(w.td.standIn().requests(0, "downloadFile").size() <= 1u) << "a file on disk is not fetched again";
}

TEST(VoiceNoteView, ARowGoneBeforeTheDownloadEndsOpensNothing) {
  VoiceWindow w;
  MediaHost host(*w.container);
  w.td.standIn().on("downloadFile").hold();
  auto view = voiceOf(w, voiceMessage(20, remoteFile(200, 4000), 5));
  view->tap(QPointF(22, 26), boxOf(*view), host, w.window.get());
  w.settle();
  // The row leaves the list while its download is still held, so the answer below arrives for a
  // row that is no longer there.
  host.keepOnly({});
  const QString path = w.write("late.ogg", QByteArray("OggS\0\0", 6));
  // Replies to every held request, so that whichever one the tap waits for does complete.
  for (const auto& r : w.td.standIn().requests(0, "downloadFile")) w.td.standIn().reply(r, completeFile(200, 6, path));
  w.settle();
  EXPECT_TRUE(w.opened.empty());
}

// ---- music rows ---------------------------------------------------------------------------------

TEST(AudioView, TitlePerformerAndStatusLines) {
  VoiceWindow w;
  const auto named = audioOf(w, audioMessage(31, remoteFile(310, 2 * 1024 * 1024), 185, "Song", "Band"));
  EXPECT_EQ(named->title(), "Song");
  EXPECT_TRUE(named->hasPerformer());
  const auto untitled = audioOf(w, audioMessage(32, remoteFile(320, 1000), 185, "", "", "mix.flac"));
  // Without a title the file name takes its place; without a performer that line is left out.
  EXPECT_EQ(untitled->title(), "mix.flac");
  EXPECT_FALSE(untitled->hasPerformer());
  EXPECT_LT(untitled->size().height(), named->size().height() + 0.5);

  const auto file = td_api::File::fromJson(remoteFile(330, 2 * 1024 * 1024));
  const auto partial = td_api::File::fromJson(downloadingFile(331, 1000, 400));
  const PlayerView idle;
  // The player's own duration is 200 s on purpose: the expected lines end in 3:05, which shows
  // that statusLineOf uses the duration passed in (185'000 ms) and not the player's.
  const PlayerView current{.current = true, .positionMs = 65'000, .durationMs = 200'000};
  struct Case {
    const char* name;
    const td_api::File* file;
    PlayerView player;
    std::int64_t durationMs;
    QString line;
  } const cases[] = {
      {"downloading", partial.get(), current, 185'000, "400 B / 1000 B"},
      {"current", file.get(), current, 185'000, "1:05 / 3:05"},
      {"current, no duration", file.get(), current, 0, "1:05"},
      {"idle", file.get(), idle, 185'000, QStringLiteral("3:05 \u00b7 2.0 MB")},
      {"idle, no duration", file.get(), idle, 0, "2.0 MB"},
  };
  // A running download comes first, even for the current track; then position and duration, then
  // duration and size. A duration of 0 drops its part. Sizes count in steps of 1024, so 1000 stays
  // in bytes and 2 * 1024 * 1024 reads 2.0 MB.
  for (const Case& c : cases) EXPECT_EQ(AudioView::statusLineOf(c.file, c.player, c.durationMs), c.line) << c.name;
}

TEST(AudioView, ADurationOfZeroIsThePlayersWhileCurrent) {
  VoiceWindow w;
  const auto message = messageOf(audioMessage(34, remoteFile(340, 1000), 0, "Live", ""));
  const auto& audio = *static_cast<const td_api::MessageAudio*>(message->content.get())->audio;
  // The message's duration wins when it is not 0 and is turned into milliseconds (9 gives 9000,
  // though the player says 42'000). Otherwise the player's is used while the file is current, and
  // 0 stands for unknown.
  EXPECT_EQ(AudioView::durationMsOf(audio, PlayerView{}), 0);
  EXPECT_EQ(AudioView::durationMsOf(audio, PlayerView{.current = true, .durationMs = 42'000}), 42'000);
  EXPECT_EQ(AudioView::durationMsOf(audio, PlayerView{.current = true}), 0);
  const auto own = messageOf(audioMessage(35, remoteFile(350, 1000), 9, "Own", ""));
  EXPECT_EQ(AudioView::durationMsOf(*static_cast<const td_api::MessageAudio*>(own->content.get())->audio,
                                    PlayerView{.current = true, .durationMs = 42'000}),
            9000);

  // Not current: the size only; current: the player's duration, and a seek bar.
  MediaHost host(*w.container);
  auto row = audioOf(w, audioMessage(34, remoteFile(340, 1000), 0, "Live", ""), &host);
  EXPECT_FALSE(row->hasSeekBar());
  EXPECT_EQ(AudioView::statusLineOf(row->file(&host).get(), PlayerView::of(&host, row->fileId()), 0), "1000 B");
  w.makeCurrent(340);
  w.player->setProcessing(AudioPlayer::Processing::Ready, 42'000);
  // Built anew because a row's height is fixed when it is made; the earlier row keeps its height
  // without a seek bar, which makes the two comparable.
  auto current = audioOf(w, audioMessage(34, remoteFile(340, 1000), 0, "Live", ""), &host);
  EXPECT_TRUE(current->hasSeekBar());
  EXPECT_GT(current->size().height(), row->size().height());
  const PlayerView player = PlayerView::of(&host, current->fileId());
  EXPECT_EQ(
      AudioView::statusLineOf(current->file(&host).get(), player, AudioView::durationMsOf(current->audio(), player)),
      "0:00 / 0:42");
}

TEST(AudioView, TheListBuildsARowAgainWhenThePlayerTakesOrLeavesItsFile) {
  VoiceWindow w;
  MediaHost host(*w.container);
  auto row = audioOf(w, audioMessage(36, remoteFile(360, 1000), 30, "A", "B"), &host);
  // The host reports size changes for files it has seen painted, so this has to come before the
  // track change.
  paintView(*row, &host, w.theme());
  QSignalSpy resized(&host, &MediaHost::sizeChanged);
  w.makeCurrent(360);
  ASSERT_EQ(resized.count(), 1);
  // The signal carries the message id, not the file id 360, since it is the message's row that has
  // to be built again.
  EXPECT_EQ(resized.at(0).at(0).toLongLong(), 36);
  w.makeCurrent(999);
  EXPECT_EQ(resized.count(), 2) << "left it";
  w.makeCurrent(998);
  EXPECT_EQ(resized.count(), 2) << "tracks this list does not show move no row";
}

TEST(AudioView, ARowMeasuredOutOfSightIsBuiltAgainWhenPainted) {
  VoiceWindow w;
  MediaHost host(*w.container);
  // Measured, never painted: the list does not follow its file yet.
  auto row = audioOf(w, audioMessage(42, remoteFile(420, 1000), 30, "A", "B"), &host);
  QSignalSpy resized(&host, &MediaHost::sizeChanged);
  w.makeCurrent(420);
  EXPECT_EQ(resized.count(), 0);
  // Painting finds that the row has no room for the bar it now needs, and reports it instead of
  // waiting for the next track change.
  paintView(*row, &host, w.theme());
  ASSERT_EQ(resized.count(), 1) << "no room for the seek bar: built again";
  EXPECT_EQ(resized.at(0).at(0).toLongLong(), 42);
  auto rebuilt = audioOf(w, audioMessage(42, remoteFile(420, 1000), 30, "A", "B"), &host);
  // A row built to the right height must not report itself again; otherwise each paint would cause
  // a rebuild and the next paint, without end.
  paintView(*rebuilt, &host, w.theme());
  EXPECT_EQ(resized.count(), 1) << "measured right, painted as it is";
}

TEST(AudioView, TheSeekBarStaysWithinItsRangeAndSeeksThePlayer) {
  VoiceWindow w;
  MediaHost host(*w.container);
  // The value is held between 0 and the duration, so the thumb cannot leave the bar, and it is 0
  // for a track that is not current, whatever position the player reports.
  EXPECT_EQ(AudioView::seekValueOf(PlayerView{.current = true, .positionMs = 99'000}, 30'000), 30'000);
  EXPECT_EQ(AudioView::seekValueOf(PlayerView{.current = true, .positionMs = -5}, 30'000), 0);
  EXPECT_EQ(AudioView::seekValueOf(PlayerView{.current = false, .positionMs = 9000}, 30'000), 0);

  // Comes before the row is built, or the row would have no seek bar.
  w.makeCurrent(370);
  auto row = audioOf(w, audioMessage(37, remoteFile(370, 1000), 30, "A", "B"), &host);
  ASSERT_TRUE(row->hasSeekBar());
  const QRectF box = boxOf(*row);
  const QRectF seek = row->seekRect(box, w.theme());
  ASSERT_FALSE(seek.isEmpty());
  EXPECT_TRUE(box.contains(seek)) << "the thumb's room lies inside the row";
  // The thumb's centre travels between these two points, one radius in from either end, so the
  // whole thumb fits in the rectangle. Positions are measured along this shorter stretch: its
  // middle is half of 30 s, or 15'000 ms.
  const double left = seek.left() + AudioView::kThumbRadius;
  const double right = seek.right() - AudioView::kThumbRadius;
  EXPECT_TRUE(row->tap(QPointF(left + (right - left) / 2, seek.center().y()), box, host, w.window.get()));
  ASSERT_EQ(w.player->seeks.size(), 1u);
  EXPECT_EQ(w.player->seeks[0], 15'000);
  row->tap(QPointF(seek.right() + 50, seek.center().y()), box, host, w.window.get());
  EXPECT_EQ(w.player->seeks.size(), 1u) << "beyond the bar: not a seek";
  // A position beyond the duration draws the thumb at the end, inside the row.
  w.player->tick(99'000);
  const QImage picture = paintView(*row, &host, w.theme());
  // At 99 s of 30 s the thumb's centre belongs at the right end of that stretch, so the pixel
  // there has to be nearly opaque.
  EXPECT_GT(picture.pixelColor(QPointF(right, seek.center().y()).toPoint()).alpha(), 200);
  EXPECT_TRUE(w.td.standIn().requests(0, "downloadFile").empty()) << "a row shown fetches nothing";
}

TEST(AudioView, ARingWithoutASizeTurns) {
  VoiceWindow w;
  MediaHost host(*w.container);
  // Both the size and the expected size are 0, so no share of the download can be worked out.
  auto unknown = audioOf(w, audioMessage(38, remoteFile(380, 0, 0), 30, "A", "B"));
  auto known = audioOf(w, audioMessage(39, remoteFile(390, 4000), 30, "A", "B"));
  // Both rows are painted before the updates are pushed, so that the host already knows these
  // files when their download states arrive.
  paintView(*unknown, &host, w.theme());
  paintView(*known, &host, w.theme());
  w.push(si::updateFile(downloadingFile(380, 0, 100, 0)));
  w.push(si::updateFile(downloadingFile(390, 4000, 100)));
  QSignalSpy repaints(&host, &MediaHost::repaintNeeded);
  paintView(*known, &host, w.theme());
  // Long enough for an animation frame to come due, had the paint asked for one.
  QTest::qWait(60);
  EXPECT_EQ(repaints.count(), 0) << "a known size draws its share and asks for no frames";
  paintView(*unknown, &host, w.theme());
  (void)QTest::qWaitFor([&] { return repaints.count() > 0; }, 5000);
  // One paint asks for one frame: the spy sees a single request, and the next would come from the
  // paint that answers it. The animation therefore stops by itself when the row is no longer
  // painted.
  EXPECT_EQ(repaints.count(), 1) << "size and expected size 0: the ring runs without a value";
}

// Music plays in the program's own player, whose playback bar shows it: a tap fetches the file
// and starts it there (the system's player is never asked), a tap on the current track pauses
// it and the next plays on; a tap during a download only cancels it.
TEST(AudioView, ATapCancelsADownloadElseFetchesAndPlaysInTheProgram) {
  VoiceWindow w;
  MediaHost host(*w.container);
  w.td.standIn().on("downloadFile").hold();
  w.td.standIn().on("cancelDownloadFile").answer({{"@type", "ok"}});
  auto row = audioOf(w, audioMessage(40, remoteFile(400, 1000), 30, "A", "B"));
  paintView(*row, &host, w.theme());
  w.settle();
  EXPECT_TRUE(w.downloadPriorities(400).empty()) << "not fetched until a tap";
  // Puts the row into the downloading state without a tap, so the tap below means cancel and must
  // not add a fetch of its own.
  w.push(si::updateFile(downloadingFile(400, 1000, 250)));
  const QRectF box = boxOf(*row);
  const QPointF disc = row->discRect(box).center();
  EXPECT_TRUE(row->tap(disc, box, host, w.window.get()));
  w.settle();
  EXPECT_EQ(w.requestsFor("cancelDownloadFile", 400), 1u);
  EXPECT_TRUE(w.downloadPriorities(400).empty());
  EXPECT_TRUE(w.opened.empty());

  // The scripted answer to the cancel is a bare ok and changes no file, so the test pushes the
  // stopped state itself; until then another tap would cancel again.
  w.push(si::updateFile(remoteFile(400, 1000)));
  row->tap(disc, box, host, w.window.get());
  w.settle();
  // Music goes straight to priority 32 because nothing was fetched when the row was shown, unlike
  // a voice note with its earlier 16.
  EXPECT_EQ(w.downloadPriorities(400), std::vector<std::int64_t>{32});
  const QString path = w.write("track.mp3", QByteArray("ID3\3\0", 5));
  w.td.standIn().reply(*w.td.standIn().lastRequest("downloadFile"), completeFile(400, 5, path));
  w.settle();
  EXPECT_TRUE(w.opened.empty()) << "the system's player is not asked";
  const NowPlayingPtr now = w.playback->nowPlaying().value();
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->fileId, 400);
  EXPECT_EQ(now->title, QStringLiteral("A"));
  EXPECT_EQ(now->subtitle, QStringLiteral("B"));
  EXPECT_TRUE(w.player->playing());
  // The current track: pause, then play on, with nothing fetched again.
  row->tap(disc, box, host, w.window.get());
  w.settle();
  EXPECT_FALSE(w.player->playing());
  row->tap(disc, box, host, w.window.get());
  w.settle();
  EXPECT_TRUE(w.player->playing());
  EXPECT_EQ(w.downloadPriorities(400), std::vector<std::int64_t>{32});
  // Compares pointers: pausing and playing on must keep the same item, where starting the file
  // again would put a new one in its place.
  EXPECT_EQ(w.playback->nowPlaying().value(), now);
  EXPECT_FALSE(row->tap(QPointF(box.right() - 2, box.center().y()), box, host, w.window.get()))
      << "beside the disc: the row's own tap";
}

// ---- the dispatch -------------------------------------------------------------------------------

TEST(VoiceAudioDispatch, VoiceNotesAndMusicGetTheirRowsWithoutAPlayerEach) {
  VoiceWindow w;
  MediaContext context{w.strings(), FileGuardSettings{}, 1};
  std::vector<std::unique_ptr<MessageMedia>> media;
  for (int i = 0; i < 500; ++i) {
    // Ids and file ids differ from row to row, so no two rows can share a state kept by file.
    media.push_back(std::make_unique<MessageMedia>(messageOf(voiceMessage(1000 + i, remoteFile(5000 + i, 100), 3)), 360,
                                                   context, w.theme()));
  }
  for (const auto& m : media) {
    ASSERT_EQ(m->kind(), MessageMedia::Kind::Other);
    ASSERT_NE(dynamic_cast<const VoiceNoteView*>(m->view()), nullptr);
  }
  // Looks through the whole object tree under the window for a player created by a row; the
  // scripted one belongs to Playback and is not part of that tree.
  EXPECT_TRUE(w.window->findChildren<AudioPlayer*>().empty());
  MessageMedia audio(messageOf(audioMessage(41, remoteFile(410, 100), 3, "A", "B")), 360, context, w.theme());
  EXPECT_NE(dynamic_cast<const AudioView*>(audio.view()), nullptr);
}

}  // namespace
}  // namespace norvel::testing::voice_audio_test
