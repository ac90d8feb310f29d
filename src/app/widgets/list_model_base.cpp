#include "app/widgets/list_model_base.h"

#include "app/core/async/task_helpers.h"

#include <exception>

namespace norvel {

ListModelBase::ListModelBase(Clock& clock, QObject* parent) : QAbstractListModel(parent), clock_(clock) {}

ListModelBase::~ListModelBase() = default;

void ListModelBase::requestRebuild() {
  // The cap counts from the first change of a burst; the settle timer restarts with each one.
  if (!capTimer_) capTimer_ = clock_.singleShot(kMaxWait, this, [this] { flush(); });
  settleTimer_ = clock_.singleShot(kSettle, this, [this] { flush(); });
}

void ListModelBase::rebuildNow() {
  if (rebuildPending()) flush();
}

void ListModelBase::flush() {
  settleTimer_.reset();
  capTimer_.reset();
  rebuild();
  Q_EMIT rebuilt();
}

void ListModelBase::setOlderPages(HasOlder has, LoadOlder load) {
  hasOlder_ = std::move(has);
  loadOlder_ = std::move(load);
}

bool ListModelBase::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !olderInFlight_ && hasOlder_ && loadOlder_ && hasOlder_();
}

void ListModelBase::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  olderInFlight_ = true;
  QCoro::Task<void> page = loadOlder_();
  whenDone(
      std::move(page), this,
      [this] {
        olderInFlight_ = false;
        Q_EMIT olderPageEnded();
      },
      [this](const std::exception_ptr& failure) {
        olderInFlight_ = false;
        Q_EMIT olderPageEnded();
        reportUnhandled(failure, "older page");
      });
}

namespace detail {

std::vector<std::uint8_t> longestIncreasing(std::span<const int> sequence) {
  // Patience sorting: tails[k] is the position of the smallest last value of an increasing
  // run of length k + 1; back links rebuild one longest run.
  std::vector<int> tails;
  std::vector<int> previous(sequence.size(), -1);
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const int value = sequence[i];
    auto at = std::lower_bound(tails.begin(), tails.end(), value,
                               [&](int position, int v) { return sequence[static_cast<std::size_t>(position)] < v; });
    if (at != tails.begin()) previous[i] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(static_cast<int>(i));
    } else {
      *at = static_cast<int>(i);
    }
  }
  std::vector<std::uint8_t> marked(sequence.size(), 0);
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[static_cast<std::size_t>(i)]) {
    marked[static_cast<std::size_t>(i)] = 1;
  }
  return marked;
}

}  // namespace detail

}  // namespace norvel

#include "moc_list_model_base.cpp"
