/*
 * Checks the two forms of the stories row above the chat list: a collapsed stack of avatars and an
 * expanded bar with a tile for each chat. Both follow the account's feed, which the tests change
 * by applying updates and then settling the window. One shared flag, `storiesExpandedProvider`,
 * decides which form shows; a tap on the stack or the wheel at the top of the list sets it, and
 * scrolling on clears it. Other tests cover posting from the bar, the way from a tile to the
 * viewer, and how few row changes a feed update may cause.
 */
#include "app/routes/stories.h"
#include "stories_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;
using Window = StoriesWindow;

// A program without a story posting flow: the stories area's own entry taken out again.
StoriesWindowOptions withoutPosting() {
  // With the posting route gone the bar has no add tile, so its rows match the feed one to one.
  return {.pushStories = false, .routes = {withoutRoute<routes::stories::Post>()}};
}

// Puts `count` chats into the feed (Ann, Bob, Cleo, Dan in that order), none of them the user's.
void feedOf(Window& w, int count) {
  // The order number, 100 - i, falls along this list, which puts Ann at the front with 100 and Dan
  // last with 97. With stories 1 and 2 and nothing read, every chat added here is unread.
  const std::vector<std::int64_t> chats = {Window::kAnn, Window::kBob, Window::kCleo, Window::kDan};
  // Goes over all four chats even for a small `count`: the rest get an update without stories,
  // which leaves them out of the feed whatever it held before.
  for (int i = 0; i < 4; ++i) {
    const std::int64_t chat = chats[static_cast<std::size_t>(i)];
    const Json update = i < count ? fixtures::StoryFixture::activeStoriesUpdate(chat, {1, 2}, 0, 100 - i, 0)
                                  : fixtures::StoryFixture::activeStoriesUpdate(chat, {}, 0, 0, 0);
    test::StandInAccounts::apply(*w.account, update);
  }
  w.settle();
}

// Puts the stack on the home page and settles, so its avatars and width already reflect the feed.
StoriesStack* stackIn(Window& w) {
  auto* stack = new StoriesStack(*w.container, w.navigator->home());
  w.settle();
  return stack;
}

// Listeners hear about changes, not about writes. The value is written three times and changes
// once, so the count ends at one.
TEST(StoriesExpanded, StartsCollapsedAndSettingTheSameValueTellsNobody) {
  Window w({.pushStories = false});
  int told = 0;
  auto listening = w.container->listen(storiesExpandedProvider, [&told](bool, bool) { ++told; });
  EXPECT_FALSE(w.container->read(storiesExpandedProvider));
  // Same value as at the start, so this write must stay silent.
  w.container->notifier(storiesExpandedProvider).set(false);
  w.settle();
  EXPECT_EQ(told, 0);
  w.container->notifier(storiesExpandedProvider).set(true);
  w.settle();
  EXPECT_EQ(told, 1);
  w.container->notifier(storiesExpandedProvider).set(true);
  w.settle();
  EXPECT_EQ(told, 1);
}

// Each further avatar adds 20 to the first one's 34, so the box is 34, 54 and 74 wide. A feed of
// four still draws three.
TEST(StoriesStack, DrawsUpToThreeAvatarsTwentyApart) {
  struct Case {
    int feed;
    int avatars;
    int width;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0}, {1, 1, 34}, {2, 2, 54}, {4, 3, 74}}) {
    Window w({.pushStories = false});
    feedOf(w, c.feed);
    StoriesStack* stack = stackIn(w);
    EXPECT_EQ(stack->avatarCount(), c.avatars) << c.feed;
    EXPECT_EQ(stack->boxWidth(), c.width) << c.feed;
    EXPECT_EQ(stack->isVisibleTo(w.navigator->home()), c.feed > 0) << "an empty feed takes no room";
    if (c.feed > 0) {
      // The gap belongs to the widget and not to the box: three avatars take 74 + 10 = 84. An
      // empty feed is left out because the stack is hidden then.
      EXPECT_EQ(stack->width(), c.width + 10) << "followed by a gap of 10";
    }
  }
}

// Stack and slot are not connected to each other here; both follow the shared flag. One click must
// therefore hide the stack and open the slot.
TEST(StoriesStack, ATapExpandsAndTheExpandedBarHidesTheStack) {
  Window w;
  StoriesStack* stack = stackIn(w);
  auto* slot = new StoriesBarSlot(*w.container, w.navigator->home());
  slot->show();
  w.settle();
  EXPECT_EQ(slot->targetHeight(), 0);
  // At x = 10 the click lands inside the first avatar, which is 34 wide, so it hits however many
  // are drawn.
  QTest::mouseClick(stack, Qt::LeftButton, {}, QPoint(10, 17));
  w.settle();
  EXPECT_TRUE(w.container->read(storiesExpandedProvider));
  EXPECT_FALSE(stack->isVisibleTo(w.navigator->home()));
  EXPECT_EQ(slot->targetHeight(), StoriesBar::kHeight);
}

