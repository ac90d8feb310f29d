// Video notes of messages: the preview under the list's one live player, the sound playback a tap
// starts, its end and its loss, and what is told to the server; against the TDLib stand-in
// (updateFile pushed, openMessageContent recorded) with fake video players.
#include "app/features/messages/video_note_view.h"

#include "app/features/chat/media_window.h"
#include "app/features/messages/live_preview_host.h"
#include "app/features/messages/looping_video.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/message_media.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/video_player.h"
#include "support/fake_video_player.h"
#include "support/log_capture.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing::video_note_view_test {
namespace {

namespace si = stand_in;
using si::Json;

constexpr std::int64_t kChat = 2;
// The view is 800 high, so at the top the first row is whole and the second shows only 300 of its
// 500 pixels.
constexpr int kRow = 500;

// An empty path gives a file the server knows but that is not downloaded; a path gives a complete
// one, 1000 of 1000 bytes. Pushing the second form with the same id in updateFile is how the tests
// finish a download.
Json noteFile(std::int32_t id, const QString& path) {
  if (path.isEmpty()) return si::file({.id = id, .size = 1000});
  return si::file(
      {.id = id, .size = 1000, .localPath = path.toStdString(), .downloadedSize = 1000, .downloadCompleted = true});
}

// The side that sent the note matters: a tap on an outgoing one is not told to the server.
Json noteMessage(std::int64_t id, Json file, int duration, bool viewed = false, bool outgoing = false) {
  Json note{
      {"@type", "videoNote"}, {"duration", duration}, {"waveform", ""}, {"length", 384}, {"video", std::move(file)}};
  Json content{
      {"@type", "messageVideoNote"}, {"video_note", std::move(note)}, {"is_viewed", viewed}, {"is_secret", false}};
  return si::message({.id = id,
                      .chatId = kChat,
                      .senderUserId = outgoing ? 1 : 2,
                      .isOutgoing = outgoing,
                      .content = std::move(content)});
}

// A list of tall rows, one video note each, with the list's one live preview and fake players,
// in a signed-in window; the motion and ghost-mode settings given.
struct NoteList : MediaWindow {
  FakeVideoPlayers players;
  std::unique_ptr<MediaHost> host;
  std::vector<std::shared_ptr<const td_api::Message>> messages;
  QStandardItemModel model;
  QListView* view = nullptr;
  LivePreviewHost* previews = nullptr;
  // With 480 the preview is 288 wide and the sound size 412.8, both below their upper limits.
  double screenWidth = 480;
  // Unique per test run: a path that failed stays failed for the process.
  QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());

