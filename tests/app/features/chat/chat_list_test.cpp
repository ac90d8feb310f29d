#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/chat/message_list_view.h"
#include "app/l10n/text_table.h"
#include "app/widgets/ui_theme.h"

#include <QAbstractAnimation>
#include <QDateTime>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

bool holdsSponsoredRow(const ChatMessageModel& model) {
  for (int r = 0; r < model.rowCount(); ++r) {
    if (model.rowAt(r).kind == MessageRow::Kind::Sponsored) return true;
  }
  return false;
}

// The loaded messages are one unbroken stretch of the chat's ids (the fixture numbers them 1, 2, ...).
void expectNoGap(const ChatHistory& history) {
  const auto& messages = history.messages();
  for (std::size_t i = 1; i < messages.size(); ++i) {
    ASSERT_EQ(messages[i - 1]->id >> 20, (messages[i]->id >> 20) + 1) << "a gap after " << (messages[i]->id >> 20);
  }
}

// A channel's sponsored message is the last row only while the newest messages are loaded:
// opened at an old post it is absent through every newer page, and back with the newest one.
TEST(ChatList, TheSponsoredRowOnlyWhileNoNewerPageIsLeft) {
  for (const int pageCap : {0, 7}) {
    SCOPED_TRACE(pageCap);
    ChatWindow w;
    const std::int64_t channel = w.pickChannel();
    ASSERT_NE(channel, 0);
    for (std::int64_t n = 1; n <= 160; ++n) {
      w.history.messages[channel].push_back(
          si::message({.id = serverId(n),
                       .chatId = channel,
                       .senderChatId = channel,
                       .date = localTime(10, 9, 0) + static_cast<std::int32_t>(n * 60),
                       .isChannelPost = true,
                       .text = "post " + std::to_string(n)}));
    }
    w.history.sponsored[channel] = {si::sponsoredMessage(77, "Try the new app", "The app")};
    w.history.pageCap = pageCap;
    w.installHistory();

    ChatScreen* screen = w.openScreen(channel);
    w.settle(4);
    ChatMessageModel& model = *screen->model();
    ASSERT_FALSE(screen->history().hasNewer());
    ASSERT_GT(model.rowCount(), 0);
    EXPECT_EQ(model.rowAt(model.rowCount() - 1).kind, MessageRow::Kind::Sponsored);
    EXPECT_EQ(model.rowAt(model.rowCount() - 1).id, -77);

    auto jump = screen->jumpTo(MessageId(serverId(20)));
    w.settle(4);
    ASSERT_TRUE(screen->history().hasNewer());
    QScrollBar* bar = screen->list()->verticalScrollBar();
    // Rounds enough for a busy machine, where a page may take several rounds to come.
    for (int i = 0; i < 400 && screen->history().hasNewer(); ++i) {
      EXPECT_FALSE(holdsSponsoredRow(model)) << "with newer pages left, after " << i << " scrolls";
      screen->list()->layoutNow();
      bar->setValue(bar->maximum());
      w.settle(2);
    }
    ASSERT_FALSE(screen->history().hasNewer());
    EXPECT_EQ(screen->history().messages().front()->id, serverId(160));
    EXPECT_EQ(model.rowAt(model.rowCount() - 1).kind, MessageRow::Kind::Sponsored);
    expectNoGap(screen->history());
  }
}

