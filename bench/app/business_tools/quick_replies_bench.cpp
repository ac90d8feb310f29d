// The quick-reply shortcuts' list, offscreen, at 420x800, over 2,000 shortcuts in the account's
// cache (each with a two-line first message).
//
// Update: one shortcut changed by TDLib's update 100 times; each time the list is rebuilt from
// the cache (the network's order, the reserved names dropped, every preview) and painted. The
// baseline is a bare QListView of uniform rows whose QStringListModel is given the same 2,000
// texts and painted, in the same run: "ratio" is the list's time over the bare one.
//
// Scroll: the page scrolled from the top to the list's end, 24 px a frame, each frame painted,
// against the bare list scrolled as many frames ("ratio" as above).
#include "app/features/business_tools/quick_replies_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/scripted_account.h"
#include "td_stand_in/td_json_builders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>
#include <string>

namespace {

using namespace norvel;
namespace si = stand_in;
using Json = si::Json;

constexpr int kShortcuts = 2000;
constexpr int kUpdates = 100;
constexpr int kStep = 24;
const QSize kSize(420, 800);

std::string messageText(int i) {
  return "Assalomu alaykum! Buyurtma " + std::to_string(i) + " tayyor.\nDo'konimizga kelib olib keting.";
}

Json shortcutUpdate(int i, int revision) {
  const Json message = {{"@type", "quickReplyMessage"}, {"id", 100000 + i},
                        {"sending_state", nullptr},     {"can_be_edited", true},
                        {"reply_to_message_id", 0},     {"via_bot_user_id", 0},
                        {"media_album_id", "0"},        {"content", si::messageText(messageText(i + revision))},
                        {"reply_markup", nullptr}};
  return {{"@type", "updateQuickReplyShortcut"},
          {"shortcut",
           {{"@type", "quickReplyShortcut"},
            {"id", i + 1},
            {"name", "javob_" + std::to_string(i)},
            {"first_message", message},
            {"message_count", 1 + i % 4}}}};
}

void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Nodira", .isPremium = true});
  std::shared_ptr<TelegramAccount> account = td.startSignedIn(script);
  std::vector<std::int64_t> order;
  for (int i = 0; i < kShortcuts; ++i) {
    test::StandInAccounts::apply(*account, shortcutUpdate(i, 0));
    order.push_back(i + 1);
  }
  test::StandInAccounts::apply(*account, Json{{"@type", "updateQuickReplyShortcuts"}, {"shortcut_ids", order}});
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* screen = new QuickRepliesScreen(container, nullptr);
  window.show(screen, kSize);
  pump();

  bench::FrameTimes list;
  for (int i = 0; i < kUpdates; ++i) {
    QElapsedTimer timer;
    timer.start();
    test::StandInAccounts::apply(*account, shortcutUpdate(i * 17 % kShortcuts, i + 1));
    pump();
    screen->list()->viewport()->repaint();
    list.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  const int rows = screen->model()->rowCount();

  QStringList texts;
  for (int i = 0; i < kShortcuts; ++i) {
    texts << QStringLiteral("/javob_%1\n").arg(i) + QString::fromStdString(messageText(i)).replace(u'\n', u' ');
  }
  QStringListModel model;
  QListView bare;
  bare.setUniformItemSizes(true);
  bare.setModel(&model);
  bare.resize(kSize);
  bare.show();
  pump();
  bench::FrameTimes baseline;
  for (int i = 0; i < kUpdates; ++i) {
    QElapsedTimer timer;
    timer.start();
    texts[i * 17 % kShortcuts] += QLatin1Char('.');
    model.setStringList(texts);
    pump();
    bare.viewport()->repaint();
    baseline.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::printf(
      "quick replies update: %d shortcuts listed of %d, %.2f ms a rebuild (p95 %.2f ms) against a bare "
      "list's %.2f ms (p95 %.2f ms), ratio %.2f; load %s\n",
      rows, kShortcuts, list.mean(), list.percentile(0.95), baseline.mean(), baseline.percentile(0.95),
      baseline.mean() > 0 ? list.mean() / baseline.mean() : 0.0, bench::loadAverage().c_str());

  // The list is as tall as its rows; the page scrolls it.
  bench::FrameTimes scrolled;
  QScrollArea* page = screen->scrollArea();
  QScrollBar* bar = page->verticalScrollBar();
  bar->setValue(0);
  pump();
  while (bar->value() < bar->maximum()) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(std::min(bar->maximum(), bar->value() + kStep));
    page->viewport()->repaint();
    scrolled.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  const bench::FrameTimes bareScroll = bench::bareListScroll(texts, kSize, static_cast<int>(scrolled.ms.size()), kStep);
  std::printf(
      "quick replies scroll: %zu frames, %.1f fps (p95 %.2f ms) against a bare list's %.1f fps "
      "(p95 %.2f ms), ratio %.2f\n",
      scrolled.ms.size(), scrolled.fps(), scrolled.percentile(0.95), bareScroll.fps(), bareScroll.percentile(0.95),
      bareScroll.mean() > 0 ? scrolled.mean() / bareScroll.mean() : 0.0);
  return 0;
}
