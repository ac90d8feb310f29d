#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QListView>

#include <memory>
#include <vector>

namespace norvel {

class StickerPictures;

// The stickers of a set as a grid: square cells at most kMaxCell px wide, kGap px apart in both
// directions, kMargin px from the sides, as many columns as that allows. A painted icon-mode
// list over a model of the stickers: only the cells on screen are painted, and only their files
// are downloaded. Cells do nothing when tapped. UI thread; a child of the sheet that shows it.
class StickerGridView final : public QListView {
 public:
  static constexpr int kMaxCell = 80;
  static constexpr int kGap = 6;
  static constexpr int kMargin = 12;

  using StickerPtr = std::shared_ptr<const td_api::Sticker>;

  StickerGridView(ProviderContainer& container, QWidget* parent = nullptr);
  ~StickerGridView() override;

  void setStickers(std::vector<StickerPtr> stickers);
  int count() const;
  // The columns and the side of a cell for a view `width` wide (its margins included).
  static int columnsFor(int width);
  static int cellFor(int width);
  int cell() const { return cell_; }
  StickerPictures* pictures() const { return pictures_; }
  // Cells painted since creation (each paint of a cell counts).
  std::uint64_t cellsPainted() const;
  // The width the cells are laid out in (the viewport's, less room for a scroll bar).
  int layoutWidth() const;

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  void layOutCells();

  class Model;
  class Delegate;
  Model* model_ = nullptr;
  Delegate* delegate_ = nullptr;
  StickerPictures* pictures_ = nullptr;
  int cell_ = 0;
};

}  // namespace norvel
