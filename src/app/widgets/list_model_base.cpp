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
  // run of length k + 1 (its value in tailValues); back links rebuild one longest run. A value
  // above every tail extends the longest run at once, so a list that mostly kept its order
  // costs one comparison per row.
  const std::size_t count = sequence.size();
  const int* values = sequence.data();
  std::vector<int> tails(count);
  std::vector<int> tailValues(count);
  std::vector<int> previous(count, -1);
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int value = values[i];
    std::size_t at = length;
    if (length > 0 && tailValues[length - 1] >= value) {
      std::size_t low = 0;
      std::size_t high = length;
      while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (tailValues[middle] < value) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      at = low;
    }
    if (at > 0) previous[i] = tails[at - 1];
    tails[at] = static_cast<int>(i);
    tailValues[at] = value;
    if (at == length) ++length;
  }
  std::vector<std::uint8_t> marked(count, 0);
  for (int i = length == 0 ? -1 : tails[length - 1]; i >= 0; i = previous[static_cast<std::size_t>(i)]) {
    marked[static_cast<std::size_t>(i)] = 1;
  }
  return marked;
}

}  // namespace detail

}  // namespace norvel

#include "moc_list_model_base.cpp"
