#include "app/features/home/chat_list_view.h"

#include "app/features/home/archive_screen.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/chat_tile_delegate.h"
#include "app/features/home/home_list_window.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/avatar_pictures.h"
#include "support/log_capture.h"

#include <QListView>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

std::size_t count(const std::vector<std::string>& keys, const std::string& key) {
  return static_cast<std::size_t>(std::count(keys.begin(), keys.end(), key));
}

// The first page goes out after the first frame, not at construction; the next one only
// when the rows end less than 800 px below the window; never two at once.
TEST(ChatListView, PagesAfterTheFirstFrameAndUnderEightHundredPixelsOneAtATime) {
  HomeListWindow w;
  w.settle();
  const std::size_t before = count(w.loadChatsLists(), "main");  // the account's own first page
  auto* view = new ChatListView(*w.container, QStringLiteral("main"), true);
  w.settle();
  EXPECT_EQ(w.loadChatsLists().size(), before) << "nothing before the first frame";

  w.show(view);
  ASSERT_EQ(count(w.loadChatsLists(), "main"), before + 1);
  EXPECT_FALSE(view->isLoading());
  const int rows = view->model()->chatCount();
  EXPECT_GT(rows, 100);
  EXPECT_GE(view->remainingBelow(), ChatListView::kLoadAhead) << "the rows reach far below the window";

  // Scrolling to just above the 800 px mark asks nothing; below it, one page.
  QScrollBar* bar = view->list()->verticalScrollBar();
  bar->setValue(bar->maximum() - ChatListView::kLoadAhead - 10);
  w.settle();
  EXPECT_EQ(count(w.loadChatsLists(), "main"), before + 1);
  bar->setValue(bar->maximum() - ChatListView::kLoadAhead + 10);
  EXPECT_TRUE(view->isLoading());
  view->loadMore();  // a second ask while the page is in flight is dropped
  view->checkFill();
  w.settle();
  EXPECT_EQ(count(w.loadChatsLists(), "main"), before + 2);
  EXPECT_GT(view->model()->chatCount(), rows);
}

// A list of nothing yet shows the spinner while the main list may still bring chats, then
// "no_chats" once TDLib answered 404; the filtered keys page the main list, never the archive.
TEST(ChatListView, AnEmptyFilteredListPagesTheMainListToItsEndThenShowsTheEmptyState) {
  HomeListWindow w;
  auto* view = new ChatListView(*w.container, QStringLiteral("hidden"), false);
  w.navigator->setHome(view);
  w.resize({480, 800});
  w.window->show();
  spinEvents(2);
  EXPECT_EQ(view->shown(), ChatListView::Shown::Spinner);
  w.settle(20);
  const auto lists = w.loadChatsLists();
  EXPECT_EQ(count(lists, "archive"), 0u) << "the hidden list pages the main list only";
  EXPECT_TRUE(w.account->isListFullyLoaded(*chatListFromKey("main")));
  EXPECT_EQ(view->shown(), ChatListView::Shown::Empty);
  EXPECT_FALSE(view->isLoading());
}

// Type tabs and the hidden list whose first pages match too few chats to fill the window
// keep loading without any scroll until the window is full or the main list ended.
TEST(ChatListView, FilteredListsThatDoNotFillTheWindowKeepLoadingTheMainList) {
  struct Case {
    const char* key;
    bool hideSome;
    bool sparse;  // the first pages match fewer chats than fill the window
  };
  for (const Case c :
       {Case{"type:bot", false, true}, Case{"type:channel", false, true}, Case{"type:group", false, true},
        Case{"type:unread", false, false}, Case{"hidden", true, true}}) {
    SCOPED_TRACE(c.key);
    HomeListWindow w;
    w.settle();
    if (c.hideSome) {
      // Two chats from the end of the main list: they come only with its last page.
      const auto& order = w.home.listOrder("main");
      w.hide({order[order.size() - 1], order[order.size() - 2]});
    }
    const std::size_t before = w.loadChatsLists().size();
    auto* view = w.showList(QString::fromLatin1(c.key));
    w.settle(30);
    const auto lists = w.loadChatsLists();
    if (c.sparse) {
      EXPECT_GT(lists.size(), before + 1) << "more than the first page";
    }
    EXPECT_GT(lists.size(), before);
    EXPECT_EQ(count(lists, "archive"), 0u);
    const bool full = w.account->isListFullyLoaded(*chatListFromKey("main"));
    EXPECT_TRUE(full || view->remainingBelow() >= ChatListView::kLoadAhead)
        << "stopped with rows ending " << view->remainingBelow() << " px below the window";
    EXPECT_FALSE(view->isLoading());
    if (c.hideSome) {
      EXPECT_EQ(view->model()->chatCount(), 2);
    }
  }
}

