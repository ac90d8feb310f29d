/*
 * Lays out a scrolling column in which only the visible records have widgets. New records,
 * resizing, scrolling and a card's layout request all end in relayout, which picks the visible
 * indices from the scroll value, takes a widget for each from shown_, spare_ or make_, measures
 * and places it. Positions are sums over heights_, where unmeasured records count with an
 * estimate, so measuring a card can shift those below it and the scroll range. The laying_ flag
 * keeps scroll bar changes made inside relayout from starting another one.
 */
#include "app/features/server_admin/card_list.h"

#include "app/core/async/unhandled.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <optional>

namespace norvel {

namespace {

constexpr int kFirstGuess = 240;

// A card with wrapping text is taller in a narrow column, so its height is asked for at the given
// width; the size hint serves cards whose height does not depend on it.
int measure(QWidget* card, int width) {
  return card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
}

}  // namespace

CardList::CardList(Make make, Bind bind, QWidget* parent)
    : QAbstractScrollArea(parent), make_(std::move(make)), bind_(std::move(bind)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(40);
}

void CardList::reset(int count) {
  // Emptying shown_ forces relayout to bind each visible card again, since a card found there is
  // taken as already bound.
  for (auto& [index, card] : shown_) {
    card->hide();
    spare_.push_back(card);
  }
  shown_.clear();
  count_ = std::max(0, count);
  heights_.assign(static_cast<std::size_t>(count_), -1);
  measuredSum_ = 0;
  measured_ = 0;
  relayout();
}

void CardList::append(int more) {
  if (more <= 0) return;
  count_ += more;
  // Earlier heights and bound cards stay valid; only the new records start unmeasured.
  heights_.resize(static_cast<std::size_t>(count_), -1);
  relayout();
}

QWidget* CardList::cardAt(int index) const {
  const auto it = shown_.find(index);
  return it == shown_.end() ? nullptr : it->second;
}

int CardList::extentBelow() const {
  return std::max(0, contentHeight() - verticalScrollBar()->value() - viewport()->height());
}

void CardList::scrollToIndex(int index) {
  // The gap above the card is left visible: index 0 has its top at 10, which gives scroll value 0.
  verticalScrollBar()->setValue(topOf(std::clamp(index, 0, std::max(0, count_ - 1))) - kGap);
}

int CardList::heightOf(int index) const {
  const int known = heights_[static_cast<std::size_t>(index)];
  if (known >= 0) return known;
  // With measured cards of 100 and 140 pixels, an unmeasured one counts as 120.
  return measured_ > 0 ? static_cast<int>(measuredSum_ / measured_) : kFirstGuess;
}

int CardList::topOf(int index) const {
  int y = kGap;
  // Heights of 100 and 50 put record 2 at 10 + 110 + 60 = 180.
  for (int i = 0; i < index; ++i) y += heightOf(i) + kGap;
  return y;
}

int CardList::contentHeight() const { return count_ == 0 ? 0 : topOf(count_); }

int CardList::cardWidth() const { return std::max(1, viewport()->width() - 2 * kSide); }

void CardList::remeasureAll() {
  std::fill(heights_.begin(), heights_.end(), -1);
  measuredSum_ = 0;
  measured_ = 0;
}

void CardList::updateRange() {
  QScrollBar* bar = verticalScrollBar();
  bar->setPageStep(viewport()->height());
  bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void CardList::relayout() {
  if (laying_) return;
  laying_ = true;
  const int width = cardWidth();
  if (width != measuredWidth_) {
    remeasureAll();
    measuredWidth_ = width;
  }
  QScrollBar* bar = verticalScrollBar();
  // The card at the top of the view keeps its place on screen while cards are measured.
  const std::optional<int> anchor = shown_.empty() ? std::nullopt : std::optional<int>(shown_.begin()->first);
  const int anchorScreenTop = anchor && *anchor < count_ ? topOf(*anchor) - bar->value() : 0;

  std::map<int, QWidget*> kept;
  auto place = [&] {
    const int value = bar->value();
    const int bottom = value + viewport()->height();
    int y = kGap;
    int i = 0;
    while (i < count_ && y + heightOf(i) <= value) {
      y += heightOf(i) + kGap;
      ++i;
    }
    for (; i < count_ && y < bottom; ++i) {
      QWidget* card = nullptr;
      // On the second pass the cards of the first are in kept already, so they are neither bound
      // nor measured twice.
      if (auto it = kept.find(i); it != kept.end()) {
        card = it->second;
      } else if (auto shown = shown_.find(i); shown != shown_.end()) {
        card = shown->second;
        shown_.erase(shown);
      } else {
        if (!spare_.empty()) {
          card = spare_.back();
          spare_.pop_back();
        } else {
          card = make_();
          card->setParent(viewport());
          ++cardsMade_;
        }
        catchAll("card binding", [&] { bind_(card, i); });
      }
      kept[i] = card;
      int& known = heights_[static_cast<std::size_t>(i)];
      if (known < 0) {
        known = measure(card, width);
        measuredSum_ += known;
        ++measured_;
      }
      y += known + kGap;
    }
  };
  place();
  updateRange();
  if (anchor && *anchor < count_ && kept.count(*anchor) != 0) {
    // If the anchor sat at 50 on screen and measuring pushed its top from 500 to 530, the bar
    // moves on by 30 and place runs again, as other records may now be in view.
    const int moved = topOf(*anchor) - bar->value() - anchorScreenTop;
    if (moved != 0) {
      bar->setValue(bar->value() + moved);
      place();
      updateRange();
    }
  }
  // Cards that left the view wait for the next records.
  for (auto& [index, card] : shown_) {
    card->hide();
    spare_.push_back(card);
  }
  shown_.clear();
  const int value = bar->value();
  for (auto& [index, card] : kept) {
    const int top = topOf(index) - value;
    card->setGeometry(kSide, top, width, heights_[static_cast<std::size_t>(index)]);
    card->show();
  }
  // Cards that ended outside the view after the correction go back too.
  for (auto it = kept.begin(); it != kept.end();) {
    const QRect geometry = it->second->geometry();
    if (geometry.bottom() < 0 || geometry.top() > viewport()->height()) {
      it->second->hide();
      spare_.push_back(it->second);
      it = kept.erase(it);
    } else {
      ++it;
    }
  }
  shown_ = std::move(kept);
  laying_ = false;
  // Runs with laying_ cleared, so a callback that appends records gets a full layout.
  if (onScroll_) catchAll("card list scroll", onScroll_);
}

void CardList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

// The offsets are not needed: relayout computes each place from the bar's value.
void CardList::scrollContentsBy(int, int) { relayout(); }

bool CardList::viewportEvent(QEvent* event) {
  // A card asks for a new height (a text that wraps differently): measure it again.
  if (event->type() == QEvent::LayoutRequest) {
    for (auto& [index, card] : shown_) {
      const int h = measure(card, cardWidth());
      int& known = heights_[static_cast<std::size_t>(index)];
      if (known >= 0 && h != known) {
        // measured_ stays, as the card was counted before; only the sum changes.
        measuredSum_ += h - known;
        known = h;
      }
    }
    relayout();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace norvel
