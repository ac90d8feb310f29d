// The participant rows of the video chat screen: kept in `order` (greatest first) through
// inserts, moves, updates in place and removals, without a reset and without touching rows
// whose object did not change.

#include "app/features/calls/video_chat_participant_model.h"
#include "tdlib_ex/td_api.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvel::testing {
namespace {

using Ptr = VideoChatParticipantModel::ParticipantPtr;

// The model's row key for this participant is "u" followed by the id, so person(1, ...) is row
// "u1". Each call makes a new object, which lets a test tell the same object given again from a
// new object under an old key.
Ptr person(std::int64_t userId, std::string order, bool speaking = false) {
  auto made = std::make_shared<td_api::GroupCallParticipant>();
  made->participantId = std::make_shared<td_api::MessageSenderUser>(userId);
  made->order = std::move(order);
  made->isSpeaking = speaking;
  return made;
}

// A chat taking part has a key that starts with "c" and keeps the sign of the id: chat -100 is row
// "c-100".
Ptr group(std::int64_t chatId, std::string order) {
  auto made = std::make_shared<td_api::GroupCallParticipant>();
  made->participantId = std::make_shared<td_api::MessageSenderChat>(chatId);
  made->order = std::move(order);
  return made;
}

// Reads the keys from top to bottom, so one comparison checks both which rows exist and their
// order.
QStringList keys(const VideoChatParticipantModel& model) {
  QStringList out;
  for (int row = 0; row < model.rowCount(); ++row) out.append(model.keyAt(row));
  return out;
}

// What one apply() told the view.
struct Signals {
  // The spies must exist before apply() runs, because they only record signals sent after they
  // were made. They count signals and not rows: four new rows are expected as four separate
  // insertions.
  explicit Signals(VideoChatParticipantModel& model)
      : inserted(&model, &QAbstractItemModel::rowsInserted),
        removed(&model, &QAbstractItemModel::rowsRemoved),
        moved(&model, &QAbstractItemModel::rowsMoved),
        changed(&model, &QAbstractItemModel::dataChanged),
        reset(&model, &QAbstractItemModel::modelReset),
        layout(&model, &QAbstractItemModel::layoutChanged) {}
  QSignalSpy inserted, removed, moved, changed, reset, layout;
};

TEST(VideoChatParticipantModel, RowsFollowTheOrderThroughEveryKindOfChange) {
  // Orders are texts compared character by character: "9" comes before "10".
  const Ptr ann = person(1, "300");
  const Ptr bob = person(2, "200");
  // Compared as text, "9" > "300" > "200" > "10", which gives club, ann, bob, dan as the first
  // expected list.
  const Ptr club = group(-100, "9");
  const Ptr dan = person(4, "10");
  struct Case {
    const char* what;
    std::vector<Ptr> next;
    QStringList rows;
    int inserted, removed, moved, changed;
  };
  // The same key in a new object with another order: expected as one move, without a removal, an
  // insertion or an extra change signal. With "500" bob passes ann at "300" but stays below club
  // at "9".
  const Ptr bobUp = person(2, "500");
  const Ptr annSpeaking = person(1, "300", true);
  const Ptr clubDown = group(-100, "0");
  // The cases build on each other: one model goes through all of them, so each expected count is
  // the difference from the rows the case before left behind. Reordering or dropping a case
  // changes the counts of the next one. In the fifth case club falls from "9" to "0" and goes
  // below dan at "10"; in the sixth dan leaves and u5 with "400" lands between "500" and "300".
  const std::vector<Case> cases{
      {"first list, in any order", {dan, bob, club, ann}, {"c-100", "u1", "u2", "u4"}, 4, 0, 0, 0},
      {"the same objects again", {ann, bob, club, dan}, {"c-100", "u1", "u2", "u4"}, 0, 0, 0, 0},
      {"one moves up", {ann, bobUp, club, dan}, {"c-100", "u2", "u1", "u4"}, 0, 0, 1, 0},
      {"one changes in place", {annSpeaking, bobUp, club, dan}, {"c-100", "u2", "u1", "u4"}, 0, 0, 0, 1},
      {"one moves to the end", {annSpeaking, bobUp, clubDown, dan}, {"u2", "u1", "u4", "c-100"}, 0, 0, 1, 0},
      {"one leaves, one comes",
       {annSpeaking, bobUp, clubDown, person(5, "400")},
       {"u2", "u5", "u1", "c-100"},
       1,
       1,
       0,
       0},
      {"everybody leaves", {}, {}, 0, 4, 0, 0},
  };
  VideoChatParticipantModel model;
  // Checks the model's signals and indexes while the rows change; in Fatal mode an inconsistency
  // aborts the run instead of being logged.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    // Made anew for each case, so the counts start at zero.
    Signals spy(model);
    model.apply(item.next);
    EXPECT_EQ(keys(model), item.rows);
    EXPECT_EQ(spy.inserted.count(), item.inserted);
    EXPECT_EQ(spy.removed.count(), item.removed);
    EXPECT_EQ(spy.moved.count(), item.moved);
    EXPECT_EQ(spy.changed.count(), item.changed);
    EXPECT_EQ(spy.reset.count() + spy.layout.count(), 0);
    // rowOf() has to be the inverse of keyAt() after every change; a lookup left stale by a move
    // would show here.
    for (int row = 0; row < model.rowCount(); ++row) EXPECT_EQ(model.rowOf(model.keyAt(row)), row);
  }
}

TEST(VideoChatParticipantModel, EqualOrdersKeepAFixedPlaceAndASecondObjectOfOneKeyIsIgnored) {
  VideoChatParticipantModel model;
  // The equal orders "5" arrive as 3, 1, 2 and are expected as u1, u2, u3, so the place does not
  // depend on the input order. The second object for user 1 carries "9" and would lead to another
  // order at row 0 if it replaced the first.
  model.apply({person(3, "5"), person(1, "5"), person(2, "5"), person(1, "9")});
  EXPECT_EQ(keys(model), (QStringList{"u1", "u2", "u3"}));
  EXPECT_EQ(model.at(0)->order, "5");
  EXPECT_EQ(model.rowOf(QStringLiteral("u9")), -1);
}

// A burst: many rows change order at once, the list stays sorted and every row is found.
TEST(VideoChatParticipantModel, ABurstOfOrderChangesLeavesTheRowsSorted) {
  VideoChatParticipantModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  std::vector<Ptr> list;
  // All orders have six digits, so comparing them as text agrees with comparing them as numbers.
  // For i = 1 the order is 100000 + 919 = "100919".
  for (int i = 0; i < 300; ++i) list.push_back(person(i + 1, std::to_string(100000 + (i * 7919) % 1000)));
  model.apply(list);
  for (int round = 0; round < 5; ++round) {
    // Replaces about a third of the rows, starting one further each round; the others keep their
    // objects. In round 1, i = 1 gives (31 + 977) % 1000 = 8, so "100008".
    for (int i = round; i < 300; i += 3)
      list[i] = person(i + 1, std::to_string(100000 + (i * 31 + round * 977) % 1000));
    model.apply(list);
    ASSERT_EQ(model.rowCount(), 300);
    for (int row = 1; row < model.rowCount(); ++row) {
      // Greater or equal, since two rows may end up with the same order after a round.
      ASSERT_GE(model.at(row - 1)->order, model.at(row)->order) << "round " << round << " row " << row;
    }
    for (int row = 0; row < model.rowCount(); ++row) ASSERT_EQ(model.rowOf(model.keyAt(row)), row);
  }
}

}  // namespace
}  // namespace norvel::testing
