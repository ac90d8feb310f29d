// The chat screen over 2,000 mixed messages of a group (texts of every length, albums, service
// lines, outgoing messages, several days), offscreen at 480x800.
//
// Frames: the list scrolls from the newest message to the oldest and back, 10 passes, 40 px a
// frame, paging as it goes (at most 1,000 messages stay loaded), while the account takes 20
// interaction updates a second (view counts of loaded messages); each frame scrolls, applies
// its updates, lets the clock run 16 ms, lets the stand-in answer and paints the list. The
// baseline is the same number of frames of a bare QListView over the same 2,000 texts with
// Qt's own delegate: "ratio" is the screen's time over the bare one. Memory is the resident
// size after pass 1 and after pass 10.
//
// Diff: one rebuild of the rows of 2,000 loaded messages after one message changed (the rows
// from the history, the diff and its signals), against std::sort of the same 2,000 ids.
#include "app/features/chat/chat_message_model.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/settings_notifier.h"
#include "bench/support/bench_window.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_history.h"
#include "td_stand_in/td_json_builders.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kMessages = 2'000;
constexpr int kPasses = 10;
constexpr int kStep = 40;
constexpr int kUpdatesPerSecond = 20;
constexpr double kFrameSeconds = 1.0 / 60;

struct Times {
  std::vector<double> ms;
  double percentile(double p) const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
  }
  double total() const {
    double sum = 0;
    for (double v : ms) sum += v;
    return sum;
  }
};

double residentMb() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