// Opened with unread messages, the list loads around the last read one and puts the
// "unread_messages" strip above the first incoming message after it, also when TDLib answers
// short pages (which may end before the last read message); it stays there through older
// pages and new messages.
TEST(ChatList, TheUnreadStripSitsAboveTheFirstUnreadMessage) {
  struct Case {
    const char* name;
    int pageCap;
    bool outgoingAfterRead;  // the message right after the last read one is the user's own
  };
  for (const Case& c : {Case{"full pages", 0, false}, Case{"pages of 7", 7, false}, Case{"pages of 3", 3, false},
                        Case{"own message first", 7, true}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    const std::int64_t other = w.person(0);
    for (std::int64_t n = 1; n <= 120; ++n) {
      const bool mine = c.outgoingAfterRead && n == 81;
      w.history.messages[chat].push_back(si::message({.id = serverId(n),
                                                      .chatId = chat,
                                                      .senderUserId = mine ? w.home.myId() : other,
                                                      .date = localTime(10, 8, 0) + static_cast<std::int32_t>(n * 60),
                                                      .isOutgoing = mine,
                                                      .text = "m " + std::to_string(n)}));
    }
    w.history.pageCap = c.pageCap;
    w.installHistory();
    w.markRead(chat, serverId(80), 40);
    ChatScreen* screen = w.openScreen(chat);
    w.settle(6);
    const std::int64_t expected = serverId(c.outgoingAfterRead ? 82 : 81);
    ASSERT_EQ(screen->history().firstUnreadId(), std::optional<std::int64_t>(expected));
    auto stripRows = [&] {
      std::vector<std::int64_t> ids;
      for (int r = 0; r < screen->model()->rowCount(); ++r) {
        if (screen->model()->rowAt(r).unreadStrip) ids.push_back(screen->model()->rowAt(r).id);
      }
      return ids;
    };
    EXPECT_EQ(stripRows(), std::vector<std::int64_t>{expected});
    expectNoGap(screen->history());

    // Older pages and a new message leave the strip where it is.
    QScrollBar* bar = screen->list()->verticalScrollBar();
    for (int i = 0; i < 3; ++i) {
      bar->setValue(0);
      w.settle(2);
    }
    test::StandInAccounts::apply(*w.account, {{"@type", "updateNewMessage"},
                                              {"message", si::message({.id = serverId(121),
                                                                       .chatId = chat,
                                                                       .senderUserId = other,
                                                                       .date = localTime(10, 11, 0),
                                                                       .text = "new"})}});
    w.settle(2);
    EXPECT_EQ(stripRows(), std::vector<std::int64_t>{expected});
    expectNoGap(screen->history());
  }
}

// A chat opened with unread messages fills the view from the history it has, also when TDLib
// answers short pages: no empty band above messages that exist, the newest at the bottom. A history shorter than the view (one message, though the chat counts six unread)
// sits at the bottom, the room above it empty.
TEST(ChatList, AChatOpensFilledAndAShortOneSitsAtTheBottom) {
  struct Case {
    const char* name;
    int read;    // messages up to the last read one
    int unread;  // messages after it
    int pageCap;
    bool fills;
  };
  for (const Case& c : {Case{"six unread after forty, pages of two", 40, 6, 2, true},
                        Case{"six unread after forty, pages of four", 40, 6, 4, true},
                        Case{"one message of six unread", 0, 1, 0, false}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    const std::int64_t other = w.person(0);
    const int total = c.read + c.unread;
    for (std::int64_t n = 1; n <= total; ++n) {
      w.history.messages[chat].push_back(si::message({.id = serverId(n),
                                                      .chatId = chat,
                                                      .senderUserId = other,
                                                      .date = localTime(10, 8, 0) + static_cast<std::int32_t>(n * 60),
                                                      .text = "m " + std::to_string(n)}));
    }
    w.history.pageCap = c.pageCap;
    w.installHistory();
    w.markRead(chat, serverId(c.read > 0 ? c.read : total - 1), 6, true);
    ChatScreen* screen = w.openScreen(chat);
    MessageListView* list = screen->list();
    // A page a round, until the list has its room above filled or the history has no more.
    for (int i = 0; i < 60 && (screen->history().loading() ||
                               (screen->history().hasOlder() && list->extentAbove() < ChatScreen::kOlderExtent));
         ++i) {
      w.settle(1);
    }
    w.settle(2);
    list->layoutNow();
    ASSERT_FALSE(screen->history().messages().empty());
    const int newest = screen->model()->rowOfMessage(serverId(total));
    ASSERT_GE(newest, 0);
    const QRect last = list->visualRect(screen->model()->index(newest));
    const int bottom = list->viewport()->height();
    EXPECT_TRUE(list->atBottom());
    EXPECT_LE(last.bottom(), bottom);
    EXPECT_GE(last.bottom(), bottom - 40) << "the newest message stands at the bottom";
    if (c.fills) {
      EXPECT_EQ(list->viewport()->geometry().top(), 0) << "an empty band above messages that exist";
      EXPECT_TRUE(list->indexAt(QPoint(list->viewport()->width() / 2, 2)).isValid()) << "nothing at the top";
    } else {
      EXPECT_GT(list->viewport()->geometry().top(), 0);
    }
  }
}

// The day pills' words are kept for the local day they were worked out in: past midnight an open
// chat's pills read as those of a chat opened then ("today" becomes "yesterday", "yesterday" a date).
// The chat's list as shown, without the senders' avatars at the left: a photo shows once its
// download has come, which load may put before or after the shot.
QImage listBesideAvatars(ChatScreen* screen) {
  constexpr int kAvatarColumn = 48;
  const QImage shot = screen->list()->viewport()->grab().toImage();
  return shot.copy(kAvatarColumn, 0, shot.width() - kAvatarColumn, shot.height());
}

TEST(ChatList, DayPillsReadTheirDayAgainAfterMidnight) {
  const auto shownAt = [](std::chrono::milliseconds wallShift, ChatScreen** keep, std::unique_ptr<ChatWindow>& w) {
    w = std::make_unique<ChatWindow>();
    const std::int64_t chat = w->pickChat("chatTypeBasicGroup");
    const std::int64_t other = w->person(0);
    const auto nowSeconds = static_cast<std::int32_t>(w->td.clock.wallMs() / 1000);
    for (std::int64_t n = 1; n <= 6; ++n) {
      // Three messages a day ago, three an hour ago.
      const std::int32_t date = nowSeconds - (n <= 3 ? 86'400 : 3'600) + static_cast<std::int32_t>(n * 60);
      w->history.messages[chat].push_back(si::message(
          {.id = serverId(n), .chatId = chat, .senderUserId = other, .date = date, .text = "m " + std::to_string(n)}));
    }
    w->installHistory();
    w->td.clock.setWallBy(wallShift);
    ChatScreen* screen = w->openScreen(chat);
    w->settle(4);
    if (keep != nullptr) *keep = screen;
    return listBesideAvatars(screen);
  };
  std::unique_ptr<ChatWindow> first;
  ChatScreen* open = nullptr;
  const QImage before = shownAt(std::chrono::milliseconds(0), &open, first);
  const std::int64_t wallMs = first->td.clock.wallMs();
  const QDate today = QDateTime::fromMSecsSinceEpoch(wallMs).date();
  const auto toNextDay =
      std::chrono::milliseconds(today.addDays(1).startOfDay().toMSecsSinceEpoch() - wallMs) + std::chrono::hours(1);
  first->td.clock.setWallBy(toNextDay);
  open->list()->viewport()->update();
  first->settle(2);
  const QImage after = listBesideAvatars(open);

  std::unique_ptr<ChatWindow> second;
  const QImage fresh = shownAt(toNextDay, nullptr, second);
  EXPECT_NE(before, fresh) << "the pills read another day";
  EXPECT_EQ(after, fresh);
}

// The day pills are laid out once for every chat: a chat opened after another with the same
// days draws the pills laid out for the first, drawn the same; a change of the fonts lays them
// out again.
TEST(ChatList, DayPillsAreLaidOutOnceForEveryChat) {
  const auto shown = [](int skip, std::unique_ptr<ChatWindow>& w) {
    w = std::make_unique<ChatWindow>();
    const std::int64_t chat = w->pickChat("chatTypeBasicGroup", skip);
    const std::int64_t other = w->person(0);
    for (std::int64_t n = 1; n <= 6; ++n) {
      // Two days, three messages each.
      const std::int32_t date = localTime(10, 8, 0) + static_cast<std::int32_t>((n <= 3 ? 0 : 86'400) + n * 60);
      w->history.messages[chat].push_back(si::message(
          {.id = serverId(n), .chatId = chat, .senderUserId = other, .date = date, .text = "m " + std::to_string(n)}));
    }
    w->installHistory();
    ChatScreen* screen = w->openScreen(chat);
    w->settle(4);
    return listBesideAvatars(screen);
  };
  // The pills earlier tests laid out go.
  Q_EMIT qGuiApp->fontDatabaseChanged();
  std::unique_ptr<ChatWindow> first;
  const std::uint64_t before = ChatMessageDelegate::dayPillsLaidOut();
  const QImage one = shown(0, first);
  const std::uint64_t afterFirst = ChatMessageDelegate::dayPillsLaidOut();
  EXPECT_GE(afterFirst - before, 2u) << "the two days' pills";
  std::unique_ptr<ChatWindow> second;
  const QImage two = shown(1, second);
  EXPECT_EQ(ChatMessageDelegate::dayPillsLaidOut(), afterFirst) << "the second chat laid its pills out again";
  EXPECT_EQ(one, two);

  Q_EMIT qGuiApp->fontDatabaseChanged();
  second->settle(1);
  const QImage again = shown(1, second);
  EXPECT_GT(ChatMessageDelegate::dayPillsLaidOut(), afterFirst) << "pills kept over a change of the fonts";
  EXPECT_EQ(again, two);
}

// A chat screen made ahead of the tap on a chat readies, while the loop is idle, what its rows
// read once per process: the first chats opened after it, one of each kind (their bubbles, service lines,
// media, calls and footers), read no part of the interface texts that it did not read. (Its own
// suite: a process of its own, where earlier tests read nothing.)
TEST(ChatRowsAhead, TheFirstChatsOpenedReadNoTextsTheListMadeAheadLeftUnread) {
  ChatWindow w;
  // Made ahead as the chat list makes it: the screen readies its own texts, its list the rows'.
  ChatScreen* ahead = ChatScreen::makeUnbound(*w.container, w.window.get());
  ahead->prepareFirstPaint();
  w.settle();
  EXPECT_FALSE(ChatMessageDelegate::prepareNext(themeOf(w.window.get()), stringsOf(w.window.get())))
      << "the steps ended";
  const std::size_t read = TextTable::builtIn().partsRead();
  const std::int64_t chats[] = {w.pickChat("chatTypeBasicGroup"), w.pickChat("chatTypeSupergroup"), w.pickChannel(),
                                w.privateChat(true).first, w.person(8), w.person(9), w.home.myId()};
  for (const std::int64_t chat : chats) {
    ChatScreen* screen = w.openScreen(chat);
    w.settle(4);
    ASSERT_GT(screen->model()->rowCount(), 0) << chat;
    EXPECT_EQ(TextTable::builtIn().partsRead(), read) << "chat " << chat;
  }
}

// A jump to a message that TDLib answers with a short page of newer messages still finds it.
TEST(ChatList, AJumpFindsTheMessageWhenThePageIsShort) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 200);
  w.history.pageCap = 7;
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  auto jump = screen->jumpTo(MessageId(serverId(40)));
  w.settle(3);
  EXPECT_EQ(screen->highlightId(), std::optional<MessageId>(serverId(40)));
  EXPECT_GE(screen->history().indexOf(serverId(40)), 0);
  expectNoGap(screen->history());
}

// However fast the list is scrolled, one history request is on its way at a time, and each
// page is asked for once.
TEST(ChatList, OneHistoryRequestAtATimeWhileScrollingFast) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 600);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  w.settle(4);
  const std::size_t before = w.historyRequests(chat).size();
  // From now on the test answers the pages itself.
  w.td.standIn().handle("getChatHistory", [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
  w.td.standIn().on("getChatHistory").hold();
  QScrollBar* bar = screen->list()->verticalScrollBar();
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    for (int flick = 0; flick < 20; ++flick) {
      bar->setValue(flick % 2 == 0 ? 0 : std::min(bar->maximum(), 300));
      w.settle(1);
    }
    const auto held = w.td.standIn().requests(0, "getChatHistory");
    ASSERT_EQ(held.size(), before + static_cast<std::size_t>(page) + 1) << "requests while one was on its way";
    w.td.standIn().reply(held.back(), w.history.page(held.back().request));
    w.settle(2);
  }
  const auto requests = w.historyRequests(chat);
  std::set<std::pair<std::int64_t, int>> distinct(requests.begin(), requests.end());
  EXPECT_EQ(distinct.size(), requests.size());
  expectNoGap(screen->history());
}

// An older page comes above the rows shown and is measured over the following turns: through
// every turn the row at the top stays where it was and no row on screen is laid out at an
// estimate; once the estimates are gone every row has the height its content measures, a row
// edited while it held an estimate included.
TEST(ChatList, AnOlderPageIsMeasuredInSlicesAndTheViewStays) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  const std::int64_t other = w.person(0);
  const std::string longer =
      "a longer message that wraps over several lines of its bubble at this width, so that its height is "
      "far from the height of a message of one line";
  for (std::int64_t n = 1; n <= 400; ++n) {
    const bool mine = n % 3 == 0;
    w.history.messages[chat].push_back(si::message({.id = serverId(n),
                                                    .chatId = chat,
                                                    .senderUserId = mine ? w.home.myId() : other,
                                                    .date = localTime(10, 8, 0) + static_cast<std::int32_t>(n * 60),
                                                    .isOutgoing = mine,
                                                    .text = n % 4 == 0 ? longer : "m " + std::to_string(n)}));
  }
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  w.settle(6);
  MessageListView* list = screen->list();
  ChatMessageModel& model = *screen->model();
  auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  ASSERT_TRUE(screen->history().hasOlder());
  list->layoutNow();
  const std::size_t loaded = screen->history().messages().size();

  // Near the top: the next older page is asked for.
  list->verticalScrollBar()->setValue(ChatScreen::kOlderExtent / 2);
  list->layoutNow();
  const QModelIndex top = list->indexAt(QPoint(0, 0));
  ASSERT_TRUE(top.isValid());
  const std::int64_t topId = model.rowAt(top.row()).id;
  ASSERT_NE(topId, MessageRow::kLoadingId);
  const int topAt = list->visualRect(top).top();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->history().messages().size() > loaded; }, 5000));

  const auto estimatedRows = [&] {
    std::vector<int> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
      if (delegate->estimated(model.index(r))) rows.push_back(r);
    }
    return rows;
  };
  int turnsWithEstimates = 0;
  std::int64_t edited = 0;
  for (int turn = 0; turn < 200; ++turn) {
    SCOPED_TRACE(turn);
    // As a paint does: what is owed is laid out first.
    list->layoutNow();
    const int row = model.rowOf(topId);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->visualRect(model.index(row)).top(), topAt) << "the row at the top moved";
    for (int r = 0; r < model.rowCount(); ++r) {
      if (!list->visualRect(model.index(r)).intersects(list->viewport()->rect())) continue;
      EXPECT_FALSE(delegate->estimated(model.index(r))) << "row " << r << " is shown at an estimate";
    }
    const std::vector<int> estimated = estimatedRows();
    if (estimated.empty()) break;
    ++turnsWithEstimates;
    if (edited == 0) {
      // An estimated row's text edited: a short one grows, a long one shrinks.
      const MessageRow& target = model.rowAt(estimated.front());
      ASSERT_TRUE(target.message);
      edited = target.id;
      const bool wasLong = (edited >> 20) % 4 == 0;
      test::StandInAccounts::apply(
          *w.account,
          {{"@type", "updateMessageContent"},
           {"chat_id", chat},
           {"message_id", edited},
           {"new_content",
            {{"@type", "messageText"},
             {"text",
              {{"@type", "formattedText"}, {"text", wasLong ? "short" : longer}, {"entities", Json::array()}}}}}});
    }
    QCoreApplication::processEvents();
  }
  EXPECT_GT(turnsWithEstimates, 1) << "the page was measured in one go";
  EXPECT_NE(edited, 0);
  EXPECT_TRUE(estimatedRows().empty());

  // Every row as tall as its content measures now.
  list->layoutNow();
  std::vector<int> laidOut;
  for (int r = 0; r < model.rowCount(); ++r) laidOut.push_back(list->visualRect(model.index(r)).height());
  delegate->setExactRows(0, model.rowCount());
  delegate->forgetAll();
  QStyleOptionViewItem option;
  option.widget = list;
  for (int r = 0; r < model.rowCount(); ++r) {
    EXPECT_EQ(laidOut[static_cast<std::size_t>(r)], delegate->sizeHint(option, model.index(r)).height())
        << "row " << r << (model.rowAt(r).id == edited ? " (the edited one)" : "");
  }
}

