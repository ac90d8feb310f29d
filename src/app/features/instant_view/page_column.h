#pragma once

#include "app/features/instant_view/page_block_view.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

class ColumnPictures;

// The blocks of a page in one painted, vertically scrolling column: 16 of margin at the sides
// (at most 720 wide, centred), 12 at the top and 32 at the bottom, an optional closing line of hint text 24 below the last
// block. Each block is laid out once per width and look (a theme or language change lays them
// out again) and only the blocks in sight are painted; the pictures of the blocks download as
// they are laid out and are decoded at their painted size only while in sight (the program's
// picture cache keeps them). A right-to-left page lays every block out from the right.
//
// Taps act at once: links go to the link router with the run's visible text, photos to the
// photo viewer, videos to the video player, a details header opens or closes its section,
// related articles go to `openInstantView`. A wide table or code box scrolls sideways under
// a horizontal wheel, Shift and the wheel, or a sideways drag. A child of the screen that
// shows it; UI thread only. Without a container (benchmarks) it shows no pictures and its
// dates are left out.
class PageColumn final : public QAbstractScrollArea {
 public:
  static constexpr double kMarginX = 16;
  // Wider windows centre a column of this width: lines and pictures stay a reading measure.
  static constexpr double kMaxContentWidth = 720;
  static constexpr double kMarginTop = 12;
  static constexpr double kMarginBottom = 32;
  static constexpr double kFooterSpace = 24;
  static constexpr double kFooterSize = 13;

  explicit PageColumn(ProviderContainer* container, QWidget* parent = nullptr);
  ~PageColumn() override;

  void setPage(std::vector<std::shared_ptr<const td_api::PageBlock>> blocks, bool rightToLeft, QString footer = {});
  // Replaces the closing line (none when empty); the blocks and the scroll position stay.
  void setFooter(QString footer);
  // Where related articles open (the instant view screen sets it).
  std::function<void(QWidget* from, const QString& url, const QString& title)> openInstantView;

  bool rightToLeft() const { return env_.rightToLeft; }
  const std::vector<std::unique_ptr<PageBlockView>>& blocks() const { return views_; }
  // The block's top in the column (content coordinates).
  double blockTop(std::size_t index) const { return tops_.at(index); }
  double contentHeight() const { return contentHeight_; }
  const RichParagraph* footer() const { return footer_ ? &*footer_ : nullptr; }
  // Lays out for the viewport's width now (what the first paint would do).
  void layoutNow();
  // Blocks painted by the last paint (their indexes).
  const std::vector<std::size_t>& lastPainted() const { return painted_; }
  const PageEnv& env() const { return env_; }

  // What a tap at `point` (viewport coordinates) does, and doing it.
  PageAction actionAt(QPoint point);
  void activate(const PageAction& action);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void relayout();
  void lookChanged();
  // The block at a content y, or the end.
  std::size_t blockAt(double y) const;
  QPointF toContent(QPoint viewport) const;
  // Where the blocks start from the viewport's left edge.
  double contentLeft() const;

  ProviderContainer* container_;
  std::unique_ptr<ColumnPictures> pictures_;
  std::vector<std::shared_ptr<const td_api::PageBlock>> blocks_;
  std::vector<std::unique_ptr<PageBlockView>> views_;
  std::vector<double> tops_;
  QString footerText_;
  std::optional<RichParagraph> footer_;
  double footerTop_ = 0;
  PageEnv env_;
  int revision_ = 0;
  double laidWidth_ = -1;
  double contentHeight_ = 0;
  std::vector<std::size_t> painted_;
  // A press: where, and whether it became a sideways drag of a wide block.
  std::optional<QPoint> pressAt_;
  QPoint lastDrag_;
  bool dragging_ = false;
};

}  // namespace norvel
