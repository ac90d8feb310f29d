// The chat row at its richest: 12 rows at 1280x800, offscreen, each a group with every counter,
// a story ring, a last photo of an album with its minithumbnail and, every other row, a draft
// with a right-to-left title. The first frame lays everything out; the figures are the frames
// after it (a repaint of the whole list), against a bare QListView painting the same 12 titles
// with Qt's own delegate in the same run. It also counts the minithumbnail decodes: one per
// message, however many frames.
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
#include <QStringListModel>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kRows = 12;
constexpr int kFrames = 400;

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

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

void pump(ManualClock& clock) {
  for (int i = 0; i < 6; ++i) {
    test::StandInAccounts::settle();
    AvatarPictures::pool().waitForDone();
    QCoreApplication::processEvents();
    clock.advance(std::chrono::milliseconds(50));
  }
}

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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  fixtures::HomeAccount home({.chatCount = 60});
  home.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  const std::int64_t supergroup = 9'900'001;
  const std::int64_t sender = 9'900'002;
  test::StandInAccounts::apply(*account, si::updateUser(si::user({.id = sender, .firstName = "Dilnoza", .lastName = "K"})));
  test::StandInAccounts::apply(
      *account,
      {{"@type", "updateSupergroup"},
       {"supergroup",
        {{"@type", "supergroup"}, {"id", supergroup}, {"usernames", nullptr}, {"date", 1'600'000'000},
         {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}}, {"member_count", 10},
         {"boost_level", 0}, {"has_automatic_translation", false}, {"has_linked_chat", false},
         {"has_location", false}, {"sign_messages", false}, {"show_message_sender", false},
         {"join_to_send_messages", false}, {"join_by_request", false}, {"is_slow_mode_enabled", false},
         {"is_channel", false}, {"is_broadcast_group", false}, {"is_forum", false},
         {"is_direct_messages_group", false}, {"is_administered_direct_messages_group", false},
         {"verification_status",
          {{"@type", "verificationStatus"}, {"is_verified", true}, {"is_scam", false}, {"is_fake", false},
           {"bot_verification_icon_custom_emoji_id", "0"}}},
         {"has_direct_messages_group", false}, {"has_forum_tabs", false}, {"restriction_info", nullptr},
         {"paid_message_star_count", 0}, {"active_story_state", nullptr}}}});
  const std::string thumb = jpegBase64();
  std::vector<si::Json> history;
  for (int i = 0; i < kRows; ++i) {
    const std::int64_t id = 9'800'000 + i;
    si::Json chat = si::chat({.id = id, .type = si::chatTypeSupergroup(supergroup, false),
                              .title = i % 2 ? "\xD8\xA7\xD9\x84\xD9\x81\xD8\xB1\xD9\x8A\xD9\x82 \xD8\xA7\xD9\x84\xD9\x85\xD8\xB4\xD8\xAA\xD8\xB1\xD9\x83 " + std::to_string(i)
                                             : "The long-named weekend hiking club of the valley " + std::to_string(i),
                              .order = (std::int64_t{2'110'000'000} << 32) - i, .isPinned = i < 2, .unreadCount = 1'500'000 + i,
                              .unreadMentionCount = 2, .muteFor = i % 3 == 0 ? 2147483647 : 0});
    chat["unread_reaction_count"] = 1;
    chat["unread_poll_vote_count"] = 1;
    si::Json photo = {{"@type", "messagePhoto"},
                      {"photo", {{"@type", "photo"}, {"has_stickers", false},
                                 {"minithumbnail", {{"@type", "minithumbnail"}, {"width", 8}, {"height", 8}, {"data", thumb}}},
                                 {"sizes", si::Json::array()}}},
                      {"caption", si::formattedText("Holiday in the mountains, day " + std::to_string(i))},
                      {"show_caption_above_media", false}, {"has_spoiler", false}, {"is_secret", false}};
    chat["last_message"] = si::message({.id = (100 + i) << 20, .chatId = id, .senderUserId = sender,
                                        .date = 1'699'990'000, .content = photo, .mediaAlbumId = 500 + i});
    if (i % 2) {
      chat["draft_message"] = {{"@type", "draftMessage"}, {"reply_to", nullptr}, {"date", 1},
                               {"content", {{"@type", "draftMessageContentText"},
                                            {"text", si::formattedText(std::string(3000, 'd'))},
                                            {"link_preview_options", nullptr}}},
                               {"effect_id", "0"}, {"suggested_post_info", nullptr}};
    }
    test::StandInAccounts::apply(*account, si::updateNewChat(chat));
    test::StandInAccounts::apply(
        *account, {{"@type", "updateChatActiveStories"},
                   {"active_stories",
                    {{"@type", "chatActiveStories"}, {"chat_id", id}, {"list", {{"@type", "storyListMain"}}},
                     {"order", 100 - i}, {"can_be_archived", true}, {"max_read_story_id", i % 2 ? 0 : 9},
                     {"stories", si::Json::array({{{"@type", "storyInfo"}, {"story_id", 5}, {"date", 1},
                                                   {"is_for_close_friends", false}, {"is_live", false}}})}}}});
  }
  test::StandInAccounts::settle();

  ProviderContainer container({accountProvider.overrideWithValue(account),
                               clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* view = new ChatListView(container, QStringLiteral("main"), false);
  const QSize size(1280, 800);
  window.show(view, size);
  pump(td.clock);
  QElapsedTimer first;
  first.start();
  view->list()->viewport()->repaint();
  const double firstMs = static_cast<double>(first.nsecsElapsed()) / 1e6;
  // Album lookups and thumbnail decodes settle, then the frames that count.
  td.clock.advance(AlbumThumbnails::kSettleDelay);
  pump(td.clock);
  view->list()->viewport()->repaint();
  pump(td.clock);
  const int decodesBefore = view->delegate()->avatarPictures().decodesStarted();
  const std::vector<double> rows = frames(view->list());
  const int decodesAfter = view->delegate()->avatarPictures().decodesStarted();

  QStringList titles;
  for (int i = 0; i < view->model()->rowCount(); ++i) titles.push_back(view->model()->index(i).data().toString());
  QStringListModel bareModel(titles);
  QListView bare;
  bare.setModel(&bareModel);
  bare.setUniformItemSizes(true);
  bare.resize(size);
  bare.show();
  QCoreApplication::processEvents();
  const std::vector<double> baseline = frames(&bare);

  const double p50 = percentile(rows, 0.5);
  const double p99 = percentile(rows, 0.99);
  std::printf("chat tile bench: %d rows shown at %dx%d, %d frames, offscreen\n", view->model()->rowCount(),
              size.width(), size.height(), kFrames);
  std::printf("first frame %.2f ms; after it: p50 %.3f ms, p99 %.3f ms (bare list: p50 %.3f, p99 %.3f); ratio p50 %.2f\n",
              firstMs, p50, p99, percentile(baseline, 0.5), percentile(baseline, 0.99),
              p50 / std::max(1e-6, percentile(baseline, 0.5)));
  std::printf("minithumbnail and avatar decodes during the %d frames: %d (all %d done before them); "
              "album lookups %d; text runs cached %d\n",
              kFrames, decodesAfter - decodesBefore, decodesBefore, view->delegate()->albums().requestsSent(),
              view->delegate()->cachedTextRuns());
  std::printf("goal: p50 under 2 ms: %s\n", p50 < 2.0 ? "met" : "NOT met");
  return 0;
}
