/*
 * Keeps the participants sorted and turns each new list into single row changes. Three containers
 * describe the same rows: the sorted vector, a map from key to participant and a map from object
 * address to key; insert(), update() and remove() change all three together. Rows are found by
 * binary search on the order text and key, so the vector must be sorted whenever placeOf() is
 * called.
 */
#include "app/features/calls/video_chat_participant_model.h"

#include "app/state/calls/group_call_session.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel {

namespace {

// Whether a row of (order a, key a) comes before one of (order b, key b).
bool before(const std::string& orderA, const QString& keyA, const std::string& orderB, const QString& keyB) {
  // Texts, not numbers, are compared, so "9" comes before "10". The key settles equal orders,
  // which gives two different keys one fixed sequence.
  if (orderA != orderB) return orderA > orderB;
  return keyA < keyB;
}

}  // namespace

VideoChatParticipantModel::VideoChatParticipantModel(QObject* parent) : QAbstractListModel(parent) {}

VideoChatParticipantModel::~VideoChatParticipantModel() = default;

int VideoChatParticipantModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant VideoChatParticipantModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  // Only the key is given out here; the delegate reads the participant itself through at().
  if (role == Qt::DisplayRole) return keyAt(index.row());
  return {};
}

int VideoChatParticipantModel::rowOf(const QString& key) const {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return -1;
  // The search needs the order the row is sorted by now, which is the one its entry holds. The key
  // is compared afterwards because a search also returns a place when nothing matches.
  const std::size_t place = placeOf(found->second.participant->order, key);
  return place < rows_.size() && rows_[place].key == key ? static_cast<int>(place) : -1;
}

std::size_t VideoChatParticipantModel::placeOf(const std::string& order, const QString& key) const {
  // The 0 is a dummy, as the comparison reads order and key from the capture. The result is the
  // row's own index if it is shown, else the index where it would be inserted.
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), 0, [&](const Row& row, int) {
    return before(row.participant->order, row.key, order, key);
  });
  return static_cast<std::size_t>(it - rows_.begin());
}

void VideoChatParticipantModel::apply(const std::vector<ParticipantPtr>& participants) {
  // Entries touched by this call get the new number; those left with an older one were not in the
  // list.
  ++batch_;
  std::size_t seen = 0;
  for (const ParticipantPtr& participant : participants) {
    if (!participant) continue;
    // The address is enough to recognise an object because the rows keep it alive, so it cannot be
    // reused while mapped. A change must therefore arrive as a new object.
    if (const auto shown = keyOf_.find(participant.get()); shown != keyOf_.end()) {
      entries_[shown->second].batch = batch_;
      ++seen;
      continue;
    }
    const QString key = calls::participantKey(participant->participantId.get());
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
      insert(key, participant);
    } else {
      if (found->second.batch == batch_) continue;  // the same key twice: the first one holds
      // The row is looked up by its old order; update() then works out the new place.
      update(placeOf(found->second.participant->order, key), participant);
    }
    ++seen;
  }
  // With one object per key, equal counts mean that no row is missing from the list, and the scan
  // is skipped.
  if (seen == rows_.size()) return;
  // The keys are collected first because remove() erases from the map being walked. Each place is
  // then searched afresh, since earlier removals shift the rows.
  std::vector<QString> gone;
  for (const auto& [key, entry] : entries_) {
    if (entry.batch != batch_) gone.push_back(key);
  }
  for (const QString& key : gone) remove(placeOf(entries_.at(key).participant->order, key));
}

void VideoChatParticipantModel::insert(const QString& key, const ParticipantPtr& participant) {
  const std::size_t place = placeOf(participant->order, key);
  beginInsertRows({}, static_cast<int>(place), static_cast<int>(place));
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(place), Row{key, participant});
  entries_[key] = Entry{participant, batch_};
  keyOf_.emplace(participant.get(), key);
  endInsertRows();
}

void VideoChatParticipantModel::update(std::size_t row, const ParticipantPtr& participant) {
  Row& old = rows_[row];
  // Copied, because `old` refers to a slot that the shifting below overwrites.
  const QString key = old.key;
  keyOf_.erase(old.participant.get());
  keyOf_.emplace(participant.get(), key);
  entries_[key] = Entry{participant, batch_};
  // Where the row goes with its new order: `place` counts the rows ahead of it, itself included
  // when it stays ahead of its new place.
  const std::size_t place = placeOf(participant->order, key);
  // With rows A B C D, moving B behind C gives place 3 and target 2, as B's own slot closes up.
  // Places 1 and 2 both mean that B stays at row 1.
  const std::size_t target = place > row ? place - 1 : place;
  if (target == row) {
    old.participant = participant;
    const QModelIndex changed = index(static_cast<int>(row));
    Q_EMIT dataChanged(changed, changed);
    return;
  }
  // Qt counts the destination before the move, hence `place` and not `target`. It refuses a
  // destination of row or row + 1, and both have returned above.
  beginMoveRows({}, static_cast<int>(row), static_cast<int>(row), {}, static_cast<int>(place));
  Row moved{key, participant};
  // The rows between shift by one towards the gap. From 1 to 3, rows 2 and 3 go to 1 and 2; from 3
  // to 1, rows 1 and 2 go to 2 and 3, copied from the back so that none is overwritten before it
  // is moved.
  if (target > row) {
    std::move(rows_.begin() + static_cast<std::ptrdiff_t>(row) + 1,
              rows_.begin() + static_cast<std::ptrdiff_t>(target) + 1,
              rows_.begin() + static_cast<std::ptrdiff_t>(row));
  } else {
    std::move_backward(rows_.begin() + static_cast<std::ptrdiff_t>(target),
                       rows_.begin() + static_cast<std::ptrdiff_t>(row),
                       rows_.begin() + static_cast<std::ptrdiff_t>(row) + 1);
  }
  rows_[target] = std::move(moved);
  endMoveRows();
}

void VideoChatParticipantModel::remove(std::size_t row) {
  beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
  // Both maps are cleared through the row's own fields, so this has to come before the row is
  // erased.
  keyOf_.erase(rows_[row].participant.get());
  entries_.erase(rows_[row].key);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  endRemoveRows();
}

}  // namespace norvel
