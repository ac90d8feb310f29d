#pragma once

#include "app/core/api/market_models.h"

#include <QCache>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace norvel {

class NetImageLoader;

// The products of a shop as a grid of tiles at most 240 wide, 10 apart, width to height 0.62:
// the cover picture (cropped to fill; a shopping bag without one), the discount badge, a play
// badge when the product has a video and the out-of-stock band; below it the price with the old
// one struck through, the title on two lines and the units in stock. Painted, not built of
// child views: a paint draws only the tiles it exposes and each cover is scaled once per tile
// size, so a shop of thousands of products scrolls smoothly inside the page's scroll area.
// Covers come from the window's picture loader, which decodes them off the UI thread. A click
// on a tile runs the tap action with its index. UI thread only.
class ProductGrid final : public QWidget {
 public:
  static constexpr int kMaxTileWidth = 240;
  static constexpr int kGap = 10;
  static constexpr double kAspect = 0.62;

  explicit ProductGrid(QWidget* parent = nullptr);
  ~ProductGrid() override;

  void setProducts(std::vector<Product> products);
  const std::vector<Product>& products() const { return products_; }
  void setOnTap(std::function<void(int index)> onTap) { onTap_ = std::move(onTap); }

  int columnsFor(int width) const;
  // The tile of `index` at the current width.
  QRect tileRect(int index) const;
  int indexAt(const QPoint& point) const;
  // The covers scaled and kept for painting, for the benchmark.
  int scaledCovers() const { return scaled_.count(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(120, 0); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Layout {
    int columns = 1;
    double tileWidth = 0;
    double tileHeight = 0;
  };
  Layout layoutFor(int width) const;
  double textHeight() const;
  void paintTile(QPainter& painter, const QRectF& box, const Product& product);
  QPixmap coverOf(const QString& url, const QSize& size);
  NetImageLoader* loader();

  std::vector<Product> products_;
  std::function<void(int)> onTap_;
  QCache<QString, QPixmap> scaled_;
  std::shared_ptr<NetImageLoader> keep_;
  QPointer<NetImageLoader> loader_;
  bool loaderLooked_ = false;
  int pressed_ = -1;
};

}  // namespace norvel
