// The found-stories list at 3,000 stories in 100 groups (30 pages of 30), 380 px wide: frames
// while it is scrolled from top to bottom (each a scroll step and a paint of the window), the
// thumbnails asked for against the cells that were in the view or within a screen below it, and
// the time one page of 30 takes to be appended. The baselines, in the same run: for a scroll
// frame a paint of the window with nothing moved, for a page the same request answered and
// decoded with nothing shown ("ratio" is the measured time over its baseline). Target: 60 frames a second
// or more, a page under 3 ms. Offscreen; run on one core: taskset -c 0 build/bench/found_stories_bench
#include "app/features/stories/found_stories_screen.h"
#include "app/features/stories/stories_window.h"
#include "app/features/stories/story_grid.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <set>

using namespace norvel;
using namespace norvel::testing;

namespace {

constexpr int kPages = 100;
constexpr int kPageSize = 30;
constexpr int kGroups = 100;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  StoriesWindow w({.size = {380, 800}, .pushStories = false});
  const stand_in::Json content = (*w.stories->story(StoriesWindow::kAnn, 3))["content"];
  // Page p holds stories of groups in turn; each story has its own (remote) thumbnail file.
  w.standIn().handle(
      "searchPublicStoriesByTag", [content](int, const stand_in::Json& r) -> std::optional<stand_in::Json> {
        const std::string offset = r.value("offset", "");
        const int page = offset.empty() ? 0 : std::stoi(offset);
        stand_in::Json stories = stand_in::Json::array();
        for (int i = 0; i < kPageSize; ++i) {
          const int n = page * kPageSize + i;
          stand_in::Json c = content;
          c["photo"]["sizes"][0]["photo"] = stand_in::file({.id = 500'000 + n, .size = 40'000});
          stories.push_back(fixtures::StoryFixture::story(-1'000'000 - (n % kGroups), n + 1, 1'700'000'000, c, false));
        }
        const std::string next = page + 1 < kPages ? std::to_string(page + 1) : "";
        return stand_in::Json{{"@type", "foundStories"},
                              {"total_count", kPages * kPageSize},
                              {"stories", stories},
                              {"next_offset", next}};
      });
  // Downloads are counted, never answered: the cells stay placeholders.
  std::set<std::int64_t> asked;
  w.standIn().handle("downloadFile", [&asked](int, const stand_in::Json& r) -> std::optional<stand_in::Json> {
    asked.insert(r.value("file_id", std::int64_t{0}));
    return std::nullopt;
  });
  w.standIn().on("downloadFile").hold();
  openStoriesByTag(w.navigator->home(), QStringLiteral("#bench"));
  w.settle();
  auto* screen = dynamic_cast<FoundStoriesScreen*>(w.navigator->top());
  if (screen == nullptr) {
    std::fprintf(stderr, "the screen did not open\n");
    return 1;
  }
  // The baseline of a page: the same request answered and decoded, with nothing shown.
  std::vector<double> requestMs;
  for (int page = 1; page <= 20; ++page) {
    td_api::SearchPublicStoriesByTag request;
    request.tag = "#bench";
    request.offset = std::to_string(page);
    request.limit = kPageSize;
    bool answered = false;
    QElapsedTimer timer;
    timer.start();
    spawn(
        [](std::shared_ptr<TelegramAccount> account, td_api::SearchPublicStoriesByTag r,
           bool* done) -> QCoro::Task<void> {
          auto asking = account->send(r);
          co_await asking;
          *done = true;
        }(w.account, request, &answered),
        "baseline page");
    while (!answered) QCoreApplication::processEvents();
    requestMs.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::vector<double> pageMs;
  while (!screen->offset().empty()) {
    const std::size_t before = screen->stories().size();
    QElapsedTimer timer;
    timer.start();
    screen->loadMore();
    while (screen->pageInFlight()) QCoreApplication::processEvents();
    screen->grid()->model()->rebuildNow();
    pageMs.push_back(timer.nsecsElapsed() / 1e6);
    if (screen->stories().size() == before) break;
  }
  w.settle();
  QListView* list = screen->grid()->list();
  const int startAsked = static_cast<int>(asked.size());
  // Scrolling: a step of 120 px and a paint of the window per frame, top to bottom.
  std::vector<double> frames;
  std::set<std::int64_t> seen;  // cells in the view or a screen below it, over the whole scroll
  QImage image(w.window->size(), QImage::Format_ARGB32_Premultiplied);
  const int viewHeight = list->viewport()->height();
  for (int y = 0; y <= list->verticalScrollBar()->maximum(); y += 120) {
    QElapsedTimer timer;
    timer.start();
    list->verticalScrollBar()->setValue(y);
    w.window->render(&image);
    QCoreApplication::processEvents();
    frames.push_back(timer.nsecsElapsed() / 1e6);
    for (int row = 0; row < screen->grid()->model()->rowCount(); ++row) {
      const QRect rect = list->visualRect(screen->grid()->model()->index(row));
      if (rect.bottom() < 0 || rect.top() > 2 * viewHeight) continue;
      const StoryGridRow& r = screen->grid()->model()->rowAt(row);
      if (r.kind != StoryGridRow::Kind::Cells) continue;
      for (int i = 0; i < r.count; ++i) {
        const auto& story = screen->grid()
                                ->model()
                                ->groups()[static_cast<std::size_t>(r.group)]
                                .stories[static_cast<std::size_t>(r.first + i)];
        if (auto file = StoryGrid::thumbnailOf(*story)) seen.insert(file->id);
      }
    }
  }
  w.settle();
  std::vector<double> still;
  for (int i = 0; i < 30; ++i) {
    QElapsedTimer timer;
    timer.start();
    w.window->render(&image);
    still.push_back(timer.nsecsElapsed() / 1e6);
  }
  const double frame = median(frames);
  const double baseline = median(still);
  std::printf("stories: %zu in %zu groups, %d rows\n", screen->stories().size(),
              screen->grid()->model()->groups().size(), screen->grid()->model()->rowCount());
  const double page = median(pageMs);
  const double request = median(requestMs);
  std::printf(
      "append one page of 30: %.3f ms median (target under 3 ms); baseline, the page's request alone %.3f ms, "
      "ratio %.2f; the screen's own share %.3f ms\n",
      page, request, request > 0 ? page / request : 0.0, page - request);
  std::printf("scroll frame: %.2f ms median = %.0f frames/s (target 60), baseline still paint %.2f ms, ratio %.2f\n",
              frame, frame > 0 ? 1000.0 / frame : 0.0, baseline, baseline > 0 ? frame / baseline : 0.0);
  std::printf("thumbnails asked: %zu (%d before scrolling); cells in the view or a screen below it: %zu\n",
              asked.size(), startAsked, seen.size());
  return 0;
}
