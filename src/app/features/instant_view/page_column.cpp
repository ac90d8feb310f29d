/*
 * Draws a page as one vertically scrolling column of block views and turns taps, drags and wheel
 * turns into page actions. Changes of page, footer or look only mark the layout stale. relayout()
 * then stacks the views, records each top in tops_ and sets the scroll range, and painting and hit
 * testing call it first because they search those tops. Mouse points go from viewport to column
 * coordinates, then to those of the block found. Pictures follow a parallel path: layout announces
 * files, their live state is watched, and painting asks the cache for decoded images, with a
 * repaint when one is ready.
 */
#include "app/features/instant_view/page_column.h"

#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/features/links/link_router.h"
#include "app/features/links/link_services.h"
#include "app/features/media/photo_viewer.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace norvel {

namespace {

// Pixels the pointer may stray before a press stops being a tap; the same limit starts a sideways
// drag, there on the horizontal distance alone.
constexpr int kDragSlop = 8;

}  // namespace

// The pictures of one column: the live state of each file a block shows (its download started
// once, when the block is first laid out) and its decodes from the program's picture cache, at
// the size painted and only when painted, so a page of many photos keeps only what the cache's
// budget holds.
class ColumnPictures final : public PagePictures {
 public:
  ColumnPictures(ProviderContainer& container, QWidget* view) : container_(container), view_(view) {
    try {
      cache_ = container.read(pictureCacheProvider);
    } catch (const std::exception&) {
    }
    // Reached with null both when the read throws and when it yields nothing; the column then
    // works with a cache of its own.
    if (cache_ == nullptr) cache_ = std::make_shared<PictureCache>();
    // The cache may report pictures this column never asked for, so only a key found in asked_
    // repaints. Erasing it makes each miss cost one repaint.
    QObject::connect(cache_.get(), &PictureCache::ready, view_, [this](const QString& key) {
      if (asked_.erase(key) > 0) view_->update();
    });
  }

  void want(const td_api::File& file) override {
    const auto id = static_cast<std::int32_t>(file.id);
    // The emplace doubles as the check for a repeat: a second block with the same file, or a later
    // layout, finds the entry and starts no second watch.
    auto [it, added] = files_.emplace(id, nullptr);
    if (!added) return;
    // The state the block came with stands in until the watch delivers a live one.
    it->second = std::make_shared<const td_api::File>(file);
    new ViewWatch(view_, container_, [this, id](ViewWatch& w) {
      const auto live = w.watch(fileProvider(id));
      if (live.hasValue() && live.value() != nullptr) {
        files_[id] = live.value();
        view_->update();
      }
    });
  }

  QImage picture(const td_api::File& file, QSize device) override {
    const auto found = files_.find(static_cast<std::int32_t>(file.id));
    // The live state wins over the block's own copy, which may date from before the download
    // finished.
    const td_api::File* live = found != files_.end() && found->second != nullptr ? found->second.get() : &file;
    if (live->local == nullptr || !live->local->isDownloadingCompleted || live->local->path.empty()) return {};
    const QString path = QString::fromStdString(live->local->path);
    QImage image = cache_->picture(path, device, PictureCache::Fit::Cover);
    // A miss is noted under the key built from the same path, size and fit, so that the ready
    // signal can be matched to it.
    if (image.isNull()) asked_.insert(PictureCache::keyOf(path, device, PictureCache::Fit::Cover));
    return image;
  }

  QImage minithumbnail(const td_api::Minithumbnail& mini) override {
    const QByteArray data = QByteArray::fromStdString(mini.data);
    // A minithumbnail is raw bytes without a path, so its cache key is made from a hash of them.
    const QString key = QStringLiteral("page-mini:%1").arg(qHash(data));
    QImage image = cache_->minithumbnail(key, data);
    if (image.isNull()) asked_.insert(PictureCache::keyOf(key, {}, PictureCache::Fit::Cover));
    return image;
  }

 private:
  ProviderContainer& container_;
  QWidget* view_;
  std::shared_ptr<PictureCache> cache_;
  // Latest known state by file id; an entry here means the file is already watched.
  std::map<std::int32_t, std::shared_ptr<const td_api::File>> files_;
  std::unordered_set<QString> asked_;
};

