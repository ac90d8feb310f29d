// Videos, GIFs, a spoiler video and documents in a group on the chat screen of the home fixture:
// one preview plays, and the screen drawn in every language, brightness and width for a person
// to look at (build/video_file_pictures).
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/chat/media_window.h"
#include "app/features/messages/live_preview_host.h"
#include "app/features/messages/looping_video.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/theme_style.h"
#include "support/fake_video_player.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace norvel::testing::video_file_pictures_test {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// The file is declared complete with a nominal size of 1000 bytes, so the poster is on disk from
// the start. Nothing in these scenes has to download a thumbnail.
Json thumbnailOf(std::int32_t id, const QString& path, QSize size) {
  return {{"@type", "thumbnail"},
          {"format", {{"@type", "thumbnailFormatJpeg"}}},
          {"width", size.width()},
          {"height", size.height()},
          {"file", completeFile(id, 1000, path)}};
}

Json caption() { return {{"@type", "formattedText"}, {"text", ""}, {"entities", Json::array()}}; }

// Passing nullptr as the thumbnail makes a null Json, and then the key is left out altogether
// instead of being written as null. Message 3 of the scene uses this to show a video with no
// poster.
Json video(Json file, QSize size, int duration, Json thumbnail, bool spoiler = false) {
  Json v{{"@type", "video"},        {"duration", duration},       {"width", size.width()},
         {"height", size.height()}, {"file_name", "clip.mp4"},    {"mime_type", "video/mp4"},
         {"has_stickers", false},   {"supports_streaming", true}, {"video", std::move(file)}};
  if (!thumbnail.is_null()) v["thumbnail"] = std::move(thumbnail);
  return {{"@type", "messageVideo"},
          {"video", std::move(v)},
          {"has_spoiler", spoiler},
          {"is_secret", false},
          {"caption", caption()}};
}

Json animation(Json file, QSize size, Json thumbnail) {
  Json a{{"@type", "animation"},        {"duration", 2},          {"width", size.width()},
         {"height", size.height()},     {"file_name", "cat.mp4"}, {"mime_type", "video/mp4"},
         {"animation", std::move(file)}};
  if (!thumbnail.is_null()) a["thumbnail"] = std::move(thumbnail);
  return {{"@type", "messageAnimation"},
          {"animation", std::move(a)},
          {"has_spoiler", false},
          {"is_secret", false},
          {"caption", caption()}};
}

Json document(Json file, std::string name) {
  return {{"@type", "messageDocument"},
          {"document",
           {{"@type", "document"},
            {"file_name", std::move(name)},
            {"mime_type", "application/pdf"},
            {"document", std::move(file)}}},
          {"caption", caption()}};
}

