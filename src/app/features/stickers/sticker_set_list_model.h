#pragma once

#include "app/widgets/list_model_base.h"
#include "tdlib_ex/td_api_fwd.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace norvel {

// What stands at the end of a sticker set's row.
enum class SetTrailing { Nothing, Menu, Add, Check };

// One row of a list of sticker sets. A row without a set is the "none" choice of a picker.
struct StickerSetRow {
  std::int64_t id = 0;
  std::shared_ptr<const td_api::StickerSetInfo> set;
  SetTrailing trailing = SetTrailing::Nothing;
  friend bool operator==(const StickerSetRow& a, const StickerSetRow& b) {
    return a.id == b.id && a.set == b.set && a.trailing == b.trailing;
  }
};

// A set is in use when it is installed and not archived.
bool inUse(const td_api::StickerSetInfo& set);
bool inUse(const td_api::StickerSet& set);

// The rows of a list of sticker sets, in the order given (a set listed twice keeps its first
// row). setRows applies the new list in place (moves, inserts, removes), so a reload keeps the
// scroll position and a row being dragged.
//
// With `movable`, the view's internal drag moves a row: moveRows reports the old position and
// the drop position (counted after the row was taken out) through onMove, and reports nothing
// for a drop on the row's own place. The owner applies the new order; the model never moves a
// row by itself. Owned by its view; UI thread.
class StickerSetListModel final : public RowListModel<StickerSetRow> {
 public:
  StickerSetListModel(Clock& clock, QObject* parent = nullptr);

  void setRows(std::vector<StickerSetRow> rows);
  std::shared_ptr<const td_api::StickerSetInfo> setAt(int row) const;
  std::vector<std::int64_t> ids() const;

  void setMovable(bool movable) { movable_ = movable; }
  std::function<bool(int from, int to)> onMove;

  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                int destinationChild) override;

 protected:
  void rebuild() override;
  QVariant rowData(const StickerSetRow& row, int role) const override;

 private:
  std::vector<StickerSetRow> next_;
  bool movable_ = false;
};

}  // namespace norvel
