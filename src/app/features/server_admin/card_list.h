#pragma once

#include <QAbstractScrollArea>

#include <functional>
#include <map>
#include <vector>

namespace norvel {

// A scrolling column of cards for lists of thousands of records: only the cards in view exist,
// and a card that scrolls out is bound to the next record that scrolls in. A card's height is
// measured (heightForWidth at the column's width) when it is first shown; records not yet
// shown count with the mean height of those measured, and when a measured card above the view
// turns out taller or shorter the view moves with it, so what is on screen stays still.
//
// `make` builds an unbound card (the list owns it); `bind` sets a card to a record. Records are
// known only by their index: after `reset` or `append` the list binds what it shows again.
// `onScroll` runs after every change of the visible part (scrolling, resizing, new records).
// UI thread only.
class CardList final : public QAbstractScrollArea {
 public:
  using Make = std::function<QWidget*()>;
  using Bind = std::function<void(QWidget* card, int index)>;

  CardList(Make make, Bind bind, QWidget* parent = nullptr);

  // The list now holds `count` records, each possibly changed; the scroll position stays (as
  // far as the new records reach).
  void reset(int count);
  // `more` records follow the last one.
  void append(int more);
  int count() const { return count_; }

  // The card bound to `index` while it is in view, else null.
  QWidget* cardAt(int index) const;
  // The cards in view, by index.
  const std::map<int, QWidget*>& shownCards() const { return shown_; }
  // How much of the column lies below the visible part, in pixels.
  int extentBelow() const;
  void scrollToIndex(int index);
  void setOnScroll(std::function<void()> onScroll) { onScroll_ = std::move(onScroll); }
  // How many cards were ever built: the cost of a list stays that of a screenful.
  int cardsMade() const { return cardsMade_; }

  static constexpr int kGap = 10;
  static constexpr int kSide = 12;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;

 private:
  int heightOf(int index) const;
  int topOf(int index) const;
  int contentHeight() const;
  void relayout();
  void remeasureAll();
  void updateRange();
  int cardWidth() const;

  Make make_;
  Bind bind_;
  std::function<void()> onScroll_;
  int count_ = 0;
  // Measured heights, -1 for a record not yet shown.
  std::vector<int> heights_;
  long long measuredSum_ = 0;
  int measured_ = 0;
  std::map<int, QWidget*> shown_;
  std::vector<QWidget*> spare_;
  int cardsMade_ = 0;
  int measuredWidth_ = -1;
  bool laying_ = false;
};

}  // namespace norvel
