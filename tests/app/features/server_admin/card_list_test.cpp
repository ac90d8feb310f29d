/*
 * Checks that a list of cards of uneven height scrolls through thousands of records with few
 * widgets, and that what is on screen does not jump. The fixture hands the list a maker and a
 * binder; a card takes its height from the index bound to it, so expectConsistent can compare the
 * geometry on screen with the records that should be there. Events must be spun after a change to
 * the list before its cards are read.
 */
#include "app/features/server_admin/card_list.h"

#include "support/render_png.h"

#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace norvel::testing {
namespace {

// A card whose height says which record it holds: 60 plus 37 for each step of the index mod 5.
class SizedCard final : public QWidget {
 public:
  void bind(int index) {
    index_ = index;
    updateGeometry();
  }
  int index() const { return index_; }
  // Index 7 gives 7 % 5 = 2 and so 60 + 74 = 134.
  static int heightOf(int index) { return 60 + 37 * (index % 5); }
  QSize sizeHint() const override { return QSize(200, heightOf(index_)); }

 private:
  int index_ = -1;
};

struct ListFixture {
  explicit ListFixture(int count) {
    list = std::make_unique<CardList>([] { return new SizedCard; },
                                      [this](QWidget* card, int index) {
                                        static_cast<SizedCard*>(card)->bind(index);
                                        ++binds;
                                      });
    list->resize(360, 640);
    list->show();
    list->reset(count);
    spinEvents();
  }
  // The cards in view are those of consecutive records, each as tall as its record asks, a gap
  // apart, and together they cover the view.
  void expectConsistent() const {
    const auto& shown = list->shownCards();
    ASSERT_FALSE(shown.empty());
    int previousBottom = -1;
    int previousIndex = -1;
    for (const auto& [index, card] : shown) {
      auto* sized = static_cast<SizedCard*>(card);
      EXPECT_EQ(sized->index(), index);
      EXPECT_EQ(card->height(), SizedCard::heightOf(index));
      if (previousIndex >= 0) {
        EXPECT_EQ(index, previousIndex + 1);
        // bottom() is the last row inside the card: one at y 0 and 60 tall ends at 59, hence the 1
        // before the gap.
        EXPECT_EQ(card->y(), previousBottom + 1 + CardList::kGap);
      }
      previousIndex = index;
      previousBottom = card->geometry().bottom();
    }
    EXPECT_LE(shown.begin()->second->y(), CardList::kGap);
    const bool atEnd = shown.rbegin()->first == list->count() - 1;
    // A list whose last record is in view may leave room below it.
    if (!atEnd) {
      EXPECT_GE(previousBottom, list->viewport()->height() - 1);
    }
  }

  std::unique_ptr<CardList> list;
  int binds = 0;
};

TEST(CardList, ScrollingThousandsOfRecordsReusesAScreenfulOfCards) {
  ListFixture f(5000);
  f.expectConsistent();
  QScrollBar* bar = f.list->verticalScrollBar();
  for (int step = 0; step < 300; ++step) {
    bar->setValue(bar->value() + 97);
    spinEvents(1);
  }
  f.expectConsistent();
  bar->setValue(bar->maximum());
  spinEvents();
  // Cards measured near the end can move the maximum, so the bar is sent there a second time.
  bar->setValue(bar->maximum());
  spinEvents();
  f.expectConsistent();
  EXPECT_EQ(f.list->shownCards().rbegin()->first, 4999);
  EXPECT_EQ(f.list->extentBelow(), 0);
  // Five cards in a row take 670 pixels without gaps, so the 640 pixel view holds about six; the
  // limit leaves room for spares but not for a card per record.
  EXPECT_LT(f.list->cardsMade(), 24);
}

TEST(CardList, CardsMeasuredAboveTheViewDoNotMoveWhatIsOnScreen) {
  ListFixture f(400);
  QScrollBar* bar = f.list->verticalScrollBar();
  // Far down before anything above was measured; then back up a little at a time.
  f.list->scrollToIndex(300);
  spinEvents();
  f.expectConsistent();
  for (int step = 0; step < 60; ++step) {
    const auto& shown = f.list->shownCards();
    const int lastIndex = shown.rbegin()->first;
    const int lastTop = shown.rbegin()->second->y();
    bar->setValue(bar->value() - 40);
    spinEvents(1);
    // The bar goes back by 40, so a card still in view must sit exactly 40 lower, whatever height
    // the cards above turn out to have.
    QWidget* same = f.list->cardAt(lastIndex);
    if (same != nullptr) {
      EXPECT_EQ(same->y(), lastTop + 40) << "step " << step;
    }
  }
  f.expectConsistent();
}

TEST(CardList, AppendKeepsThePlaceAndResetBindsAgain) {
  ListFixture f(3);
  EXPECT_EQ(f.list->shownCards().size(), 3u);
  EXPECT_EQ(f.list->extentBelow(), 0);
  f.list->append(40);
  spinEvents();
  f.expectConsistent();
  // The same indexes may stand for new content after a reset, so cards have to be bound anew.
  const int before = f.binds;
  f.list->reset(43);
  spinEvents();
  EXPECT_GT(f.binds, before);
  f.expectConsistent();
  f.list->reset(0);
  spinEvents();
  EXPECT_TRUE(f.list->shownCards().empty());
  EXPECT_EQ(f.list->extentBelow(), 0);
}

}  // namespace
}  // namespace norvel::testing