const char* kTexts[] = {
    "ok", "See you there.", "Can you send me the file from yesterday?",
    "I have read it twice now and I still think the second part needs a table of the figures, or nobody will "
    "follow the argument past the first page.",
    "Привет! Как дела?", "Ertaga soat beshda uchrashamizmi?",
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  std::int64_t chat = 0;
  for (const si::Json& c : home.script().chats) {
    if (c["type"].value("@type", "") == "chatTypeBasicGroup" && c.value("unread_count", 0) == 0) {
      chat = c["id"].is_string() ? std::stoll(c["id"].get<std::string>()) : c["id"].get<std::int64_t>();
      break;
    }
  }
  std::vector<std::int64_t> people;
  for (const si::Json& u : home.script().users) {
    if (u["type"].value("@type", "") == "userTypeRegular" && people.size() < 4) {
      people.push_back(u["id"].is_string() ? std::stoll(u["id"].get<std::string>()) : u["id"].get<std::int64_t>());
    }
  }
  si::ScriptedHistory history;
  std::mt19937 random(29);
  const std::int32_t start = static_cast<std::int32_t>(QDateTime(QDate(2026, 3, 1), QTime(8, 0)).toSecsSinceEpoch());
  QStringList bareTexts;
  for (int n = 1; n <= kMessages; ++n) {
    const bool mine = n % 3 == 0;
    si::MessageSpec m{.id = static_cast<std::int64_t>(n) << 20, .chatId = chat,
                      .senderUserId = mine ? home.myId() : people[static_cast<std::size_t>(n % 4) % people.size()],
                      .date = start + n * 300, .isOutgoing = mine, .text = kTexts[random() % 6],
                      .mediaAlbumId = (n % 20 >= 17) ? n / 20 + 1 : 0};
    if (n % 15 == 0) m.content = {{"@type", "messageChatAddMembers"}, {"member_user_ids", si::Json::array({people[0]})}};
    bareTexts.push_back(QString::fromStdString(m.text));
    history.messages[chat].push_back(si::message(m));
  }
  history.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();

  ProviderContainer container({accountProvider.overrideWithValue(account),
                               clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* screen = new ChatScreen(container, chat, std::nullopt);
  const QSize size(480, 800);
  window.show(screen, size);
  for (int i = 0; i < 10; ++i) {
    test::StandInAccounts::settle();
    td.clock.advance(std::chrono::milliseconds(50));
  }

  MessageListView* list = screen->list();
  QScrollBar* bar = list->verticalScrollBar();
  double owed = 0;
  std::int64_t views = 0;
  auto frame = [&](int direction) {
    owed += kUpdatesPerSecond * kFrameSeconds;
    for (; owed >= 1; owed -= 1) {
      const auto& loaded = screen->history().messages();
      const auto& target = loaded[random() % loaded.size()];
      test::StandInAccounts::apply(
          *account, {{"@type", "updateMessageInteractionInfo"}, {"chat_id", chat}, {"message_id", target->id},
                     {"interaction_info", {{"@type", "messageInteractionInfo"}, {"view_count", ++views},
                                           {"forward_count", 0}, {"reply_info", nullptr}, {"reactions", nullptr}}}});
    }
    bar->setValue(bar->value() + direction * kStep);
    td.clock.advance(std::chrono::milliseconds(16));
    test::StandInAccounts::settle();
    list->viewport()->repaint();
  };
  Times times;
  double firstPass = 0;
  int framesPerPass = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    int frames = 0;
    // Up to the oldest message, then down to the newest.
    for (const int direction : {-1, 1}) {
      for (int guard = 0; guard < 5'000; ++guard) {
        const bool end = direction < 0 ? (bar->value() <= 0 && !screen->history().hasOlder())
                                       : (bar->value() >= bar->maximum() && !screen->history().hasNewer());
        if (end) break;
        QElapsedTimer timer;
        timer.start();
        frame(direction);
        times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        ++frames;
      }
    }
    if (pass == 0) {
      firstPass = residentMb();
      framesPerPass = frames;
    }
  }
  const double lastPass = residentMb();

  QStringListModel bareModel(bareTexts);
  QListView bare;
  bare.setModel(&bareModel);
  bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare.resize(size);
  bare.show();
  QCoreApplication::processEvents();
  Times baseline;
  QScrollBar* bareBar = bare.verticalScrollBar();
  int direction = -1;
  bareBar->setValue(bareBar->maximum());
  for (std::size_t i = 0; i < times.ms.size(); ++i) {
    QElapsedTimer timer;
    timer.start();
    if (bareBar->value() <= 0) direction = 1;
    if (bareBar->value() >= bareBar->maximum()) direction = -1;
    bareBar->setValue(bareBar->value() + direction * kStep);
    bare.viewport()->repaint();
    baseline.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }

  std::printf("chat scroll bench: %d messages, %d passes end to end (%d frames each), %d updates/s, offscreen %dx%d\n",
              kMessages, kPasses, framesPerPass, kUpdatesPerSecond, size.width(), size.height());
  std::printf("%-8s %9s %9s %9s %9s\n", "", "fps", "p50 ms", "p95 ms", "p99 ms");
  std::printf("%-8s %9.1f %9.2f %9.2f %9.2f\n", "screen", 1000.0 * static_cast<double>(times.ms.size()) / times.total(),
              times.percentile(0.5), times.percentile(0.95), times.percentile(0.99));
  std::printf("%-8s %9.1f %9.2f %9.2f %9.2f\n", "bare", 1000.0 * static_cast<double>(baseline.ms.size()) / baseline.total(),
              baseline.percentile(0.5), baseline.percentile(0.95), baseline.percentile(0.99));
  std::printf("ratio %.2f; resident after pass 1 %.1f MB, after pass %d %.1f MB (%+.1f %%); loaded now %zu; "
              "live players 0 (no video rows are built yet)\n",
              times.total() / baseline.total(), firstPass, kPasses, lastPass, 100.0 * (lastPass - firstPass) / firstPass,
              screen->history().messages().size());

  // The diff of one change over 2,000 loaded rows, against sorting their ids.
  ChatHistory whole(*account, chat, true);
  test::awaitTask(whole.loadInitial());
  while (whole.hasOlder()) {
    test::awaitTask(whole.loadOlder());
  }
  ChatMessageModel model(whole, td.clock);
  Times diffs;
  Times sorts;
  std::vector<std::int64_t> ids;
  for (const auto& m : whole.messages()) ids.push_back(m->id);
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer timer;
    timer.start();
    model.setMarks({ids[static_cast<std::size_t>(i) % ids.size()]}, std::nullopt);
    diffs.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    std::vector<std::int64_t> shuffled = ids;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    timer.restart();
    std::sort(shuffled.begin(), shuffled.end());
    sorts.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf("diff of %d rows: p50 %.3f ms, p95 %.3f ms; sort of the ids p50 %.3f ms; ratio %.1f\n", model.rowCount(),
              diffs.percentile(0.5), diffs.percentile(0.95), sorts.percentile(0.5),
              diffs.percentile(0.5) / std::max(1e-6, sorts.percentile(0.5)));
  return 0;
}
