#pragma once

#include "app/core/async/clock.h"
#include "app/core/ids.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace norvel {

// What every list model of the program shares, whatever its rows: merging bursts of changes
// and paging older rows in. A model never resets for an ordinary change; RowListModel below
// turns each new list into the inserts, removes, moves and dataChanged it takes.
//
// Bursts: requestRebuild() marks the model stale; the rebuild runs once the changes pause for
// kSettle, and at the latest kMaxWait after the first change of the burst, so a continuous
// stream of updates still shows at a steady pace instead of never (the terminal-update timer
// of Konsole). rebuildNow() runs a pending rebuild at once (before a paint that must be
// current, or in tests).
//
// Older pages: setOlderPages(has, load) makes canFetchMore() true while `has()` is and no page
// is in flight; fetchMore() starts `load()` and asks again only after it ended (a failed page
// included, so a later scroll asks again). The page's task is tied to the model: a model
// destroyed meanwhile drops its end.
//
// Lives on the UI thread; owned by its view or screen. Times come from `clock`, which must
// outlive the model.
class ListModelBase : public QAbstractListModel {
  Q_OBJECT

 public:
  static constexpr Clock::Duration kSettle{10};
  static constexpr Clock::Duration kMaxWait{40};
  // The role every model answers with the row's id (a std::int64_t).
  static constexpr int IdRole = Qt::UserRole;

  ListModelBase(Clock& clock, QObject* parent = nullptr);
  ~ListModelBase() override;

  void requestRebuild();
  void rebuildNow();
  bool rebuildPending() const { return settleTimer_ != nullptr; }

  using HasOlder = std::function<bool()>;
  using LoadOlder = std::function<QCoro::Task<void>()>;
  void setOlderPages(HasOlder has, LoadOlder load);
  bool olderPageInFlight() const { return olderInFlight_; }

  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 Q_SIGNALS:
  // After every applied rebuild, whether or not a row changed (a screen that pages while its
  // rows do not fill the window checks again here).
  void rebuilt();
  // A page of older rows ended, well or not.
  void olderPageEnded();

 protected:
  // Builds the rows anew from the holders and applies them (RowListModel::apply).
  virtual void rebuild() = 0;

 private:
  void flush();

  Clock& clock_;
  Clock::TimerHandle settleTimer_;
  Clock::TimerHandle capTimer_;
  HasOlder hasOlder_;
  LoadOlder loadOlder_;
  bool olderInFlight_ = false;
};

// The number a row id is indexed by: a plain integral id itself, a typed id (core/ids.h) its value.
constexpr std::int64_t rowKey(std::int64_t id) noexcept { return id; }
template <class Tag, std::signed_integral Rep>
constexpr std::int64_t rowKey(TypedId<Tag, Rep> id) noexcept {
  return id.value();
}
static_assert(rowKey(ChatId(-5)) == -5 && rowKey(FileId(7)) == 7 && rowKey(42) == 42);

// Whether `Row` can be a row: a small value with an integral or typed `id`, unique in one list, and an
// equality that says whether anything a delegate shows changed.
template <typename Row>
concept ListRow = std::equality_comparable<Row> && requires(const Row& row) {
  { rowKey(row.id) } -> std::same_as<std::int64_t>;
};

// A list model over a vector of small rows with an id→row index.
//
// apply(next) moves the model to the list `next` (ids unique) with the fewest signals it can:
// the rows that left are removed (one beginRemoveRows per contiguous run), the rows that stayed
// but changed their order are moved (beginMoveRows; the longest run that kept its order stays
// put, so one chat rising to the top is one move), the new rows are inserted (one
// beginInsertRows per contiguous batch) and rows whose value changed get dataChanged (one per
// contiguous run). When more than kMoveLimit rows move, the order is changed in one
// layoutChanged that carries every persistent index (current row and selection included)
// to its row's new place instead of a storm of single moves. The work is O(n log n) in the
// rows plus O(n) per single move.
//
// The holders' change can also be applied as it is, with no diff of the whole list:
// insertAt, replace, removeIds, and splice for a stretch of rows that a change rewrote (a page
// at one end of a list). Subclasses answer `rowData` for each role they show and build their
// rows in `rebuild`.
template <ListRow Row>
class RowListModel : public ListModelBase {
 public:
  static constexpr std::size_t kMoveLimit = 64;

  using ListModelBase::ListModelBase;