// A failed page of an empty list is asked again once the connection is ready again, and
// no error text is shown.
TEST(ChatListView, AFailedPageOfAnEmptyListIsAskedAgainWhenTheConnectionIsReady) {
  int answered = 0;
  bool failing = true;
  HomeListWindow w({}, [&] {
    si::TdStandIn::instance().handle("loadChats", [&](int, const Json&) -> std::optional<Json> {
      ++answered;
      if (failing) return si::error(500, "INTERNAL");
      return si::error(404, "Not Found");
    });
  });
  w.settle();
  test::LogCapture log;
  auto* view = w.showList(QStringLiteral("main"));
  w.settle(10);
  const int afterFailure = answered;
  EXPECT_TRUE(log.contains("loadChats failed: "));
  EXPECT_EQ(view->shown(), ChatListView::Shown::Spinner);
  w.settle(10);
  EXPECT_EQ(answered, afterFailure) << "a failed page is not asked again in a loop";

  failing = false;
  test::StandInAccounts::apply(*w.account, si::updateConnectionState("connectionStateConnecting"));
  w.settle();
  EXPECT_EQ(answered, afterFailure);
  test::StandInAccounts::apply(*w.account, si::updateConnectionState("connectionStateReady"));
  w.settle();
  EXPECT_EQ(answered, afterFailure + 1);
  EXPECT_EQ(view->shown(), ChatListView::Shown::Empty);
}

// The archive row comes first on "main" and counts archived chats with unread messages, not
// messages; a tap on it opens the archive page.
TEST(ChatListView, TheArchiveRowCountsChatsWithUnreadAndOpensTheArchive) {
  HomeListWindow w;
  while (test::awaitTask(w.account->loadChats(chatListFromKey("archive"), 100))) w.settle(1);
  auto* view = w.showList(QStringLiteral("main"), true);
  ASSERT_TRUE(view->model()->hasArchiveRow());
  const ChatRow& row = view->model()->rowAt(0);
  ASSERT_NE(row.archive, nullptr);
  int withUnread = 0;
  for (const std::int64_t id : w.home.listOrder("archive")) {
    if (w.home.chat(id)->value("unread_count", 0) > 0) ++withUnread;
  }
  EXPECT_EQ(row.archive->unread, withUnread);
  EXPECT_EQ(row.archive->head.size(), 4u);
  EXPECT_EQ(row.archive->head.front()->id, w.home.listOrder("archive").front());

  const QRect first = view->list()->visualRect(view->model()->index(0));
  EXPECT_EQ(first.height(), ChatListView::kRowHeight);
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, first.center());
  w.settle();
  ASSERT_EQ(w.navigator->depth(), 1);
  EXPECT_NE(dynamic_cast<ArchiveScreen*>(w.navigator->top()), nullptr);

  // The archive and folder lists never show the row.
  auto* archive = static_cast<ArchiveScreen*>(w.navigator->top());
  EXPECT_FALSE(archive->listView()->model()->hasArchiveRow());
  EXPECT_EQ(archive->listView()->listKey(), QStringLiteral("archive"));
}