  // The order matters: the openMessageContent answer and the ghost-mode setting are in place
  // before the window opens, and the fake player factory before the media host is made, so no real
  // player can be asked for.
  NoteList(std::vector<Json> notes, Motion motion = {}, bool ghost = false) {
    td.standIn().on("openMessageContent").answer({{"@type", "ok"}});
    preferences->setBool(QStringLiteral("ghostMode"), ghost);
    open({motionProvider.overrideWithValue(motion)});
    scope->services().makeVideoPlayer = players.factory();
    host = std::make_unique<MediaHost>(*container);
    for (const Json& n : notes) {
      messages.push_back(td_api::Message::fromJson(n));
      auto* item = new QStandardItem;
      item->setSizeHint(QSize(480, kRow));
      model.appendRow(item);
    }
    view = new QListView(window.get());
    view->setModel(&model);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setGeometry(0, 0, 480, 800);
    // The list's own rectangle is ignored: the candidate uses the same box as painting and
    // tapping. A note with nothing to play gives no candidate, and its row is passed over.
    previews = new LivePreviewHost(view, [this](const QModelIndex& index, const QRect&) {
      const VideoNoteView note = noteAt(index.row());
      return note.liveCandidate(boxOf(note), host.get(), view);
    });
    // A tap on a note that has no live player only emits liveWanted with the message id. This
    // turns the id into a row and makes that row the live one; an id not in the list does nothing.
    QObject::connect(host.get(), &MediaHost::liveWanted, previews, [this](std::int64_t id) {
      for (std::size_t r = 0; r < messages.size(); ++r) {
        if (messages[r]->id == id) previews->chooseIndex(model.index(static_cast<int>(r), 0));
      }
    });
    show();
  }
  // The window and the media host go before the providers they read.
  ~NoteList() {
    window.reset();
    host.reset();
    close();
  }
  // Only a name is needed: the players are fake, and the file itself is never written here.
  QString path(const QString& name) const { return home.filePath(name + stamp + QStringLiteral(".webm")); }
  // Builds a new view on each call. What must last between calls, such as the sound mode and the
  // growth, is kept with the media host under the message id, so a new view shows the current
  // state. Every message in the list has to be a video note, since the content is cast without a
  // check.
  VideoNoteView noteAt(int row) const {
    const auto& m = messages[static_cast<std::size_t>(row)];
    const auto* content = static_cast<const td_api::MessageVideoNote*>(m->content.get());
    MediaContext context{Strings(QStringLiteral("en")), FileGuardSettings{}, 1, host.get(), screenWidth};
    return VideoNoteView(m, content->videoNote, content->isViewed, 374, context);
  }
  // The offset is fixed, but the size follows the growth of the note, so the box has to be taken
  // from a fresh view.
  static QRectF boxOf(const VideoNoteView& note) { return {QPointF(40, 20), note.size()}; }
  // Returns whether the note took the tap, not whether anything plays: a note still downloading or
  // one that failed takes it too.
  bool tap(int row) {
    const VideoNoteView note = noteAt(row);
    const bool taken = note.tap(boxOf(note).center(), boxOf(note), *host, view);
    settle();
    return taken;
  }
  // Paints every row once: what follows the files and asks for them.
  void paintAll() {
    // The notes are painted over each other and the result is not looked at. The picture holds
    // even a grown note: 40 + 412 = 452 across and 20 + 412 = 432 down.
    QImage picture(480, 500, QImage::Format_ARGB32);
    QPainter p(&picture);
    for (std::size_t r = 0; r < messages.size(); ++r) {
      const VideoNoteView note = noteAt(static_cast<int>(r));
      note.paint(p, boxOf(note), host.get(), themeOf(window.get()));
    }
  }
  // Chooses the live preview now and opens its player.
  FakeVideoPlayer* playPreview(std::int64_t durationMs = 5000) {
    // Painting comes first so that the note follows its file. The fake player stays unopened until
    // open() is called with a duration, and the result is null if no player was made.
    paintAll();
    previews->choose();
    settle();
    FakeVideoPlayer* player = players.last();
    if (player != nullptr) player->open(durationMs);
    settle();
    return player;
  }
  std::size_t opened() const { return td.standIn().requests(0, "openMessageContent").size(); }
  bool sound(int row) const { return noteAt(row).soundMode(host.get()); }
  // Players that were destroyed or released do not count, so this shows whether the list keeps to
  // one live player.
  int livePlayers() const {
    int n = 0;
    for (const auto& p : players.made) n += p && !p->isReleased() ? 1 : 0;
    return n;
  }
  // Runs the event loop until the side of the note `messageId` has grown all the way to the sound's.
  bool waitGrowth(std::int64_t messageId) {
    return QTest::qWaitFor(
        [&] {
          // The state can be null until the note has one, so the wait treats that as not grown
          // yet. The 5000 ms on top of the animation time are slack for slow machines; false means
          // the time ran out.
          const VideoNoteState* state = VideoNoteState::of(host.get(), messageId);
          return state != nullptr && state->growth() >= 1.0;
        },
        VideoNoteState::kGrowMs + 5000);
  }
};

