#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;

namespace norvel {

class StickerSetListModel;

// The content of a bottom sheet that lists sticker sets to choose one: optionally a first row
// "none" with a block icon, then one row per set in the order given (a 40 px image, the title,
// "stickers_count" for the set's size), or the single row "nothing_found" when there is nothing
// to list. Only as tall as its rows, at most 70 % of the window. A tap closes the sheet with the
// set's id (0 for "none"). UI thread.
class StickerSetChooser final : public QWidget {
 public:
  using SetPtr = std::shared_ptr<const td_api::StickerSetInfo>;

  StickerSetChooser(ProviderContainer& container, const std::vector<SetPtr>& sets, bool offerNone,
                    QWidget* parent = nullptr);

  QListView* list() const { return list_; }
  QLabel* emptyLabel() const { return empty_; }
  // What a tap on `row` closes the sheet with.
  void choose(int row);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 private:
  StickerSetListModel* model_ = nullptr;
  QListView* list_ = nullptr;
  QLabel* empty_ = nullptr;
  int rowHeight_ = 56;
};

// Lets the user choose one of the account's installed sets of `type`, or "none": 0 for "none",
// the chosen set's id, or nothing when the request failed, `context` went away or the sheet was
// dismissed.
QCoro::Task<std::optional<std::int64_t>> pickInstalledStickerSet(QWidget* context,
                                                                 std::shared_ptr<const td_api::StickerType> type);

}  // namespace norvel