  const std::vector<Row>& rows() const { return rows_; }
  const Row& rowAt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  // The row that holds `id`; -1 when none does. The index follows the rows on demand: the
  // first look-up after a change renumbers the rows from the first one that moved.
  int rowOf(std::int64_t id) const {
    refreshIndex();
    auto it = index_.find(id);
    return it == index_.end() ? -1 : it->second;
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == IdRole) return QVariant::fromValue<qint64>(rowKey(row.id));
    return rowData(row, role);
  }

  void apply(std::vector<Row> next);

  // Inserts `batch` before row `at` (0: the top, rowCount(): the end) in one batch. Rows whose
  // id is already listed are left out.
  void insertAt(int at, std::vector<Row> batch);
  // Gives the row with `row.id` its new value in place; false when no row has that id.
  bool replace(Row row);
  // Removes the rows with these ids, one beginRemoveRows per contiguous run.
  void removeIds(std::span<const std::int64_t> ids);
  // Replaces rows [first, first + count) with `next`, whose ids no row outside that stretch
  // holds: the rows of the stretch whose id `next` lacks are removed (one beginRemoveRows per
  // run), those it holds take their new value in place (dataChanged where it changed), the
  // others are inserted (one beginInsertRows per batch). When the rows both hold are not in
  // the same order in both, the whole stretch leaves and `next` comes in its place. The work
  // is in the rows of the stretch and of `next`, besides shifting the rows after it; the id
  // index is not read.
  void splice(int first, int count, std::vector<Row> next);

 protected:
  virtual QVariant rowData(const Row& row, int role) const = 0;

 private:
  // The rows from `from` on may have other numbers now; `gone` left the list.
  void indexStaleFrom(std::size_t from) const { indexedTo_ = std::min(indexedTo_, from); }
  void indexForget(std::int64_t id) const {
    // An index nobody reads is not kept: past a list's worth of departures it starts over.
    if (gone_.size() >= rows_.size()) {
      index_.clear();
      gone_.clear();
      indexedTo_ = 0;
      return;
    }
    gone_.push_back(id);
  }
  bool indexFresh() const { return indexedTo_ >= rows_.size() && gone_.empty(); }
  void refreshIndex() const {
    if (indexFresh()) return;
    // Existing entries are overwritten in place, so a renumbering allocates no node per row.
    for (const std::int64_t id : gone_) index_.erase(id);
    gone_.clear();
    index_.reserve(rows_.size());
    for (std::size_t i = indexedTo_; i < rows_.size(); ++i) index_[rowKey(rows_[i].id)] = static_cast<int>(i);
    indexedTo_ = rows_.size();
  }
  // The current row of `id` while pairing rows: a scan while the index is behind and few rows
  // are out of step (a burst that lifts a few rows renumbers nothing), else the index.
  int oldRowOf(std::int64_t id, int& scans) const {
    if (!indexFresh() && scans < kScanLimit) {
      ++scans;
      const Row* rows = rows_.data();
      const std::size_t count = rows_.size();
      for (std::size_t i = 0; i < count; ++i) {
        if (rowKey(rows[i].id) == id) return static_cast<int>(i);
      }
      return -1;
    }
    return rowOf(id);
  }
  // Removes rows [first, last] of the model and of rows_.
  void removeRun(int first, int last) {
    for (int k = first; k <= last; ++k) indexForget(rowKey(rows_[static_cast<std::size_t>(k)].id));
    indexStaleFrom(static_cast<std::size_t>(first));
    beginRemoveRows({}, first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
  }
  void emitChanged(int first, int last) { Q_EMIT dataChanged(index(first), index(last)); }
  void reorder(const std::vector<std::int64_t>& order, std::span<const std::uint8_t> mover);
  void applyValues(std::vector<Row>& next);
  // Pairs the rows of `next` with the current ones by id; false when `next` repeats an id.
  bool matchRows(const std::vector<Row>& next, std::vector<int>& source, std::vector<int>& target) const;

  static constexpr int kScanLimit = 32;

  std::vector<Row> rows_;
  // id -> row, right for rows_[0, indexedTo_) once the ids in gone_ are erased (refreshIndex).
  mutable std::unordered_map<std::int64_t, int> index_;
  mutable std::size_t indexedTo_ = 0;
  mutable std::vector<std::int64_t> gone_;
};