// At 480 the sides are 0.6 and 0.86 of the width. At 1200 the same shares would be 720 and 1032,
// so 300 and 420 are the upper limits.
TEST(VideoNoteView, SidesAndClock) {
  EXPECT_DOUBLE_EQ(VideoNoteView::previewSide(480), 288);
  EXPECT_NEAR(VideoNoteView::soundSide(480), 412.8, 1e-9);
  EXPECT_DOUBLE_EQ(VideoNoteView::previewSide(1200), 300);
  EXPECT_DOUBLE_EQ(VideoNoteView::soundSide(1200), 420);
  struct Case {
    std::int64_t seconds;
    const char* clock;
  } const cases[] = {{0, "00:00"}, {9, "00:09"}, {75, "01:15"}, {3599, "59:59"}, {5400, "90:00"}, {-3, "00:00"}};
  // Minutes do not roll over into hours, so 5400 seconds read 90:00, and a negative time reads as
  // zero.
  for (const Case& c : cases) EXPECT_EQ(VideoNoteView::clockOf(c.seconds), c.clock) << c.seconds;
}

TEST(VideoNoteView, WhileTheFileIsMissingTapsDoNothing) {
  NoteList list(std::vector<Json>{noteMessage(1, noteFile(100, {}), 10)});
  list.paintAll();
  list.settle();
  std::size_t asked = 0;
  // A request without a file_id reads as 0 and is not counted; just one download of file 100 may
  // be asked for, however often the note is painted.
  for (const auto& r : list.td.standIn().requests(0, "downloadFile")) asked += r.request.value("file_id", 0) == 100;
  EXPECT_EQ(asked, 1u) << "shown: fetched";
  // The partial file already has a path on disk. 400 of 1000 bytes are there, so localPath must
  // stay empty: a path alone does not make a file playable.
  Json partial =
      si::file({.id = 100, .size = 1000, .localPath = "/tmp/part", .downloadedSize = 400, .downloadingActive = true});
  list.push(si::updateFile(partial));
  const auto file = list.noteAt(0).file(list.host.get());
  ASSERT_TRUE(file && file->local);
  EXPECT_EQ(file->local->downloadedSize, 400);
  EXPECT_TRUE(list.noteAt(0).localPath(list.host.get()).isEmpty());
  QSignalSpy wanted(list.host.get(), &MediaHost::liveWanted);
  // The tap is taken, yet it must not ask for the live player.
  EXPECT_TRUE(list.tap(0));
  EXPECT_EQ(wanted.count(), 0);
  EXPECT_TRUE(list.players.made.empty());
  EXPECT_FALSE(list.noteAt(0).liveCandidate({}, list.host.get(), list.view).has_value());
}

TEST(VideoNoteView, TheSamePathTwiceOpensOnePlayer) {
  NoteList list(std::vector<Json>{noteMessage(2, noteFile(200, {}), 10)});
  list.paintAll();
  const QString path = list.path("same");
  list.push(si::updateFile(noteFile(200, path)));
  list.playPreview();
  // The same finished file is announced again, as can happen with repeated updates. The player
  // already open for that path must be kept, not opened a second time.
  list.push(si::updateFile(noteFile(200, path)));
  list.previews->choose();
  list.settle();
  ASSERT_EQ(list.players.made.size(), 1u);
  EXPECT_EQ(list.players.last()->calls.count(QStringLiteral("initialise")), 1);
  EXPECT_EQ(list.players.last()->volume, 0) << "the preview is muted";
  EXPECT_TRUE(list.players.last()->looping);
  EXPECT_TRUE(list.players.last()->state().playing) << "with video autoplay on";
}

TEST(VideoNoteView, AFileThatCannotPlayIsNotTriedAgain) {
  // Made before the list, so it is already capturing when the player fails and is destroyed after
  // the list.
  test::LogCapture log;
  NoteList list(std::vector<Json>{noteMessage(3, noteFile(300, {}), 10)});
  list.paintAll();
  list.push(si::updateFile(noteFile(300, list.path("broken"))));
  list.previews->choose();
  list.settle();
  ASSERT_NE(list.players.last(), nullptr);
  // The failure arrives after the player was chosen. From then on the path counts as failed, so
  // the tap and the new choice below must not make another player.
  list.players.last()->refuse("no decoder");
  list.settle();
  EXPECT_TRUE(log.contains("video note failed: no decoder"));
  EXPECT_TRUE(list.tap(0));
  list.previews->choose();
  list.settle();
  EXPECT_EQ(list.players.made.size(), 1u) << "neither a tap nor the list tries it again";
  EXPECT_FALSE(list.sound(0));
  EXPECT_EQ(list.opened(), 0u);
}

