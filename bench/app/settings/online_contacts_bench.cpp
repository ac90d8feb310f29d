// The online contacts page over 10,000 generated contacts (fixtures::ContactsScript::generated),
// half of them online, offscreen at 480x800.
//
// Statuses: 1,000 status updates a second spread over 60 frames a second (17 a frame); each
// frame applies its updates and lets the page rebuild its filtered, sorted list. Printed: the
// frames' p50 and p99 against a baseline of the same run (the same users filtered by a plain
// flag, sorted by a kept lower-case name and handed to a QStringListModel).
//
// Scrolling: one pass from the top to the end of the listed contacts, 24 px a frame, each frame
// one repaint, against a bare QListView of the same names.
//
// The change log: the rows of 5,000 changes built, applied to the page's model and laid out in
// its list once, against the same number of names in a bare QListView.
#include "app/features/settings/norvel_tools.h"
#include "app/state/history/contact_changes.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "fixtures/contacts_script.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kContacts = 10'000;
constexpr int kFrames = 240;
constexpr int kStatusesPerSecond = 1'000;
constexpr double kFrameSeconds = 1.0 / 60;
constexpr int kChanges = 5'000;

void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EndOfTurnQueue::current().drain();
}

double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  si::ScriptedAccount script;
  script.me = si::user({.id = 1, .firstName = "Me"});
  script.install(td.standIn());
  const fixtures::ContactsScript contacts = fixtures::ContactsScript::generated(kContacts);
  contacts.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  const std::int64_t now = td.clock.wallMs() / 1000;
  std::mt19937 dice(51);
  for (si::Json user : contacts.users()) {
    user["status"] = dice() % 2 == 0 ? si::Json{{"@type", "userStatusOnline"}, {"expires", now + 3600}}
                                     : si::Json{{"@type", "userStatusOffline"}, {"was_online", now - 60}};
    test::StandInAccounts::apply(*account, si::updateUser(user));
  }
  test::StandInAccounts::settle();

  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* screen = new OnlineContactsScreen(container, nullptr);
  window.show(screen, QSize(480, 800));
  for (int i = 0; i < 10; ++i) pump();
  std::printf("online contacts bench: %zu listed of %d contacts, offscreen 480x800; load %s\n",
              screen->model()->rows().size(), kContacts, bench::loadAverage().c_str());

  // The baseline's users: a name and a flag each.
  struct Plain {
    QString name;
    bool online;
  };
  std::vector<Plain> plain;
  for (const si::Json& user : contacts.users()) {
    plain.push_back({QString::fromStdString(user.value("first_name", "") + " " + user.value("last_name", "")).toLower(),
                     dice() % 2 == 0});
  }
  QStringListModel bareModel;
  const std::vector<std::int64_t> ids = contacts.ids();
  std::uniform_int_distribution<std::size_t> anyone(0, ids.size() - 1);
  bench::FrameTimes frames;
  bench::FrameTimes baseline;
  double owed = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    owed += kStatusesPerSecond * kFrameSeconds;
    QElapsedTimer timer;
    timer.start();
    for (; owed >= 1; owed -= 1) {
      const bool on = dice() % 2 == 0;
      const si::Json status = on ? si::Json{{"@type", "userStatusOnline"}, {"expires", now + 3600}}
                                 : si::Json{{"@type", "userStatusOffline"}, {"was_online", now}};
      test::StandInAccounts::apply(*account,
                                   {{"@type", "updateUserStatus"}, {"user_id", ids[anyone(dice)]}, {"status", status}});
    }
    pump();
    frames.ms.push_back(ms(timer));

    timer.restart();
    plain[anyone(dice)].online = dice() % 2 == 0;
    QStringList kept;
    for (const Plain& p : plain) {
      if (p.online) kept.push_back(p.name);
    }
    std::sort(kept.begin(), kept.end());
    bareModel.setStringList(kept);
    baseline.ms.push_back(ms(timer));
  }
  std::printf(
      "a frame of 17 status updates and the rebuild: median %.2f ms, p99 %.2f ms (limit 5 ms); "
      "baseline (flag filter, sort, string list model): median %.2f ms; ratio %.1f\n",
      frames.percentile(0.5), frames.percentile(0.99), baseline.percentile(0.5),
      frames.percentile(0.5) / std::max(1e-6, baseline.percentile(0.5)));

  QStringList shown;
  for (const ToolRow& row : screen->model()->rows()) shown.push_back(row.name);
  const bench::FrameTimes scroll = bench::scrollToEnd(screen->listView(), 24);
  const bench::FrameTimes bare = bench::bareListScroll(shown, QSize(480, 800), static_cast<int>(scroll.ms.size()), 24);
  std::printf(
      "scrolling %lld rows: median %.2f ms, p99 %.2f ms a frame (%.0f frames/s at p99; at least 60); "
      "bare QListView: median %.2f ms; ratio %.1f\n",
      static_cast<long long>(shown.size()), scroll.percentile(0.5), scroll.percentile(0.99),
      1000.0 / std::max(1e-6, scroll.percentile(0.99)), bare.percentile(0.5),
      scroll.percentile(0.5) / std::max(1e-6, bare.percentile(0.5)));

  // The change log's page: rows built, applied and laid out once.
  std::vector<ContactChange> changes;
  for (int i = 0; i < kChanges; ++i) {
    changes.push_back({.userId = ids[static_cast<std::size_t>(i) % ids.size()],
                       .kind = static_cast<ContactChangeKind>(i % 7),
                       .before = "old value " + std::to_string(i),
                       .date = now - i * 60});
  }
  QElapsedTimer timer;
  timer.start();
  const std::vector<ToolRow> rows = ContactChangesScreen::rowsFor(changes, *account, Strings(QStringLiteral("en")));
  ToolRowsModel model(td.clock);
  model.apply(rows);
  QListView list;
  list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list.setModel(&model);
  list.setItemDelegate(screen->listView()->itemDelegate());
  list.resize(480, 800);
  list.show();
  pump();
  list.viewport()->repaint();
  const double opened = ms(timer);
  QStringList names;
  for (const ToolRow& row : rows) names.push_back(row.name + QLatin1Char('\n') + row.line);
  timer.restart();
  QStringListModel bareNames(names);
  QListView bareList;
  bareList.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  bareList.setModel(&bareNames);
  bareList.resize(480, 800);
  bareList.show();
  pump();
  bareList.viewport()->repaint();
  const double bareOpened = ms(timer);
  std::printf(
      "the change log of %d entries opened: %.1f ms (limit 100 ms); bare QListView of the texts: %.1f ms; "
      "ratio %.1f\n",
      kChanges, opened, bareOpened, opened / std::max(1e-6, bareOpened));
  return 0;
}
