// The forward picker over the home fixture's 10,000 chats, offscreen at 480x800.
//
// Filtering: a word typed one key at a time and erased again (each key a filter of every chat
// of "main"), against a bare QSortFilterProxyModel over the same titles with Qt's own fixed
// string filter, case-insensitive, in the same run: "ratio" is the picker's time over the bare
// one. One frame is 16 ms.
//
// Scrolling: 600 frames of 10 px with the picker's painted rows, against a bare QListView over
// the same titles with Qt's delegate.
#include "app/features/chat/forward_picker_screen.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "fixtures/home_account.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace norvel;

constexpr int kChats = 10'000;
constexpr int kFrames = 600;
constexpr int kScrollPerFrame = 10;

using Times = bench::FrameTimes;

void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The keys of a word typed and erased again: "е", "ек", ... and back to "".
QStringList keystrokes(const QString& word) {
  QStringList out;
  for (int i = 1; i <= word.size(); ++i) out.append(word.left(i));
  for (int i = word.size() - 1; i >= 0; --i) out.append(word.left(i));
  return out;
}

Times typeInto(const std::function<void(const QString&)>& apply, QAbstractItemView* view, const QStringList& keys,
               int rounds) {
  Times times;
  for (int round = 0; round < rounds; ++round) {
    for (const QString& key : keys) {
      QElapsedTimer timer;
      timer.start();
      apply(key);
      view->viewport()->repaint();
      times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
  }
  return times;
}

Times scrollFrames(QAbstractItemView* view) {
  Times times;
  QScrollBar* bar = view->verticalScrollBar();
  int direction = 1;
  for (int frame = 0; frame < kFrames; ++frame) {
    QElapsedTimer timer;
    timer.start();
    if (bar->value() >= bar->maximum()) direction = -1;
    if (bar->value() <= bar->minimum()) direction = 1;
    bar->setValue(bar->value() + direction * kScrollPerFrame);
    view->viewport()->repaint();
    times.ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  fixtures::HomeAccount home({.chatCount = kChats});
  home.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 1'000))) test::StandInAccounts::settle();
  test::StandInAccounts::settle();
  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  QStringList titles;
  for (const auto& chat : account->chatList(*chatListFromKey("main")))
    titles.push_back(QString::fromStdString(chat->title));

  bench::BenchWindow window(container, td.clock);
  auto* picker = new ForwardPickerScreen(container, true, false, std::nullopt);
  window.show(picker, QSize(480, 800));
  for (int i = 0; i < 10; ++i) {
    pump();
    td.clock.advance(std::chrono::milliseconds(50));
  }
  std::printf("forward picker bench: %lld chats in main, offscreen 480x800\n", static_cast<long long>(titles.size()));

  QStringListModel bareModel(titles);
  QSortFilterProxyModel bareFilter;
  bareFilter.setSourceModel(&bareModel);
  bareFilter.setFilterCaseSensitivity(Qt::CaseInsensitive);
  QListView bare;
  bare.setModel(&bareFilter);
  bare.setUniformItemSizes(true);
  bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bare.resize(480, 800);
  bare.show();
  pump();

  const QStringList keys = keystrokes(QStringLiteral("екатерина"));
  const Times picking =
      typeInto([&](const QString& key) { picker->filterField()->setText(key); }, picker->list(), keys, 5);
  const Times baseline = typeInto([&](const QString& key) { bareFilter.setFilterFixedString(key); }, &bare, keys, 5);
  std::printf("%-8s %9s %9s %9s %9s %8s\n", "", "p50 ms", "p99 ms", "bare p50", "bare p99", "ratio");
  std::printf("%-8s %9.2f %9.2f %9.2f %9.2f %8.2f   (%lld keys; a frame is 16 ms)\n", "filter", picking.percentile(0.5),
              picking.percentile(0.99), baseline.percentile(0.5), baseline.percentile(0.99),
              picking.total() / baseline.total(), static_cast<long long>(picking.ms.size()));

  picker->filterField()->clear();
  bareFilter.setFilterFixedString(QString());
  pump();
  const Times scroll = scrollFrames(picker->list());
  const Times bareScroll = scrollFrames(&bare);
  std::printf("%-8s %9.2f %9.2f %9.2f %9.2f %8.2f   (%.1f fps; bare %.1f fps)\n", "scroll", scroll.percentile(0.5),
              scroll.percentile(0.99), bareScroll.percentile(0.5), bareScroll.percentile(0.99),
              scroll.total() / bareScroll.total(), 1000.0 * kFrames / scroll.total(),
              1000.0 * kFrames / bareScroll.total());
  return 0;
}
