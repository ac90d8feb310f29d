/*
 * Checks a row model that takes whole new lists and tells views about them through insert, remove,
 * move, change or layout signals. Most tests put a starting list into a Fixture, attach a
 * Recorder, hand over the new list, and then compare three things: the signals logged, the ids the
 * model now lists, and the copy the Recorder built from the signals alone. The Recorder must come
 * after the starting list, or its copy and log would include the setup. Timing tests drive a
 * ManualClock by hand, so settle and cap times pass without real waiting. The paging test
 * completes its pages by hand and turns the event loop.
 */
#include "app/widgets/list_model_base.h"

#include "app/core/async/clock.h"
#include "app/core/async/task_helpers.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace norvel {
namespace {

// The defaulted comparison covers the id and the value, so comparing whole row lists also catches
// a row that sits in the right place with an old value.
struct Row {
  std::int64_t id = 0;
  int value = 0;
  bool operator==(const Row&) const = default;
};

// A rebuild applies whatever source holds when it runs, not when it was requested, so tests set
// source first. Calling apply directly does not touch the rebuilds count.
class TestModel final : public RowListModel<Row> {
 public:
  explicit TestModel(Clock& clock) : RowListModel<Row>(clock) {}
  std::vector<Row> source;
  int rebuilds = 0;

 protected:
  // Ids are not answered here: the base class has to serve IdRole itself, which idsOf and the
  // Recorder depend on.
  QVariant rowData(const Row& row, int role) const override {
    return role == Qt::DisplayRole ? QVariant(row.value) : QVariant();
  }
  void rebuild() override {
    ++rebuilds;
    apply(source);
  }
};

std::vector<Row> rowsOf(std::initializer_list<std::int64_t> ids, int value = 0) {
  std::vector<Row> rows;
  for (auto id : ids) rows.push_back({id, value});
  return rows;
}

// Reads the ids through index and data, as a view would, so a fault in the role lookup shows here
// and not only in rows().
std::vector<std::int64_t> idsOf(const TestModel& model) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < model.rowCount(); ++i) ids.push_back(model.index(i).data(ListModelBase::IdRole).toLongLong());
  return ids;
}

// Writes down every structural signal and keeps a copy of the ids that follows them, so a
// test sees both which signals came and that they alone carry the old list to the new one.
class Recorder {
 public:
  // The copy starts from the ids the model lists at this moment. The model is held by reference
  // and must outlive the recorder.
  explicit Recorder(TestModel& model) : model_(model), mirror_(idsOf(model)) {
    // Qt sends rowsInserted once the rows are in place, so the new ids can be read from the model
    // at their signalled rows.
    connections_ << QObject::connect(
        &model, &QAbstractItemModel::rowsInserted, &model, [this](const QModelIndex&, int first, int last) {
          log.push_back("insert " + span(first, last));
          for (int i = first; i <= last; ++i) {
            // Rows go in from first to last, so each one lands right behind the one before it and
            // the batch keeps its order.
            mirror_.insert(mirror_.begin() + i, model_.index(i).data(ListModelBase::IdRole).toLongLong());
          }
        });
    connections_ << QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                                     [this](const QModelIndex&, int first, int last) {
                                       log.push_back("remove " + span(first, last));
                                       // Qt's last is inclusive, while erase wants the position
                                       // after the last row, hence the added one.
                                       mirror_.erase(mirror_.begin() + first, mirror_.begin() + last + 1);
                                     });
    connections_ << QObject::connect(
        &model, &QAbstractItemModel::rowsMoved, &model,
        [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
          log.push_back("move " + span(first, last) + " to " + std::to_string(destination));
          std::vector<std::int64_t> moved(mirror_.begin() + first, mirror_.begin() + last + 1);
          mirror_.erase(mirror_.begin() + first, mirror_.begin() + last + 1);
          // Qt counts the destination in the list as it was before the move, but the block has
          // already been erased here. A downward move therefore loses the block's length: "move
          // 0-0 to 4" on four rows gives 4 - 1 = 3, the end of the three left. An upward move such
          // as "move 3-3 to 0" keeps its destination.
          const int at = destination > last ? destination - (last - first + 1) : destination;
          mirror_.insert(mirror_.begin() + at, moved.begin(), moved.end());
        });
    // A value change leaves the ids alone, so it is only logged and the mirror stays as it is.
    connections_ << QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                                     [this](const QModelIndex& from, const QModelIndex& to) {
                                       log.push_back("change " + span(from.row(), to.row()));
                                     });
    // A layout change does not say which row went where, so the mirror is read afresh. It then
    // matches the model by construction, and the log entry is what tells a test that this path was
    // taken.
    connections_ << QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model, [this] {
      log.push_back("layout");
      mirror_ = idsOf(model_);
    });
    connections_ << QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] {
      log.push_back("reset");
      mirror_ = idsOf(model_);
    });
  }
  // The lambdas capture this, but their context object is the model, which can live longer.
  // randomRounds makes a new recorder for the same model in each round; without the disconnect,
  // the next apply would call into a destroyed one.
  ~Recorder() {
    for (const auto& connection : connections_) QObject::disconnect(connection);
  }
  // A copy would not be connected, since the lambdas keep pointing at the original, yet its
  // destructor would cut the original's connections.
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  const std::vector<std::int64_t>& mirror() const { return mirror_; }
  std::vector<std::string> log;

 private:
  static std::string span(int first, int last) { return std::to_string(first) + "-" + std::to_string(last); }
  TestModel& model_;
  std::vector<std::int64_t> mirror_;
  QList<QMetaObject::Connection> connections_;
};

