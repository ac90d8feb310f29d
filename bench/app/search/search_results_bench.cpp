// The search page's results over the home fixture, offscreen at 480x800: one search answered
// by the TDLib stand-in with 30 local chats, 30 other chats from the server and 50 messages
// (110 rows and their headers), then the result list built again and painted, time after time.
//
// Each round starts from an empty list with no measured sizes: the rows are built from the
// results (SearchScreen::rebuild: the model's change, the headers, the sponsored check), laid
// out and the visible ones painted (SearchListView's viewport repainted at once). Printed: the
// median and p99 of a round against the 16 ms of one frame, and against the same round of a
// bare QListView over a QStringListModel of the 110 titles in the same run.
#include "app/features/search/search_list_view.h"
#include "app/features/search/search_row_delegate.h"
#include "app/features/search/search_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

#include <cstdio>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kRounds = 200;
constexpr std::size_t kLocal = 30;
constexpr std::size_t kServer = 30;
constexpr std::size_t kMessages = 50;

void pump() {
  for (int i = 0; i < 4; ++i) {
    test::StandInAccounts::settle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

si::Json chatsOf(const std::vector<std::int64_t>& ids) {
  return {{"@type", "chats"}, {"total_count", ids.size()}, {"chat_ids", ids}};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  const std::vector<std::int64_t>& order = home.listOrder("main");
  if (order.size() < kLocal + kServer + kMessages) {
    std::fprintf(stderr, "the fixture has too few chats\n");
    return 1;
  }
  const std::vector<std::int64_t> local(order.begin(), order.begin() + kLocal);
  const std::vector<std::int64_t> server(order.begin() + kLocal, order.begin() + kLocal + kServer);
  si::Json messages = si::Json::array();
  QStringList titles;
  for (std::size_t i = 0; i < kMessages; ++i) {
    const std::int64_t chatId = order[i + 10];
    messages.push_back(si::message({.id = static_cast<std::int64_t>(i + 1) << 20,
                                    .chatId = chatId,
                                    .senderUserId = chatId > 0 ? chatId : 0,
                                    .date = 1'700'000'000 - static_cast<std::int32_t>(i) * 600,
                                    .text = "Meet at the bazaar at seven, then the long walk along the river "
                                            "to the old town and back again before dark"}));
  }
  for (std::size_t i = 0; i < kLocal + kServer + kMessages; ++i) {
    titles.push_back(QString::fromStdString(home.chat(order[i % order.size()])->value("title", "")));
  }
  td.standIn().on("searchChats").answer(chatsOf(local));
  td.standIn().on("searchChatsOnServer").answer(chatsOf(server));
  td.standIn()
      .on("searchMessages")
      .answer({{"@type", "foundMessages"}, {"total_count", kMessages}, {"messages", messages}, {"next_offset", ""}});
  td.standIn()
      .on("searchSecretMessages")
      .answer({{"@type", "foundMessages"}, {"total_count", 0}, {"messages", si::Json::array()}, {"next_offset", ""}});
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 400))) pump();

  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* screen = new SearchScreen(container, QString(), nullptr);
  window.show(screen, QSize(480, 800));
  pump();
  screen->field()->setText(QStringLiteral("ba"));  // the query; the debounce's clock stands still
  spawn(screen->search(), "bench search");
  for (int i = 0; i < 20 && screen->busy(); ++i) pump();
  const int rows = screen->list()->rows()->rowCount();
  std::printf(
      "search results bench: %zu local + %zu server chats, %zu messages (%d rows), offscreen 480x800; load %s\n",
      screen->results().knownChats.size() - kServer, kServer, screen->results().foundMessages.size(), rows,
      bench::loadAverage().c_str());

  QListView bare;
  QStringListModel bareModel;
  bare.setModel(&bareModel);
  bare.resize(480, 800);
  bare.show();
  pump();

  bench::FrameTimes built;
  bench::FrameTimes baseline;
  SearchListView* list = screen->list();
  for (int round = 0; round < kRounds; ++round) {
    list->setRows({});
    list->rowDelegate()->forgetAll();
    pump();
    QElapsedTimer timer;
    timer.start();
    screen->rebuild();
    list->doItemsLayout();
    list->viewport()->repaint();
    built.ms.push_back(ms(timer));

    bareModel.setStringList({});
    pump();
    timer.restart();
    bareModel.setStringList(titles);
    bare.doItemsLayout();
    bare.viewport()->repaint();
    baseline.ms.push_back(ms(timer));
  }
  std::printf(
      "build and paint: median %.2f ms, p99 %.2f ms (limit 16 ms); bare list of the %d titles: median %.2f ms; "
      "ratio %.1f\n",
      built.percentile(0.5), built.percentile(0.99), static_cast<int>(titles.size()), baseline.percentile(0.5),
      built.percentile(0.5) / std::max(1e-6, baseline.percentile(0.5)));
  return 0;
}