// On a fresh start nothing has asked for the archive, so TDLib has told no archived chat's
// place: the main list with the archive row asks for the archive's first page itself, once,
// and the row appears; lists without the row never ask for the archive.
TEST(ChatListView, TheArchiveRowAppearsOnAFreshStartWithOnePageOfTheArchive) {
  HomeListWindow w;
  w.settle();
  ASSERT_EQ(count(w.loadChatsLists(), "archive"), 0u);
  for (const char* key : {"hidden", "type:group", "folder:1"}) {
    auto* other = w.showList(QString::fromLatin1(key));
    EXPECT_FALSE(other->model()->hasArchiveRow()) << key;
  }
  EXPECT_EQ(count(w.loadChatsLists(), "archive"), 0u);

  auto* view = w.showList(QStringLiteral("main"), true);
  ASSERT_TRUE(view->model()->hasArchiveRow());
  EXPECT_EQ(view->model()->rowAt(0).archive->head.front()->id, w.home.listOrder("archive").front());
  EXPECT_EQ(count(w.loadChatsLists(), "archive"), 1u);

  // A main list made anew (the tabs changed) finds the archived chats known and asks nothing.
  auto* again = w.showList(QStringLiteral("main"), true);
  EXPECT_TRUE(again->model()->hasArchiveRow());
  EXPECT_EQ(count(w.loadChatsLists(), "archive"), 1u);
}

// The row of the open chat is marked; clearing the open chat removes the mark.
TEST(ChatListView, TheOpenChatsRowIsMarkedUntilItCloses) {
  HomeListWindow w;
  auto* view = w.showList(QStringLiteral("main"));
  const std::int64_t chatId = view->model()->rowAt(3).id.value();
  w.container->notifier(openChatProvider).set(chatId);
  w.settle();
  for (int i = 0; i < view->model()->rowCount(); ++i) {
    EXPECT_EQ(view->model()->rowAt(i).selected, view->model()->rowAt(i).id.value() == chatId) << i;
  }
  w.container->notifier(openChatProvider).close(chatId);
  w.settle();
  for (const ChatRow& row : view->model()->rows()) EXPECT_FALSE(row.selected) << row.id.value();
}

// A burst of updates becomes one rebuild: moves and changed rows only, never a reset, and the
// scroll position stays.
TEST(ChatListView, ABurstOfPositionUpdatesIsOneRebuildOfMovesWithoutReset) {
  HomeListWindow w;
  auto* view = w.showList(QStringLiteral("main"));
  QScrollBar* bar = view->list()->verticalScrollBar();
  bar->setValue(66 * 20);
  w.settle();
  const int scrolled = bar->value();
  QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
  QSignalSpy rebuilt(view->model(), &ListModelBase::rebuilt);
  QSignalSpy moved(view->model(), &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);

  // One chat from far down rises to the top, with 30 updates of its order in one turn.
  const std::int64_t riser = view->model()->rowAt(80).id.value();
  for (int i = 1; i <= 30; ++i) {
    test::StandInAccounts::apply(
        *w.account, si::updateChatPosition(riser, {{"@type", "chatPosition"},
                                                   {"list", si::chatListMain()},
                                                   {"order", std::to_string(9'000'000'000'000'000'000LL + i)},
                                                   {"is_pinned", false}}));
  }
  w.settle();
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(rebuilt.count(), 1);
  EXPECT_EQ(moved.count(), 1);
  EXPECT_LE(changed.count(), 1);
  // Pinned chats stay above it.
  int pinned = 0;
  for (const ChatRow& row : view->model()->rows()) {
    const auto position = w.account->positionIn(*row.chat, *chatListFromKey("main"));
    if (!position || !position->isPinned) break;
    ++pinned;
  }
  EXPECT_EQ(view->model()->rowAt(pinned).id.value(), riser);
  EXPECT_EQ(bar->value(), scrolled);
}

