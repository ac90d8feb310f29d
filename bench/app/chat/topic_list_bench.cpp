// The forum topics screen's list of 2,000 paged topics: the refresh after a chat change, which
// puts a new first page of 50 at the top and keeps every later topic after it once (target
// < 5 ms), repeated 200 times.
//
// The baseline, measured in the same run over the same topics, is the cheapest pass that
// touches every topic the same way: copying the 2,000 topic pointers and collecting their ids in
// a hash set. The ratio is the refresh's over that pass.
#include "app/features/chat/forum_topic_list.h"
#include "fixtures/forum_topics.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QElapsedTimer>

#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

using namespace norvel;

std::shared_ptr<const td_api::ForumTopics> pageOf(const fixtures::ForumTopics& forum, std::int64_t after) {
  const auto json = forum.page({{"offset_forum_topic_id", after}, {"limit", 50}});
  return std::dynamic_pointer_cast<const td_api::ForumTopics>(td_api::ConvertExtensions::toTdObject(json));
}

}  // namespace

int main() {
  constexpr int kTopics = 2'000;
  constexpr int kRounds = 200;
  auto forum = fixtures::ForumTopics::sample(-1'000'000'001, kTopics, {101, 102, 103}, 1'765'000'000);
  // Every page of the forum as the screen pages it, decoded once.
  std::vector<std::shared_ptr<const td_api::ForumTopics>> pages;
  for (std::int64_t after = 0;;) {
    auto page = pageOf(forum, after);
    if (!page || page->topics.empty()) break;
    after = page->nextOffsetForumTopicId;
    pages.push_back(std::move(page));
  }
  const auto first = pages.front();

  QElapsedTimer timer;
  std::size_t sink = 0;
  timer.start();
  for (int round = 0; round < kRounds; ++round) {
    ForumTopicList list;
    list.reset(pages.front());
    for (std::size_t i = 1; i < pages.size(); ++i) list.append(pages[i], list.version());
    sink += list.topics().size();
  }
  const double pagingMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kRounds;

  ForumTopicList loaded;
  loaded.reset(pages.front());
  for (std::size_t i = 1; i < pages.size(); ++i) loaded.append(pages[i], loaded.version());
  timer.restart();
  for (int round = 0; round < kRounds; ++round) {
    loaded.refresh(first);
    sink += loaded.topics().size();
  }
  const double refreshMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kRounds;

  std::vector<ForumTopicList::TopicPtr> all(loaded.topics().begin(), loaded.topics().end());
  timer.restart();
  for (int round = 0; round < kRounds; ++round) {
    std::vector<ForumTopicList::TopicPtr> copy;
    copy.reserve(all.size());
    std::unordered_set<std::int64_t> ids;
    ids.reserve(all.size());
    for (const auto& topic : all) {
      copy.push_back(topic);
      ids.insert(topic->info->forumTopicId);
    }
    sink += copy.size() + ids.size();
  }
  const double baselineMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / kRounds;

  std::printf("topics loaded: %zu in %zu pages\n", loaded.topics().size(), pages.size());
  std::printf("paging to the end: %.3f ms\n", pagingMs);
  std::printf("refresh of the first page over them: %.3f ms (target < 5 ms)\n", refreshMs);
  std::printf("baseline (copy and collect ids): %.3f ms\n", baselineMs);
  std::printf("ratio refresh / baseline: %.2f\n", baselineMs > 0 ? refreshMs / baselineMs : 0.0);
  return sink == 0 ? 1 : 0;
}
