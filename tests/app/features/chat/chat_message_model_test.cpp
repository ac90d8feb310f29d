#include "app/features/chat/chat_window.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace norvel {

// A row in a failure: its id, its kind and its flags, not its bytes.
void PrintTo(const MessageRow& row, std::ostream* os) {
  *os << "{" << row.id;
  if (row.kind == MessageRow::Kind::Loading) *os << " loading";
  if (row.kind == MessageRow::Kind::Sponsored) *os << " sponsored";
  if (!row.album.empty()) *os << " album of " << row.album.size();
  for (const auto& [flag, name] : {std::pair{row.dayHeader, " day"},
                                   {row.unreadStrip, " unread"},
                                   {row.showSender, " sender"},
                                   {row.lastInGroup, " last"},
                                   {row.service, " service"},
                                   {row.highlighted, " highlighted"}}) {
    if (flag) *os << name;
  }
  *os << "}";
}

}  // namespace norvel

namespace norvel::testing {
namespace {

Json joined(std::int64_t userId) {
  return {{"@type", "messageChatAddMembers"}, {"member_user_ids", Json::array({userId})}};
}

// Rows of a group's history: albums at their newest member's place, split albums as single
// messages, the day pill and the sender at midnight, a service line ending a group.
TEST(ChatMessageModel, RowsFollowAlbumsDaysAndServiceLines) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  ASSERT_NE(chat, 0);
  const std::int64_t a = w.home.myId() + 1;
  const std::int64_t b = w.home.myId() + 2;
  const std::int64_t c = w.home.myId() + 3;
  struct Spec {
    std::int64_t n;
    std::int64_t sender;
    std::int32_t date;
    std::int64_t album = 0;
    bool service = false;
  };
  const std::vector<Spec> specs = {
      {1, a, localTime(10, 10, 0)},       {2, a, localTime(10, 10, 1)},      {3, a, localTime(10, 10, 2), 0, true},
      {4, a, localTime(10, 10, 3)},       {5, b, localTime(10, 10, 4), 77},  {6, b, localTime(10, 10, 4), 77},
      {7, b, localTime(10, 10, 4), 77},   {8, b, localTime(10, 23, 57), 88}, {9, c, localTime(10, 23, 58)},
      {10, b, localTime(10, 23, 59), 88}, {11, b, localTime(11, 0, 1)},
  };
  for (const Spec& s : specs) {
    si::MessageSpec m{.id = serverId(s.n),
                      .chatId = chat,
                      .senderUserId = s.sender,
                      .date = s.date,
                      .text = "text " + std::to_string(s.n),
                      .mediaAlbumId = s.album};
    if (s.service) m.content = joined(c);
    w.history.messages[chat].push_back(si::message(m));
  }
  w.installHistory();

  ChatHistory history(*w.account, chat, false);
  test::awaitTask(history.loadInitial());
  w.settle(2);
  ASSERT_EQ(history.messages().size(), specs.size());

  struct Expected {
    std::int64_t n;
    bool dayHeader;
    bool showSender;
    bool lastInGroup;
    std::vector<std::int64_t> album;
  };
  const std::vector<Expected> expected = {
      {1, true, true, false, {}},         {2, false, false, true, {}}, {4, false, true, true, {}},
      {7, false, true, false, {5, 6, 7}}, {8, false, false, true, {}}, {9, false, true, true, {}},
      {10, false, true, true, {}},        {11, true, true, true, {}},
  };
  std::vector<MessageRow> rows = ChatMessageModel::rowsOf(history);
  ASSERT_FALSE(rows.empty());
  // Older pages may still come: the loading row is the first.
  if (history.hasOlder()) {
    EXPECT_EQ(rows.front().kind, MessageRow::Kind::Loading);
    rows.erase(rows.begin());
  }
  std::vector<std::int64_t> ids;
  for (const MessageRow& row : rows) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{serverId(1), serverId(2), serverId(3), serverId(4), serverId(7),
                                            serverId(8), serverId(9), serverId(10), serverId(11)}));
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.n);
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const MessageRow& r) { return r.id == serverId(e.n); });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->dayHeader, e.dayHeader);
    EXPECT_EQ(row->showSender, e.showSender);
    EXPECT_EQ(row->lastInGroup, e.lastInGroup);
    std::vector<std::int64_t> album;
    for (const std::int64_t id : row->messageIds()) album.push_back(id >> 20);
    EXPECT_EQ(album, e.album.empty() ? std::vector<std::int64_t>{e.n} : e.album);
  }
  const auto service = std::find_if(rows.begin(), rows.end(), [](const MessageRow& r) { return r.id == serverId(3); });
  EXPECT_TRUE(service->service);
}

