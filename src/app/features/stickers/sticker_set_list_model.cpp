#include "app/features/stickers/sticker_set_list_model.h"

#include "tdlib_ex/td_api.h"

#include <QString>

namespace norvel {

bool inUse(const td_api::StickerSetInfo& set) { return set.isInstalled && !set.isArchived; }
bool inUse(const td_api::StickerSet& set) { return set.isInstalled && !set.isArchived; }

StickerSetListModel::StickerSetListModel(Clock& clock, QObject* parent) : RowListModel<StickerSetRow>(clock, parent) {}

void StickerSetListModel::setRows(std::vector<StickerSetRow> rows) {
  next_ = std::move(rows);
  rebuild();
}

void StickerSetListModel::rebuild() { apply(next_); }

std::shared_ptr<const td_api::StickerSetInfo> StickerSetListModel::setAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return rowAt(row).set;
}

std::vector<std::int64_t> StickerSetListModel::ids() const {
  std::vector<std::int64_t> out;
  out.reserve(rows().size());
  for (const StickerSetRow& row : rows()) out.push_back(row.id);
  return out;
}

QVariant StickerSetListModel::rowData(const StickerSetRow& row, int role) const {
  if ((role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && row.set) {
    return QString::fromStdString(row.set->title);
  }
  return {};
}

Qt::ItemFlags StickerSetListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = RowListModel<StickerSetRow>::flags(index);
  if (!movable_) return f;
  // Rows are dragged, never dropped onto: a drop lands between rows.
  if (index.isValid()) return (f | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled;
  return f | Qt::ItemIsDropEnabled;
}

bool StickerSetListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                   const QModelIndex& destinationParent, int destinationChild) {
  if (!movable_ || !onMove || count != 1 || sourceParent.isValid() || destinationParent.isValid()) return false;
  if (sourceRow < 0 || sourceRow >= rowCount() || destinationChild < 0 || destinationChild > rowCount()) return false;
  // Qt counts the destination before the row is taken out.
  const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
  if (to == sourceRow) return true;
  return onMove(sourceRow, to);
}

}  // namespace norvel
