#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QListView>

#include <functional>
#include <memory>
#include <vector>

namespace norvel {

class StickerPictures;

// The stickers of a set as a grid: square cells at most kMaxCell px wide, kGap px apart in both
// directions, kMargin px from the sides, as many columns as that allows (or a shape of its own:
// a fixed number of columns, other gaps, rounded cells). A painted icon-mode list over a model
// of the stickers: only the cells on screen are painted, and only their files are downloaded.
// A tap on a cell runs onTap when set, else nothing. UI thread; a child of the view that shows it.
class StickerGridView final : public QListView {
 public:
  static constexpr int kMaxCell = 80;
  static constexpr int kGap = 6;
  static constexpr int kMargin = 12;

  using StickerPtr = std::shared_ptr<const td_api::Sticker>;

  // A fixed number of columns whose cells share the width; gaps and margins in px; rounded
  // cells (radius > 0) show a soft fill under the pointer.
  struct Shape {
    int columns = 0;  // 0: as many cells of at most kMaxCell as fit
    int gap = kGap;
    int margin = kMargin;
    int radius = 0;
    int maxCell = 0;     // with fixed columns: cells at most this wide, the row centred (0: no cap)
    int bottomRoom = 0;  // more space under the last row (for a button floating over it)
  };

  StickerGridView(ProviderContainer& container, QWidget* parent = nullptr);
  ~StickerGridView() override;

  void setShape(Shape shape);
  const Shape& shape() const { return shape_; }
  // Runs with the sticker of the cell tapped (a press and a release on the same cell).
  std::function<void(StickerPtr sticker)> onTap;
  StickerPtr stickerAt(int row) const;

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
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void layOutCells();

  class Model;
  class Delegate;
  Model* model_ = nullptr;
  Delegate* delegate_ = nullptr;
  StickerPictures* pictures_ = nullptr;
  Shape shape_;
  int cell_ = 0;
  int pressed_ = -1;
};

}  // namespace norvel