namespace detail {
// The positions in `sequence` of one longest strictly increasing subsequence, marked true.
std::vector<std::uint8_t> longestIncreasing(std::span<const int> sequence);
}  // namespace detail

template <ListRow Row>
bool RowListModel<Row>::matchRows(const std::vector<Row>& next, std::vector<int>& source,
                                  std::vector<int>& target) const {
  // Both lists are walked in step; only a row out of step is looked up in the index, so a
  // burst that lifts a few rows costs a few look-ups, not one per row.
  source.assign(next.size(), -1);
  target.assign(rows_.size(), -1);
  std::unordered_set<std::int64_t> fresh;
  int scans = 0;
  std::size_t i = 0;
  for (std::size_t j = 0; j < next.size(); ++j) {
    while (i < rows_.size() && target[i] >= 0) ++i;
    const std::int64_t id = rowKey(next[j].id);
    if (i < rows_.size() && rowKey(rows_[i].id) == id) {
      source[j] = static_cast<int>(i);
      target[i] = static_cast<int>(j);
      ++i;
      continue;
    }
    const int from = oldRowOf(id, scans);
    if (from < 0) {
      if (!fresh.insert(id).second) return false;
      continue;
    }
    if (target[static_cast<std::size_t>(from)] >= 0) return false;
    source[j] = from;
    target[static_cast<std::size_t>(from)] = static_cast<int>(j);
  }
  return true;
}

template <ListRow Row>
void RowListModel<Row>::apply(std::vector<Row> next) {
  // The same ids in the same order (a burst that changed values only): nothing moves.
  if (next.size() == rows_.size() &&
      std::equal(next.begin(), next.end(), rows_.begin(), [](const Row& a, const Row& b) { return a.id == b.id; })) {
    applyValues(next);
    return;
  }
  // Where each new row comes from (-1: it is new) and where each old row goes (-1: it leaves).
  std::vector<int> source;
  std::vector<int> target;
  if (!matchRows(next, source, target)) {
    // A repeated id keeps its first place: a list holds each id once.
    std::unordered_set<std::int64_t> seen;
    std::erase_if(next, [&seen](const Row& row) { return !seen.insert(rowKey(row.id)).second; });
    matchRows(next, source, target);
  }
  // The rows before the first difference keep their rows and their index entries.
  std::size_t unchanged = 0;
  while (unchanged < next.size() && unchanged < rows_.size() && next[unchanged].id == rows_[unchanged].id) ++unchanged;

  // Removes, from the end so the earlier rows keep their numbers.
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
    if (target[static_cast<std::size_t>(i)] >= 0) {
      --i;
      continue;
    }
    int first = i;
    while (first > 0 && target[static_cast<std::size_t>(first - 1)] < 0) --first;
    removeRun(first, i);
    i = first - 1;
  }

  // Moves among the rows that stayed: those outside one longest run that kept its order.
  // Filled by index rather than appended: these run over every row of a long list each time.
  std::vector<int> targets(rows_.size());
  std::size_t stayed = 0;
  for (const int at : target) {
    if (at >= 0) targets[stayed++] = at;
  }
  targets.resize(stayed);
  if (!std::is_sorted(targets.begin(), targets.end())) {
    const std::vector<std::uint8_t> stays = detail::longestIncreasing(targets);
    std::vector<std::uint8_t> mover(next.size(), 0);
    std::size_t moves = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (!stays[i]) {
        mover[static_cast<std::size_t>(targets[i])] = 1;
        ++moves;
      }
    }
    // The stayed rows in their new order.
    std::vector<std::int64_t> order(stayed);
    std::vector<std::uint8_t> moving(stayed);
    for (std::size_t j = 0, k = 0; j < next.size(); ++j) {
      if (source[j] < 0) continue;
      order[k] = rowKey(next[j].id);
      moving[k] = mover[j];
      ++k;
    }
    if (moves > kMoveLimit) {
      Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
      std::unordered_map<std::int64_t, int> newAt;
      newAt.reserve(order.size());
      for (std::size_t i = 0; i < order.size(); ++i) newAt.emplace(order[i], static_cast<int>(i));
      const QModelIndexList from = persistentIndexList();
      QModelIndexList to;
      to.reserve(from.size());
      for (const QModelIndex& old : from) {
        to.push_back(index(newAt.at(rowKey(rows_[static_cast<std::size_t>(old.row())].id)), old.column()));
      }
      std::vector<std::size_t> sourceOf(rows_.size());
      for (std::size_t i = 0; i < rows_.size(); ++i)
        sourceOf[static_cast<std::size_t>(newAt.at(rowKey(rows_[i].id)))] = i;
      std::vector<Row> reordered;
      reordered.reserve(rows_.size());
      for (const std::size_t i : sourceOf) reordered.push_back(std::move(rows_[i]));
      rows_ = std::move(reordered);
      changePersistentIndexList(from, to);
      Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
      // Each moved row goes right after the row that precedes it in the new order; done in
      // the new order, every pair stays together and the list ends in the new order.
      reorder(order, moving);
    }
  }

  // Inserts in new-row order: up to each batch the list already reads as `next`.
  for (std::size_t i = 0; i < next.size();) {
    if (source[i] >= 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < next.size() && source[end] < 0) ++end;
    beginInsertRows({}, static_cast<int>(i), static_cast<int>(end) - 1);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), next.begin() + static_cast<std::ptrdiff_t>(i),
                 next.begin() + static_cast<std::ptrdiff_t>(end));
    endInsertRows();
    i = end;
  }

  applyValues(next);
  // Every row from the first difference on may have a new number: the index renumbers them
  // when it is next read.
  indexStaleFrom(unchanged);
}

