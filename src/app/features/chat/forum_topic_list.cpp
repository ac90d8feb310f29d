/*
 * Keeps a paged list of topics free of repeats while pages arrive out of step with changes. Each
 * way in filters the topics through a set of ids; reset and refresh raise version_, by which
 * append recognises a page asked for too early. Topics without info are dropped on the way in, so
 * the readers at the end use topic->info unchecked.
 */
#include "app/features/chat/forum_topic_list.h"

#include "tdlib_ex/td_api.h"

#include <unordered_set>

namespace norvel {

namespace {

std::int64_t topicIdOf(const ForumTopicList::TopicPtr& topic) {
  return topic && topic->info ? topic->info->forumTopicId : 0;
}

}  // namespace

void ForumTopicList::reset(PagePtr first) {
  ++version_;
  topics_.clear();
  std::unordered_set<std::int64_t> seen;
  if (first) {
    topics_.reserve(first->topics.size());
    for (const TopicPtr& topic : first->topics) {
      if (topic && topic->info && seen.insert(topicIdOf(topic)).second) topics_.push_back(topic);
    }
    totalCount_ = first->totalCount;
  }
  // A first page with 20 of 57 topics leaves more to ask for, one with all 57 does not.
  hasMore_ = first && !first->topics.empty() && static_cast<std::int64_t>(topics_.size()) < first->totalCount;
  page_ = std::move(first);
  pagedPastFirst_ = false;
}

void ForumTopicList::refresh(PagePtr first) {
  // With no later page loaded there is nothing to preserve, so the fresh page replaces the list.
  if (!pagedPastFirst_ || !first) {
    reset(std::move(first));
    return;
  }
  ++version_;
  std::vector<TopicPtr> next;
  next.reserve(first->topics.size() + topics_.size());
  std::unordered_set<std::int64_t> seen;
  seen.reserve(next.capacity());
  for (const TopicPtr& topic : first->topics) {
    if (topic && topic->info && seen.insert(topicIdOf(topic)).second) next.push_back(topic);
  }
  for (TopicPtr& topic : topics_) {
    // An old list 1, 2, 3, 4 and a new first page 5, 1 give 5, 1, 2, 3, 4.
    if (seen.insert(topicIdOf(topic)).second) next.push_back(std::move(topic));
  }
  topics_ = std::move(next);
  totalCount_ = first->totalCount;
  // The paging goes on from the last page appended; whether more exist is that page's word.
}

bool ForumTopicList::append(PagePtr next, std::uint64_t askedAt) {
  if (askedAt != version_ || !next) return false;
  std::unordered_set<std::int64_t> seen;
  seen.reserve(topics_.size() + next->topics.size());
  for (const TopicPtr& topic : topics_) seen.insert(topicIdOf(topic));
  for (const TopicPtr& topic : next->topics) {
    if (topic && topic->info && seen.insert(topicIdOf(topic)).second) topics_.push_back(topic);
  }
  // Unlike in reset, the counts are not compared: paging ends with the first empty page.
  hasMore_ = !next->topics.empty();
  totalCount_ = next->totalCount;
  page_ = std::move(next);
  pagedPastFirst_ = true;
  return true;
}

std::vector<ForumTopicList::TopicPtr> ForumTopicList::visible() const {
  std::vector<TopicPtr> out;
  out.reserve(topics_.size());
  for (const TopicPtr& topic : topics_) {
    if (!topic->info->isHidden || topic->info->isGeneral) out.push_back(topic);
  }
  return out;
}

std::vector<ForumTopicList::TopicPtr> ForumTopicList::pinned() const {
  std::vector<TopicPtr> out;
  for (const TopicPtr& topic : topics_) {
    if (topic->isPinned) out.push_back(topic);
  }
  return out;
}

}  // namespace norvel