// The user has no stories of their own in this feed, so an extra tile for posting comes first: one
// add tile and two chats make three rows.
TEST(StoriesBar, TheAddTileLeadsWithoutAnOwnEntryAndOpensPosting) {
  Window w({.posting = true, .pushStories = false});
  feedOf(w, 2);
  StoriesBar bar(*w.container, w.navigator->home());
  w.settle();
  StoryTileModel* model = bar.model();
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(model->rowAt(0).id, StoryTileRow::kAddTileId);
  EXPECT_EQ(model->index(0).data(StoryTileModel::LabelRole).toString(), "Add story");
  EXPECT_EQ(model->index(1).data(StoryTileModel::LabelRole).toString(), "Ann Karimova");
  // Row 0 is the add tile and must start posting instead of opening the viewer. From here on rows
  // are one ahead of the feed, so row 1 has to be turned back into feed index 0.
  bar.activate(0);
  w.settle();
  EXPECT_EQ(w.postings, 1);
  // The first chat's tile opens the viewer at index 0 of the feed.
  bar.activate(1);
  w.settle();
  auto* viewer = dynamic_cast<StoryViewer*>(w.navigator->top());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->chatIndex(), 0);
  EXPECT_EQ(viewer->currentChatId(), Window::kAnn);
  EXPECT_EQ(viewer->entries().size(), 2u) << "over the whole feed";
}

// Once the user has an entry in the feed it takes over from the add tile: a tap plays the stories
// and a long press posts a new one.
TEST(StoriesBar, TheOwnTileSitsAtItsPlaceOpensTheViewerAndPostsOnALongPress) {
  Window w({.posting = true});
  StoriesBar bar(*w.container, w.navigator->home());
  w.settle();
  StoryTileModel* model = bar.model();
  const auto feed = w.feed();
  // As many rows as feed entries, so the own tile keeps its place in the feed instead of being
  // added in front.
  ASSERT_EQ(model->rowCount(), static_cast<int>(feed.size())) << "no add tile";
  const int own = model->rowOf(Window::kMe);
  ASSERT_GE(own, 0);
  EXPECT_EQ(model->index(own).data(StoryTileModel::LabelRole).toString(), "My story");
  // Tried on another chat first, while the count is still zero, so a press that wrongly starts
  // posting cannot hide behind the right one below.
  bar.longPress(model->rowOf(Window::kAnn));
  w.settle();
  EXPECT_EQ(w.postings, 0) << "others' tiles have no long press";
  bar.longPress(own);
  w.settle();
  EXPECT_EQ(w.postings, 1);
  // A right click on the own tile does the same.
  bar.resize(600, StoriesBar::kHeight);
  bar.show();
  w.settle();
  const QRect tile = bar.list()->visualRect(model->index(own));
  // Sent to the viewport because `visualRect` gives viewport coordinates, and that is where an
  // item view takes its mouse events.
  QTest::mousePress(bar.list()->viewport(), Qt::RightButton, {}, tile.center());
  w.settle();
  EXPECT_EQ(w.postings, 2);
  bar.activate(own);
  w.settle();
  auto* viewer = dynamic_cast<StoryViewer*>(w.navigator->top());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->currentChatId(), Window::kMe);
}

TEST(StoriesBar, WithoutPostingThereIsNoAddTileAndReadChatsGetTheReadRing) {
  Window w(withoutPosting());
  feedOf(w, 2);
  // Marks Bob's stories as read up to 2, the last one. His order stays at 99 behind Ann's 100, so
  // the rows keep their places and only the ring differs.
  test::StandInAccounts::apply(*w.account, fixtures::StoryFixture::activeStoriesUpdate(Window::kBob, {1, 2}, 2, 99, 0));
  w.settle();
  StoriesBar bar(*w.container, w.navigator->home());
  w.settle();
  ASSERT_EQ(bar.model()->rowCount(), 2);
  EXPECT_TRUE(bar.model()->index(0).data(StoryTileModel::UnreadRole).toBool());
  EXPECT_FALSE(bar.model()->index(1).data(StoryTileModel::UnreadRole).toBool());
}

// The flag asks for the expanded form, but with no entries there is nothing to expand.
TEST(StoriesBar, AnEmptyFeedShowsNothingWhateverTheFlag) {
  Window w({.pushStories = false});
  auto* slot = new StoriesBarSlot(*w.container, w.navigator->home());
  slot->show();
  w.container->notifier(storiesExpandedProvider).set(true);
  w.settle();
  EXPECT_TRUE(slot->bar()->isEmpty());
  // Both the height the slot aims for and the one it has now are checked, so a slot that opens and
  // closes again would not go unnoticed.
  EXPECT_EQ(slot->targetHeight(), 0);
  EXPECT_EQ(slot->height(), 0);
}