template <ListRow Row>
void RowListModel<Row>::applyValues(std::vector<Row>& next) {
  // Values, in runs of changed rows.
  int runStart = -1;
  for (std::size_t i = 0; i <= rows_.size(); ++i) {
    const bool changed = i < rows_.size() && !(rows_[i] == next[i]);
    if (changed) {
      rows_[i] = std::move(next[i]);
      if (runStart < 0) runStart = static_cast<int>(i);
    } else if (runStart >= 0) {
      emitChanged(runStart, static_cast<int>(i) - 1);
      runStart = -1;
    }
  }
}

namespace detail {
// Moves the element at `from` so that it stands before the element now at `destination`
// (destination != from, from + 1), shifting the ones between by one.
template <class T>
void moveOne(std::vector<T>& items, int from, int destination) {
  T moving = std::move(items[static_cast<std::size_t>(from)]);
  if (from < destination) {
    std::move(items.begin() + from + 1, items.begin() + destination, items.begin() + from);
    items[static_cast<std::size_t>(destination - 1)] = std::move(moving);
  } else {
    std::move_backward(items.begin() + destination, items.begin() + from, items.begin() + from + 1);
    items[static_cast<std::size_t>(destination)] = std::move(moving);
  }
}
}  // namespace detail

template <ListRow Row>
void RowListModel<Row>::reorder(const std::vector<std::int64_t>& order, std::span<const std::uint8_t> moving) {
  // The rows are looked for in a copy of their ids, a fraction of the memory of the rows.
  std::vector<std::int64_t> ids(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) ids[i] = rowKey(rows_[i].id);
  auto find = [&ids](std::int64_t id) {
    const std::int64_t* at = ids.data();
    const std::size_t count = ids.size();
    std::size_t i = 0;
    while (i < count && at[i] != id) ++i;
    return static_cast<int>(i);
  };
  // Where the previous row of the new order stands when the previous step placed it (a run of
  // moved rows, such as chats rising to the top, looks each up once); -1: not known.
  int placed = -1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (!moving[k]) {
      placed = -1;
      continue;
    }
    const int from = find(order[k]);
    // Right after the previous row of the new order, or the top for the first.
    const int after = k == 0 ? -1 : placed >= 0 ? placed : find(order[k - 1]);
    const int destination = after + 1;
    if (destination == from || destination == from + 1) {
      placed = from;
      continue;
    }
    beginMoveRows({}, from, from, {}, destination);
    detail::moveOne(rows_, from, destination);
    detail::moveOne(ids, from, destination);
    endMoveRows();
    placed = from < destination ? destination - 1 : destination;
  }
}

