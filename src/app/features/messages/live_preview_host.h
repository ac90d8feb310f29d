#pragma once

#include "app/features/messages/looping_video.h"

#include <QObject>
#include <QPainterPath>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

class QAbstractItemView;

namespace norvel {

// Which preview of a list plays. Decoding a video for every preview of a GIF-heavy chat costs
// more than it shows, so at most one plays, in a LoopingVideo laid over its row; every other
// row paints its poster. When scrolling has stopped for kSettleMs, the fully visible playable
// preview nearest the middle of the viewport gets the player; the one playing keeps it until
// then, moving with its row, and gives it up once its row leaves the built area (the viewport
// and kBuiltMargin above and below it) or stops being playable.
//
// The list says what a row can play through the finder. Owned by the view (a child of it);
// UI thread.
class LivePreviewHost final : public QObject {
 public:
  static constexpr int kSettleMs = 150;
  static constexpr int kBuiltMargin = 250;

  // A playable preview of a row.
  struct Candidate {
    QRectF box;  // in the row's coordinates
    QString path;
    bool autoplay = true;
    LoopingVideo::Painter placeholder;
    LoopingVideo::Painter overlay;
    QPainterPath shape;  // in the box's coordinates; empty: the box
    std::string failurePrefix = "webm sticker failed: ";
    // Called once the player is ready (LoopingVideo::setReadyHook).
    std::function<void(LocalVideoPlayer&)> ready;
    // Keeps the player while its row is in the built area, whatever lies nearer the middle (a
    // video note playing with sound).
    bool keep = false;
  };
  // The row's playable preview, if it has one now; `row` is its rectangle in the viewport.
  using Finder = std::function<std::optional<Candidate>(const QModelIndex& index, const QRect& row)>;

  LivePreviewHost(QAbstractItemView* view, Finder finder);
  ~LivePreviewHost() override;

  // Looks again after the next pause (a row became playable, or stopped being so).
  void schedule();
  // Chooses now, as after a pause.
  void choose();
  // Gives the player to the row at `index` now, if it has a playable preview (a tap asked).
  void chooseIndex(const QModelIndex& index);
  // Moves the live video with its row, or lets it go (a row whose size changed).
  void follow() { moved(); }
  LoopingVideo* live() const { return live_.data(); }
  QModelIndex liveIndex() const { return liveIndex_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void moved();
  void dropLive();
  void makeLive(const QModelIndex& index, const Candidate& candidate);

  QAbstractItemView* view_;
  Finder finder_;
  QTimer settle_;
  QPointer<LoopingVideo> live_;
  QPersistentModelIndex liveIndex_;
};

}  // namespace norvel