// The slot must tell the user's own scrolling from a scroll bar moved by code. Wheel events go to
// the list here, and the flag is read after each step.
TEST(StoriesBarSlot, TheListsWheelAtTheTopExpandsAndScrollingOnCollapses) {
  Window w;
  auto* column = new QWidget(w.navigator->home());
  auto* layout = new QVBoxLayout(column);
  auto* slot = new StoriesBarSlot(*w.container, column);
  // The list is never passed to the slot. What the two share in this test is the parent column,
  // and the list carries an object name.
  auto* rows = new QListView(column);
  rows->setObjectName(QStringLiteral("chat_rows"));
  auto* model = new QStringListModel(column);
  QStringList many;
  // Far more rows than fit in the 600 pixel column, so the list can really be scrolled.
  for (int i = 0; i < 200; ++i) many << QString::number(i);
  model->setStringList(many);
  rows->setModel(model);
  layout->addWidget(slot);
  layout->addWidget(rows, 1);
  column->resize(400, 600);
  column->show();
  w.settle();
  // Sends a wheel turn straight to the viewport and waits for its effect. A step of 120 is one
  // notch of a usual wheel; positive turns scroll towards the top, negative ones down the list.
  auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(50, 50), rows->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(rows->viewport(), &event);
    w.settle();
  };
  // The list is still at its top, so turning further up has nothing to scroll and expands the bar
  // instead.
  wheel(120);
  EXPECT_TRUE(w.container->read(storiesExpandedProvider));
  rows->verticalScrollBar()->setValue(200);  // not the user's: nothing changes
  w.settle();
  EXPECT_TRUE(w.container->read(storiesExpandedProvider));
  // Three notches down. This time the movement comes from the wheel, so the bar collapses.
  wheel(-360);
  EXPECT_FALSE(w.container->read(storiesExpandedProvider));
}