// Rows that only move leave every row in its place (the row under a point is the row the
// model has there); a row that leaves the list shortens it by one row.
TEST(ChatListView, MovedRowsKeepEveryPlaceAndALeavingRowShortensTheList) {
  HomeListWindow w;
  auto* view = w.showList(QStringLiteral("main"));
  QListView* list = view->list();
  ChatListModel* model = view->model();
  ASSERT_GT(model->rowCount(), 80);
  const std::int64_t riser = model->rowAt(60).id.value();
  const std::int64_t sinker = model->rowAt(3).id.value();
  test::StandInAccounts::apply(*w.account, si::updateChatPosition(riser, {{"@type", "chatPosition"},
                                                                          {"list", si::chatListMain()},
                                                                          {"order", "9000000000000000001"},
                                                                          {"is_pinned", false}}));
  test::StandInAccounts::apply(
      *w.account,
      si::updateChatPosition(
          sinker, {{"@type", "chatPosition"}, {"list", si::chatListMain()}, {"order", "2"}, {"is_pinned", false}}));
  w.settle();
  list->verticalScrollBar()->setValue(ChatListView::kRowHeight * 2);
  w.settle();
  const int top = list->verticalScrollBar()->value();
  for (const int row : {0, 2, 3, 7, 60, model->rowCount() - 1}) {
    const QRect place = list->visualRect(model->index(row));
    EXPECT_EQ(place.top(), row * ChatListView::kRowHeight - top) << "row " << row;
    EXPECT_EQ(place.height(), ChatListView::kRowHeight) << "row " << row;
  }
  for (const std::int64_t id : {riser, sinker}) {
    const int row = model->rowOf(id);
    if (row * ChatListView::kRowHeight - top > list->viewport()->height()) continue;
    EXPECT_EQ(list->indexAt(list->visualRect(model->index(row)).center()).row(), row);
  }

  const int rows = model->rowCount();
  const int maximum = list->verticalScrollBar()->maximum();
  test::StandInAccounts::apply(
      *w.account,
      si::updateChatPosition(
          riser, {{"@type", "chatPosition"}, {"list", si::chatListMain()}, {"order", "0"}, {"is_pinned", false}}));
  w.settle();
  ASSERT_EQ(model->rowCount(), rows - 1);
  EXPECT_EQ(model->rowOf(riser), -1);
  EXPECT_EQ(list->verticalScrollBar()->maximum(), maximum - ChatListView::kRowHeight);
}

// One merged rebuild of a burst of changes in one turn: chats from far down rise, one from the
// top sinks, one stays put with new unread messages. The rows end in the account's order, each
// pointing to the chat object the account holds now, and the rows that changed are signalled.
TEST(ChatListView, ABurstOfMixedUpdatesEndsInTheAccountsOrder) {
  HomeListWindow w;
  auto* view = w.showList(QStringLiteral("main"));
  ChatListModel* model = view->model();
  ASSERT_GT(model->rowCount(), 120);
  const auto main = chatListFromKey("main");
  auto unpinned = [&](int from) {
    for (int row = from; row < model->rowCount(); ++row) {
      const auto position = w.account->positionIn(*model->rowAt(row).chat, *main);
      if (position && !position->isPinned) return row;
    }
    return -1;
  };
  const int first = unpinned(0);
  ASSERT_GE(first, 0);
  const std::int64_t sinker = model->rowAt(first).id.value();
  const std::int64_t unread = model->rowAt(unpinned(first + 5)).id.value();
  const std::vector<std::int64_t> risers = {model->rowAt(unpinned(40)).id.value(),
                                            model->rowAt(unpinned(90)).id.value(),
                                            model->rowAt(unpinned(110)).id.value()};
  QSignalSpy rebuilt(model, &ListModelBase::rebuilt);
  QSignalSpy resets(model, &QAbstractItemModel::modelReset);
  QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
  std::int64_t order = 9'000'000'000'000'000'000LL;
  for (const std::int64_t riser : risers) {
    test::StandInAccounts::apply(*w.account, si::updateChatPosition(riser, {{"@type", "chatPosition"},
                                                                            {"list", si::chatListMain()},
                                                                            {"order", std::to_string(++order)},
                                                                            {"is_pinned", false}}));
  }
  test::StandInAccounts::apply(
      *w.account,
      si::updateChatPosition(
          sinker, {{"@type", "chatPosition"}, {"list", si::chatListMain()}, {"order", "1"}, {"is_pinned", false}}));
  test::StandInAccounts::apply(*w.account, si::updateChatReadInbox(unread, 0, 7));
  w.settle();
  EXPECT_EQ(rebuilt.count(), 1);
  EXPECT_EQ(resets.count(), 0);

  const ChatListSnapshot listed = w.account->chatList(*main);
  ASSERT_EQ(static_cast<std::size_t>(model->rowCount()), listed.size());
  for (int row = 0; row < model->rowCount(); ++row) {
    ASSERT_EQ(model->rowAt(row).chat, listed[static_cast<std::size_t>(row)].get()) << "row " << row;
  }
  // The last riser leads the unpinned chats, the sinker is last, the read chat shows its count.
  EXPECT_EQ(model->rowAt(first).id.value(), risers.back());
  EXPECT_EQ(model->rowAt(model->rowCount() - 1).id.value(), sinker);
  const int unreadRow = model->rowOf(unread);
  ASSERT_GE(unreadRow, 0);
  EXPECT_EQ(model->rowAt(unreadRow).chat->unreadCount, 7);
  bool signalled = false;
  for (const QList<QVariant>& change : changed) {
    const int top = change.at(0).toModelIndex().row();
    const int bottom = change.at(1).toModelIndex().row();
    if (top <= unreadRow && unreadRow <= bottom) signalled = true;
  }
  EXPECT_TRUE(signalled);
}

