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

}  // namespace
}  // namespace norvel::testing