// The preview's own player is turned over to sound: unmuted, no longer looping, and sent back to
// the start so that the note is heard from its beginning. Only the report to the server differs
// between the cases.
TEST(VideoNoteView, ATapPlaysWithSoundAndTellsTheServerOnlyForIncomingNotesOutsideGhostMode) {
  struct Case {
    const char* name;
    bool outgoing;
    bool ghost;
    std::size_t sent;
  } const cases[] = {
      {"incoming", false, false, 1},
      {"outgoing", true, false, 0},
      {"ghost mode", false, true, 0},
  };
  for (const Case& c : cases) {
    NoteList list(std::vector<Json>{noteMessage(4, noteFile(400, {}), 10, false, c.outgoing)}, Motion{}, c.ghost);
    list.paintAll();
    // Each case has its own path, so a failure in one cannot carry over to the next.
    list.push(si::updateFile(noteFile(400, list.path(QStringLiteral("tell-%1").arg(c.name)))));
    FakeVideoPlayer* player = list.playPreview();
    ASSERT_NE(player, nullptr) << c.name;
    EXPECT_TRUE(list.tap(0)) << c.name;
    EXPECT_TRUE(list.sound(0)) << c.name;
    EXPECT_EQ(player->volume, 1) << c.name;
    EXPECT_FALSE(player->looping) << c.name;
    EXPECT_TRUE(player->calls.contains(QStringLiteral("seek 0"))) << c.name;
    EXPECT_TRUE(player->state().playing) << c.name;
    EXPECT_EQ(list.players.made.size(), 1u) << c.name << ": the preview's player plays with sound";
    EXPECT_EQ(list.opened(), c.sent) << c.name;
    if (c.sent > 0) {
      const auto sent = list.td.standIn().lastRequest("openMessageContent");
      EXPECT_EQ(sent->request.value("chat_id", std::int64_t{0}), kChat);
      EXPECT_EQ(sent->request.value("message_id", std::int64_t{0}), 4);
    }
  }
}