// Holds the avatar decoding threads until released, so a test sees the rows before their
// photos are in.
class HeldDecodes {
 public:
  HeldDecodes() {
    for (int i = 0; i < AvatarPictures::pool().maxThreadCount(); ++i) {
      AvatarPictures::pool().start([this] { gate_.acquire(); });
    }
  }
  ~HeldDecodes() { release(); }
  void release() {
    if (released_) return;
    released_ = true;
    gate_.release(AvatarPictures::pool().maxThreadCount());
    AvatarPictures::pool().waitForDone();
  }

 private:
  QSemaphore gate_;
  bool released_ = false;
};

// Photos are decoded off the UI thread: the first frames paint without them (the initials),
// each picture is decoded once however often its row paints meanwhile, and the row of a chat
// repaints by itself when its photo is in.
TEST(ChatListView, ARowPaintsItsPhotoOnceDecodedOffTheUiThread) {
  HomeListWindow w;
  HeldDecodes held;
  ChatListView* view = w.showList(QStringLiteral("main"));
  const AvatarPictures& pictures = view->delegate()->avatarPictures();
  int row = -1;  // the first row whose chat shows a photo
  for (int i = 0; i < 8 && row < 0; ++i) {
    const ChatRow& r = view->model()->rowAt(i);
    if (r.chat && r.chat->photo && !w.account->isSavedMessages(*r.chat)) row = i;
  }
  ASSERT_GE(row, 0);
  QWidget* viewport = view->list()->viewport();
  const QRect rect = view->list()->visualRect(view->model()->index(row));
  const QRect avatar(rect.left() + 10 + 12, rect.top() + rect.height() / 2 - 12, 24, 24);

  const int started = pictures.decodesStarted();
  EXPECT_GT(started, 0);
  EXPECT_EQ(pictures.decodesRunning(), started);
  const QImage initials = viewport->grab(avatar).toImage();
  viewport->repaint();
  EXPECT_EQ(pictures.decodesStarted(), started) << "a picture on its way is not asked for twice";

  struct Paints : QObject {
    std::vector<QRect> regions;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->rect());
      return false;
    }
  } paints;
  viewport->installEventFilter(&paints);
  held.release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pictures.decodesRunning() == 0; }, 5000));
  spinEvents();
  viewport->removeEventFilter(&paints);
  EXPECT_TRUE(std::any_of(paints.regions.begin(), paints.regions.end(), [&](const QRect& painted) {
    return painted.contains(avatar);
  })) << "the row repaints when its photo is in";

  const QImage photo = viewport->grab(avatar).toImage();
  EXPECT_GT(differingPixels(initials, photo), avatar.width() * avatar.height() / 4)
      << "the photo replaced the initials";
  viewport->repaint();
  EXPECT_EQ(pictures.decodesStarted(), started) << "one decode per picture";
}