template <ListRow Row>
void RowListModel<Row>::insertAt(int at, std::vector<Row> batch) {
  at = std::clamp(at, 0, static_cast<int>(rows_.size()));
  std::unordered_set<std::int64_t> seen;
  std::erase_if(batch,
                [&](const Row& row) { return rowOf(rowKey(row.id)) >= 0 || !seen.insert(rowKey(row.id)).second; });
  if (batch.empty()) return;
  beginInsertRows({}, at, at + static_cast<int>(batch.size()) - 1);
  rows_.insert(rows_.begin() + at, std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  endInsertRows();
  indexStaleFrom(static_cast<std::size_t>(at));
}

template <ListRow Row>
bool RowListModel<Row>::replace(Row row) {
  const int at = rowOf(rowKey(row.id));
  if (at < 0) return false;
  Row& held = rows_[static_cast<std::size_t>(at)];
  if (held == row) return true;
  held = std::move(row);
  emitChanged(at, at);
  return true;
}

template <ListRow Row>
void RowListModel<Row>::removeIds(std::span<const std::int64_t> ids) {
  const std::unordered_set<std::int64_t> gone(ids.begin(), ids.end());
  for (int i = static_cast<int>(rows_.size()) - 1; i >= 0;) {
    if (!gone.contains(rowKey(rows_[static_cast<std::size_t>(i)].id))) {
      --i;
      continue;
    }
    int first = i;
    while (first > 0 && gone.contains(rowKey(rows_[static_cast<std::size_t>(first - 1)].id))) --first;
    removeRun(first, i);
    i = first - 1;
  }
}

template <ListRow Row>
void RowListModel<Row>::splice(int first, int count, std::vector<Row> next) {
  first = std::clamp(first, 0, static_cast<int>(rows_.size()));
  count = std::clamp(count, 0, static_cast<int>(rows_.size()) - first);
  // Where each id of `next` stands in it; a repeated id keeps its first place.
  std::unordered_map<std::int64_t, std::size_t> nextAt;
  nextAt.reserve(next.size());
  std::erase_if(next, [&](const Row& row) { return !nextAt.emplace(rowKey(row.id), nextAt.size()).second; });
  // The rows of the stretch that stay, and whether they keep their order.
  std::vector<std::uint8_t> stays(static_cast<std::size_t>(count), 0);
  bool ordered = true;
  std::size_t previous = 0;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const auto it = nextAt.find(rowKey(rows_[static_cast<std::size_t>(first + i)].id));
    if (it == nextAt.end()) continue;
    stays[static_cast<std::size_t>(i)] = 1;
    if (any && it->second < previous) ordered = false;
    previous = it->second;
    any = true;
  }
  if (!ordered) std::fill(stays.begin(), stays.end(), 0);
  int kept = count;
  for (int i = count - 1; i >= 0;) {
    if (stays[static_cast<std::size_t>(i)]) {
      --i;
      continue;
    }
    int from = i;
    while (from > 0 && !stays[static_cast<std::size_t>(from - 1)]) --from;
    removeRun(first + from, first + i);
    kept -= i - from + 1;
    i = from - 1;
  }
  // Rows [first, first + kept) are now the stayed rows, in the order `next` lists them. Their
  // new values are taken after the inserts, as apply() does: (row, its value in `next`).
  std::vector<std::pair<int, std::size_t>> changed;
  int at = first;
  int end = first + kept;
  auto isKept = [&](const Row& row) {
    return at < end && rowKey(rows_[static_cast<std::size_t>(at)].id) == rowKey(row.id);
  };
  for (std::size_t j = 0; j < next.size();) {
    if (isKept(next[j])) {
      if (!(rows_[static_cast<std::size_t>(at)] == next[j])) changed.emplace_back(at, j);
      ++at;
      ++j;
      continue;
    }
    std::size_t batch = j;
    while (batch < next.size() && !isKept(next[batch])) ++batch;
    const int size = static_cast<int>(batch - j);
    beginInsertRows({}, at, at + size - 1);
    rows_.insert(rows_.begin() + at, std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(j)),
                 std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(batch)));
    endInsertRows();
    indexStaleFrom(static_cast<std::size_t>(at));
    at += size;
    end += size;
    j = batch;
  }
  // Values, in runs of neighbouring rows.
  for (std::size_t k = 0; k < changed.size();) {
    std::size_t last = k;
    rows_[static_cast<std::size_t>(changed[k].first)] = std::move(next[changed[k].second]);
    while (last + 1 < changed.size() && changed[last + 1].first == changed[last].first + 1) {
      ++last;
      rows_[static_cast<std::size_t>(changed[last].first)] = std::move(next[changed[last].second]);
    }
    emitChanged(changed[k].first, changed[last].first);
    k = last + 1;
  }
}

}  // namespace norvel