// Guards the cost of an update in a long feed: marking one chat as read may touch its own row and
// no other.
TEST(StoriesBar, OneFeedChangeOfFiveHundredChatsIsOneRowChange) {
  Window w(withoutPosting());
  StoriesBar bar(*w.container, w.navigator->home());
  // Ids rise while orders fall, from 10'000 down to 9'501, so chat 10'000 + i ends up in row i.
  // The window settles once after all updates.
  for (int i = 0; i < 500; ++i) {
    test::StandInAccounts::apply(*w.account,
                                 fixtures::StoryFixture::activeStoriesUpdate(10'000 + i, {1}, 0, 10'000 - i, 0));
  }
  w.settle();
  ASSERT_EQ(bar.model()->rowCount(), 500);
  int changed = 0;
  int moved = 0;
  // Connected after the feed has been filled, so the counters see just the one change below.
  QObject::connect(bar.model(), &QAbstractItemModel::dataChanged, [&changed] { ++changed; });
  QObject::connect(bar.model(), &QAbstractItemModel::rowsMoved, [&moved] { ++moved; });
  // Repeats the order the chat already had, 10'000 - 250 = 9'750, and changes the read mark alone.
  // That is why no row may move.
  test::StandInAccounts::apply(*w.account,
                               fixtures::StoryFixture::activeStoriesUpdate(10'250, {1}, 1, 10'000 - 250, 0));
  w.settle();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(moved, 0);
  EXPECT_FALSE(bar.model()->index(bar.model()->rowOf(10'250)).data(StoryTileModel::UnreadRole).toBool());
}

// Rising to the front must reach the view as a single move. A reset would give the same final
// order but make the view start afresh.
TEST(StoriesBar, AChatRisingToTheFrontIsOneMoveAndItsTileOpensItsOwnEntry) {
  Window w(withoutPosting());
  StoriesBar bar(*w.container, w.navigator->home());
  for (int i = 0; i < 300; ++i) {
    test::StandInAccounts::apply(*w.account,
                                 fixtures::StoryFixture::activeStoriesUpdate(10'000 + i, {1, 2}, 0, 10'000 - i, 0));
  }
  w.settle();
  ASSERT_EQ(bar.model()->rowCount(), 300);
  int changed = 0;
  int moved = 0;
  int reset = 0;
  QObject::connect(bar.model(), &QAbstractItemModel::dataChanged, [&changed] { ++changed; });
  QObject::connect(bar.model(), &QAbstractItemModel::rowsMoved, [&moved] { ++moved; });
  QObject::connect(bar.model(), &QAbstractItemModel::modelReset, [&reset] { ++reset; });
  // A layout change counts as a reset here, since it too would stand for a wholesale reordering.
  QObject::connect(bar.model(), &QAbstractItemModel::layoutChanged, [&reset] { ++reset; });
  // Read, and first in the feed now.
  test::StandInAccounts::apply(*w.account, fixtures::StoryFixture::activeStoriesUpdate(10'200, {1, 2}, 2, 20'000, 0));
  w.settle();
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(changed, 1) << "the rows it passed keep their values";
  EXPECT_EQ(reset, 0);
  ASSERT_EQ(bar.model()->rowOf(10'200), 0);
  // Rows before the old place shift by one, so chat 10'000 goes from 0 to 1. Rows behind it stay,
  // so chat 10'201 is still at 201.
  EXPECT_EQ(bar.model()->rowOf(10'000), 1);
  EXPECT_EQ(bar.model()->rowOf(10'201), 201);
  EXPECT_FALSE(bar.model()->index(0).data(StoryTileModel::UnreadRole).toBool());
  // A tile after the moved one still opens its own chat.
  bar.activate(bar.model()->rowOf(10'250));
  w.settle();
  auto* viewer = dynamic_cast<StoryViewer*>(w.navigator->top());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->currentChatId(), 10'250);
  // Unchanged by the move, because chat 10'250 was already behind the row that left. The viewer's
  // index has to agree with the feed after the change.
  EXPECT_EQ(viewer->chatIndex(), 250);
}

// Story updates can come before the chat they belong to. The tile appears at once without a name
// and must pick it up when the chat arrives.
TEST(StoriesBar, AChatTitleArrivingLaterNamesItsTile) {
  Window w(withoutPosting());
  StoriesBar bar(*w.container, w.navigator->home());
  test::StandInAccounts::apply(*w.account, fixtures::StoryFixture::activeStoriesUpdate(777, {1}, 0, 500, 0));
  w.settle();
  ASSERT_EQ(bar.model()->rowCount(), 1);
  EXPECT_EQ(bar.model()->index(0).data(StoryTileModel::LabelRole).toString(), "");
  // No story update follows, so the label has to change because of the chat's update alone.
  test::StandInAccounts::apply(
      *w.account,
      si::updateNewChat(si::chat({.id = 777, .type = si::chatTypePrivate(777), .title = "Zarina", .order = 3})));
  w.settle();
  EXPECT_EQ(bar.model()->index(0).data(StoryTileModel::LabelRole).toString(), "Zarina");
}

// Draws the expanded bar above a strip with the stack, both fed by the same window. The bar is
// used without its slot, so it shows while the flag is off, and the flag must stay off because the
// expanded state hides the stack.
TEST(StoriesBarPictures, Render) {
  for (const char* language : {"en", "ru", "uz"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(380, 520), QSize(1200, 800)}) {
        Window w({.language = language, .dark = dark, .size = size, .posting = true});
        auto* page = new QWidget(w.navigator->home());
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* bar = new StoriesBar(*w.container, page);
        column->addWidget(bar);
        auto* strip = new QWidget(page);
        strip->setFixedHeight(64);
        auto* row = new QHBoxLayout(strip);
        row->addWidget(new StoriesStack(*w.container, strip));
        row->addStretch(1);
        column->addWidget(strip);
        column->addStretch(1);
        page->resize(size);
        page->show();
        w.settle();
        const QImage image = renderPng(page, size, pictureName("stories_bar", "feed", language, dark, size));
        EXPECT_FALSE(image.isNull());
      }
    }
  }
}

// Draws one avatar, two, and a feed of four, which is cut to three avatars, in both themes.
TEST(StoriesStackPictures, Render) {
  for (const int count : {1, 2, 4}) {
    for (const bool dark : {false, true}) {
      Window w({.dark = dark, .size = {380, 120}, .pushStories = false});
      feedOf(w, count);
      // Has to come after `feedOf`, which would set Ann back to unread. Her order stays at 100, so
      // the first avatar is the read one and those behind it are unread.
      test::StandInAccounts::apply(*w.account,
                                   fixtures::StoryFixture::activeStoriesUpdate(Window::kAnn, {1, 2}, 2, 100, 0));
      w.settle();
      auto* strip = new QWidget(w.navigator->home());
      auto* row = new QHBoxLayout(strip);
      row->addWidget(new StoriesStack(*w.container, strip));
      row->addStretch(1);
      strip->resize(380, 64);
      strip->show();
      w.settle();
      const QString what = QStringLiteral("stack%1").arg(count);
      const QImage image = renderPng(strip, QSize(380, 64),
                                     pictureName("stories_stack", what.toLatin1().constData(), "en", dark, {380, 64}));
      EXPECT_FALSE(image.isNull());
    }
  }
}

}  // namespace
}  // namespace norvel::testing
