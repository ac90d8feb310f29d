// The stories bar over a feed of 500 chats taking one updateChatActiveStories: the account's
// update, the feed's new order and the bar's one changed row, timed from the update to the bar
// being current. The baseline, in the same run, is the same update with no bar watching the
// feed (the account and the feed's recomputation only): "ratio" is the bar's share on top.
// Target: under 2 ms. Offscreen; run on one core: taskset -c 0 build/bench/stories_bar_bench
#include "app/features/stories/stories_window.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace norvel;
using namespace norvel::testing;

namespace {

constexpr int kChats = 500;
constexpr int kRounds = 200;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<double> timeUpdates(StoriesWindow& w, StoriesBar* bar) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    const std::int64_t chat = 10'000 + (round * 37) % kChats;
    const auto update =
        fixtures::StoryFixture::activeStoriesUpdate(chat, {1, 2}, round % 2, 10'000 - (round * 37) % kChats, 0);
    QElapsedTimer timer;
    timer.start();
    test::StandInAccounts::apply(*w.account, update);
    // The feed as the bar reads it, then the bar made current.
    (void)w.container->read(storyFeedProvider);
    spinEvents(2);
    if (bar != nullptr) bar->model()->rebuildNow();
    times.push_back(timer.nsecsElapsed() / 1e6);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  StoriesWindow w({.pushStories = false});
  for (int i = 0; i < kChats; ++i) {
    test::StandInAccounts::apply(*w.account,
                                 fixtures::StoryFixture::activeStoriesUpdate(10'000 + i, {1, 2}, 0, 10'000 - i, 0));
  }
  w.settle();
  auto watching = w.container->listen(storyFeedProvider, [](const auto&, const auto&) {});
  const double baseline = median(timeUpdates(w, nullptr));
  auto* bar = new StoriesBar(*w.container, w.navigator->home());
  bar->resize(1200, StoriesBar::kHeight);
  bar->show();
  w.settle();
  const double withBar = median(timeUpdates(w, bar));
  std::printf(
      "feed of %d chats, one updateChatActiveStories: %.3f ms with the bar, baseline without it %.3f ms, "
      "ratio %.2f (target under 2 ms)\n",
      bar->model()->rowCount(), withBar, baseline, baseline > 0 ? withBar / baseline : 0.0);
  return withBar < 2.0 ? 0 : 1;
}