// A live message comes as one row at the end, an edit changes its row in place, a jump
// replaces every row; none of them resets the model otherwise.
TEST(ChatMessageModel, ChangesAreInsertsAtTheEndsAndInPlaceEdits) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 5);
  w.installHistory();
  ChatHistory history(*w.account, chat, false);
  ChatMessageModel model(history, w.td.clock);
  test::awaitTask(history.loadInitial());
  w.settle(2);
  const int before = model.rowCount();
  ASSERT_GE(before, 5);

  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  const Json fresh = si::message({.id = serverId(6),
                                  .chatId = chat,
                                  .senderUserId = w.home.myId() + 1,
                                  .date = localTime(10, 9, 0),
                                  .text = "new"});
  test::StandInAccounts::apply(*w.account, {{"@type", "updateNewMessage"}, {"message", fresh}});
  w.settle(1);
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted.at(0).at(1).toInt(), before);  // at the bottom
  EXPECT_EQ(model.rowAt(model.rowCount() - 1).id, serverId(6));

  test::StandInAccounts::apply(
      *w.account, {{"@type", "updateMessageContent"},
                   {"chat_id", chat},
                   {"message_id", serverId(6)},
                   {"new_content",
                    {{"@type", "messageText"},
                     {"text", {{"@type", "formattedText"}, {"text", "edited"}, {"entities", Json::array()}}}}}});
  w.settle(1);
  EXPECT_EQ(inserted.size(), 1);
  EXPECT_EQ(removed.size(), 0);
  ASSERT_GE(changed.size(), 1);
  EXPECT_EQ(changed.last().at(0).value<QModelIndex>().row(), model.rowCount() - 1);
  EXPECT_EQ(reset.size(), 0);
}

