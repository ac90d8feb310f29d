#include "app/features/chat/chat_window.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace norvel::testing
