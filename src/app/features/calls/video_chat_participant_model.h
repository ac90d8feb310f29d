#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace norvel {

// The participants of a group call as rows, greatest `order` text first (the texts compared
// character by character; equal orders by their key).
//
// apply() brings the rows to a new list of participants: an object shown already is passed
// over without a look, a changed participant is updated in place or moved to its new place,
// a new one inserted and a missing one removed, each as its own insert, move, remove or
// dataChanged, so a view keeps its scroll position and the work of a batch grows with what
// changed, not with the size of the call. Owned by its view's screen; UI thread.
class VideoChatParticipantModel final : public QAbstractListModel {
 public:
  using ParticipantPtr = std::shared_ptr<const td_api::GroupCallParticipant>;

  explicit VideoChatParticipantModel(QObject* parent = nullptr);
  ~VideoChatParticipantModel() override;

  // `participants`: one object per participant key, in any order.
  void apply(const std::vector<ParticipantPtr>& participants);

  int rowCount(const QModelIndex& parent = {}) const override;
  // Qt::DisplayRole: the participant's key.
  QVariant data(const QModelIndex& index, int role) const override;

  const ParticipantPtr& at(int row) const { return rows_[static_cast<std::size_t>(row)].participant; }
  // -1 when the key has no row.
  int rowOf(const QString& key) const;
  QString keyAt(int row) const { return rows_[static_cast<std::size_t>(row)].key; }

 private:
  struct Row {
    QString key;
    ParticipantPtr participant;
  };
  struct Entry {
    ParticipantPtr participant;
    std::uint64_t batch = 0;
  };

  std::size_t placeOf(const std::string& order, const QString& key) const;
  void insert(const QString& key, const ParticipantPtr& participant);
  void update(std::size_t row, const ParticipantPtr& participant);
  void remove(std::size_t row);

  std::vector<Row> rows_;
  std::unordered_map<QString, Entry> entries_;
  // The key of every object shown, so an unchanged one costs one look-up.
  std::unordered_map<const td_api::GroupCallParticipant*, QString> keyOf_;
  std::uint64_t batch_ = 0;
};

}  // namespace norvel