// A row's photo decodes only if the row is still in sight a frame after it first painted: a chat
// that rises and is pushed out of the window by the next burst before then decodes nothing, and
// decodes once it rises and stays.
TEST(ChatListView, ARowCarriedOutOfSightWithinAFrameDecodesNoPhoto) {
  HomeListWindow w;
  ChatListView* view = w.showList(QStringLiteral("main"));
  const AvatarPictures& pictures = view->delegate()->avatarPictures();
  QWidget* viewport = view->list()->viewport();
  std::int64_t riser = 0;  // a chat with a photo far below the window
  for (int i = 30; i < view->model()->rowCount() && riser == 0; ++i) {
    const ChatRow& r = view->model()->rowAt(i);
    if (r.chat && r.chat->photo && !w.account->isSavedMessages(*r.chat)) riser = r.id.value();
  }
  ASSERT_NE(riser, 0);
  std::vector<std::int64_t> others;  // the next burst: 20 more chats from below the window
  for (int i = 40; static_cast<int>(others.size()) < 20 && i < view->model()->rowCount(); ++i) {
    if (view->model()->rowAt(i).id.value() != riser) others.push_back(view->model()->rowAt(i).id.value());
  }
  ASSERT_EQ(others.size(), 20U);
  std::int64_t order = 9'000'000'000'000'000'000LL;
  const auto rise = [&](std::int64_t chat) {
    test::StandInAccounts::apply(*w.account, si::updateChatPosition(chat, {{"@type", "chatPosition"},
                                                                           {"list", si::chatListMain()},
                                                                           {"order", std::to_string(++order)},
                                                                           {"is_pinned", false}}));
    EndOfTurnQueue::current().drain();
  };
  const auto shown = [&](std::int64_t chat) {
    return view->delegate()->isShown(ChatId(chat));
  };

  const int before = pictures.decodesStarted();
  rise(riser);
  view->model()->rebuildNow();
  viewport->repaint();
  ASSERT_TRUE(shown(riser));
  EXPECT_EQ(pictures.decodesStarted(), before) << "nothing decodes at the first paint";
  // The next burst pushes it out of the window before a frame passed.
  for (const std::int64_t other : others) rise(other);
  view->model()->rebuildNow();
  ASSERT_FALSE(shown(riser));
  w.td.clock.advance(ChatTileDelegate::kPictureAfter);
  EXPECT_EQ(pictures.decodesStarted(), before) << "a row gone within a frame decodes nothing";

  rise(riser);
  view->model()->rebuildNow();
  viewport->repaint();
  w.td.clock.advance(ChatTileDelegate::kPictureAfter);
  ASSERT_TRUE(shown(riser));
  EXPECT_GT(pictures.decodesStarted(), before) << "a row still in sight decodes its photo";
}

// A chat without a photo shows its initials: a new title shows new initials at once, and the
// old title again paints the very picture it painted first (the kept circles and runs are
// keyed by what they show).
TEST(ChatListView, ARenamedChatWithoutAPhotoShowsItsNewInitials) {
  HomeListWindow w;
  ChatListView* view = w.showList(QStringLiteral("main"));
  int row = -1;
  for (int i = 0; i < 8 && row < 0; ++i) {
    const ChatRow& r = view->model()->rowAt(i);
    if (r.chat && !r.chat->photo && !w.account->isSavedMessages(*r.chat)) row = i;
  }
  ASSERT_GE(row, 0) << "the fixture shows a chat without a photo in the first rows";
  const std::int64_t chatId = view->model()->rowAt(row).id.value();
  const std::string title = view->model()->rowAt(row).chat->title;
  QWidget* viewport = view->list()->viewport();
  auto avatar = [&] {
    viewport->repaint();
    const int at = view->model()->rowOf(chatId);
    return viewport->grab(ChatTileDelegate::avatarRect(view->list()->visualRect(view->model()->index(at))).toRect())
        .toImage();
  };
  auto rename = [&](const std::string& to) {
    test::StandInAccounts::apply(*w.account, Json{{"@type", "updateChatTitle"}, {"chat_id", chatId}, {"title", to}});
    w.settle();
  };
  const QImage before = avatar();
  rename(title.rfind("Wq", 0) == 0 ? "Mz Kx" : "Wq Zx");
  const QImage renamed = avatar();
  EXPECT_GT(differingPixels(before, renamed), 20) << "new initials";
  rename(title);
  EXPECT_EQ(differingPixels(before, avatar()), 0) << "the first title's initials again";
}

// A list destroyed while its photos are still decoding drops them: nothing reaches it.
TEST(ChatListView, AListGoneWhileItsPhotosDecodeDropsThem) {
  HomeListWindow w;
  HeldDecodes held;
  QPointer<ChatListView> view = w.showList(QStringLiteral("main"), false, {480, 1600});
  EXPECT_GT(view->delegate()->avatarPictures().decodesRunning(), 0);
  w.navigator->setHome(new QWidget);  // the list goes at the end of this turn
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(view.isNull());
  held.release();
  spinEvents();
  EXPECT_EQ(AvatarPictures::pool().activeThreadCount(), 0);
}

}  // namespace
}  // namespace norvel::testing