// The list's first painted frame with the newest message in it, as the viewport painted it: the
// message rows measured then (the rest hold an estimate) and the place of each row shown.
class FirstRowsFrame final : public QObject {
 public:
  FirstRowsFrame(ChatScreen& screen, std::int64_t newestId) : screen_(screen), newestId_(newestId) {
    screen.list()->viewport()->installEventFilter(this);
  }

  bool painted() const { return painted_; }
  int measured() const { return measured_; }
  std::uint64_t built() const { return built_; }
  // The message rows shown, lowest last, in the list's coordinates.
  const std::vector<std::pair<std::int64_t, QRect>>& shown() const { return shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (painted_ || event->type() != QEvent::Paint || screen_.model() == nullptr ||
        screen_.model()->rowOfMessage(newestId_) < 0)
      return false;
    // Painted through the view as it would have been, then looked at.
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    painted_ = true;
    MessageListView* list = screen_.list();
    const auto* delegate = dynamic_cast<const ChatMessageDelegate*>(list->itemDelegate());
    const ChatMessageModel& model = *screen_.model();
    built_ = delegate != nullptr ? delegate->bubblesBuilt() : 0;
    for (int r = 0; r < model.rowCount(); ++r) {
      const QModelIndex index = model.index(r);
      if (model.rowAt(r).kind == MessageRow::Kind::Message && delegate != nullptr && !delegate->estimated(index))
        ++measured_;
      const QRect rect = list->visualRect(index);
      if (model.rowAt(r).kind == MessageRow::Kind::Message && rect.intersects(list->viewport()->rect())) {
        shown_.emplace_back(model.rowAt(r).id, rect.translated(list->viewport()->pos()));
        EXPECT_FALSE(delegate != nullptr && delegate->estimated(index)) << "row " << r << " is shown at an estimate";
      }
    }
    return true;
  }

