#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace norvel {

// The topics of one forum as the topics screen has paged them in, in the order the pages
// delivered them, each topic once (by forum topic id).
//
// Three ways a page comes in:
//   reset    the first page as a new start (the first load, a pull): the list is that page;
//   refresh  the first page again after the chat changed: its topics take their places at the
//            top and every topic of the later pages stays after them, so a person who paged far
//            down keeps what was loaded (and the scroll) while the top is brought up to date;
//   append   a further page: the topics not yet listed are added at the end. A page asked for
//            before the last reset or refresh is dropped (its offsets describe a list that is
//            gone): pass the version() read when it was asked for.
// The next page's offsets are the last appended page's, else the first page's.
//
// A value object of the screen; no Qt, no threads.
class ForumTopicList {
 public:
  using TopicPtr = std::shared_ptr<const td_api::ForumTopic>;
  using PagePtr = std::shared_ptr<const td_api::ForumTopics>;

  const std::vector<TopicPtr>& topics() const { return topics_; }
  // The page whose offsets ask for the next one; null before the first.
  const PagePtr& page() const { return page_; }
  bool hasPage() const { return page_ != nullptr; }
  bool hasMore() const { return hasMore_; }
  // TDLib's count of the forum's topics as the last answer gave it.
  std::int64_t totalCount() const { return totalCount_; }
  std::uint64_t version() const { return version_; }

  void reset(PagePtr first);
  void refresh(PagePtr first);
  // False when the page was dropped (asked for at an older version).
  bool append(PagePtr next, std::uint64_t askedAt);

  // The topics a person sees: hidden ones are left out, except a hidden General topic.
  std::vector<TopicPtr> visible() const;
  // The pinned topics in their loaded order.
  std::vector<TopicPtr> pinned() const;

 private:
  std::vector<TopicPtr> topics_;
  PagePtr page_;
  bool hasMore_ = true;
  bool pagedPastFirst_ = false;
  std::int64_t totalCount_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace norvel
