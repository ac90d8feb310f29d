// The inline results panel, offscreen, on the home fixture played by the TDLib stand-in.
//
// Scroll: 300 results (6 pages of 50 of every kind, long titles and descriptions, thumbnails on
// disk) in the list form, scrolled end to end one frame at a time (scroll, then a synchronous
// repaint of the viewport), against a QListWidget of 300 plain text rows scrolled the same way
// (the baseline, same run). Reports frames per second of both and the ratio.
//
// Players: a strip of 300 animations with MPEG-4 thumbnails on disk at 1280 wide, scrolled end
// to end: the most players that ran at once.
//
// Append: a page of 50 appended to 250 held results (what the composer does with a further
// page), against a new answer of the same 300 results (a reset), and whether the scroll
// position stayed.
#include "app/features/composer/composer_panels.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/video_player.h"
#include "bench/support/bench_window.h"
#include "fixtures/bot_fixture.h"
#include "fixtures/home_account.h"
#include "support/await_task.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace norvel;
namespace si = stand_in;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::shared_ptr<const td_api::InlineQueryResults> resultsOf(const si::Json& json) {
  return std::dynamic_pointer_cast<const td_api::InlineQueryResults>(td_api::ConvertExtensions::toTdObject(json));
}

// Six pages of the fixture's bot merged as the composer merges them.
std::shared_ptr<const td_api::InlineQueryResults> allPages(const fixtures::BotFixture& bots, std::int64_t bot,
                                                           int pages) {
  std::vector<std::shared_ptr<const td_api::InlineQueryResult>> all;
  std::string offset;
  std::shared_ptr<const td_api::InlineQueryResults> last;
  for (int i = 0; i < pages; ++i) {
    last = resultsOf(bots.page(bot, "moon", offset));
    all.insert(all.end(), last->results.begin(), last->results.end());
    offset = last->nextOffset;
  }
  return std::make_shared<td_api::InlineQueryResults>(last->inlineQueryId, nullptr, std::move(all), last->nextOffset);
}

// Frame times (ms) of scrolling `bar` end to end in `steps` steps, repainting `view` each time.
std::vector<double> scrollFrames(QAbstractScrollArea* view, QScrollBar* bar, int steps) {
  std::vector<double> frames;
  bar->setValue(0);
  QApplication::processEvents();
  for (int step = 0; step <= steps; ++step) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(bar->maximum() * step / steps);
    view->viewport()->repaint();
    frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    QApplication::processEvents();
  }
  return frames;
}

// A player that opens at once and shows nothing: the count is what is measured.
class IdlePlayer final : public LocalVideoPlayer {
 public:
  using LocalVideoPlayer::LocalVideoPlayer;
  QCoro::Task<void> initialise() override { co_return; }
  void play() override {}
  void pause() override {}
  void seek(std::int64_t) override {}
  void setLooping(bool) override {}
  void setVolume(double) override {}
  void setSpeed(double) override {}
  void release() override { markReleased(); }
  QImage currentFrame() const override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  test::StandInAccounts td;
  fixtures::HomeAccount home;
  home.install(td.standIn());
  std::shared_ptr<TelegramAccount> account = td.start();
  while (test::awaitTask(account->loadChats(chatListFromKey("main"), 100))) test::StandInAccounts::settle();
  std::vector<std::string> pictures;
  for (int i = 0; i < 8; ++i) {
    const QString path =
        QDir(QString::fromStdString(home.photoFolder())).filePath(QStringLiteral("photo_%1.jpg").arg(i));
    if (QFileInfo::exists(path)) pictures.push_back(path.toStdString());
  }
  const fixtures::BotFixture bots({.pages = 6, .pageSize = 50, .pictures = pictures});

  ProviderContainer container(
      {accountProvider.overrideWithValue(account), clockProvider.overrideWithValue(static_cast<Clock*>(&td.clock))});
  bench::BenchWindow window(container, td.clock);
  auto* page = new QWidget;
  auto* panel = new InlineResultsPanel(container, page);
  panel->setGeometry(0, 0, 480, InlineResultsPanel::kListHeight);
  window.show(page, QSize(480, 800));