 private:
  ChatScreen& screen_;
  std::int64_t newestId_;
  bool painted_ = false;
  int measured_ = 0;
  std::uint64_t built_ = 0;
  std::vector<std::pair<std::int64_t, QRect>> shown_;
};

// A chat opens at its newest message measuring only the rows its first frame shows, from the
// newest up, and a margin: the rest of the page is measured over the turns that follow, and
// through them every row shown at the first frame stays where it was, with the newest at the
// bottom.
TEST(ChatList, TheFirstFrameMeasuresTheRowsItShows) {
  const std::string longer =
      "a longer message that wraps over several lines of its bubble at this width, so that its height is "
      "far from the height of a message of one line, and more words so that it wraps at the wide size too";
  struct Case {
    const char* name;
    int messages;
    int longEvery;  // every n-th message is long (0: none)
    QSize size;
  };
  for (const Case& c : {Case{"one-line texts", 120, 0, {480, 800}}, Case{"long texts", 120, 1, {480, 800}},
                        Case{"every third long, wide", 120, 3, {1280, 800}},
                        Case{"a chat shorter than the window", 4, 0, {480, 800}}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    const std::int64_t other = w.person(0);
    for (std::int64_t n = 1; n <= c.messages; ++n) {
      const bool mine = n % 3 == 0;
      const bool isLong = c.longEvery > 0 && n % c.longEvery == 0;
      w.history.messages[chat].push_back(si::message({.id = serverId(n),
                                                      .chatId = chat,
                                                      .senderUserId = mine ? w.home.myId() : other,
                                                      .date = localTime(10, 8, 0) + static_cast<std::int32_t>(n * 60),
                                                      .isOutgoing = mine,
                                                      .text = isLong ? longer : "m " + std::to_string(n)}));
    }
    w.installHistory();
    auto* screen = new ChatScreen(*w.container, ChatId(chat), std::nullopt);
    const FirstRowsFrame first(*screen, serverId(c.messages));
    w.show(screen, c.size);
    ASSERT_TRUE(first.painted());
    MessageListView* list = screen->list();
    ChatMessageModel& model = *screen->model();
    ASSERT_FALSE(first.shown().empty());
    const int shown = static_cast<int>(first.shown().size());
    EXPECT_LE(first.measured(), shown + MessageListView::kExactMargin + ChatMessageDelegate::kFreshPerTurn)
        << "rows measured that the frame does not show";
    EXPECT_LE(first.built(), static_cast<std::uint64_t>(shown + MessageListView::kExactMargin + ChatMessageDelegate::kFreshPerTurn))
        << "bubbles built that the frame does not show (or built at two widths)";
    EXPECT_LE(first.built(), static_cast<std::uint64_t>(first.measured()))
        << "a row's bubble built twice for the first frame (at two widths, or laid out twice)";
    EXPECT_EQ(first.shown().back().first, serverId(c.messages)) << "the newest is not the lowest row shown";

    // The rest measured later: what was shown stays put, the newest at the bottom.
    auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    for (int turn = 0; turn < 400; ++turn) {
      list->layoutNow();
      bool estimates = false;
      for (int r = 0; r < model.rowCount() && !estimates; ++r) estimates = delegate->estimated(model.index(r));
      if (!estimates) break;
      QCoreApplication::processEvents();
    }
    w.settle(2);
    list->layoutNow();
    for (int r = 0; r < model.rowCount(); ++r) EXPECT_FALSE(delegate->estimated(model.index(r))) << "row " << r;
    EXPECT_TRUE(list->atBottom());
    for (const auto& [id, rect] : first.shown()) {
      const int row = model.rowOf(id);
      ASSERT_GE(row, 0);
      EXPECT_EQ(list->visualRect(model.index(row)).translated(list->viewport()->pos()), rect) << "row " << row << " moved";
    }
  }
}

// Scrolled to the end of what is loaded of a chat opened at an old message: the page of newer
// messages comes below the rows shown, which stay where they were (the view skips no page), and
// the rows named to be measured while it comes are those shown and the margins, not the page.
TEST(ChatList, ANewerPageComesBelowWithoutMovingTheView) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 300);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat, {480, 800}, serverId(20));
  w.settle(10);
  ASSERT_TRUE(screen->history().hasNewer());
  MessageListView* list = screen->list();
  QScrollBar* bar = list->verticalScrollBar();
  // The jump's scroll ends first; then the user scrolls to the bottom.
  EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->findChildren<QAbstractAnimation*>().isEmpty(); }, 5000));
  list->layoutNow();
  const std::size_t loaded = screen->history().messages().size();
  bar->setValue(bar->maximum());
  list->layoutNow();
  const QModelIndex top = list->indexAt(QPoint(0, 0));
  ASSERT_TRUE(top.isValid());
  const std::int64_t topId = screen->model()->rowAt(top.row()).id;
  const int topAt = list->visualRect(top).top();
  const QModelIndex bottom = list->indexAt(QPoint(0, list->viewport()->height() - 1));
  ASSERT_TRUE(bottom.isValid());
  const int shown = bottom.row() - top.row() + 1;
  auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  int widestNamed = 0;
  list->setExactRows([&](int first, int last) {
    widestNamed = std::max(widestNamed, last - first + 1);
    return delegate->setExactRows(first, last);
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->history().messages().size() > loaded; }, 5000));
  w.settle(2);
  list->layoutNow();
  const int row = screen->model()->rowOf(topId);
  ASSERT_GE(row, 0);
  EXPECT_EQ(list->visualRect(screen->model()->index(row)).top(), topAt);
  EXPECT_FALSE(list->atBottom());
  // The rows shown and the margins, and one row more that a scroll can bring partly in sight.
  EXPECT_LE(widestNamed, shown + 2 * MessageListView::kExactMargin + 2);
}

