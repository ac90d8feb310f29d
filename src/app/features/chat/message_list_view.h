#pragma once

#include "app/core/async/clock.h"
#include "app/widgets/swipe_to_reply.h"

#include <QListView>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace norvel {

class ChatMessageModel;

// The list of a chat's messages on the chat background, oldest at the top, scrolled by pixels.
// Rows added above the visible ones keep what is shown where it was; while the view is at the
// bottom, rows added there keep it at the bottom, except a page of newer messages, which comes
// below what is shown without moving it. After every layout and scroll it emits
// `moved`, which is when the screen decides about paging. Rows whose height changes above the
// visible ones keep what is shown where it was too.
//
// Heights measured in slices: before each layout and after each layout and scroll the view
// names, through `exactRows`, the rows that must have their measured heights (as many rows as it
// shows from its top row, and a margin of kExactMargin rows on each side; before its first layout
// of rows, those that fill it from the newest up, measured one by one until they do); when the
// rows shown still hold an estimate it lays out again before it paints.
//
// Gestures of the left button on a row: a press held still for the platform's press-and-hold
// time (on the window's Clock) emits `held` and no tap; a horizontal drag to the left of a row
// that `canSwipe` allows moves it (as SwipeToReply moves a bubble, with its thresholds) and,
// let go at kSwipeArmAt or more, emits `swipedToReply`, then glides back over 200 ms; any other
// press and release on one row emits `tapped`; the second press and release of a double click
// on the same row emits `doubleTapped` instead. Owned by the chat screen; UI thread.
class MessageListView final : public QListView {
  Q_OBJECT

 public:
  static constexpr double kSwipeMax = SwipeToReply::kMaxOffset;
  static constexpr double kSwipeArmAt = SwipeToReply::kArmAt;
  using CanSwipe = std::function<bool(const QModelIndex& index)>;
  // Names rows [first, last] as those to be measured; true when one of them holds an estimate.
  using ExactRows = std::function<bool(int first, int last)>;
  // Whether the row at `index` is as tall as it was laid out.
  using KeepsHeight = std::function<bool(const QModelIndex& index)>;
  static constexpr int kExactMargin = 2;
  // The lowest a row can be: how many rows the viewport may show before its first layout.
  static constexpr int kLowestRow = 24;

  explicit MessageListView(QWidget* parent = nullptr);
  ~MessageListView() override;

  void setMessageModel(ChatMessageModel* model);
  void setCanSwipe(CanSwipe canSwipe) { canSwipe_ = std::move(canSwipe); }
  void setExactRows(ExactRows exactRows) { exactRows_ = std::move(exactRows); }
  // A change of rows' values that `keepsHeight` answers true for every one of repaints them
  // without laying the rows out again.
  void setKeepsHeight(KeepsHeight keepsHeight) { keepsHeight_ = std::move(keepsHeight); }
  // Pixels above the viewport (toward older messages) and below it (toward newer ones).
  int extentAbove() const;
  int extentBelow() const;
  bool atBottom() const;
  // Lays pending rows out now (before a measurement that must be current, and in tests).
  void layoutNow() { executeDelayedItemsLayout(); }
  // Room kept free under the newest row, for a button floating over the list's bottom.
  void setBottomRoom(int room);
  int bottomRoom() const { return bottomRoom_; }
  // Whether the list fills itself with the theme's chat colour (the default), or leaves its
  // parent's chat background to show behind the rows.
  void setPaintsBackground(bool paints);
  bool paintsBackground() const { return paintsBackground_; }

  // The row being swiped (its id) and how far it is moved to the left; painted by the delegate.
  std::optional<std::int64_t> swipedRow() const { return swipedRow_; }
  double swipeOffset() const { return swipeOffset_; }
  bool swipeArmed() const { return swipeOffset_ >= kSwipeArmAt; }

 Q_SIGNALS:
  void moved();
  void tapped(const QModelIndex& index, QPoint at);
  void doubleTapped(const QModelIndex& index, QPoint at);
  void held(QPoint at);
  void swipedToReply(const QModelIndex& index);

 protected:
  void doItemsLayout() override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // The next step of ChatMessageDelegate::prepareNext at the next turn of the loop, and the
  // step after it at the turn after, until none is left or the list has a model.
  void prepareRows();
  void rememberPlace();
  // The rows to be measured: around the row the place is kept by, or at the bottom, or around
  // the rows shown now. `beforeLayout`: for the layout about to run, which at the bottom has the
  // rows that fill the view measured first.
  std::pair<int, int> exactRows(bool beforeLayout) const;
  // How many rows, from the newest up, fill the viewport at their measured heights.
  int rowsFillingFromBottom() const;
  // After a scroll: lays out again when the rows now shown hold an estimate.
  void checkExactRows();
  void restorePlace();
  // Sets the viewport's margins; a change of its height alone then lays no row out again.
  void setMarginsOnly(const QMargins& margins);
  void setSwipe(double offset);
  void endGesture();
  void repaintSwiped();

  ChatMessageModel* model_ = nullptr;
  CanSwipe canSwipe_;
  ExactRows exactRows_;
  KeepsHeight keepsHeight_;
  // A layout is owed before the next paint: shown rows hold an estimate.
  bool exactOwed_ = false;
  // How many rows the viewport showed when they were last counted (0: never).
  mutable int shown_ = 0;
  // Inside QListView's own layout, where rows have no places yet.
  bool inLayout_ = false;
  // Between the model's announcement of a change of its rows and its end.
  bool changing_ = false;
  // The row shown at the top of the viewport and its distance from that top, while rows come
  // above it.
  std::optional<std::pair<std::int64_t, int>> anchor_;
  bool stickToBottom_ = false;
  bool laying_ = false;
  // Inside setMarginsOnly.
  bool settingMargins_ = false;
  int bottomRoom_ = 0;
  bool paintsBackground_ = true;
  // The left button's gesture: where it went down, on which row, and what it became.
  enum class Gesture : std::uint8_t { None, Pressed, Swiping, Held, Moved };
  Gesture gesture_ = Gesture::None;
  bool secondClick_ = false;
  QPoint pressAt_;
  QPointF lastAt_;
  std::optional<std::int64_t> pressedRow_;
  Clock::TimerHandle holdTimer_;
  SystemClock systemClock_;  // for a view outside an AppScope
  std::optional<std::int64_t> swipedRow_;
  double swipeOffset_ = 0;
  double releaseOffset_ = 0;
  QVariantAnimation* back_ = nullptr;
};

}  // namespace norvel
