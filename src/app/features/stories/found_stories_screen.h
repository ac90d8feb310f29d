#pragma once

#include "app/features/stories/story_grid.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"
#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace norvel {

class AppBar;
class BusySpinner;
class TelegramAccount;

// Builds the search request of the page at `offset` (empty: the first page); its answer is
// FoundStories.
using FoundStoriesRequest = std::function<std::shared_ptr<const td_api::TdFunction>(const std::string& offset)>;

// Public stories a search found, page by page, grouped by the chat that posted them in the order
// each chat first appeared, each group a header (the chat's avatar and title) over the grid of
// its stories; a tap plays that group from the tapped story on. "load_more" asks for the next
// page while there is one. One page is asked at a time (the button does nothing meanwhile) and a
// story already listed is not added again. A spinner only before the first page; "nothing_found"
// when nothing was found or the first page failed; a later failed page keeps the list and asks
// for the same page again. UI thread only.
class FoundStoriesScreen final : public QWidget {
 public:
  FoundStoriesScreen(ProviderContainer& container, QString title, FoundStoriesRequest pageRequest,
                     QWidget* parent = nullptr);

  const std::vector<StoryPtr>& stories() const { return stories_; }
  const std::string& offset() const { return offset_; }
  bool loading() const { return loading_; }
  bool pageInFlight() const { return inFlight_; }
  StoryGrid* grid() const { return grid_; }
  QLabel* emptyLabel() const { return empty_; }
  AppBar* appBar() const { return bar_; }
  // Asks for the page at the current offset, unless one is on its way.
  void loadMore();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCoro::Task<void> load(std::string offset);
  void refresh();

  ProviderContainer& container_;
  FoundStoriesRequest pageRequest_;
  std::shared_ptr<TelegramAccount> account_;
  std::vector<StoryPtr> stories_;
  std::set<std::pair<std::int64_t, std::int32_t>> listed_;
  std::string offset_;
  bool loading_ = true;
  bool inFlight_ = false;
  bool started_ = false;
  AppBar* bar_;
  StoryGrid* grid_;
  BusySpinner* spinner_;
  QLabel* empty_;
};

// Opens the found stories of a hashtag or cashtag (the # or $ kept), 30 a page, from every chat.
void openStoriesByTag(QWidget* from, const QString& tag);
// Opens the found stories of a story's venue or location area (a location's "city, street" of
// its non-empty parts); nothing for any other area or a location without an address.
void openStoriesForArea(QWidget* from, std::shared_ptr<const td_api::StoryAreaType> area);
// Plays the chat's active stories from its first unread one, or shows "stories_none_active".
QCoro::Task<void> openChatActiveStories(QWidget* from, std::shared_ptr<TelegramAccount> account, std::int64_t chatId);

}  // namespace norvel