// At the bound of loaded messages, a page at either end drops as many at the other end in the
// same change: the rows follow both at once (one change of the history, no trim after it), the
// rows equal a fresh build from the history, every row shown stays, and the row at the top
// stays where it was.
TEST(ChatList, APageAndItsTrimAreOneChangeAndKeepTheView) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 2500);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  MessageListView* list = screen->list();
  QScrollBar* bar = list->verticalScrollBar();
  ChatHistory& history = screen->history();
  ChatMessageModel& model = *screen->model();
  std::vector<ChatHistory::Change> changes;
  const Subscription watch =
      history.addChangeListener(list, [&changes](const ChatHistory::Change& change) { changes.push_back(change); });
  // Up to the bound, from the very top: the loading row shows there, and each page comes above
  // the first message under it, which stays in sight (so one page at a time, not every page
  // down to the chat's first message).
  for (int i = 0; i < 200 && history.messages().size() < ChatScreen::kMaxLoaded; ++i) {
    SCOPED_TRACE(i);
    bar->setValue(0);
    list->layoutNow();
    ASSERT_EQ(model.rowAt(0).kind, MessageRow::Kind::Loading);
    const std::int64_t first = model.rowAt(1).id;
    const std::size_t loaded = history.messages().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history.loading() && history.messages().size() > loaded; }, 5000));
    list->layoutNow();
    ASSERT_GE(model.rowOf(first), 0);
    EXPECT_TRUE(list->visualRect(model.index(model.rowOf(first))).intersects(list->viewport()->rect()));
    EXPECT_GT(list->extentAbove(), ChatScreen::kOlderExtent);
  }
  ASSERT_EQ(history.messages().size(), ChatScreen::kMaxLoaded);
  for (const bool older : {true, false}) {
    SCOPED_TRACE(older ? "an older page" : "a newer page");
    w.settle(2);
    list->layoutNow();
    ASSERT_TRUE(older ? history.hasOlder() : history.hasNewer());
    const std::int64_t end = older ? history.messages().back()->id : history.messages().front()->id;
    changes.clear();
    // Near the end the page is asked for; the view stays there.
    bar->setValue(older ? ChatScreen::kOlderExtent / 2 : bar->maximum());
    list->layoutNow();
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    ASSERT_TRUE(top.isValid());
    const std::int64_t topId = model.rowAt(top.row()).id;
    const int topAt = list->visualRect(top).top();
    std::vector<std::int64_t> shown;
    for (int r = 0; r < model.rowCount(); ++r) {
      if (list->visualRect(model.index(r)).intersects(list->viewport()->rect())) shown.push_back(model.rowAt(r).id);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !history.loading() && !history.messages().empty() &&
                 (older ? history.messages().back()->id : history.messages().front()->id) != end;
        },
        5000));
    // The change of the page and whatever its turn does after it.
    QCoreApplication::processEvents();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].source,
              older ? ChatHistory::Change::Source::OlderPage : ChatHistory::Change::Source::NewerPage);
    EXPECT_FALSE(changes[0].inserted.empty());
    EXPECT_EQ(changes[0].removed.size(), changes[0].inserted.size());
    EXPECT_EQ(history.messages().size(), ChatScreen::kMaxLoaded);
    expectNoGap(history);
    EXPECT_TRUE(older ? history.hasNewer() : history.hasOlder());
    EXPECT_EQ(model.rows(), ChatMessageModel::rowsOf(history));
    list->layoutNow();
    for (const std::int64_t id : shown) EXPECT_GE(model.rowOf(id), 0) << "row " << id << " was in sight";
    const int row = model.rowOf(topId);
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->visualRect(model.index(row)).top(), topAt) << "the row at the top moved";
    // To the other end for the next case.
    if (older) {
      for (int i = 0; i < 200 && history.hasOlder(); ++i) {
        bar->setValue(0);
        w.settle(2);
      }
      ASSERT_FALSE(history.hasOlder());
    }
  }
}