// Member order matters: the model is built on the clock and the tester on the model, and they are
// destroyed in reverse. In Fatal mode the tester aborts the run when the model breaks the Qt model
// contract, so each test with a Fixture checks that too.
struct Fixture {
  ManualClock clock;
  TestModel model{clock};
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The signals are listed in the exact order expected.
struct DiffCase {
  const char* name;
  std::vector<Row> before;
  std::vector<Row> after;
  std::vector<std::string> signals;
};

// Works on its own copy and returns it, so calls can be nested to change several rows. An id that
// is not in the list leaves the rows as they were.
std::vector<Row> withValue(std::vector<Row> rows, std::int64_t id, int value) {
  for (auto& row : rows) {
    if (row.id == id) row.value = value;
  }
  return rows;
}

class ListModelDiff : public ::testing::TestWithParam<DiffCase> {};

// The first apply runs before the recorder exists, so the log holds only the signals of the
// second.
TEST_P(ListModelDiff, SignalsCarryTheOldListToTheNew) {
  const DiffCase& c = GetParam();
  Fixture f;
  f.model.apply(c.before);
  Recorder recorder(f.model);
  f.model.apply(c.after);
  EXPECT_EQ(recorder.log, c.signals);
  std::vector<std::int64_t> expected;
  for (const auto& row : c.after) {
    // Keeps the first place of each id and drops repeats, so {2, 1, 2, 3} is expected as 2, 1, 3.
    if (std::find(expected.begin(), expected.end(), row.id) == expected.end()) expected.push_back(row.id);
  }
  EXPECT_EQ(idsOf(f.model), expected);
  EXPECT_EQ(recorder.mirror(), expected);
  // A repeated id keeps its first value as well as its first place.
  for (auto it = c.after.rbegin(); it != c.after.rend(); ++it) {
    const int at = f.model.rowOf(it->id);
    ASSERT_GE(at, 0);
    // Taking one from base() turns the reverse iterator into a forward one on the same element.
    // The value is compared only if that element is the first with its id: in {2, 1, 2, 3} the
    // later 2 is skipped, because the search stops at the front one.
    if (std::find_if(c.after.begin(), c.after.end(), [&](const Row& r) { return r.id == it->id; }) == it.base() - 1) {
      EXPECT_EQ(f.model.rowAt(at).value, it->value) << it->id;
    }
  }
}

std::vector<Row> reversed(int n) {
  std::vector<Row> rows;
  for (int i = n; i >= 1; --i) rows.push_back({i, 0});
  return rows;
}
std::vector<Row> ascending(int n) {
  std::vector<Row> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({i, 0});
  return rows;
}

// Row numbers in a signal count in the list as the earlier signals left it. In
// remove_move_insert_change, 1 2 3 4 5 loses row 1 and becomes 1 3 4 5; moving row 3 to the top
// gives 5 1 3 4; inserting 9 at row 1 and 8 at row 5 gives 5 9 1 3 4 8; id 4 is then at row 4,
// where its change is signalled. Removals run from the end so that the rows of the runs still to
// go stay valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListModelDiff,
    ::testing::Values(
        DiffCase{"nothing_changed", rowsOf({1, 2, 3}), rowsOf({1, 2, 3}), {}},
        DiffCase{"one_row_rises_to_the_top", rowsOf({1, 2, 3, 4}), rowsOf({4, 1, 2, 3}), {"move 3-3 to 0"}},
        DiffCase{"one_row_sinks_to_the_end", rowsOf({1, 2, 3, 4}), rowsOf({2, 3, 4, 1}), {"move 0-0 to 4"}},
        DiffCase{"two_neighbours_swap", rowsOf({1, 2, 3}), rowsOf({2, 1, 3}), {"move 0-0 to 2"}},
        DiffCase{"two_rows_rise_in_turn",
                 rowsOf({1, 2, 3, 4, 5}),
                 rowsOf({5, 3, 1, 2, 4}),
                 {"move 4-4 to 0", "move 3-3 to 1"}},
        DiffCase{"removes_one_signal_per_run_from_the_end",
                 rowsOf({1, 2, 3, 4, 5, 6}),
                 rowsOf({1, 4, 6}),
                 {"remove 4-4", "remove 1-2"}},
        DiffCase{"inserts_one_signal_per_batch", rowsOf({1, 4}), rowsOf({1, 2, 3, 4, 5}), {"insert 1-2", "insert 4-4"}},
        DiffCase{"first_rows", {}, rowsOf({7, 8, 9}), {"insert 0-2"}},
        DiffCase{"all_rows_leave", rowsOf({7, 8, 9}), {}, {"remove 0-2"}},
        DiffCase{"changed_values_in_runs",
                 rowsOf({1, 2, 3, 4}),
                 withValue(withValue(rowsOf({1, 2, 3, 4}), 2, 5), 3, 6),
                 {"change 1-2"}},
        DiffCase{"moved_and_changed_row",
                 rowsOf({1, 2, 3}),
                 withValue(rowsOf({3, 1, 2}), 3, 9),
                 {"move 2-2 to 0", "change 0-0"}},
        DiffCase{"remove_move_insert_change",
                 rowsOf({1, 2, 3, 4, 5}),
                 withValue(rowsOf({5, 9, 1, 3, 4, 8}), 4, 1),
                 {"remove 1-1", "move 3-3 to 0", "insert 1-1", "insert 5-5", "change 4-4"}},
        DiffCase{"a_repeated_id_keeps_its_first_place",
                 rowsOf({1, 2}),
                 rowsOf({2, 1, 2, 3}),
                 {"move 0-0 to 2", "insert 2-2"}},
        DiffCase{"a_repeated_new_id_is_inserted_once", rowsOf({1, 2}), rowsOf({5, 1, 5, 2}), {"insert 0-0"}},
        DiffCase{"rows_rise_while_one_sinks",
                 rowsOf({1, 2, 3, 4, 5, 6}),
                 rowsOf({6, 4, 2, 3, 5, 1}),
                 {"move 5-5 to 0", "move 4-4 to 1", "move 2-2 to 6"}},
        DiffCase{"a_full_reversal_is_one_layout_change", ascending(200), reversed(200), {"layout"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Random lists of every shape: the signals alone always carry the model to the new list, no
// reset ever comes, and a value is signalled only where it changed. The id index is read every
// `lookEvery` rounds: between reads the model pairs rows while its index is behind.
void randomRounds(int lookEvery) {
  // A fixed seed repeats the same rounds on each run with the same standard library, so a failing
  // round can be reproduced.
  std::mt19937 random(20261215);
  Fixture f;
  std::vector<Row> current;
  for (int round = 0; round < 300; ++round) {
    std::vector<Row> next;
    const int size = std::uniform_int_distribution<int>(0, 120)(random);
    // The pool holds 160 ids and a target size is at most 120, so a fresh list can always be
    // filled without repeating an id.
    std::vector<std::int64_t> pool(160);
    std::iota(pool.begin(), pool.end(), 1);
    std::shuffle(pool.begin(), pool.end(), random);
    // Mostly the same rows in a slightly different order, now and then a new list.
    if (round % 7 != 0 && !current.empty()) {
      next = current;
      // Every third round may shuffle the list heavily with up to 100 swaps, the others make at
      // most 4, so both long and short move sequences come up.
      const int swaps = std::uniform_int_distribution<int>(0, round % 3 == 0 ? 100 : 4)(random);
      for (int s = 0; s < swaps && next.size() > 1; ++s) {
        std::uniform_int_distribution<std::size_t> at(0, next.size() - 1);
        std::swap(next[at(random)], next[at(random)]);
      }
      if (!next.empty() && round % 2) next.erase(next.begin() + static_cast<long>(random() % next.size()));
      for (auto id : pool) {
        // The drawn size only limits how far the list grows. A list already longer than that is
        // not cut down.
        if (next.size() >= static_cast<std::size_t>(size)) break;
        // Skipping listed ids keeps them unique, which lets the checks below compare with next
        // directly, without dropping repeats first.
        if (std::none_of(next.begin(), next.end(), [id](const Row& r) { return r.id == id; })) {
          // The added one lets the new row also land behind the last row, and avoids a division by
          // zero on an empty list.
          next.insert(next.begin() + static_cast<long>(random() % (next.size() + 1)), Row{id, round});
        }
      }
      for (auto& row : next) {
        // Rows kept from earlier rounds carry a smaller number, so this is a real change for them.
        // Rows inserted in this round already hold it.
        if (random() % 10 == 0) row.value = round;
      }
    } else {
      for (int i = 0; i < size; ++i) next.push_back({pool[static_cast<std::size_t>(i)], round});
    }
    // A new recorder per round starts from the list the last round left and with an empty log.
    Recorder recorder(f.model);
    f.model.apply(next);
    std::vector<std::int64_t> expected;
    for (const auto& row : next) expected.push_back(row.id);
    ASSERT_EQ(recorder.mirror(), expected) << "round " << round;
    ASSERT_EQ(f.model.rows(), next) << "round " << round;
    ASSERT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "reset"), 0);
    current = next;
    // Leaving before rowOf is called is what lets the index fall behind. With lookEvery at 5 it is
    // read in rounds 0, 5, 10 and so on, and the applies between must work without it.
    if (round % lookEvery != 0) continue;
    for (std::size_t i = 0; i < next.size(); ++i) ASSERT_EQ(f.model.rowOf(next[i].id), static_cast<int>(i));
    // An id that left, or was never listed, has no row (the index is not one of an older list).
    for (std::int64_t id = 1; id <= 170; ++id) {
      if (std::none_of(next.begin(), next.end(), [id](const Row& r) { return r.id == id; })) {
        ASSERT_EQ(f.model.rowOf(id), -1) << "round " << round << " id " << id;
      }
    }
  }
}

TEST(ListModel, RandomChangesNeverReset) { randomRounds(1); }

TEST(ListModel, RandomChangesWithTheIndexReadNowAndThen) { randomRounds(5); }

// A chat list under a burst of position updates: each update lifts one chat to the top.
TEST(ListModel, BurstOfPositionUpdatesGivesMovesNotAReset) {
  Fixture f;
  f.model.apply(ascending(50));
  std::vector<Row> next = ascending(50);
  // Five lifts end in the order 30, 7, 44, 12 and then the rest. Chat 30 is lifted twice but moves
  // once, so four moves are enough. Chat 7 starts at row 6 and is signalled from row 7, because 30
  // has by then gone above it.
  for (std::int64_t lifted : {30, 12, 44, 7, 30}) {
    auto it = std::find_if(next.begin(), next.end(), [lifted](const Row& r) { return r.id == lifted; });
    // Rotating a range that ends right after the found row puts that row first and shifts those
    // above it down by one.
    std::rotate(next.begin(), it, it + 1);
  }
  Recorder recorder(f.model);
  f.model.source = next;
  f.model.requestRebuild();
  f.clock.advance(ListModelBase::kSettle);
  EXPECT_EQ(recorder.log,
            (std::vector<std::string>{"move 29-29 to 0", "move 7-7 to 1", "move 43-43 to 2", "move 13-13 to 3"}));
  EXPECT_EQ(recorder.mirror(), idsOf(f.model));
}

// The persistent indexes a view keeps (its current row and selection) follow their rows,
// whether the rows move one by one or the whole order changes at once.
TEST(ListModel, CurrentRowAndSelectionSurviveAnUpdate) {
  for (const bool manyMoves : {false, true}) {
    Fixture f;
    f.model.apply(ascending(200));
    QListView view;
    view.setModel(&f.model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setCurrentIndex(f.model.index(f.model.rowOf(120)));
    // ClearAndSelect drops the selection that setting the current row made in this mode, so 120
    // stays current but is not selected.
    view.selectionModel()->select(f.model.index(f.model.rowOf(5)), QItemSelectionModel::ClearAndSelect);
    view.selectionModel()->select(f.model.index(f.model.rowOf(150)), QItemSelectionModel::Select);

    std::vector<Row> next = manyMoves ? reversed(200) : ascending(200);
    // Lifts id 150, one of the selected rows, from row 149 to the top, so a persistent index has
    // to follow a single move.
    if (!manyMoves) std::rotate(next.begin(), next.begin() + 149, next.begin() + 150);
    // A removal and an insertion above some of the tracked rows shift them as well, in both
    // variants.
    std::erase_if(next, [](const Row& r) { return r.id == 60; });
    next.insert(next.begin() + 3, Row{500, 0});
    Recorder recorder(f.model);
    f.model.apply(next);

    EXPECT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "layout"), manyMoves ? 1 : 0);
    EXPECT_EQ(view.currentIndex().data(ListModelBase::IdRole).toLongLong(), 120) << manyMoves;
    std::vector<std::int64_t> selected;
    for (const auto& index : view.selectionModel()->selectedIndexes()) {
      selected.push_back(index.data(ListModelBase::IdRole).toLongLong());
    }
    // The selection model promises no order for its indexes, so they are sorted before the
    // comparison.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::int64_t>{5, 150})) << manyMoves;
  }
}

TEST(ListModel, InsertReplaceAndRemoveApplyAChangeAsItIs) {
  Fixture f;
  f.model.apply(rowsOf({10, 20, 30}));
  Recorder recorder(f.model);
  // Id 20 is already listed and is left out, so only rows 0-1 are inserted and the list becomes 1,
  // 2, 10, 20, 30.
  f.model.insertAt(0, rowsOf({1, 2, 20}));
  f.model.insertAt(f.model.rowCount(), rowsOf({40}));
  EXPECT_TRUE(f.model.replace({30, 7}));
  // The row exists with this very value, so replace returns true but sends no signal. Only an
  // unknown id, like 99 next, returns false.
  EXPECT_TRUE(f.model.replace({40, 0}));
  EXPECT_FALSE(f.model.replace({99, 1}));
  // These ids sit at rows 1, 2 and 5, and 77 is not listed. Row 5 goes first, then 1-2 as one run.
  const std::vector<std::int64_t> gone{2, 10, 40, 77};
  f.model.removeIds(gone);
  EXPECT_EQ(recorder.log,
            (std::vector<std::string>{"insert 0-1", "insert 5-5", "change 4-4", "remove 5-5", "remove 1-2"}));
  EXPECT_EQ(idsOf(f.model), (std::vector<std::int64_t>{1, 20, 30}));
  EXPECT_EQ(recorder.mirror(), idsOf(f.model));
  EXPECT_EQ(f.model.rowOf(30), 2);
  EXPECT_EQ(f.model.rowOf(10), -1);
  EXPECT_EQ(f.model.rowAt(2).value, 7);
}

// A stretch rewritten in place: what left it is removed, what stayed keeps its row and is
// signalled only where its value changed (after the inserts, as a diff signals it), what is
// new is inserted in batches; rows kept out of order leave and come again.
TEST(ListModel, SpliceRewritesOnlyItsStretch) {
  // The splice replaces count rows starting at first with next. The field after is the whole list
  // expected, including the rows outside the stretch.
  struct Case {
    const char* name;
    std::vector<Row> before;
    int first;
    int count;
    std::vector<Row> next;
    std::vector<std::string> signals;
    std::vector<Row> after;
  };
  // In the second case the stretch is 30, 40, -1 at rows 2-4. Only 30 stays, so rows 3-4 are
  // removed before the change at row 2 is signalled. In the out of order case, 4 and 2 are both
  // kept ids, but the whole stretch 1-3 is removed and the two come back as one insert.
  const std::vector<Case> cases = {
      {"a page above the first row, which changes",
       rowsOf({0, 10, 20, 30}),
       0,
       2,
       {{0, 0}, {1, 0}, {2, 0}, {10, 5}},
       {"insert 1-2", "change 3-3"},
       {{0, 0}, {1, 0}, {2, 0}, {10, 5}, {20, 0}, {30, 0}}},
      {"rows leave at the end and the new last one changes",
       rowsOf({10, 20, 30, 40, -1}),
       2,
       3,
       {{30, 4}},
       {"remove 3-4", "change 2-2"},
       {{10, 0}, {20, 0}, {30, 4}}},
      {"the last row gives its place to another id",
       rowsOf({10, 20, 30}),
       2,
       1,
       rowsOf({25, -1}),
       {"remove 2-2", "insert 2-3"},
       rowsOf({10, 20, 25, -1})},
      {"new rows between kept ones, changed values in runs",
       rowsOf({1, 2, 3}),
       0,
       3,
       {{1, 1}, {7, 0}, {2, 1}, {3, 1}},
       {"insert 1-1", "change 0-0", "change 2-3"},
       {{1, 1}, {7, 0}, {2, 1}, {3, 1}}},
      {"rows kept out of order leave and come again",
       rowsOf({1, 2, 3, 4}),
       1,
       3,
       rowsOf({4, 2}),
       {"remove 1-3", "insert 1-2"},
       rowsOf({1, 4, 2})},
      {"an empty stretch is one insert", rowsOf({1, 2}), 1, 0, rowsOf({5, 6}), {"insert 1-2"}, rowsOf({1, 5, 6, 2})},
      {"a repeated id keeps its first place",
       rowsOf({1}),
       0,
       1,
       {{5, 0}, {1, 0}, {5, 9}},
       {"insert 0-0"},
       rowsOf({5, 1})},
      {"nothing changed", rowsOf({1, 2, 3}), 0, 3, rowsOf({1, 2, 3}), {}, rowsOf({1, 2, 3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.model.apply(c.before);
    // The index read before, so a stale entry would show.
    for (const Row& row : c.before) ASSERT_GE(f.model.rowOf(row.id), 0);
    Recorder recorder(f.model);
    f.model.splice(c.first, c.count, c.next);
    EXPECT_EQ(recorder.log, c.signals);
    EXPECT_EQ(f.model.rows(), c.after);
    EXPECT_EQ(recorder.mirror(), idsOf(f.model));
    // Also covers the rows behind the stretch, whose numbers shift when the splice changes the
    // length.
    for (std::size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(f.model.rowOf(c.after[i].id), static_cast<int>(i));
    for (const Row& row : c.before) {
      if (std::none_of(c.after.begin(), c.after.end(), [&](const Row& r) { return r.id == row.id; })) {
        EXPECT_EQ(f.model.rowOf(row.id), -1) << row.id;
      }
    }
  }
}

// Bursts: changes closer than the settle time merge into one rebuild; a stream that never
// pauses is still shown once the cap has passed since its first change.
TEST(ListModel, BurstsMergeUnderTheSettleTimeAndTheCap) {
  // The first change comes before any gap, so rebuildsAfterEachChange has one entry more than
  // gapsMs.
  struct Case {
    const char* name;
    std::vector<int> gapsMs;  // between one change and the next
    int waitAfterMs;
    std::vector<int> rebuildsAfterEachChange;
    int rebuildsAtEnd;
  };
  // In the steady stream the ninth entry is the first 1: eight gaps of 5 ms bring the clock to 40
  // ms, and the rebuild runs during that advance, before the ninth change is made. The last change
  // falls at 60 ms and settles at 70 ms, ahead of the second cap at 80 ms.
  const std::vector<Case> cases = {
      {"one change settles after 10 ms", {}, 10, {0}, 1},
      {"not before the settle time", {}, 9, {0}, 0},
      {"changes within 10 ms merge", {3, 3, 3}, 10, {0, 0, 0, 0}, 1},
      // Every 5 ms for 60 ms: the first rebuild comes at 40 ms, the next 40 ms after the
      // change that followed it, or 10 ms after the last one.
      {"a stream that never pauses shows by 40 ms",
       {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
       10,
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
       2},
      {"two bursts apart", {20}, 10, {0, 1}, 2},
  };
  for (const auto& c : cases) {
    Fixture f;
    std::vector<int> seen;
    int value = 0;
    auto change = [&] {
      // A new value for each change lets the final check tell that the last change was shown, not
      // an earlier one of the burst.
      f.model.source = rowsOf({1, 2}, ++value);
      f.model.requestRebuild();
      // Counted right after the request, which shows that a request does not rebuild on the spot.
      seen.push_back(f.model.rebuilds);
    };
    change();
    for (const int gap : c.gapsMs) {
      f.clock.advance(Clock::Duration(gap));
      change();
    }
    f.clock.advance(Clock::Duration(c.waitAfterMs));
    EXPECT_EQ(seen, c.rebuildsAfterEachChange) << c.name;
    EXPECT_EQ(f.model.rebuilds, c.rebuildsAtEnd) << c.name;
    // Without a rebuild the model is still empty and has no row 0 to look at.
    if (c.rebuildsAtEnd > 0) {
      EXPECT_EQ(f.model.rowAt(0).value, value) << c.name;
      EXPECT_FALSE(f.model.rebuildPending()) << c.name;
    }
  }
}

TEST(ListModel, RebuildNowRunsOnlyAPendingRebuild) {
  Fixture f;
  f.model.rebuildNow();
  EXPECT_EQ(f.model.rebuilds, 0);
  f.model.source = rowsOf({1});
  f.model.requestRebuild();
  f.model.rebuildNow();
  EXPECT_EQ(f.model.rebuilds, 1);
  // Waiting out the longest delay shows that rebuildNow used up the request and no timer is left
  // to rebuild again.
  f.clock.advance(ListModelBase::kMaxWait);
  EXPECT_EQ(f.model.rebuilds, 1);
}

// Pages of older rows: one in flight at a time, whether it ends well or fails, and none once
// the list is complete or the model is gone.
TEST(ListModel, FetchMoreAsksForOnePageAtATime) {
  for (const bool fails : {false, true}) {
    Fixture f;
    bool hasOlder = true;
    int asked = 0;
    // Shared between the test and the page function, so the test decides when the page ends and
    // can later put in a fresh completer.
    auto page = std::make_shared<Completer<void>>();
    f.model.setOlderPages([&] { return hasOlder; },
                          [&asked, page]() -> QCoro::Task<void> {
                            ++asked;
                            // The future is passed as a parameter because a coroutine keeps its
                            // parameters in its own frame. A capture would live in the temporary
                            // lambda, which is gone once the call returns, while the coroutine is
                            // still suspended.
                            return [](Future<void> done) -> QCoro::Task<void> { co_await done; }(page->future());
                          });
    int ended = 0;
    QObject::connect(&f.model, &ListModelBase::olderPageEnded, &f.model, [&] { ++ended; });
    ASSERT_TRUE(f.model.canFetchMore({}));
    f.model.fetchMore({});
    f.model.fetchMore({});
    EXPECT_FALSE(f.model.canFetchMore({}));
    EXPECT_EQ(asked, 1);
    if (fails) {
      page->fail(std::make_exception_ptr(std::runtime_error("page failed")));
    } else {
      page->complete();
    }
    // The page's end has to travel through awaiting coroutines, so the event loop is turned before
    // the signal is expected.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, 1) << fails;
    EXPECT_TRUE(f.model.canFetchMore({})) << fails;
    *page = Completer<void>();
    // The page function holds the same shared pointer, so this request waits on the fresh
    // completer and not on the one that already ended.
    f.model.fetchMore({});
    EXPECT_EQ(asked, 2);
    page->complete();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    hasOlder = false;
    EXPECT_FALSE(f.model.canFetchMore({}));
    // fetchMore checks for itself whether older rows exist, so a call without canFetchMore first
    // still asks for nothing.
    f.model.fetchMore({});
    EXPECT_EQ(asked, 2);
  }
}

}  // namespace
}  // namespace norvel
