// The chat row at its richest: 12 rows at 1280x800, offscreen, each a group with every counter,
// a story ring, a last photo of an album with its minithumbnail and, every other row, a draft
// with a right-to-left title. The first frame lays everything out; the figures are the frames
// after it:
//  - rows: the delegate painting the 12 rows into an image of the list's size (what a frame of
//    the rows costs, without the window's own flush), against Qt's own delegate painting the
//    same 12 titles into the same image;
//  - repaint: a repaint of the whole list viewport (the rows, the view and the offscreen
//    window's backing store), against a bare QListView of the same titles.
// Wall time and the UI thread's CPU time, median of the frames. It also counts the
// minithumbnail decodes: one per message, however many frames.
#include "app/features/home/album_thumbnails.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/chat_list_view.h"
#include "app/features/home/chat_tile_delegate.h"
#include "app/state/session/account_holders.h"
#include "app/widgets/avatar_pictures.h"
#include "bench/support/bench_window.h"
#include "fixtures/home_account.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QStringListModel>
#include <QStyleOptionViewItem>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

// These chats come on top of the fixture account's 60, and each is built by the loop in main with
// its own id, order, last message and album.
constexpr int kRows = 12;
constexpr int kFrames = 400;
// Both delegates are capped at this number, because a list of plain titles may fit more rows in
// the same height and would otherwise be timed over more work.
constexpr std::size_t kShown = 12;  // the rows a frame's figure counts

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Counts the calling thread alone, so work done on a thread pool is not in it. Only the difference
// of two readings means anything; 2 s and 500,000 ns read as 2000.5 ms.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Every failure ends as "unknown" instead of an error, so the report is still printed where the
// file is absent or holds fewer than three numbers.
std::string loadAverage() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (!file) return "unknown";
  double one = 0, five = 0, fifteen = 0;
  const int read = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
  std::fclose(file);
  if (read != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

// Both vectors get one entry per frame, in milliseconds, and the same index is the same frame in
// both.
struct RowFrames {
  std::vector<double> wall;
  std::vector<double> cpu;
};

// The view's delegate painting the first `limit` rows the view shows into `image`, as a frame of the list
// would, without the view's own painting and the window's flush.
RowFrames paintRows(QAbstractItemView* view, QImage& image, std::size_t limit) {
  RowFrames out;
  QAbstractItemModel* model = view->model();
  const QRect viewport = view->viewport()->rect();
  std::vector<std::pair<QModelIndex, QRect>> shown;
  // The rows and their rectangles are collected once, before any clock starts, so asking the view
  // for geometry is not part of a frame's figure. The view must already be laid out at its final
  // size.
  for (int r = 0; r < model->rowCount(); ++r) {
    const QModelIndex index = model->index(r, 0);
    const QRect rect = view->visualRect(index);
    // A row cut by the viewport's edge still counts, as the view would paint it too.
    if (rect.intersects(viewport) && shown.size() < limit) shown.emplace_back(index, rect);
  }
  // One option serves every row and frame, and only its rect changes. initFrom takes the palette,
  // direction and state from the viewport but leaves the widget field empty, so that is set by
  // hand to the view.
  QStyleOptionViewItem option;
  option.initFrom(view->viewport());
  option.widget = view;
  option.state |= QStyle::State_Enabled;
  for (int i = 0; i < kFrames; ++i) {
    // Cleared before the timer starts, so the clearing is not measured. Without it,
    // half-transparent pixels would build up from frame to frame.
    image.fill(Qt::transparent);
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    {
      // The inner scope ends the painter before the clocks are read, so whatever painting is
      // finished on its destruction is counted in this frame, and the image is free for the next
      // fill.
      QPainter painter(&image);
      for (const auto& [index, rect] : shown) {
        option.rect = rect;
        view->itemDelegate()->paint(&painter, option, index);
      }
    }
    // The CPU clock is read first and started last, so its span lies inside the wall clock's.
    out.cpu.push_back(threadCpuMs() - cpu);
    out.wall.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return out;
}

// Uses repaint(), which paints before it returns; update() would only post a request, and the 400
// requests would merge into a few paints. The view has to be visible, as Qt ignores a repaint of a
// hidden widget.
std::vector<double> frames(QAbstractItemView* view) {
  std::vector<double> ms;
  for (int i = 0; i < kFrames; ++i) {
    QElapsedTimer timer;
    timer.start();
    view->viewport()->repaint();
    ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return ms;
}

// Runs several rounds because one finished step can start another: an answer may lead to a decode,
// and its result to a new event. Waiting for the pool before processEvents lets what the jobs
// posted to this thread arrive in the same round. The six rounds move the manual clock by 300 ms
// in all.
void pump(ManualClock& clock) {
  for (int i = 0; i < 6; ++i) {
    test::StandInAccounts::settle();
    AvatarPictures::pool().waitForDone();
    QCoreApplication::processEvents();
    clock.advance(std::chrono::milliseconds(50));
  }
}

// Makes a real JPEG, so the decoder has true work to do, and encodes it in base64 because TDLib's
// JSON carries bytes that way.
std::string jpegBase64() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 80);
  return bytes.toBase64().toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin while it is constructed. A
  // platform already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // Declared before the container and the window, which use its clock, so it is destroyed after
  // them.
  test::StandInAccounts td;
  fixtures::HomeAccount home({.chatCount = 60});
  home.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  const std::int64_t supergroup = 9'900'001;
  const std::int64_t sender = 9'900'002;
  // The sender and the supergroup are applied before the chats that name them by id, the order in
  // which TDLib sends its own updates.
  test::StandInAccounts::apply(*account,
                               si::updateUser(si::user({.id = sender, .firstName = "Dilnoza", .lastName = "K"})));
  test::StandInAccounts::apply(*account, {{"@type", "updateSupergroup"},
                                          {"supergroup",
                                           {{"@type", "supergroup"},
                                            {"id", supergroup},
                                            {"usernames", nullptr},
                                            {"date", 1'600'000'000},
                                            {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}},
                                            {"member_count", 10},
                                            {"boost_level", 0},
                                            {"has_automatic_translation", false},
                                            {"has_linked_chat", false},
                                            {"has_location", false},
                                            {"sign_messages", false},
                                            {"show_message_sender", false},
                                            {"join_to_send_messages", false},
                                            {"join_by_request", false},
                                            {"is_slow_mode_enabled", false},
                                            {"is_channel", false},
                                            {"is_broadcast_group", false},
                                            {"is_forum", false},
                                            {"is_direct_messages_group", false},
                                            {"is_administered_direct_messages_group", false},
                                            {"verification_status",
                                             {{"@type", "verificationStatus"},
                                              {"is_verified", true},
                                              {"is_scam", false},
                                              {"is_fake", false},
                                              {"bot_verification_icon_custom_emoji_id", "0"}}},
                                            {"has_direct_messages_group", false},
                                            {"has_forum_tabs", false},
                                            {"restriction_info", nullptr},
                                            {"paid_message_star_count", 0},
                                            {"active_story_state", nullptr}}}});
  const std::string thumb = jpegBase64();
  std::vector<si::Json> history;
  for (int i = 0; i < kRows; ++i) {
    const std::int64_t id = 9'800'000 + i;
    // Odd rows get the right-to-left title. The order falls by one per row, so row 0 sorts ahead
    // of row 1; rows 0 and 1 are pinned, and rows 0, 3, 6 and 9 are muted.
    si::Json chat = si::chat({.id = id,
                              .type = si::chatTypeSupergroup(supergroup, false),
                              .title = i % 2 ? "\xD8\xA7\xD9\x84\xD9\x81\xD8\xB1\xD9\x8A\xD9\x82 "
                                               "\xD8\xA7\xD9\x84\xD9\x85\xD8\xB4\xD8\xAA\xD8\xB1\xD9\x83 " +
                                                   std::to_string(i)
                                             : "The long-named weekend hiking club of the valley " + std::to_string(i),
                              .order = (std::int64_t{2'110'000'000} << 32) - i,
                              .isPinned = i < 2,
                              .unreadCount = 1'500'000 + i,
                              .unreadMentionCount = 2,
                              .muteFor = i % 3 == 0 ? 2147483647 : 0});
    chat["unread_reaction_count"] = 1;
    chat["unread_poll_vote_count"] = 1;
    // The list of sizes is empty, which leaves the minithumbnail as the only picture this photo
    // can offer.
    si::Json photo = {{"@type", "messagePhoto"},
                      {"photo",
                       {{"@type", "photo"},
                        {"has_stickers", false},
                        {"minithumbnail", {{"@type", "minithumbnail"}, {"width", 8}, {"height", 8}, {"data", thumb}}},
                        {"sizes", si::Json::array()}}},
                      {"caption", si::formattedText("Holiday in the mountains, day " + std::to_string(i))},
                      {"show_caption_above_media", false},
                      {"has_spoiler", false},
                      {"is_secret", false}};
    // Each message has its own non-zero album id, 500 to 511, so the rows stand for 12 separate
    // albums and cannot share one lookup.
    chat["last_message"] = si::message({.id = (100 + i) << 20,
                                        .chatId = id,
                                        .senderUserId = sender,
                                        .date = 1'699'990'000,
                                        .content = photo,
                                        .mediaAlbumId = 500 + i});
    // The draft is 3000 characters long, far more than a row can show, so these rows also exercise
    // the handling of overlong text.
    if (i % 2) {
      chat["draft_message"] = {{"@type", "draftMessage"},
                               {"reply_to", nullptr},
                               {"date", 1},
                               {"content",
                                {{"@type", "draftMessageContentText"},
                                 {"text", si::formattedText(std::string(3000, 'd'))},
                                 {"link_preview_options", nullptr}}},
                               {"effect_id", "0"},
                               {"suggested_post_info", nullptr}};
    }
    test::StandInAccounts::apply(*account, si::updateNewChat(chat));
    // Sent after the chat it refers to. The story's id is 5: even rows have read up to 9, so
    // theirs is seen, while odd rows have read up to 0, so theirs is new.
    test::StandInAccounts::apply(*account, {{"@type", "updateChatActiveStories"},
                                            {"active_stories",
                                             {{"@type", "chatActiveStories"},
                                              {"chat_id", id},
                                              {"list", {{"@type", "storyListMain"}}},
                                              {"order", 100 - i},
                                              {"can_be_archived", true},
                                              {"max_read_story_id", i % 2 ? 0 : 9},
                                              {"stories", si::Json::array({{{"@type", "storyInfo"},
                                                                            {"story_id", 5},
                                                                            {"date", 1},
                                                                            {"is_for_close_friends", false},
                                                                            {"is_live", false}}})}}}});
  }
  test::StandInAccounts::settle();

  // Puts the account built above and the manual clock in place of the defaults, so time in the
  // view's providers moves only when the bench advances it.
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* view = new ChatListView(container, QStringLiteral("main"), false);
  const QSize size(1280, 800);
  window.show(view, size);
  pump(td.clock);
  QElapsedTimer first;
  // Started after the window is shown and pump() has run, so building the widgets is not in this
  // figure.
  first.start();
  view->list()->viewport()->repaint();
  const double firstMs = static_cast<double>(first.nsecsElapsed()) / 1e6;
  // Album lookups and thumbnail decodes settle, then the frames that count.
  td.clock.advance(AlbumThumbnails::kSettleDelay);
  pump(td.clock);
  view->list()->viewport()->repaint();
  pump(td.clock);
  // Read again after the timed frames. The difference covers 1200 frames: two paintRows runs and
  // one run of frames(), 400 each.
  const int decodesBefore = view->delegate()->avatarPictures().decodesStarted();
  // As large as the viewport, so the rectangles from visualRect fit without any shift, and in the
  // premultiplied format that Qt's raster painter handles best.
  QImage image(view->list()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  paintRows(view->list(), image, kShown);  // warms what the view's own first frame did not
  const RowFrames painted = paintRows(view->list(), image, kShown);
  const std::vector<double> rows = frames(view->list());
  const int decodesAfter = view->delegate()->avatarPictures().decodesStarted();
  // The image still holds the last frame of the second paintRows run, as frames() paints to the
  // window instead.
  if (const char* shot = std::getenv("CHAT_TILE_BENCH_SHOT")) image.save(QString::fromLocal8Bit(shot));

  QStringList titles;
  // index(i).data() reads the display role, so the bare list shows the same strings in the same
  // order.
  for (int i = 0; i < view->model()->rowCount(); ++i) titles.push_back(view->model()->index(i).data().toString());
  QStringListModel bareModel(titles);
  // Declared after its model, which a view does not own, so the view is destroyed first.
  QListView bare;
  bare.setModel(&bareModel);
  bare.setUniformItemSizes(true);
  bare.resize(size);
  bare.show();
  QCoreApplication::processEvents();
  const std::vector<double> baseline = frames(&bare);
  QImage bareImage(bare.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  // Needs no warming run of its own, since the 400 repaints just above have already gone through
  // the same delegate.
  const RowFrames barePainted = paintRows(&bare, bareImage, kShown);

  const double p50 = percentile(rows, 0.5);
  const double p99 = percentile(rows, 0.99);
  const double rowsP50 = percentile(painted.wall, 0.5);
  const double rowsCpu = percentile(painted.cpu, 0.5);
  const double bareRows = percentile(barePainted.wall, 0.5);
  const double bareCpu = percentile(barePainted.cpu, 0.5);
  std::printf("chat tile bench: %d rows shown at %dx%d, %d frames, offscreen; load average %s\n",
              view->model()->rowCount(), size.width(), size.height(), kFrames, loadAverage().c_str());
  std::printf("first frame %.2f ms\n", firstMs);
  // The floor of 1e-6 ms under the divisor keeps the ratio finite if the bare median comes out as
  // zero.
  std::printf(
      "rows into an image: p50 %.3f ms (cpu %.3f), p99 %.3f ms; Qt's delegate: p50 %.3f ms (cpu %.3f); "
      "ratio %.2f\n",
      rowsP50, rowsCpu, percentile(painted.wall, 0.99), bareRows, bareCpu, rowsP50 / std::max(1e-6, bareRows));
  std::printf("whole repaint: p50 %.3f ms, p99 %.3f ms (bare list: p50 %.3f, p99 %.3f); ratio p50 %.2f\n", p50, p99,
              percentile(baseline, 0.5), percentile(baseline, 0.99), p50 / std::max(1e-6, percentile(baseline, 0.5)));
  std::printf(
      "minithumbnail and avatar decodes during the frames: %d (all %d done before them); "
      "album lookups %d; text runs cached %d\n",
      decodesAfter - decodesBefore, decodesBefore, view->delegate()->albums().requestsSent(),
      view->delegate()->cachedTextRuns());
  // Judged on CPU time, which a busy machine disturbs less than wall time. The exit code is 0
  // either way, so a script has to read this line; exactly 2.0 ms counts as not met.
  std::printf("goal: the rows of a frame under 2 ms (p50 cpu): %s\n", rowsCpu < 2.0 ? "met" : "NOT met");
  return 0;
}