// A row is measured again when what it shows changed, and only then: a view count's rise keeps
// a group message's height without measuring it, a channel post (whose footer shows the count)
// and an edited text are measured anew, the edited one at its new height.
TEST(ChatList, AViewCountKeepsTheHeightAnEditMeasuresAgain) {
  struct Case {
    const char* name;
    bool channel;
    bool edit;
    bool measured;
  };
  for (const Case& c : {Case{"a group message's views", false, false, false},
                        Case{"a channel post's views", true, false, true}, Case{"an edited text", false, true, true}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = c.channel ? w.pickChannel() : w.pickChat("chatTypeBasicGroup");
    ASSERT_NE(chat, 0);
    for (std::int64_t n = 1; n <= 5; ++n) {
      w.history.messages[chat].push_back(si::message({.id = serverId(n),
                                                      .chatId = chat,
                                                      .senderUserId = c.channel ? 0 : w.person(0),
                                                      .senderChatId = c.channel ? chat : 0,
                                                      .date = localTime(10, 8, 0) + static_cast<std::int32_t>(n * 60),
                                                      .isChannelPost = c.channel,
                                                      .text = "message " + std::to_string(n)}));
    }
    w.installHistory();
    ChatScreen* screen = w.openScreen(chat);
    w.settle(4);
    MessageListView* list = screen->list();
    ChatMessageModel& model = *screen->model();
    auto* delegate = dynamic_cast<ChatMessageDelegate*>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const std::int64_t target = serverId(3);
    list->layoutNow();
    const int heightBefore = list->visualRect(model.index(model.rowOf(target))).height();
    const auto topOf = [&](std::int64_t id) { return list->visualRect(model.index(model.rowOf(id))).top(); };
    const int spanBefore = topOf(serverId(4)) - topOf(serverId(2));
    const std::uint64_t before = delegate->measurements();
    if (c.edit) {
      test::StandInAccounts::apply(
          *w.account, {{"@type", "updateMessageContent"},
                       {"chat_id", chat},
                       {"message_id", target},
                       {"new_content",
                        {{"@type", "messageText"},
                         {"text",
                          {{"@type", "formattedText"},
                           {"text",
                            "a longer text now, long enough to wrap over several lines of its bubble at this "
                            "width, and so taller than the one line it had"},
                           {"entities", Json::array()}}}}}});
    } else {
      test::StandInAccounts::apply(*w.account, {{"@type", "updateMessageInteractionInfo"},
                                                {"chat_id", chat},
                                                {"message_id", target},
                                                {"interaction_info",
                                                 {{"@type", "messageInteractionInfo"},
                                                  {"view_count", 12345},
                                                  {"forward_count", 0},
                                                  {"reply_info", nullptr},
                                                  {"reactions", nullptr}}}});
    }
    w.settle(2);
    list->layoutNow();
    const int row = model.rowOf(target);
    ASSERT_GE(row, 0);
    ASSERT_NE(model.rowAt(row).message, nullptr);
    if (!c.edit) {
      ASSERT_NE(model.rowAt(row).message->interactionInfo, nullptr) << "the update reached the row";
    }
    EXPECT_EQ(delegate->measurements() > before, c.measured);
    const int heightAfter = list->visualRect(model.index(row)).height();
    if (c.edit) {
      EXPECT_GT(heightAfter, heightBefore);
    } else {
      EXPECT_EQ(heightAfter, heightBefore);
    }
    // The row below moves away from the one above by what the row grew (the view itself stays at
    // the bottom).
    EXPECT_EQ(topOf(serverId(4)) - topOf(serverId(2)) - spanBefore, heightAfter - heightBefore);
    EXPECT_TRUE(list->atBottom());
  }
}

}  // namespace
}  // namespace norvel::testing
