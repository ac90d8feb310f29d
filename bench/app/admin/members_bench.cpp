// The members page over a supergroup of 10,000 members that the stand-in hands out 200 a page,
// offscreen at 420x800, the account the group's owner.
//
// Paging and scrolling: one pass from the top to the end, 24 px a frame, each frame one
// repaint timed; between frames the pages asked for arrive. Printed: the pages asked for (at
// most 50, none twice), the frames' p50 and p99 against a bare QListView of the same names.
//
// Appending: a page of 200 members added to the list of 9,800 shown, against 200 names
// appended to a QStringListModel of 9,800 in a QListView.
#include "app/features/admin/members_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

// At 200 a page this makes 50 requests, with offsets 0, 200, up to 9,800. The user ids run from
// 1,000 to 10,999, clear of the account's own id 1.
constexpr std::int64_t kMembers = 10'000;
constexpr std::int64_t kChat = 105;
constexpr std::int64_t kSupergroup = 9;
constexpr std::int64_t kFirstUser = 1000;
constexpr int kAppendRounds = 30;

// Three turns, because what one step finishes can queue work for a step that has already run: an
// event posted while the queue drains is delivered only in the next turn.
void pump() {
  for (int i = 0; i < 3; ++i) {
    test::StandInAccounts::settle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EndOfTurnQueue::current().drain();
  }
}

// Taken from nanoseconds to keep the fraction, since an append may last well under a millisecond:
// 250,000 ns gives 0.25.
double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// Carries a user id and no name. The same JSON serves the scripted answers and the members parsed
// for the append part.
si::Json member(std::int64_t userId) {
  return {{"@type", "chatMember"},
          {"member_id", si::messageSenderUser(userId)},
          {"tag", ""},
          {"inviter_user_id", 0},
          {"joined_chat_date", 0},
          {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}}};
}