// Every live update reaches exactly the rows it changes: the rows after it are the rows the
// history gives anew (neighbours' pills and groups included), and only the rows whose value
// changed get dataChanged.
TEST(ChatMessageModel, LiveUpdatesChangeExactlyTheirRows) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  ASSERT_NE(chat, 0);
  const std::int64_t a = w.home.myId() + 1;
  const std::int64_t b = w.home.myId() + 2;
  // 1-3 from a, an album 4-6 from b, 7-8 from a.
  for (std::int64_t n = 1; n <= 8; ++n) {
    w.history.messages[chat].push_back(si::message({.id = serverId(n),
                                                    .chatId = chat,
                                                    .senderUserId = n >= 4 && n <= 6 ? b : a,
                                                    .date = localTime(10, 9, 0) + static_cast<std::int32_t>(n * 60),
                                                    .text = "text " + std::to_string(n),
                                                    .mediaAlbumId = n >= 4 && n <= 6 ? 44 : 0}));
  }
  w.installHistory();
  ChatHistory history(*w.account, chat, false);
  ChatMessageModel model(history, w.td.clock);
  test::awaitTask(history.loadInitial());
  w.settle(2);
  ASSERT_EQ(model.rows(), ChatMessageModel::rowsOf(history));
  const auto text = [](const char* t) {
    return Json{{"@type", "messageText"},
                {"text", {{"@type", "formattedText"}, {"text", t}, {"entities", Json::array()}}}};
  };
  const auto views = [chat](std::int64_t n, int count, Json reactions) {
    return Json{{"@type", "updateMessageInteractionInfo"},
                {"chat_id", chat},
                {"message_id", serverId(n)},
                {"interaction_info",
                 {{"@type", "messageInteractionInfo"},
                  {"view_count", count},
                  {"forward_count", 0},
                  {"reply_info", nullptr},
                  {"reactions", reactions}}}};
  };
  const Json thumbsUp = {{"@type", "messageReactions"},
                         {"reactions", Json::array({{{"@type", "messageReaction"},
                                                     {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", "👍"}}},
                                                     {"total_count", 2},
                                                     {"is_chosen", false},
                                                     {"used_sender_id", nullptr},
                                                     {"recent_sender_ids", Json::array()}}})},
                         {"are_tags", false},
                         {"paid_reactors", Json::array()},
                         {"can_get_added_reactions", false}};
  struct Case {
    const char* name;
    Json update;
    // The ids of the rows that must change (a deleted or a new row aside).
    std::vector<std::int64_t> changed;
  };
  const std::vector<Case> cases = {
      {"view count of a middle message", views(2, 5, nullptr), {2}},
      {"reaction on the newest message", views(8, 1, thumbsUp), {8}},
      {"edit of an album member other than the newest",
       {{"@type", "updateMessageContent"}, {"chat_id", chat}, {"message_id", serverId(4)}, {"new_content", text("x")}},
       {6}},
      {"edit of a message's text",
       {{"@type", "updateMessageContent"},
        {"chat_id", chat},
        {"message_id", serverId(7)},
        {"new_content", text("edited")}},
       {7}},
      // A text turned into a service line ends the groups around it.
      {"edit into a service line",
       {{"@type", "updateMessageContent"}, {"chat_id", chat}, {"message_id", serverId(2)}, {"new_content", joined(b)}},
       {1, 2, 3}},
      {"deletion",
       {{"@type", "updateDeleteMessages"},
        {"chat_id", chat},
        {"message_ids", Json::array({serverId(8)})},
        {"is_permanent", true},
        {"from_cache", false}},
       {7}},
      {"new message",
       {{"@type", "updateNewMessage"},
        {"message",
         si::message(
             {.id = serverId(9), .chatId = chat, .senderUserId = a, .date = localTime(10, 9, 30), .text = "new"})}},
       {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const std::vector<MessageRow> before = model.rows();
    test::StandInAccounts::apply(*w.account, c.update);
    w.settle(1);
    EXPECT_EQ(model.rows(), ChatMessageModel::rowsOf(history));
    EXPECT_EQ(reset.size(), 0);
    std::set<std::int64_t> rows;
    for (const QList<QVariant>& signal : changed) {
      const int first = signal.at(0).value<QModelIndex>().row();
      const int last = signal.at(1).value<QModelIndex>().row();
      for (int r = first; r <= last; ++r) rows.insert(model.rowAt(r).id >> 20);
    }
    EXPECT_EQ(rows, std::set<std::int64_t>(c.changed.begin(), c.changed.end()));
    for (const std::int64_t n : c.changed) {
      const int r = model.rowOf(serverId(n));
      ASSERT_GE(r, 0);
      const auto old =
          std::find_if(before.begin(), before.end(), [&](const MessageRow& row) { return row.id == serverId(n); });
      ASSERT_NE(old, before.end());
      EXPECT_NE(model.rowAt(r), *old);
    }
  }
}

// Keeps a copy of the rows that follows the model's signals alone (an inserted row or one
// signalled as changed is read again, nothing else is), and notes every signal that is not an
// insert or a remove at one end of the list: the loading row above the first message and
// the sponsored row below the last may stand outside the insert or the remove.
class EndsRecorder {
 public:
  explicit EndsRecorder(ChatMessageModel& model) : model_(model), mirror_(model.rows()) {
    auto atAnEnd = [this](int first, int last, int count) {
      if (first > 1 && last < count - 2) faults.push_back("rows " + span(first, last) + " of " + std::to_string(count));
    };
    connections_ << QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                                     [this, atAnEnd](const QModelIndex&, int first, int last) {
                                       atAnEnd(first, last, model_.rowCount());
                                       for (int i = first; i <= last; ++i) {
                                         mirror_.insert(mirror_.begin() + i, model_.rowAt(i));
                                       }
                                     });
    connections_ << QObject::connect(
        &model, &QAbstractItemModel::rowsAboutToBeRemoved, &model,
        [atAnEnd, this](const QModelIndex&, int first, int last) { atAnEnd(first, last, model_.rowCount()); });
    connections_ << QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                                     [this](const QModelIndex&, int first, int last) {
                                       mirror_.erase(mirror_.begin() + first, mirror_.begin() + last + 1);
                                     });
    connections_ << QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                                     [this](const QModelIndex& from, const QModelIndex& to) {
                                       for (int i = from.row(); i <= to.row(); ++i) {
                                         mirror_[static_cast<std::size_t>(i)] = model_.rowAt(i);
                                       }
                                     });
    connections_ << QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                                     [this] { faults.push_back("move"); });
    connections_ << QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model,
                                     [this] { faults.push_back("layout"); });
    connections_ << QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                                     [this] { faults.push_back("reset"); });
  }
  ~EndsRecorder() {
    for (const auto& connection : connections_) QObject::disconnect(connection);
  }
  EndsRecorder(const EndsRecorder&) = delete;
  EndsRecorder& operator=(const EndsRecorder&) = delete;
  const std::vector<MessageRow>& mirror() const { return mirror_; }
  std::vector<std::string> faults;

 private:
  static std::string span(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }
  ChatMessageModel& model_;
  std::vector<MessageRow> mirror_;
  QList<QMetaObject::Connection> connections_;
};

