// The marked messages and the search results on the home fixture, offscreen at 480x800.
//
// Marks: 1,000 marks over 50 chats, each block of fifty holding one message of every chat in
// a mixed order, scrolled from the top to the end 48 px a frame (the batches' answers handled
// between frames, untimed): the frame times, the GetMessages asked per chat (target: at most
// one) and the rate (target >= 60 frames a second), against a bare QListView of the same texts
// with Qt's delegate scrolled the same way in the same run ("ratio": mean frame over mean frame).
//
// Search: an answer of 100 messages put into the results list and painted, 50 times, against
// a bare QListView given the same 100 previews: "ratio" is the list's time over the bare one's;
// a frame is 16 ms (target: within one frame).
#include "app/features/chat/chat_search_screen.h"
#include "app/features/chat/marked_messages_screen.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/marked_messages.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/telegram_account.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "fixtures/home_account.h"
#include "fixtures/message_finder_fixture.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;
using Times = bench::FrameTimes;

constexpr int kChats = 50;
constexpr int kPerChat = 20;
constexpr int kStep = 48;
constexpr int kSearchRounds = 50;
const QSize kWindow(480, 800);

void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  test::StandInAccounts::settle();
}

std::int64_t int64Of(const si::Json& value) {
  if (value.is_string()) return std::stoll(value.get<std::string>());
  return value.is_number() ? value.get<std::int64_t>() : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  // Twenty text messages in each of fifty chats, answered by GetMessages as TDLib does.
  std::vector<std::int64_t> chats;
  for (const std::int64_t id : home.listOrder("main")) {
    if (chats.size() == kChats) break;
    chats.push_back(id);
  }
  auto histories = std::make_shared<std::map<std::int64_t, std::vector<si::Json>>>();
  QStringList texts;
  for (const std::int64_t chat : chats) {
    for (int n = 1; n <= kPerChat; ++n) {
      const std::string text = "Hisobot " + std::to_string(n) + ": the quarter's figures are in the shared folder";
      (*histories)[chat].push_back(si::message({.id = std::int64_t{n} << 20,
                                                .chatId = chat,
                                                .senderUserId = home.myId(),
                                                .date = 1'760'000'000 + n * 60,
                                                .text = text}));
    }
  }
  td.standIn().handle("getMessages", [histories](int, const si::Json& request) -> std::optional<si::Json> {
    const auto found = histories->find(int64Of(request["chat_id"]));
    return fixtures::messagesByIds(found == histories->end() ? std::vector<si::Json>() : found->second, request);
  });
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();
  auto preferences = Preferences::open(folder.filePath(QStringLiteral("preferences.json")));
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock)),
       sharedPreferencesProvider.overrideWithValue(preferences), readySlotProvider.overrideWithValue(0)});
  QStringList stored;
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t chat = chats[static_cast<std::size_t>(i * 7 % kChats)];
    const std::int64_t message = std::int64_t{i / kChats + 1} << 20;
    stored.append(QString::number(chat) + u':' + QString::number(message));
    texts.append(QStringLiteral("Chat %1\nHisobot %2: the quarter's figures are in the shared folder")
                     .arg(i % kChats)
                     .arg(i / kChats + 1));
  }
  preferences->setStringList(MarkedMessagesNotifier::keyFor(0), stored);

  bench::BenchWindow window(container, td.clock);
  auto* page = new QWidget;
  auto* marked = new MarkedMessagesScreen(container, std::nullopt, page);
  window.show(page, kWindow);
  marked->resize(kWindow);
  for (int i = 0; i < 10; ++i) {
    pump();
    td.clock.advance(std::chrono::milliseconds(50));
  }
  std::printf("message finder bench: %d marks over %d chats, offscreen %dx%d, load %s\n", marked->model()->rowCount(),
              kChats, kWindow.width(), kWindow.height(), bench::loadAverage().c_str());
  const Times scroll = bench::scrollToEnd(marked->list(), kStep, pump);
  std::map<std::int64_t, int> perChat;
  for (const auto& r : td.standIn().requests(0, "getMessages")) ++perChat[int64Of(r.request["chat_id"])];
  int most = 0;
  for (const auto& [chat, count] : perChat) most = std::max(most, count);

  QStringListModel bareModel(texts);
  QListView bare;
  bare.setModel(&bareModel);
  bare.setUniformItemSizes(true);
  bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare.resize(kWindow);
  bare.show();
  pump();
  const Times bareScroll = bench::scrollToEnd(&bare, kStep, [] { QCoreApplication::processEvents(); });
  std::printf("%-8s %9s %9s %9s %9s %8s\n", "", "p50 ms", "p99 ms", "bare p50", "bare p99", "ratio");
  std::printf(
      "%-8s %9.2f %9.2f %9.2f %9.2f %8.2f   (%.1f fps, bare %.1f fps; %zu chats asked, at most %d GetMessages each)\n",
      "marks", scroll.percentile(0.5), scroll.percentile(0.99), bareScroll.percentile(0.5), bareScroll.percentile(0.99),
      scroll.mean() / std::max(0.001, bareScroll.mean()), scroll.fps(), bareScroll.fps(), perChat.size(), most);

  // An answer of 100 results, put into the list and painted.
  std::vector<FoundMessageRow> rows;
  QStringList previews;
  for (int i = 0; i < 100; ++i) {
    const std::int64_t chat = chats[static_cast<std::size_t>(i % kChats)];
    const si::Json& json = (*histories)[chat][static_cast<std::size_t>(i / kChats)];
    const auto message = td_api::Message::fromJson(json);
    rows.push_back({message->id + i, message});
    previews.append(QString::fromStdString(json["content"]["text"].value("text", "")));
  }
  auto* results = new QListView(page);
  auto* model = new FoundMessagesModel(td.clock, results);
  auto* delegate = new FoundMessageDelegate(account, results);
  results->setModel(model);
  results->setItemDelegate(delegate);
  results->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  results->resize(kWindow);
  results->show();
  results->raise();
  pump();
  Times answers;
  Times bareAnswers;
  QStringListModel bareResults;
  bare.setModel(&bareResults);
  for (int round = 0; round < kSearchRounds; ++round) {
    model->setRows({});
    delegate->forgetAll();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    model->setRows(rows);
    results->viewport()->repaint();
    answers.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);

    bareResults.setStringList({});
    QCoreApplication::processEvents();
    timer.restart();
    bareResults.setStringList(previews);
    bare.viewport()->repaint();
    bareAnswers.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("%-8s %9.2f %9.2f %9.2f %9.2f %8.2f   (100 results; a frame is 16 ms)\n", "answer",
              answers.percentile(0.5), answers.percentile(0.99), bareAnswers.percentile(0.5),
              bareAnswers.percentile(0.99), answers.total() / std::max(0.001, bareAnswers.total()));
  return 0;
}