QString nameOf(std::int64_t i) { return QStringLiteral("Member %1 Surname").arg(i); }

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the QApplication, which picks its platform when constructed. A value
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Me"});
  script.chats = {si::chat({.id = kChat, .type = si::chatTypeSupergroup(kSupergroup, false), .title = "Club"})};
  script.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  for (const si::Json& chat : script.chats) test::StandInAccounts::apply(*account, si::updateNewChat(chat));
  // The id equals the one in the chat's type above, which ties this record to kChat; the creator
  // status is what makes the account the owner.
  test::StandInAccounts::apply(*account, si::Json{{"@type", "updateSupergroup"},
                                                  {"supergroup",
                                                   {{"@type", "supergroup"},
                                                    {"id", kSupergroup},
                                                    {"usernames", nullptr},
                                                    {"date", 0},
                                                    {"status",
                                                     {{"@type", "chatMemberStatusCreator"},
                                                      {"custom_title", ""},
                                                      {"is_anonymous", false},
                                                      {"is_member", true}}},
                                                    {"member_count", kMembers},
                                                    {"boost_level", 0},
                                                    {"is_channel", false},
                                                    {"has_linked_chat", false},
                                                    {"sign_messages", false},
                                                    {"is_forum", false}}}});
  // Members arrive as bare ids, so the account is told every name before the screen is made.
  for (std::int64_t i = 0; i < kMembers; ++i) {
    test::StandInAccounts::apply(
        *account, si::updateUser(si::user({.id = kFirstUser + i, .firstName = nameOf(i).toStdString()})));
  }
  // Shared between the handler, which adds an offset for each request, and the count made after
  // scrolling.
  auto offsets = std::make_shared<std::vector<std::int64_t>>();
  td.standIn().handle("getSupergroupMembers", [offsets](int, const si::Json& request) {
    const std::int64_t offset = request["offset"].get<std::int64_t>();
    offsets->push_back(offset);
    // The page is cut by the limit asked for, by 200 and by the end of the group. Offset 9,900
    // with limit 200 ends at 10,000 and gives 100 members; an offset of 10,000 or more gives an
    // empty page.
    const std::int64_t end =
        std::min(kMembers, offset + std::min<std::int64_t>(200, request["limit"].get<std::int64_t>()));
    si::Json members = si::Json::array();
    for (std::int64_t i = offset; i < end; ++i) members.push_back(member(kFirstUser + i));
    si::Json answer = {{"@type", "chatMembers"}, {"total_count", kMembers}, {"members", members}};
    // TDLib pairs an answer with its request by this field, so it is copied back unchanged.
    answer["@extra"] = request["@extra"];
    return std::optional<si::Json>(answer);
  });
  test::StandInAccounts::settle();

  // The container is given a plain pointer to the clock inside td. It is declared after td and
  // therefore destroyed before it.
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* screen = new MembersScreen(container, nullptr, kChat, QStringLiteral("recent"));
  window.show(screen, QSize(420, 800));
  pump();
  std::printf("members bench: supergroup of %lld, offscreen 420x800; load %s\n", static_cast<long long>(kMembers),
              bench::loadAverage().c_str());

  bench::FrameTimes scroll = bench::scrollToEnd(screen->list(), 24, pump);
  // The last pages may still have been on their way when the pass reached the end.
  for (int i = 0; i < 20 && screen->model()->count() < kMembers; ++i) {
    // Steps of 1,200 px reach the end quickly. At most 20 such passes run, so a list that stops
    // growing cannot hang the bench, and their frames count in the percentiles too.
    const bench::FrameTimes more = bench::scrollToEnd(screen->list(), 24 * 50, pump);
    scroll.ms.insert(scroll.ms.end(), more.ms.begin(), more.ms.end());
  }
  // The set keeps each offset once, so the difference in size is the number of repeats: offsets 0,
  // 200, 200 give 3 - 2 = 1.
  const std::set<std::int64_t> distinct(offsets->begin(), offsets->end());
  std::printf("paging: %d of %lld members listed, %zu pages asked for (at most 50), %zu asked twice\n",
              screen->model()->count(), static_cast<long long>(kMembers), offsets->size(),
              offsets->size() - distinct.size());
  QStringList names;
  for (std::int64_t i = 0; i < kMembers; ++i) names.push_back(nameOf(i) + QStringLiteral("\nlast seen recently"));
  // Runs for as many frames as were gathered above, so both medians rest on equally large samples.
  const bench::FrameTimes bare = bench::bareListScroll(names, QSize(420, 800), static_cast<int>(scroll.ms.size()), 24);
  // The frame rate is 1000 over the p99, so 12.5 ms gives 80 frames/s. The tiny floor under each
  // divisor prevents a division by zero.
  std::printf(
      "scrolling: median %.2f ms, p99 %.2f ms a frame (%.0f frames/s at p99; at least 60); "
      "bare QListView: median %.2f ms; ratio %.1f\n",
      scroll.percentile(0.5), scroll.percentile(0.99), 1000.0 / std::max(1e-6, scroll.percentile(0.99)),
      bare.percentile(0.5), scroll.percentile(0.5) / std::max(1e-6, bare.percentile(0.5)));

  // Appending one page to a long list shown in a view.
  std::vector<MemberPtr> all;
  // Parsed here, outside the timed rounds, so the append figure holds no JSON work.
  for (std::int64_t i = 0; i < kMembers; ++i) all.push_back(td_api::ChatMember::fromJson(member(kFirstUser + i)));
  const std::vector<MemberPtr> head(all.begin(), all.end() - 200);
  const std::vector<MemberPtr> tail(all.end() - 200, all.end());
  MemberListModel model;
  QListView list;
  // Spares the view from measuring every row. Both views set it, which keeps the comparison even.
  list.setUniformItemSizes(true);
  list.setModel(&model);
  list.resize(420, 800);
  list.show();
  QStringListModel bareModel;
  QListView bareList;
  bareList.setUniformItemSizes(true);
  bareList.setModel(&bareModel);
  bareList.resize(420, 800);
  bareList.show();
  const QStringList headNames = names.mid(0, static_cast<int>(kMembers - 200));
  bench::FrameTimes appends;
  bench::FrameTimes bareAppends;
  for (int round = 0; round < kAppendRounds; ++round) {
    model.reset(head);
    bareModel.setStringList(headNames);
    // Lets the views deal with both resets before the clock starts; otherwise that work could fall
    // into the append's time.
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    // Only the call and what the view does during it are timed. Painting left to the event loop
    // happens outside the timer.
    model.append(tail);
    appends.ms.push_back(ms(timer));
    timer.restart();
    const int at = bareModel.rowCount();
    // Adds 200 blank rows that the loop then fills one by one, as setting the whole string list
    // again would reset the model. With at = 9,800 the names read are 9,800 to 9,999, the last
    // page.
    bareModel.insertRows(at, 200);
    for (int i = 0; i < 200; ++i) bareModel.setData(bareModel.index(at + i), names[at + i]);
    bareAppends.ms.push_back(ms(timer));
  }
  std::printf(
      "a page of 200 appended to 9,800: median %.3f ms, worst %.3f ms (limit 2 ms); "
      "QStringListModel: median %.3f ms; ratio %.1f\n",
      appends.percentile(0.5), appends.percentile(1.0), bareAppends.percentile(0.5),
      appends.percentile(0.5) / std::max(1e-6, bareAppends.percentile(0.5)));
  // The limits are only printed: slow frames or missing members still end with exit code 0, so the
  // output has to be read.
  return 0;
}
