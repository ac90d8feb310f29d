// The contacts list over 5,000 generated contacts (fixtures::ContactsScript::generated), its
// word-prefix search answered by the TDLib stand-in the way td_execute is, offscreen at 480x800.
//
// Rebuild: one rebuild after a three-letter query (the filter, the sort and the model's change
// on the UI thread; a new query's word-prefix search is started on the search pool), first for
// queries never asked on the page, then for queries asked before (their word-prefix answers are
// kept), against a baseline of the same run: the same names filtered with QString::contains,
// sorted, and handed to a QStringListModel. The word-prefix search alone, over the same texts,
// is timed beside it, and so is the UI thread's second rebuild once the answers are in (the
// word-prefix answer and the server's contact search).
//
// Keystrokes under statuses: 100 status updates a second (users revision moves, names do not)
// spread over 60 frames a second; every fourth frame is a keystroke that changes the query.
// Each frame applies its updates, lets the page rebuild and repaints the list. Printed: the
// frames' p50 and p99 (the keystrokes cycle through "a", "an", "ann" and "anna"; a second run
// of frames types only queries never asked, whose word-prefix answers land in later frames), how often the prefix search ran, the filter ran and search texts were
// built against how many keystrokes and status-only frames there were (the status-only
// rebuilds must do none of these), and the ratio against the same frames of a bare QListView
// of the names with no updates.
#include "app/features/contacts/contacts_screen.h"
#include "app/features/contacts/prefix_search.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "bench/support/bench_window.h"
#include "bench/support/frame_times.h"
#include "bench/support/list_scroll.h"
#include "fixtures/contacts_script.h"
#include "fixtures/home_account.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