// Paged from the opening to the oldest message and back to the newest under a bound of loaded
// messages, so every page drops as many at the other end: after every page the rows are those
// a fresh build gives, the signals alone carried a copy of them there, and they were inserts
// and removes at the ends. The messages hold what the rows at a page's edge read across it:
// albums that a page or a drop cuts in two, days and sender runs that go on past a page's end,
// service lines, the first unread message, selected ones and a jump's highlight.
TEST(ChatMessageModel, PagesChangeOnlyTheRowsAtTheEnds) {
  struct Case {
    const char* name;
    int pageCap;
    std::size_t bound;
    bool channel;  // with a sponsored message below the newest post
    bool unread;   // opened at the first unread message
  };
  const std::vector<Case> cases = {
      {"a group, pages of 7 under a bound of 120, opened unread", 7, 120, false, true},
      {"a group, pages of 4 under a bound of 70", 4, 70, false, false},
      {"a channel with a sponsored message, pages of 11 under a bound of 100", 11, 100, true, false},
      // Every page pushes out more messages than stay: nothing of the old rows is left to keep.
      {"a group, pages of 13 under a bound of 9", 13, 9, false, false},
  };
  constexpr std::int64_t kMessages = 260;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = c.channel ? w.pickChannel() : w.pickChat("chatTypeBasicGroup");
    ASSERT_NE(chat, 0);
    const std::vector<std::int64_t> senders = {w.person(0), w.person(1), w.home.myId()};
    std::mt19937 random(4242);
    std::int32_t date = localTime(3, 9, 0);
    std::int64_t sender = senders[0];
    std::int64_t album = 0;
    int albumLeft = 0;
    for (std::int64_t n = 1; n <= kMessages; ++n) {
      if (albumLeft == 0) {
        album = 0;
        // A new day now and then, else minutes later; a sender run ends now and then.
        date += random() % 6 == 0 ? 24 * 3600 : static_cast<std::int32_t>(60 + random() % 600);
        if (random() % 3 == 0) sender = senders[random() % senders.size()];
        if (random() % 4 == 0) {
          album = n;
          albumLeft = 2 + static_cast<int>(random() % 5);
        }
      }
      si::MessageSpec m{.id = serverId(n),
                        .chatId = chat,
                        .senderUserId = sender,
                        .date = date,
                        .isOutgoing = sender == w.home.myId(),
                        .text = "message " + std::to_string(n),
                        .mediaAlbumId = album};
      if (c.channel) {
        m.senderChatId = chat;
        m.isChannelPost = true;
        m.isOutgoing = false;
      }
      if (album != 0) {
        --albumLeft;
      } else if (random() % 11 == 0) {
        m.content = joined(senders[1]);
      }
      w.history.messages[chat].push_back(si::message(m));
    }
    if (c.channel) w.history.sponsored[chat] = {si::sponsoredMessage(77, "Try the new app", "The app")};
    w.history.pageCap = c.pageCap;
    w.installHistory();
    if (c.unread) {
      w.markRead(chat, serverId(kMessages - 40), 40, true);
    }

    ChatHistory history(*w.account, chat, true);
    history.setLoadedBound(c.bound);
    ChatMessageModel model(history, w.td.clock);
    test::awaitTask(history.loadInitial());
    w.settle(2);
    ASSERT_FALSE(history.messages().empty());
    ASSERT_EQ(history.firstUnreadId().has_value(), c.unread);
    std::set<std::int64_t> selected;
    std::set<MessageId> marks;
    for (std::int64_t n = 5; n <= kMessages; n += 37) {
      selected.insert(serverId(n));
      marks.insert(MessageId(serverId(n)));
    }
    const std::int64_t highlight = serverId(kMessages / 3);
    model.setMarks(marks, MessageId(highlight));

    std::optional<ChatHistory::Change> last;
    const Subscription watch =
        history.addChangeListener(&model, [&last](const ChatHistory::Change& change) { last = change; });
    // What the pages' edges cut across, so the case shows it holds them.
    int albumsCut = 0;
    int daysAcross = 0;
    int groupsAcross = 0;
    auto across = [&](const ChatHistory::MessagePtr& newer, const ChatHistory::MessagePtr& older) {
      if (newer->mediaAlbumId != 0 && newer->mediaAlbumId == older->mediaAlbumId) ++albumsCut;
      const QDate newerDay = QDateTime::fromSecsSinceEpoch(newer->date).date();
      if (newerDay != QDateTime::fromSecsSinceEpoch(older->date).date()) {
        ++daysAcross;
      } else if (newer->mediaAlbumId == 0 || newer->mediaAlbumId != older->mediaAlbumId) {
        ++groupsAcross;
      }
    };
    EndsRecorder recorder(model);
    bool sawSponsored = false;
    for (const bool older : {true, false}) {
      for (int page = 0; page < 400 && (older ? history.hasOlder() : history.hasNewer()); ++page) {
        SCOPED_TRACE((older ? "older page " : "newer page ") + std::to_string(page));
        const std::vector<ChatHistory::MessagePtr> before = history.messages();
        last.reset();
        test::awaitTask(older ? history.loadOlder() : history.loadNewer());
        ASSERT_TRUE(last.has_value());
        ASSERT_EQ(last->source,
                  older ? ChatHistory::Change::Source::OlderPage : ChatHistory::Change::Source::NewerPage);
        const auto& now = history.messages();
        const std::size_t added = last->inserted.size();
        if (added > 0 && added < now.size()) {
          older ? across(now[now.size() - added - 1], now[now.size() - added]) : across(now[added - 1], now[added]);
        }
        if (!last->removed.empty() && last->removed.size() < before.size()) {
          older
              ? across(before[last->removed.size() - 1], before[last->removed.size()])
              : across(before[before.size() - last->removed.size() - 1], before[before.size() - last->removed.size()]);
        }
        ASSERT_EQ(model.rows(), ChatMessageModel::rowsOf(history, selected, highlight));
        ASSERT_EQ(recorder.mirror(), model.rows()) << "a row changed without its signal";
        ASSERT_EQ(recorder.faults, std::vector<std::string>{});
        sawSponsored = sawSponsored || model.rows().back().kind == MessageRow::Kind::Sponsored;
      }
      ASSERT_FALSE(older ? history.hasOlder() : history.hasNewer());
    }
    EXPECT_EQ(history.messages().front()->id, serverId(kMessages));
    if (c.bound > static_cast<std::size_t>(c.pageCap)) {
      EXPECT_GT(albumsCut, 0) << "no page's edge cut an album";
      EXPECT_GT(daysAcross, 0) << "no page's edge fell between two days";
      EXPECT_GT(groupsAcross, 0) << "no page's edge fell inside a day";
    }
    EXPECT_EQ(sawSponsored, c.channel);
  }
}

}  // namespace
}  // namespace norvel::testing
