#pragma once

#include "app/core/theme.h"
#include "app/state/holder_container.h"
#include "app/widgets/svg_path.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <string_view>

namespace norvel {

// Outlines come in a square of 512 × 512 units with the origin at the top left.
inline constexpr double kOutlineUnits = 512;

// One path of every contour of a vector outline, filled with the non-zero rule. Each contour
// starts where its last command ends and is closed; a contour without commands adds nothing.
QPainterPath outlinePath(const td_api::Outline& outline);

// TDLib's vector outline of a sticker file, asked once while someone watches it; none when TDLib
// has none or refuses.
extern const Family<std::int64_t, AsyncProvider<std::shared_ptr<const td_api::Outline>>> stickerOutlineProvider;

// Paints the placeholder's look into `box`: the outline `path` (in outline units) in the hint
// colour at 25 %, or, while it is empty, `emoji` at half the side. For painted views; the widget
// below paints the same.
void paintStickerOutline(QPainter& painter, const QRectF& box, const QPainterPath& path, const QString& emoji,
                         const Theme& theme);

// What a sticker looks like while its picture is not there: its silhouette from TDLib in a
// faint hint colour, or its emoji at half the side while TDLib has no outline (loading, none,
// failed). `svg` asks TDLib for the SVG path text instead of the vector outline. A square of
// `size`; the outline is asked once per sticker file while some placeholder shows it.
class StickerOutlinePlaceholder final : public QWidget {
 public:
  StickerOutlinePlaceholder(ProviderContainer& container, std::shared_ptr<const td_api::Sticker> sticker, double size,
                            bool svg, QWidget* parent = nullptr);

  // The outline shown; empty while the emoji stands in for it.
  const QPainterPath& path() const { return path_; }
  QString emoji() const { return emoji_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString emoji_;
  QPainterPath path_;
};

}  // namespace norvel
