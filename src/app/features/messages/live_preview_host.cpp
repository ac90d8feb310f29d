/*
 * Keeps at most one looping video laid over a row of an item view and decides which row has it.
 * Scrolling, model changes and viewport resizes run moved() at once, which shifts the live video
 * with its row or drops it, and then restart the settle timer, whose timeout runs choose(). Both
 * ask finder_ afresh, so a row that stopped being playable is noticed the next time either runs.
 * live_ and liveIndex_ change together: makeLive sets them and dropLive clears them.
 */
#include "app/features/messages/live_preview_host.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QScrollBar>

#include <cmath>
#include <limits>

namespace norvel {

LivePreviewHost::LivePreviewHost(QAbstractItemView* view, Finder finder)
    : QObject(view), view_(view), finder_(std::move(finder)) {
  // Starting a running timer restarts it, so during a long scroll choose() waits until 150 ms have
  // passed since the last movement.
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &LivePreviewHost::choose);
  const auto onMove = [this] {
    moved();
    schedule();
  };
  connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, onMove);
  // The model's signals are connected here and nowhere else, so the view needs its model before
  // the host is built.
  if (QAbstractItemModel* model = view_->model()) {
    connect(model, &QAbstractItemModel::rowsInserted, this, onMove);
    connect(model, &QAbstractItemModel::rowsRemoved, this, onMove);
    connect(model, &QAbstractItemModel::layoutChanged, this, onMove);
    connect(model, &QAbstractItemModel::modelReset, this, onMove);
    connect(model, &QAbstractItemModel::dataChanged, this, onMove);
  }
  view_->viewport()->installEventFilter(this);
}

LivePreviewHost::~LivePreviewHost() { dropLive(); }

bool LivePreviewHost::eventFilter(QObject* watched, QEvent* event) {
  // The event's type first, and nothing asked of the view before it: the view's destructor
  // deletes its viewport while this filter is still installed, when the view is a scroll area
  // no more.
  const bool resized = event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest;
  if (resized && watched->parent() == view_ && watched == view_->viewport()) {
    moved();
    schedule();
  }
  return QObject::eventFilter(watched, event);
}

void LivePreviewHost::schedule() { settle_.start(); }

void LivePreviewHost::dropLive() {
  if (!live_.isNull()) delete live_.data();
  live_ = nullptr;
  liveIndex_ = QPersistentModelIndex();
}

void LivePreviewHost::moved() {
  if (live_.isNull()) return;
  // A persistent index turns invalid when its row is removed or the model is reset; there is no
  // row left to follow then.
  if (!liveIndex_.isValid()) {
    dropLive();
    return;
  }
  const QRect row = view_->visualRect(liveIndex_);
  const std::optional<Candidate> now = finder_(liveIndex_, row);
  if (!now || now->path != live_->path()) {
    dropLive();
    return;
  }
  const QRectF box = now->box.translated(row.topLeft());
  // For a viewport 600 high the built area runs from -250 to 850: a box starting at 800 keeps its
  // player, one starting at 900 loses it.
  const QRectF built = QRectF(view_->viewport()->rect()).adjusted(0, -kBuiltMargin, 0, kBuiltMargin);
  if (row.isEmpty() || !built.intersects(box)) {
    dropLive();
    return;
  }
  // The shape is in the box's coordinates, so a pure scroll would not change it, but it is set
  // again with any new geometry because the size may differ.
  if (live_->geometry() != box.toAlignedRect()) {
    live_->setGeometry(box.toAlignedRect());
    if (!now->shape.isEmpty()) live_->setShape(now->shape);
  }
}

void LivePreviewHost::choose() {
  QAbstractItemModel* model = view_->model();
  if (model == nullptr || !view_->isVisible()) return;
  // Drops a video whose row is gone or no longer playable first, so that `keep` is asked just for
  // one that still stands.
  moved();
  if (!live_.isNull() && liveIndex_.isValid()) {
    const std::optional<Candidate> kept = finder_(liveIndex_, view_->visualRect(liveIndex_));
    if (kept && kept->keep) return;
  }
  const QRect viewport = view_->viewport()->rect();
  const double middle = viewport.center().y();
  // The top pixel may fall between two rows, hence the second probe one pixel lower. If both miss,
  // the walk starts at row 0 and skips the rows above the viewport.
  QModelIndex first = view_->indexAt(QPoint(viewport.width() / 2, 0));
  if (!first.isValid()) first = view_->indexAt(QPoint(viewport.width() / 2, 1));
  int start = first.isValid() ? first.row() : 0;
  std::optional<Candidate> best;
  QModelIndex bestIndex;
  double bestDistance = std::numeric_limits<double>::max();
  for (int r = start; r < model->rowCount(view_->rootIndex()); ++r) {
    const QModelIndex index = model->index(r, 0, view_->rootIndex());
    const QRect row = view_->visualRect(index);
    // Ending the walk here relies on rows being laid out from top to bottom.
    if (row.top() >= viewport.bottom()) break;
    if (row.bottom() < viewport.top()) continue;
    std::optional<Candidate> candidate = finder_(index, row);
    if (!candidate || candidate->path.isEmpty() || LoopingVideo::hasFailed(candidate->path)) continue;
    const QRectF box = candidate->box.translated(row.topLeft());
    if (!QRectF(viewport).contains(box)) continue;
    // In a viewport 600 high the middle is 299, so a box centred at 200 (99 away) beats one at 420
    // (121 away). On a tie the upper row stays chosen.
    const double distance = std::abs(box.center().y() - middle);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = std::move(candidate);
      bestIndex = index;
    }
  }
  if (!best) return;
  if (!live_.isNull() && liveIndex_ == bestIndex && live_->path() == best->path) return;
  makeLive(bestIndex, *best);
}

void LivePreviewHost::chooseIndex(const QModelIndex& index) {
  if (!index.isValid() || !view_->isVisible()) return;
  moved();
  const std::optional<Candidate> candidate = finder_(index, view_->visualRect(index));
  if (!candidate || candidate->path.isEmpty() || LoopingVideo::hasFailed(candidate->path)) return;
  if (!live_.isNull() && liveIndex_ == index && live_->path() == candidate->path) {
    // Already live; a player lost meanwhile is asked for again.
    live_->start();
    return;
  }
  makeLive(index, *candidate);
}

// The order matters: start() copies the failure prefix into its claim, and a widget that is not
// visible when its player becomes ready does not take it, so the setters and show() come before
// start().
void LivePreviewHost::makeLive(const QModelIndex& index, const Candidate& candidate) {
  dropLive();
  const QRectF box = candidate.box.translated(view_->visualRect(index).topLeft());
  auto* live = new LoopingVideo(candidate.path, candidate.placeholder, candidate.autoplay, view_->viewport());
  live->setOverlay(candidate.overlay);
  live->setFailurePrefix(candidate.failurePrefix);
  live->setReadyHook(candidate.ready);
  live->setGeometry(box.toAlignedRect());
  if (!candidate.shape.isEmpty()) live->setShape(candidate.shape);
  live->show();
  live_ = live;
  liveIndex_ = index;
  live->start();
}

}  // namespace norvel