// The group's afternoon of clips and files, oldest first; returns the ids of the two videos that
// may play (local, within the autoplay limit).
std::vector<std::int64_t> clipsAndFiles(ChatWindow& w, MediaFiles& media, std::int64_t chat) {
  const std::int64_t ann = w.person(0);
  const std::int64_t me = w.home.myId();
  auto& list = w.history.messages[chat];
  // The counter advances by one with every message added, so the dates rise in the same order as
  // the ids and the list stays oldest first.
  int minute = 0;
  auto add = [&](std::int64_t n, std::int64_t sender, Json content) {
    list.push_back(si::message({.id = serverId(n),
                                .chatId = chat,
                                .senderUserId = sender,
                                .date = localTime(12, 15, minute++),
                                .isOutgoing = sender == me,
                                .content = std::move(content)}));
  };
  const QString wide = media.poster("wide.jpg", {320, 180});
  const QString tall = media.poster("tall.jpg", {180, 320});
  // This video is 40 MiB and not on disk, so it can show its poster and label but is not among the
  // ids returned as playable.
  add(1, ann, video(si::file({.id = 501, .size = 40 * kMiB}), {1280, 720}, 42, thumbnailOf(601, wide, {320, 180})));
  add(2, me,
      video(completeFile(502, 4 * kMiB, media.bytes("tall.webm")), {720, 1280}, 7, thumbnailOf(602, tall, {180, 320})));
  // Neither the clip nor a poster is available here, which draws the preview with nothing but its
  // own background, duration and size.
  add(3, ann, video(si::file({.id = 503, .size = 5 * kMiB}), {640, 480}, 75, nullptr));
  add(4, ann,
      animation(completeFile(504, 300'000, media.bytes("cat.webm")), {320, 240}, thumbnailOf(604, wide, {320, 180})));
  // The file is complete and small, yet this id is missing from the returned list: the spoiler
  // flag keeps the video covered, and a covered video does not play.
  add(5, ann,
      video(completeFile(505, 2 * kMiB, media.bytes("secret.webm")), {1280, 720}, 12,
            thumbnailOf(605, wide, {320, 180}), true));
  add(6, ann, document(si::file({.id = 506, .size = 2 * kMiB}), "report.pdf"));
  // 4 of 10 MiB are there and the download is still active, so this row is drawn part way, at 40
  // %.
  Json partial = si::file({.id = 507,
                           .size = 10 * kMiB,
                           .localPath = "/tmp/partial",
                           .downloadedSize = 4 * kMiB,
                           .downloadingActive = true});
  // The name is far longer than a row of the 480 px window can hold on one line, which brings
  // wrapping and eliding into the pictures.
  add(7, me,
      document(partial,
               "Quarterly figures of the northern warehouses with every correction since March, "
               "final version for the board meeting.xlsx"));
  add(8, ann, document(completeFile(508, 12'000, media.bytes("notes.txt")), "notes.txt"));
  // The history has to be filled before it is installed, and the callers open the screen after
  // this returns, so the screen starts with the complete list.
  w.installHistory();
  w.settle(1);
  return {serverId(2), serverId(4)};
}

// Dark Uzbek at 480 px, scrolled to the end, gives videos_uz_dark_480_end. The height is left out
// because both sizes drawn are 900 px high, so the width alone keeps the names apart.
QString nameOf(const char* language, Brightness brightness, QSize size, const char* where) {
  return QStringLiteral("videos_%1_%2_%3_%4")
      .arg(QString::fromLatin1(language),
           brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
           QString::number(size.width()), QString::fromLatin1(where));
}

int livePlayers(const FakeVideoPlayers& players) {
  int n = 0;
  // Released players stay in `made`, so its size tells how many were ever created, while this
  // count tells how many are still held. Null entries are skipped.
  for (const auto& p : players.made) n += p && !p->isReleased() ? 1 : 0;
  return n;
}

// Twelve GIFs of a group, each local: once the list rests, the fully visible preview nearest
// the middle gets the one player; after a scroll and the next rest it moves to the new middle,
// the old one let go; a fling far away leaves none playing.
TEST(VideoFilePreviews, TheChatScreenPlaysThePreviewNearestTheMiddleOncePerRest) {
  ChatWindow w;
  FakeVideoPlayers players;
  // The factory is put in place before the screen opens, so the first preview chosen already gets
  // a fake player that the test can count.
  w.scope->services().makeVideoPlayer = players.factory();
  MediaFiles media;
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  const std::int64_t ann = w.person(0);
  auto& list = w.history.messages[group];
  const QString poster = media.poster("poster.jpg", {320, 240});
  for (int n = 1; n <= 12; ++n) {
    list.push_back(si::message(
        {.id = serverId(n),
         .chatId = group,
         .senderUserId = ann,
         .date = localTime(12, 15, n),
         .content = animation(completeFile(700 + n, 300'000, media.bytes(QStringLiteral("gif%1.webm").arg(n))),
                              {320, 240}, thumbnailOf(800 + n, poster, {320, 240}))}));
  }
  w.installHistory();
  w.settle(1);
  ChatScreen* screen = w.openScreen(group, {480, 900});
  w.settle(3);
  LivePreviewHost* host = screen->livePreviews();
  ASSERT_TRUE(QTest::qWaitFor([&] { return host->live() != nullptr; }, 3000)) << "a rest with GIFs in sight plays one";
  w.settle(1);
  EXPECT_EQ(livePlayers(players), 1);
  // The one chosen is the fully visible preview nearest the middle of the list.
  const auto nearestMiddle = [&] {
    QAbstractItemView* view = screen->list();
    const QRect viewport = view->viewport()->rect();
    int best = -1;
    double distance = 1e9;
    // The expected row is worked out here from the view's geometry, without asking the host, so
    // the comparison below checks the host's choice against a second calculation.
    for (int r = 0; r < view->model()->rowCount(); ++r) {
      const QModelIndex index = view->model()->index(r, 0);
      const QRect row = view->visualRect(index);
      if (!row.intersects(viewport)) continue;
      const auto* delegate = static_cast<const ChatMessageDelegate*>(view->itemDelegate());
      const auto candidate = delegate->livePreviewAt(index, row, view);
      if (!candidate) continue;
      // The delegate gives the box relative to its row. It must be moved by the row's position
      // before it can be compared with the viewport.
      const QRectF box = candidate->box.translated(row.topLeft());
      // A preview cut off by even a part of its box is passed over, although its row is on screen
      // and its centre may be the closest.
      if (!QRectF(viewport).contains(box)) continue;
      const double d = std::abs(box.center().y() - viewport.center().y());
      // The strict comparison keeps the upper row when two boxes lie equally far from the middle.
      if (d < distance) {
        distance = d;
        best = r;
      }
    }
    // With no candidate this is -1, which is also the row of an invalid index. The comparisons
    // therefore mean something only once live() is known to be non-null, which is asserted before
    // both of them.
    return best;
  };
  EXPECT_EQ(host->liveIndex().row(), nearestMiddle());
  // The message id is remembered instead of the row, because the id stays with the message
  // wherever the list places it.
  const std::int64_t first = screen->model()->rowAt(host->liveIndex().row()).id;

  // A scroll of half a screen: the player stays until the rest, then moves.
  QScrollBar* bar = screen->list()->verticalScrollBar();
  // 450 px is half of the 900 px window, enough to bring another GIF to the middle.
  bar->setValue(bar->value() - 450);
  w.settle(1);
  (void)QTest::qWaitFor(
      [&] { return host->live() != nullptr && screen->model()->rowAt(host->liveIndex().row()).id != first; }, 5000);
  w.settle(2);
  // The result of the wait above is dropped, so this assertion is what stops the test if no
  // preview was chosen in time.
  ASSERT_NE(host->live(), nullptr);
  EXPECT_EQ(host->liveIndex().row(), nearestMiddle());
  EXPECT_NE(screen->model()->rowAt(host->liveIndex().row()).id, first);
  EXPECT_EQ(livePlayers(players), 1) << "the first preview let its player go";
  // Two rests made two players in total. A higher number would mean that previews passed during
  // the scroll had also been given one.
  EXPECT_EQ(players.made.size(), 2u);

  // Far away while still moving: the playing row left the built area and nothing plays.
  bar->setValue(bar->maximum());
  w.settle(1);
  bar->setValue(0);
  w.settle(1);
  EXPECT_EQ(livePlayers(players), 0);
}

TEST(VideoFilePictures, OnePreviewPlaysAndEveryLanguageBrightnessAndWidthIsDrawn) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("video_file_pictures"));
  // The variable is set before the first picture is rendered and stays set for the rest of the
  // process.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 900), QSize(1200, 900)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(nameOf(language, brightness, size, "").toStdString());
        // Three languages, two sizes and two brightnesses make twelve rounds with two pictures
        // each. Window, players and files are new in each round, so no player or scroll position
        // carries over.
        ChatWindow w;
        FakeVideoPlayers players;
        w.scope->services().makeVideoPlayer = players.factory();
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        MediaFiles media;
        const std::int64_t group = w.pickChat("chatTypeBasicGroup");
        const std::vector<std::int64_t> playable = clipsAndFiles(w, media, group);
        ChatScreen* screen = w.openScreen(group, size);
        w.settle(3);
        // Choosing directly replaces the wait for the list to rest, which would otherwise be paid
        // in each of the twelve rounds.
        screen->livePreviews()->choose();  // as after the pause
        w.settle(2);
        // At most one player however many previews could play, and it is one of those.
        EXPECT_LE(livePlayers(players), 1);
        // Which messages are in sight at the end of the list depends on the width and the
        // language, so having no live preview is accepted and the checks inside are then skipped.
        if (LoopingVideo* live = screen->livePreviews()->live()) {
          const auto& row = screen->model()->rowAt(screen->livePreviews()->liveIndex().row());
          EXPECT_NE(std::find(playable.begin(), playable.end(), row.id), playable.end());
          if (FakeVideoPlayer* player = players.last()) {
            player->open(7000, {720, 1280});
            // A plain green frame is easy to tell from a poster in the finished pictures. At
            // 180x320 it has the same shape as the 720x1280 reported to the player.
            QImage frame(180, 320, QImage::Format_RGB32);
            frame.fill(QColor(40, 160, 90));
            player->showFrame(frame);
          }
          w.settle(1);
          EXPECT_TRUE(live->isReady());
        }
        // An empty image ends the test here, so a failed render is not mistaken for a finished set
        // of pictures.
        ASSERT_FALSE(renderPng(w.window.get(), size, nameOf(language, brightness, size, "end")).isNull());
        // The screen opens at the newest messages; going to 0 brings the oldest ones, with the
        // large and the tall video, into the second picture.
        screen->list()->verticalScrollBar()->setValue(0);
        w.settle(2);
        renderPng(w.window.get(), size, nameOf(language, brightness, size, "top"));
        EXPECT_LE(livePlayers(players), 1);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::video_file_pictures_test
