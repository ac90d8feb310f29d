// The cache cleaner on an account of 50,000 files (100 chats of 15 file types each), offscreen at
// 480x800.
//
// Printed: the time from opening the page to its first frame (the progress and
// "storage_counting" while TDLib counts), the time the kinds summary takes on the decoded
// answer, and the time from the answer to the laid-out page, each the median of the runs;
// against a baseline of the same run: a settings page of the same number of rows (6 kinds, 4
// keep-media choices and 50 chats) built and laid out with nothing to sum.
#include "app/features/settings/storage_usage_screen.h"
#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "bench/support/bench_window.h"
#include "bench/support/signed_in_account.h"
#include "support/stand_in_accounts.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

// Odd, so that median() has a true middle sample: index 7 of the 15 sorted ones.
constexpr int kRuns = 15;

// One turn of the event loop, since nothing here calls exec(). The end-of-turn queue is drained
// last, so that work put there by the events just handled still runs within this call and inside
// the caller's timing.
void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EndOfTurnQueue::current().drain();
}

// Goes through nanoseconds because QElapsedTimer::elapsed() gives whole milliseconds, too coarse
// for the kinds summary, which is printed to three decimals.
double ms(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// TDLib's answer for 50,000 files: 100 chats (the first the files of no chat) of 15 file types.
si::Json statisticsJson() {
  static const char* const types[] = {"fileTypeDocument",   "fileTypeVideo",        "fileTypeVideoNote",
                                      "fileTypeAnimation",  "fileTypeAudio",        "fileTypePhoto",
                                      "fileTypePhotoStory", "fileTypeVoiceNote",    "fileTypeSticker",
                                      "fileTypeThumbnail",  "fileTypeProfilePhoto", "fileTypeVideoStory",
                                      "fileTypeWallpaper",  "fileTypeUnknown",      "fileTypeNotificationSound"};
  si::Json chats = si::Json::array();
  std::int64_t total = 0;
  for (int c = 0; c < 100; ++c) {
    si::Json byType = si::Json::array();
    std::int64_t chatSize = 0;
    for (int t = 0; t < 15; ++t) {
      // Sizes fall with both the type index and the chat index, so the chats arrive largest first.
      // The first entry is 15 * 3145728 = 47,185,920 bytes; the last (c = 99, t = 14) is 31,457 +
      // 57,344 = 88,801.
      const std::int64_t size = (static_cast<std::int64_t>(15 - t) * 3145728) / (c + 1) + 4096 * t;
      byType.push_back({{"@type", "storageStatisticsByFileType"},
                        {"file_type", {{"@type", types[t]}}},
                        {"size", size},
                        {"count", 33}});
      // The sizes add up at both levels: a chat's size is the sum of its types, and the total is
      // the sum of the chats.
      chatSize += size;
    }
    chats.push_back({{"@type", "storageStatisticsByChat"},
                     {"chat_id", c == 0 ? 0 : 900000 + c},
                     {"size", chatSize},
                     {"count", 500},
                     {"by_file_type", byType}});
    total += chatSize;
  }
  return {{"@type", "storageStatistics"}, {"size", total}, {"count", 50000}, {"by_chat", chats}};
}

// Takes a copy, so sorting leaves the caller's samples in run order. The list must not be empty;
// an even count would give the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before QApplication is constructed, since the platform plugin is chosen there. A
  // platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  std::shared_ptr<TelegramAccount> account = bench::signedInAccount(td);
  test::StandInAccounts::settle();
  QTemporaryDir home;
  // Holds the address of td.clock, so it is declared after td. Destruction runs in reverse order:
  // the window goes first, then the container, then td.
  ProviderContainer container(
      {accountProvider.overrideWithValue(account),
       sharedPreferencesProvider.overrideWithValue(Preferences::open(home.filePath("prefs.json"))),
       clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);

  // Built once, outside the loop, so that making the answer is in none of the timings.
  const si::Json json = statisticsJson();

  std::vector<double> firstFrame;
  std::vector<double> summary;
  std::vector<double> shown;
  std::vector<double> baseline;
  for (int run = 0; run < kRuns; ++run) {
    // Held again in each run before the page is opened: the request then stays open, and the first
    // frame is taken while the page is still counting.
    td.standIn().on("getStorageStatistics").hold();
    QElapsedTimer opening;
    opening.start();
    auto* screen = new StorageUsageScreen(container, nullptr);
    window.show(screen, QSize(480, 800));
    pump();
    firstFrame.push_back(ms(opening));

    const auto held = td.standIn().lastRequest("getStorageStatistics");
    // Without a request there is nothing to reply to and the later figures would mean nothing, so
    // the bench ends with exit code 1.
    if (!held) {
      std::fprintf(stderr, "the page asked for no statistics\n");
      return 1;
    }
    // Decoded before the timer starts; the summary figure covers storageByKind() alone.
    const auto statistics = td_api::StorageStatistics::fromJson(json);
    QElapsedTimer summing;
    summing.start();
    const auto kinds = storageByKind(*statistics);
    summary.push_back(ms(summing));
    (void)kinds;

    QElapsedTimer answering;
    answering.start();
    td.standIn().reply(*held, json);
    // An empty state text is the sign that the page has left its counting state. After 5 s the
    // loop stops waiting, and the run is still recorded with the time it took.
    while (!screen->stateText().isEmpty() && answering.elapsed() < 5000) {
      test::StandInAccounts::settle();
      pump();
    }
    // grab() renders the whole widget at once, so layout and painting fall inside the measured
    // time.
    screen->grab();
    shown.push_back(ms(answering));
    // Switches to an empty widget between the two timers, so that this change is charged to
    // neither figure.
    window.show(new QWidget, QSize(480, 800));
    pump();

    // Started before the widgets are made: the baseline covers building, layout and painting of
    // the rows.
    QElapsedTimer plain;
    plain.start();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    std::vector<QWidget*> rows;
    for (int i = 0; i < 60; ++i) {
      auto* row = new SettingsRow(QStringLiteral("Row %1").arg(i), QString(), SettingsRow::Trailing::None);
      row->setTrailingText(QStringLiteral("1.0 MB"));
      rows.push_back(row);
    }
    column->addWidget(new SettingsGroup(QString(), std::move(rows)));
    window.show(page, QSize(480, 800));
    pump();
    // Rendered the same way as the storage page, so that the two times can be compared.
    page->grab();
    baseline.push_back(ms(plain));
  }
  std::printf("storage_usage_bench: 50,000 files in 100 chats x 15 types, %d runs (median)\n", kRuns);
  std::printf("  first frame (counting):     %8.2f ms\n", median(firstFrame));
  std::printf("  kinds summary:              %8.3f ms\n", median(summary));
  std::printf("  answer to laid-out page:    %8.2f ms\n", median(shown));
  // The lower limit of 1e-6 keeps the ratio from dividing by zero.
  std::printf("  baseline (60 plain rows):   %8.2f ms   ratio %.2f\n", median(baseline),
              median(shown) / std::max(median(baseline), 1e-6));
  return 0;
}