TEST(VideoNoteView, TheCircleGrowsAndTheClockCountsDown) {
  NoteList list(std::vector<Json>{noteMessage(5, noteFile(500, {}), 10)});
  list.paintAll();
  list.push(si::updateFile(noteFile(500, list.path("grow"))));
  // 10,000 ms match the 10 seconds of the message, so the clock reads the same from either source.
  FakeVideoPlayer* player = list.playPreview(10'000);
  EXPECT_DOUBLE_EQ(list.noteAt(0).size().width(), 288);
  EXPECT_EQ(list.noteAt(0).clockSeconds(list.host.get()), 10);
  // Set up before the tap, or the first steps of the growth would be missed.
  QSignalSpy steps(list.host.get(), &MediaHost::sizeChanged);
  list.tap(0);
  (void)list.waitGrowth(5);
  EXPECT_GE(steps.count(), 2) << "the side moves in steps, each a rebuild of the row";
  // The grown side is 412.8 cut down to whole pixels.
  EXPECT_DOUBLE_EQ(list.noteAt(0).size().width(), 412);
  player->move([](VideoPlayerState& s) { s.positionMs = 3500; });
  // 10,000 - 3500 = 6500 ms are left, which the clock shows as 6 whole seconds.
  EXPECT_EQ(list.noteAt(0).clockSeconds(list.host.get()), 6) << "the time left";
}

// The first tap enters the sound, the second pauses and the third plays on. A pause halfway is not
// the end, so the note must not fall back to the muted preview.
TEST(VideoNoteView, ATapInSoundPausesAndStaysInSound) {
  NoteList list(std::vector<Json>{noteMessage(6, noteFile(600, {}), 10)});
  list.paintAll();
  list.push(si::updateFile(noteFile(600, list.path("pause"))));
  FakeVideoPlayer* player = list.playPreview();
  list.tap(0);
  ASSERT_TRUE(list.sound(0));
  list.tap(0);
  EXPECT_FALSE(player->state().playing);
  EXPECT_TRUE(list.sound(0)) << "only the end returns to the preview";
  list.tap(0);
  EXPECT_TRUE(player->state().playing);
  EXPECT_TRUE(list.sound(0));
}

TEST(VideoNoteView, AnUnknownDurationNeverTakesAPauseForTheEnd) {
  NoteList list(std::vector<Json>{noteMessage(7, noteFile(700, {}), 10)});
  list.paintAll();
  list.push(si::updateFile(noteFile(700, list.path("zero"))));
  // With a duration of 0, a paused player at position 0 has no time left and would look finished.
  // An unknown duration must therefore rule out the end by position, also when the position moves
  // past 0.
  FakeVideoPlayer* player = list.playPreview(0);
  list.tap(0);
  ASSERT_TRUE(list.sound(0));
  list.tap(0);  // paused at position 0, duration 0
  EXPECT_TRUE(list.sound(0));
  player->move([](VideoPlayerState& s) { s.positionMs = 2000; });
  EXPECT_TRUE(list.sound(0));
}

TEST(VideoNoteView, TheEndReturnsToThePreview) {
  for (const bool videos : {true, false}) {
    Motion motion;
    // Without video autoplay the preview still gets a player, but it stands still; the end then
    // has to bring back a paused picture at the start instead of a running loop.
    motion.videos = videos;
    NoteList list(std::vector<Json>{noteMessage(8, noteFile(800, {}), 10)}, motion);
    list.paintAll();
    list.push(si::updateFile(noteFile(800, list.path(QStringLiteral("end-%1").arg(videos)))));
    FakeVideoPlayer* player = list.playPreview();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->state().playing, videos) << "the preview plays only with video autoplay";
    list.tap(0);
    ASSERT_TRUE(list.sound(0));
    // The tap into sound has already recorded a "seek 0". Clearing the calls makes sure that the
    // one checked below comes from the end.
    player->calls.clear();
    player->reachEnd();
    list.settle();
    EXPECT_FALSE(list.sound(0)) << videos;
    EXPECT_EQ(player->volume, 0) << videos;
    EXPECT_TRUE(player->looping) << videos;
    if (videos) {
      EXPECT_TRUE(player->state().playing);
    } else {
      EXPECT_FALSE(player->state().playing);
      EXPECT_TRUE(player->calls.contains(QStringLiteral("seek 0"))) << "rewound";
    }
    // Every entry into sound tells the server again.
    list.tap(0);
    EXPECT_TRUE(list.sound(0));
    EXPECT_EQ(list.opened(), 2u) << videos;
  }
}

TEST(VideoNoteView, TheEndByPositionNeedsAKnownDuration) {
  NoteList list(std::vector<Json>{noteMessage(9, noteFile(900, {}), 10)});
  list.paintAll();
  list.push(si::updateFile(noteFile(900, list.path("position"))));
  FakeVideoPlayer* player = list.playPreview(5000);
  list.tap(0);
  ASSERT_TRUE(list.sound(0));
  // The player only stops here, without reporting an end: 5000 - 4850 = 150 ms are left, which is
  // inside the 200 ms that count as finished.
  player->move([](VideoPlayerState& s) {
    s.playing = false;
    s.positionMs = 4850;
  });
  list.settle();
  EXPECT_FALSE(list.sound(0)) << "stopped within 200 ms of the end";
}

