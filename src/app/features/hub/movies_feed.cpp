/*
 * Loads the movie catalogue page by page and keeps the loaded titles, categories and failure for
 * its reader. reload() raises the generation, empties the list, then starts the categories and the
 * first page side by side; loadMore() continues from the titles already held. Both page paths end
 * in fetch(), which compares its generation after the wait.
 */
#include "app/features/hub/movies_feed.h"

#include "app/core/async/task_helpers.h"

#include <QPointer>

namespace norvel {

MoviesFeed::MoviesFeed(std::shared_ptr<VelqApi> api, QObject* parent) : QObject(parent), api_(std::move(api)) {}

QCoro::Task<void> MoviesFeed::reload(QString search) {
  const int g = ++generation_;
  search_ = search.trimmed();
  titles_.clear();
  total_ = 0;
  drained_ = false;
  error_.reset();
  // The category row keeps the old list until the new one comes.
  Q_EMIT changed();
  spawn(loadCategories(g), "movie categories");
  auto first = fetch(g, 0);
  co_await first;
}

QCoro::Task<void> MoviesFeed::loadCategories(int generation) {
  QPointer<MoviesFeed> self(this);
  std::vector<MovieCategory> categories;
  try {
    auto asking = api_->movieCategories(kind_);
    categories = co_await asking;
  } catch (...) {
    // The row keeps the previous categories.
    co_return;
  }
  // The object may have died during the wait, so `self` is tested before generation_ is read.
  if (!self || generation != generation_) co_return;
  categories_ = std::move(categories);
  Q_EMIT changed();
}

bool MoviesFeed::morePossible() const {
  return !loading_ && !error_ && !drained_ && std::int64_t(titles_.size()) < total_;
}

QCoro::Task<void> MoviesFeed::loadMore() {
  if (!morePossible()) co_return;
  // The number of titles held is the next offset: with 40 of 95 loaded, the page from 40 is asked.
  auto next = fetch(generation_, std::int64_t(titles_.size()));
  co_await next;
}

QCoro::Task<void> MoviesFeed::fetch(int g, std::int64_t offset) {
  QPointer<MoviesFeed> self(this);
  // Set before the signal: a listener that calls loadMore() from changed() then finds
  // morePossible() false.
  loading_ = true;
  Q_EMIT changed();
  std::optional<MoviePage> page;
  std::optional<ApiException> failure;
  try {
    auto asking = api_->movies(category_, offset, search_, kind_);
    page = co_await asking;
  } catch (const ApiException& e) {
    failure.emplace(e);
  } catch (...) {
    if (self && g == generation_) {
      loading_ = false;
      Q_EMIT changed();
    }
    throw;
  }
  if (!self || g != generation_) co_return;
  loading_ = false;
  if (failure) {
    error_ = failure;
  } else {
    drained_ = page->items.empty();
    titles_.insert(titles_.end(), std::make_move_iterator(page->items.begin()),
                   std::make_move_iterator(page->items.end()));
    total_ = page->total;
  }
  Q_EMIT changed();
}

}  // namespace norvel

#include "moc_movies_feed.cpp"