  // ---- Scroll ----
  const auto list = allPages(bots, fixtures::BotFixture::wikiBotId, 6);
  panel->setResults(list);
  panel->show();
  QApplication::processEvents();
  for (int i = 0; i < 20; ++i) {
    test::StandInAccounts::settle();
    QApplication::processEvents();
  }
  constexpr int kSteps = 600;
  scrollFrames(panel, panel->verticalScrollBar(), 60);  // warm the sizes and the pictures
  const std::vector<double> mine = scrollFrames(panel, panel->verticalScrollBar(), kSteps);

  auto* plain = new QListWidget(page);
  for (const auto& r : list->results) plain->addItem(InlineResultsPanel::texts(*r).first);
  plain->setGeometry(0, 300, 480, InlineResultsPanel::kListHeight);
  plain->show();
  QApplication::processEvents();
  scrollFrames(plain, plain->verticalScrollBar(), 60);
  const std::vector<double> base = scrollFrames(plain, plain->verticalScrollBar(), kSteps);
  const double fps = 1000.0 / std::max(1e-6, median(mine));
  const double baseFps = 1000.0 / std::max(1e-6, median(base));
  std::printf(
      "list of %zu results scrolled end to end: median frame %.3f ms (%.0f frames/s, target >= 60), "
      "worst %.3f ms; plain list %.3f ms (%.0f frames/s); ratio %.2f\n",
      list->results.size(), median(mine), fps, *std::max_element(mine.begin(), mine.end()), median(base), baseFps,
      median(mine) / std::max(1e-6, median(base)));

  // ---- Append ----
  std::vector<std::shared_ptr<const td_api::InlineQueryResult>> first(list->results.begin(), list->results.end() - 50);
  std::vector<double> appends;
  std::vector<double> resets;
  bool kept = true;
  for (int run = 0; run < 50; ++run) {
    panel->setResults(std::make_shared<td_api::InlineQueryResults>(1, nullptr, first, "250"));
    QApplication::processEvents();
    panel->verticalScrollBar()->setValue(panel->verticalScrollBar()->maximum() - 100);
    const int before = panel->verticalScrollBar()->value();
    QElapsedTimer timer;
    timer.start();
    panel->setResults(list);
    appends.push_back(double(timer.nsecsElapsed()) / 1e6);
    QApplication::processEvents();
    kept = kept && panel->verticalScrollBar()->value() == before;
    // The same rows as a new answer: the model starts over.
    const auto fresh = allPages(bots, fixtures::BotFixture::wikiBotId, 6);
    timer.restart();
    panel->setResults(fresh);
    resets.push_back(double(timer.nsecsElapsed()) / 1e6);
    QApplication::processEvents();
  }
  std::printf(
      "appending a page of 50 to 250: median %.3f ms (target < 2 ms), worst %.3f ms; a reset of 300 %.3f ms; "
      "ratio %.2f; scroll position kept: %s\n",
      median(appends), *std::max_element(appends.begin(), appends.end()), median(resets),
      median(appends) / std::max(1e-6, median(resets)), kept ? "yes" : "NO");

  // ---- Players ----
  std::vector<si::Json> gifs;
  for (int i = 0; i < 300; ++i) {
    gifs.push_back(fixtures::inlineResult({.kind = "Animation",
                                           .id = "g" + std::to_string(i),
                                           .mpeg4 = true,
                                           .fileId = 700'000 + i,
                                           .localPath = "/bench/clip" + std::to_string(i) + ".mp4"}));
  }
  int made = 0;
  AppScope::of(page)->services().makeVideoPlayer = [&made](const QString& path) {
    ++made;
    return std::unique_ptr<LocalVideoPlayer>(std::make_unique<IdlePlayer>(path));
  };
  auto* strip = new InlineResultsPanel(container, page);
  strip->setGeometry(0, 0, 1280, InlineResultsPanel::kStripHeight);
  strip->setResults(resultsOf(fixtures::inlineResults(5, gifs, "")));
  strip->show();
  QApplication::processEvents();
  const std::vector<double> stripFrames = scrollFrames(strip, strip->horizontalScrollBar(), 300);
  std::printf(
      "strip of 300 playing thumbnails at 1280 wide scrolled end to end: median frame %.3f ms "
      "(%.0f frames/s); most players at once %d (at most %d), playing at the end %d, %d made in all\n",
      median(stripFrames), 1000.0 / std::max(1e-6, median(stripFrames)), strip->mostPlayers(),
      InlineResultsPanel::kMaxPlayers, strip->players(), made);
  return 0;
}