constexpr int kContacts = 5'000;
constexpr int kRebuilds = 120;
constexpr int kFrames = 360;
constexpr int kStatusesPerSecond = 100;
constexpr double kFrameSeconds = 1.0 / 60;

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
  fixtures::HomeAccount home;
  home.install(td.standIn());
  const fixtures::ContactsScript contacts = fixtures::ContactsScript::generated(kContacts);
  contacts.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  for (const si::Json& user : contacts.users()) test::StandInAccounts::apply(*account, si::updateUser(user));
  test::StandInAccounts::settle();

  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* screen = new ContactsScreen(container, ContactsScreen::Mode::Plain, nullptr);
  window.show(screen, QSize(480, 800));
  for (int i = 0; i < 10; ++i) {
    pump();
    td.clock.advance(std::chrono::milliseconds(50));
  }
  QStringList names;
  for (const si::Json& user : contacts.users()) {
    names.push_back(QString::fromStdString(user.value("first_name", "") + " " + user.value("last_name", "")).toLower());
  }
  std::printf("contacts filter bench: %zu users shown of %d contacts, offscreen 480x800; load %s\n",
              screen->shownUsers().size(), kContacts, bench::loadAverage().c_str());

  // One rebuild per three-letter query: first queries never asked before on this page (each
  // the start of a fixture name), then the eight of the cycle again and again, whose word-prefix
  // answers the page keeps.
  const std::vector<QString> queries = {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("sar"),
                                        QStringLiteral("ole"), QStringLiteral("use"), QStringLiteral("пет"),
                                        QStringLiteral("kar"), QStringLiteral("tim")};
  std::vector<QString> fresh;
  for (const QString& name : names) {
    const QString start = name.left(3);
    if (start.size() == 3 && !start.contains(u' ') && std::find(fresh.begin(), fresh.end(), start) == fresh.end() &&
        std::find(queries.begin(), queries.end(), start) == queries.end()) {
      fresh.push_back(start);
    }
  }
  fresh.resize(std::min<std::size_t>(fresh.size(), kRebuilds));
  std::vector<std::string> texts;
  for (const UserPtr& user : screen->shownUsers()) texts.push_back(searchTextOf(*user));
  bench::FrameTimes rebuilds;
  bench::FrameTimes repeated;
  bench::FrameTimes prefixOnly;
  bench::FrameTimes answered;
  bench::FrameTimes baseline;
  QStringListModel bareModel;
  const auto bareRebuild = [&](const QString& query) {
    QElapsedTimer timer;
    timer.start();
    QStringList kept;
    for (const QString& name : names) {
      if (name.contains(query)) kept.push_back(name);
    }
    std::sort(kept.begin(), kept.end());
    bareModel.setStringList(kept);
    baseline.ms.push_back(ms(timer));
  };
  for (const QString& query : fresh) {
    QElapsedTimer timer;
    timer.start();
    (void)prefixMatches(texts, query.toStdString());
    prefixOnly.ms.push_back(ms(timer));
    screen->searchField()->setText(QString());
    pump();
    timer.restart();
    screen->onQuery(query);
    rebuilds.ms.push_back(ms(timer));
    PooledPrefixSearch::pool().waitForDone();
    timer.restart();
    pump();  // the word-prefix answer and the server search's answer
    answered.ms.push_back(ms(timer));
    bareRebuild(query);
  }
  for (int i = 0; i < kRebuilds; ++i) {
    const QString& query = queries[static_cast<std::size_t>(i) % queries.size()];
    QElapsedTimer timer;
    timer.start();
    screen->onQuery(query);
    if (i >= static_cast<int>(queries.size())) repeated.ms.push_back(ms(timer));
    PooledPrefixSearch::pool().waitForDone();
    pump();
  }
  std::printf(
      "rebuild with a new three-letter query: median %.2f ms, p99 %.2f ms (limit 8 ms) over %zu queries; "
      "baseline (contains, sort, string list model): median %.2f ms; ratio %.1f\n",
      rebuilds.percentile(0.5), rebuilds.percentile(0.99), rebuilds.ms.size(), baseline.percentile(0.5),
      rebuilds.percentile(0.5) / std::max(1e-6, baseline.percentile(0.5)));
  std::printf(
      "  of which the word-prefix search by td_execute alone (the same texts and queries): median %.2f ms; "
      "off the UI thread now\n",
      prefixOnly.percentile(0.5));
  std::printf(
      "  the rebuild once the answers are in (word prefixes, server search): median %.2f ms, p99 %.2f ms "
      "(limit 8 ms)\n",
      answered.percentile(0.5), answered.percentile(0.99));
  std::printf(
      "rebuild with a three-letter query asked before: median %.2f ms, p99 %.2f ms; ratio to the baseline %.1f\n",
      repeated.percentile(0.5), repeated.percentile(0.99),
      repeated.percentile(0.5) / std::max(1e-6, baseline.percentile(0.5)));

  // Keystrokes while statuses stream in.
  std::mt19937 dice(51);
  const std::vector<std::int64_t> ids = contacts.ids();
  std::uniform_int_distribution<std::size_t> anyone(0, ids.size() - 1);
  std::int32_t stamp = 1'700'000'000;
  const auto statusUpdate = [&] {
    ++stamp;
    const bool on = dice() % 2 == 0;
    const si::Json status = on ? si::Json{{"@type", "userStatusOnline"}, {"expires", stamp + 300}}
                               : si::Json{{"@type", "userStatusOffline"}, {"was_online", stamp}};
    test::StandInAccounts::apply(*account,
                                 {{"@type", "updateUserStatus"}, {"user_id", ids[anyone(dice)]}, {"status", status}});
  };
  const std::vector<QString> typed = {QStringLiteral("a"),    QStringLiteral("an"),  QStringLiteral("ann"),
                                      QStringLiteral("anna"), QStringLiteral("ann"), QStringLiteral("an")};
  screen->searchField()->setText(typed[0]);
  pump();
  const int searchesBefore = screen->prefixSearches();
  const int filtersBefore = screen->filter().filtersRun();
  const int textsBefore = screen->filter().textsBuilt();
  int keystrokes = 0;
  int statusFrames = 0;
  bench::FrameTimes frames;
  bench::FrameTimes keyFrames;
  double owed = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    QElapsedTimer timer;
    timer.start();
    owed += kStatusesPerSecond * kFrameSeconds;
    for (; owed >= 1; owed -= 1) statusUpdate();
    const bool key = frame % 4 == 3;
    if (key) {
      ++keystrokes;
      screen->searchField()->setText(typed[static_cast<std::size_t>(keystrokes) % typed.size()]);
    } else {
      ++statusFrames;
    }
    pump();
    td.clock.advance(std::chrono::milliseconds(16));
    screen->list()->viewport()->repaint();
    frames.ms.push_back(ms(timer));
    if (key) keyFrames.ms.push_back(frames.ms.back());
  }
  const int searches = screen->prefixSearches() - searchesBefore;
  const int filters = screen->filter().filtersRun() - filtersBefore;
  const int textsBuilt = screen->filter().textsBuilt() - textsBefore;

  // The same frames, each keystroke a query never asked on the page (the start of a name, four
  // letters long), so that every one of them runs the word-prefix search.
  std::vector<QString> unasked;
  for (const QString& name : names) {
    const QString start = name.left(4);
    if (start.size() == 4 && !start.contains(u' ') &&
        std::find(unasked.begin(), unasked.end(), start) == unasked.end()) {
      unasked.push_back(start);
    }
  }
  bench::FrameTimes newKeyFrames;
  bench::FrameTimes newFrames;
  for (int frame = 0, next = 0; frame < kFrames && next < static_cast<int>(unasked.size()); ++frame) {
    QElapsedTimer timer;
    timer.start();
    owed += kStatusesPerSecond * kFrameSeconds;
    for (; owed >= 1; owed -= 1) statusUpdate();
    const bool key = frame % 4 == 3;
    if (key) screen->searchField()->setText(unasked[static_cast<std::size_t>(next++)]);
    pump();
    td.clock.advance(std::chrono::milliseconds(16));
    screen->list()->viewport()->repaint();
    newFrames.ms.push_back(ms(timer));
    if (key) newKeyFrames.ms.push_back(newFrames.ms.back());
  }

  QListView bare;
  QStringListModel bareNames(names);
  bare.setModel(&bareNames);
  bare.setUniformItemSizes(true);
  bare.resize(480, 800);
  bare.show();
  pump();
  bench::FrameTimes bareFrames;
  for (int frame = 0; frame < kFrames; ++frame) {
    QElapsedTimer timer;
    timer.start();
    pump();
    bare.viewport()->repaint();
    bareFrames.ms.push_back(ms(timer));
  }
  std::printf(
      "frames under %d status updates/s: p50 %.2f ms, p99 %.2f ms; keystroke frames p50 %.2f ms, p99 %.2f ms "
      "(limit 16 ms); bare list p50 %.2f ms; ratio %.1f\n",
      kStatusesPerSecond, frames.percentile(0.5), frames.percentile(0.99), keyFrames.percentile(0.5),
      keyFrames.percentile(0.99), bareFrames.percentile(0.5), frames.mean() / std::max(1e-6, bareFrames.mean()));
  std::printf(
      "keystroke frames with a query never asked (%zu of them): p50 %.2f ms, p99 %.2f ms (limit 16 ms); "
      "all frames of that run, the answers' included: p99 %.2f ms, max %.2f ms\n",
      newKeyFrames.ms.size(), newKeyFrames.percentile(0.5), newKeyFrames.percentile(0.99), newFrames.percentile(0.99),
      newFrames.percentile(1.0));
  std::printf(
      "prefix searches: %d, filters run: %d, search texts built: %d for %d keystrokes over %d frames with "
      "status updates only\n",
      searches, filters, textsBuilt, keystrokes, statusFrames);
  std::printf("load at the end: %s\n", bench::loadAverage().c_str());
  return 0;
}