TEST(VideoNoteView, AnotherClaimEndsTheSound) {
  // Two notes, then notes still downloading below them (nothing to play there).
  std::vector<Json> notes{noteMessage(10, noteFile(1000, {}), 10), noteMessage(11, noteFile(1100, {}), 10)};
  // Seven rows of 500 make 3500 pixels, enough for the scroll at the end of the test to move both
  // playable notes out of the view.
  for (int i = 0; i < 5; ++i) notes.push_back(noteMessage(20 + i, noteFile(2000 + i, {}), 10));
  NoteList list(notes);
  list.paintAll();
  list.push(si::updateFile(noteFile(1000, list.path("first"))));
  list.push(si::updateFile(noteFile(1100, list.path("second"))));
  // A guarded pointer, because the player may be destroyed when the second note takes over; it
  // then reads as null instead of dangling.
  QPointer<FakeVideoPlayer> first = list.playPreview();
  ASSERT_EQ(list.previews->liveIndex().row(), 0);
  list.tap(0);
  ASSERT_TRUE(list.sound(0));
  // The scroll rests with the second note in full view: the playing one keeps its player.
  list.view->verticalScrollBar()->setValue(300);
  list.settle();
  list.previews->choose();
  list.settle();
  // At scroll position 300 the view covers 300 to 1100, so the second row (500 to 1000) is whole
  // and the first shows only 200 pixels. A note playing with sound still holds its place against a
  // better placed one.
  EXPECT_EQ(list.previews->liveIndex().row(), 0);
  EXPECT_TRUE(list.sound(0));
  // A tap on the second note claims the player.
  list.tap(1);
  EXPECT_EQ(list.previews->liveIndex().row(), 1);
  EXPECT_TRUE(first.isNull() || first->isReleased());
  EXPECT_FALSE(list.sound(0)) << "the first note is back to its thumbnail";
  // The second note has a new player, which has to open before its sound is checked.
  list.players.last()->open();
  list.settle();
  EXPECT_TRUE(list.sound(1));
  EXPECT_EQ(list.livePlayers(), 1);
  // Scrolled far below: the second note lets its player go and leaves the sound.
  list.view->verticalScrollBar()->setValue(list.view->verticalScrollBar()->maximum());
  list.settle();
  EXPECT_EQ(list.livePlayers(), 0);
  EXPECT_FALSE(list.sound(1));
}

TEST(VideoNoteView, ANoteGoneDuringTheOpeningChangesNothing) {
  NoteList list(std::vector<Json>{noteMessage(12, noteFile(1200, {}), 10)});
  list.paintAll();
  list.push(si::updateFile(noteFile(1200, list.path("gone"))));
  list.tap(0);  // not live yet: the tap asks for the player
  ASSERT_NE(list.players.last(), nullptr);
  QPointer<FakeVideoPlayer> player = list.players.last();
  // Removing the preview host while the player is unopened leaves nobody to finish the tap: the
  // player must be let go, and neither the sound nor the report to the server may follow.
  delete list.previews;  // the list goes while the player opens
  // The fixture's pointer is cleared so that it does not point to the deleted host.
  list.previews = nullptr;
  list.settle();
  EXPECT_TRUE(player.isNull() || player->isReleased());
  EXPECT_FALSE(list.sound(0));
  EXPECT_EQ(list.opened(), 0u);
}

TEST(VideoNoteView, TheDispatchDrawsTheNoteBare) {
  NoteList list(std::vector<Json>{noteMessage(13, noteFile(1300, {}), 10)});
  // There is no media host here, so the view must cope with null. The width of 1200 gives the
  // limited preview side of 300 checked below.
  MediaContext context{Strings(QStringLiteral("en")), FileGuardSettings{}, 1, nullptr, 1200};
  MessageMedia media(list.messages[0], 374, context, themeOf(list.window.get()));
  ASSERT_EQ(media.kind(), MessageMedia::Kind::Other);
  // The kind is only Other, so the cast is what proves that the dispatch chose the video note
  // view.
  const auto* note = dynamic_cast<const VideoNoteView*>(media.view());
  ASSERT_NE(note, nullptr);
  EXPECT_DOUBLE_EQ(media.size().width(), 300);
  EXPECT_FALSE(note->viewed());
}

}  // namespace
}  // namespace norvel::testing::video_note_view_test