// Without a container there are no pictures and no clock, and layout and painting get a null
// picture source.
PageColumn::PageColumn(ProviderContainer* container, QWidget* parent)
    : QAbstractScrollArea(parent), container_(container) {
  setObjectName(QStringLiteral("page_column"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  viewport()->setMouseTracking(true);
  verticalScrollBar()->setSingleStep(40);
  if (container_ != nullptr) pictures_ = std::make_unique<ColumnPictures>(*container_, viewport());
  try {
    if (container_ != nullptr) env_.clock = container_->read(clockProvider);
  } catch (const std::exception&) {
    env_.clock = nullptr;
  }
  env_.publicLinkHost = publicLinkHostOf(this);
  lookChanged();
  followTheme(this, [this](const Theme&) { lookChanged(); });
  followTexts(this, [this] { lookChanged(); });
}

PageColumn::~PageColumn() = default;

// Both marks are needed: the new revision makes every view lay itself out again at an unchanged
// width, and the reset width gets relayout() past its early return. The work itself waits for the
// next relayout().
void PageColumn::lookChanged() {
  env_.theme = &themeOf(this);
  env_.language = stringsOf(this).languageCode();
  env_.publicLinkHost = publicLinkHostOf(this);
  ++revision_;
  laidWidth_ = -1;
  footer_.reset();  // the closing line takes the look of the moment too
  viewport()->update();
}

void PageColumn::setPage(std::vector<std::shared_ptr<const td_api::PageBlock>> blocks, bool rightToLeft,
                         QString footer) {
  blocks_ = std::move(blocks);
  env_.rightToLeft = rightToLeft;
  setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
  // The old views go, and with them their open sections and sideways offsets. tops_ still
  // describes the old page until relayout() runs.
  views_.clear();
  views_.reserve(blocks_.size());
  for (const auto& block : blocks_) views_.push_back(std::make_unique<PageBlockView>(block));
  footerText_ = std::move(footer);
  footer_.reset();
  laidWidth_ = -1;
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void PageColumn::setFooter(QString footer) {
  if (footer == footerText_) return;
  footerText_ = std::move(footer);
  footer_.reset();
  laidWidth_ = -1;
  viewport()->update();
}

void PageColumn::layoutNow() { relayout(); }

void PageColumn::relayout() {
  // The width is never below 1, so the -1 in laidWidth_ can't match it and forces a layout.
  const double width = std::clamp(viewport()->width() - 2 * kMarginX, 1.0, kMaxContentWidth);
  if (width == laidWidth_) return;
  laidWidth_ = width;
  env_.theme = &themeOf(this);
  tops_.resize(views_.size());
  double y = kMarginTop;
  for (std::size_t i = 0; i < views_.size(); ++i) {
    tops_[i] = y;
    // A view whose width and revision are unchanged keeps its layout, so a pass after a toggle
    // mostly just moves the tops.
    views_[i]->layout(env_, width, revision_, pictures_.get());
    y += views_[i]->height();
  }
  if (!footerText_.isEmpty()) {
    // The paragraph is kept across width changes and built anew only after a reset, since colour
    // and direction are fixed when it is made.
    if (!footer_) {
      RichSpan text;
      SpanStyle style;
      style.size = kFooterSize;
      style.colour = env_.theme->hint;
      text.append(footerText_, style);
      RichParagraph::Options options;
      options.rightToLeft = env_.rightToLeft;
      options.alignment = env_.rightToLeft ? Qt::AlignRight : Qt::AlignLeft;
      footer_.emplace(std::move(text), *env_.theme, options);
    }
    y += kFooterSpace;
    footerTop_ = y;
    footer_->layout(width);
    y += footer_->height();
  }
  contentHeight_ = y + kMarginBottom;
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  // Rounded up so the last fraction of a pixel can be reached: 1000.4 of content in a viewport of
  // 600 gives a range of 0 to 401. Content shorter than the viewport gives 0.
  bar->setRange(0, std::max(0, static_cast<int>(std::ceil(contentHeight_)) - viewport()->height()));
}

// Binary search over the stacked tops, valid only after relayout(). With tops 10 and 60 and
// heights 50 and 30, y = 60 gives block 1, as a bottom edge belongs to the next block. y = 5 gives
// block 0 although it lies above it, and y = 90 gives 2, the count, meaning none.
std::size_t PageColumn::blockAt(double y) const {
  // The first block whose bottom lies below y.
  std::size_t lo = 0;
  std::size_t hi = views_.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (tops_[mid] + views_[mid]->height() <= y) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

double PageColumn::contentLeft() const {
  const double width = std::clamp(viewport()->width() - 2 * kMarginX, 1.0, kMaxContentWidth);
  // Centres the content once the viewport is wider than the maximum; the margin is the lower bound
  // when the viewport is very narrow.
  return std::max(kMarginX, (viewport()->width() - width) / 2);
}

QPointF PageColumn::toContent(QPoint point) const {
  return QPointF(point.x() - contentLeft(), point.y() + verticalScrollBar()->value());
}

void PageColumn::paintEvent(QPaintEvent*) {
  relayout();
  QPainter p(viewport());
  const double top = verticalScrollBar()->value();
  const double bottom = top + viewport()->height();
  painted_.clear();
  const double left = contentLeft();
  for (std::size_t i = blockAt(top); i < views_.size() && tops_[i] < bottom; ++i) {
    const PageBlockView& view = *views_[i];
    if (view.height() <= 0) continue;
    const QPointF origin(left, tops_[i] - top);
    // The viewport seen from the block: scrolled to 300 with the block's top at 250, the origin is
    // at y = -50 and the visible part starts at y = 50.
    const QRectF visible(-left, top - tops_[i], viewport()->width(), viewport()->height());
    view.paint(p, origin, visible, env_, pictures_.get());
    painted_.push_back(i);
  }
  if (footer_ && footerTop_ < bottom) footer_->paint(p, QPointF(left, footerTop_ - top));
}

void PageColumn::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// paintEvent() reads the scroll bar itself, so a repaint is all that scrolling needs.
void PageColumn::scrollContentsBy(int, int) { viewport()->update(); }

PageAction PageColumn::actionAt(QPoint point) {
  relayout();
  const QPointF at = toContent(point);
  const std::size_t i = blockAt(at.y());
  // blockAt() also answers for the margin above the first block, hence the check against its top.
  if (i >= views_.size() || at.y() < tops_[i]) return {};
  return views_[i]->actionAt(at - QPointF(0, tops_[i]));
}

void PageColumn::activate(const PageAction& action) {
  switch (action.kind) {
    case PageAction::Kind::None:
      return;
    case PageAction::Kind::OpenLink:
      spawn(openLink(this, action.address, action.shownText), "page link");
      return;
    case PageAction::Kind::OpenInstantView:
      if (openInstantView) openInstantView(this, action.address, action.title);
      return;
    case PageAction::Kind::OpenPhoto:
      openPhotoViewer(this, action.file, action.minithumbnail);
      return;
    case PageAction::Kind::OpenVideo:
      openVideoPlayer(this, action.file);
      return;
    case PageAction::Kind::Toggle: {
      if (action.details == nullptr) return;
      action.details->toggle();
      // The block that holds the section is laid out again; the others keep their layout.
      for (auto& view : views_) {
        // The section may be nested deep, so the top-level view holding it is the one to
        // invalidate.
        if (view->holds(action.details)) view->invalidate();
      }
      // The width has not changed, but the blocks below the section must move.
      laidWidth_ = -1;
      relayout();
      viewport()->update();
      return;
    }
  }
}

void PageColumn::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  pressAt_ = event->position().toPoint();
  lastDrag_ = *pressAt_;
  dragging_ = false;
}

void PageColumn::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (pressAt_ && (event->buttons() & Qt::LeftButton)) {
    if (!dragging_ && std::abs(at.x() - pressAt_->x()) > kDragSlop) {
      relayout();
      const QPointF content = toContent(*pressAt_);
      const std::size_t i = blockAt(content.y());
      dragging_ = i < views_.size() && views_[i]->scrollsSidewaysAt(content - QPointF(0, tops_[i]));
      // A sideways move over nothing that scrolls ends the press, so its release is no tap.
      if (!dragging_) pressAt_.reset();
    }
    if (dragging_) {
      // The press point picks the block for the whole drag, so the table keeps following a pointer
      // that has left it.
      const QPointF content = toContent(*pressAt_);
      const std::size_t i = blockAt(content.y());
      if (i < views_.size() &&
          views_[i]->scrollSideways(content - QPointF(0, tops_[i]), double(lastDrag_.x() - at.x()))) {
        viewport()->update();
      }
      lastDrag_ = at;
    }
    return;
  }
  const PageAction action = actionAt(at);
  viewport()->setCursor(action.kind == PageAction::Kind::None ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void PageColumn::mouseReleaseEvent(QMouseEvent* event) {
  // Both directions count together here: 5 pixels across and 4 down make 9, which is no tap
  // although no drag began.
  const bool tap = pressAt_ && !dragging_ && event->button() == Qt::LeftButton &&
                   (event->position().toPoint() - *pressAt_).manhattanLength() <= kDragSlop;
  const QPoint at = pressAt_.value_or(QPoint());
  pressAt_.reset();
  dragging_ = false;
  if (!tap) return;
  catchAll("page tap", [&] { activate(actionAt(at)); });
}

void PageColumn::wheelEvent(QWheelEvent* event) {
  double dx = -event->angleDelta().x();
  // With Shift held, a plain vertical wheel scrolls sideways.
  if (dx == 0 && (event->modifiers() & Qt::ShiftModifier)) dx = -event->angleDelta().y();
  if (dx != 0) {
    relayout();
    const QPointF content = toContent(event->position().toPoint());
    const std::size_t i = blockAt(content.y());
    if (i < views_.size() && views_[i]->scrollSideways(content - QPointF(0, tops_[i]), dx / 2)) {
      viewport()->update();
    }
    // Accepted even when nothing moved, so a sideways turn at the end of a table does not scroll
    // the page.
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

}  // namespace norvel
