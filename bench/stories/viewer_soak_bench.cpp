// The story viewer played forward through 200 stories of one chat, full-size pictures (1080 x
// 1920) and 720p videos taking turns, each story running its 6 s on the moved clock. Printed:
// the process's resident memory after the first 20 stories and at the end (the growth must stay
// under 30 MB), the most video players alive at once (at most 1), and the time one story takes
// against a baseline measured in the same run: the same settling of the window with the viewer
// paused. Offscreen; run on one core: taskset -c 0 build/bench/viewer_soak_bench
#include "app/features/stories/stories_window.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace norvel;
using namespace norvel::testing;

namespace {

constexpr int kStories = 200;

double residentMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  StoriesWindow w({.size = {1080 / 2, 1920 / 2}, .pushStories = false, .pictures = {1080, 1920}});
  // One chat with 200 stories: photos of the fixture's four pictures and its video, in turn.
  const fixtures::StoryFixture* stories = w.stories.get();
  const stand_in::Json photo = (*stories->story(StoriesWindow::kAnn, 1))["content"];
  const stand_in::Json dusk = (*stories->story(StoriesWindow::kAnn, 3))["content"];
  const stand_in::Json video = (*stories->story(StoriesWindow::kAnn, 2))["content"];
  w.standIn().handle("getStory", [photo, dusk, video](int, const stand_in::Json& r) -> std::optional<stand_in::Json> {
    const std::int32_t id = r.value("story_id", 0);
    const stand_in::Json content = id % 2 == 0 ? video : (id % 4 == 1 ? photo : dusk);
    return fixtures::StoryFixture::story(StoriesWindow::kAnn, id, 1'700'000'000, content, false,
                                         stand_in::formattedText("story " + std::to_string(id)));
  });
  std::vector<std::int32_t> ids;
  for (int i = 1; i <= kStories; ++i) ids.push_back(i);
  test::StandInAccounts::apply(*w.account,
                               fixtures::StoryFixture::activeStoriesUpdate(StoriesWindow::kAnn, ids, 0, 100, 0));
  w.settle();
  StoryViewer* viewer = w.open(0);
  if (viewer == nullptr) {
    std::fprintf(stderr, "the viewer did not open\n");
    return 1;
  }
  const QPointer<StoryViewer> alive(viewer);
  double afterWarmUp = 0;
  int mostPlayers = 0;
  std::vector<double> storyMs;
  std::vector<double> baselineMs;
  for (int i = 0; i < kStories && alive && !alive->closed(); ++i) {
    QElapsedTimer timer;
    timer.start();
    w.settle();
    if (FakeVideoPlayer* player = w.lastPlayer();
        player != nullptr && !player->isReleased() && !player->state().initialised) {
      QImage frame(1280, 720, QImage::Format_RGB32);
      frame.fill(QColor(30, 60, 90));
      player->open(14'000, {720, 1280});
      player->showFrame(frame);
    }
    mostPlayers = std::max(mostPlayers, w.livePlayers());
    viewer->grab();
    w.advance(static_cast<int>(StoryViewer::kStoryDuration.count()));
    storyMs.push_back(timer.nsecsElapsed() / 1e6);
    mostPlayers = std::max(mostPlayers, w.livePlayers());
    if (i == 19) afterWarmUp = residentMb();
    // The baseline: the same settling and painting with nothing moving.
    if (alive && !alive->closed()) {
      alive->pause();
      QElapsedTimer still;
      still.start();
      w.settle();
      alive->grab();
      baselineMs.push_back(still.nsecsElapsed() / 1e6);
      alive->resume();
    }
  }
  const double end = residentMb();
  std::sort(storyMs.begin(), storyMs.end());
  std::sort(baselineMs.begin(), baselineMs.end());
  const double story = storyMs.empty() ? 0 : storyMs[storyMs.size() / 2];
  const double baseline = baselineMs.empty() ? 0 : baselineMs[baselineMs.size() / 2];
  std::printf("stories played: %zu\n", storyMs.size());
  std::printf("resident memory after 20: %.1f MB, at the end: %.1f MB, growth %.1f MB (limit 30)\n", afterWarmUp, end,
              end - afterWarmUp);
  std::printf("most video players alive at once: %d (limit 1)\n", mostPlayers);
  std::printf("one story: %.2f ms median, baseline (paused, same settling and paint) %.2f ms, ratio %.2f\n", story,
              baseline, baseline > 0 ? story / baseline : 0.0);
  return (end - afterWarmUp < 30 && mostPlayers <= 1) ? 0 : 1;
}
