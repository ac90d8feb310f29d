/*
 * Collects places page by page, with the counts for the chips loaded beside them. reload() raises
 * generation_, empties the list, starts the counts and waits for the first page; loadMore()
 * appends the page at nextOffset_. Each load remembers its generation and drops its answer if a
 * newer reload has begun or the feed is gone.
 */
#include "app/features/hub/places_feed.h"

#include "app/core/async/task_helpers.h"

#include <QPointer>

namespace norvel {

PlacesFeed::PlacesFeed(std::shared_ptr<VelqApi> api, std::function<Area()> area, QObject* parent)
    : QObject(parent), api_(std::move(api)), area_(std::move(area)) {}

QCoro::Task<void> PlacesFeed::reload() {
  const int g = ++generation_;
  items_.clear();
  nextOffset_ = 0;
  error_.reset();
  // The chips keep the old numbers until the new ones come.
  Q_EMIT changed();
  spawn(loadCounts(g, area_()), "place counts");
  auto first = loadMore(g);
  co_await first;
}

QCoro::Task<void> PlacesFeed::loadCounts(int generation, Area area) {
  // The feed may be destroyed during the wait, so self is tested before any member is touched.
  QPointer<PlacesFeed> self(this);
  std::map<QString, std::int64_t> counts;
  try {
    auto asking = api_->placeCounts(area.region, area.district);
    counts = co_await asking;
  } catch (...) {
    // The chips keep the previous numbers.
    co_return;
  }
  if (!self || generation != generation_) co_return;
  counts_ = std::move(counts);
  Q_EMIT changed();
}

QCoro::Task<void> PlacesFeed::loadMore(std::optional<int> generation) {
  const int g = generation.value_or(generation_);
  if (!nextOffset_) co_return;
  // A scroll request gives way to a running load. reload() passes its generation and goes ahead,
  // as the older load's answer will be dropped.
  if (loading_ && !generation) co_return;
  loading_ = true;
  QPointer<PlacesFeed> self(this);
  const Area area = area_();
  const std::optional<double> latitude = position_ ? std::optional<double>(position_->latitude) : std::nullopt;
  const std::optional<double> longitude = position_ ? std::optional<double>(position_->longitude) : std::nullopt;
  const std::int64_t offset = *nextOffset_;
  std::optional<PlacePage> page;
  std::optional<ApiException> failure;
  try {
    auto asking = api_->places(area.region, category_, area.district, latitude, longitude, offset, query_);
    page = co_await asking;
  } catch (const ApiException& e) {
    failure.emplace(e);
  } catch (...) {
    if (self && g == generation_) loading_ = false;
    throw;
  }
  // loading_ is left alone here, because it now belongs to the newer load.
  if (!self || g != generation_) co_return;
  loading_ = false;
  if (failure) {
    // nextOffset_ stays as it was, so another loadMore() asks for the same page again.
    error_ = failure;
  } else {
    items_.insert(items_.end(), page->items.begin(), page->items.end());
    // An offset that does not move on would ask for the same page for ever: the end.
    nextOffset_ = page->nextOffset && *page->nextOffset > offset ? page->nextOffset : std::nullopt;
  }
  Q_EMIT changed();
}

}  // namespace norvel

#include "moc_places_feed.cpp"
