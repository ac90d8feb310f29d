#include "app/core/heap_trim.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace norvel {
namespace {

constexpr std::int64_t kMb = std::int64_t(1) << 20;

// A heap whose idle memory the test sets; a trim leaves `floor` of it (what the heap cannot hand
// back, or resident memory that is not the heap's). Read and trimmed on the trimming thread.
struct FakeHeap {
  std::atomic<std::int64_t> idle{2 * kMb};
  std::atomic<std::int64_t> floor{1 * kMb};
  std::atomic<int> measures{0};
  std::atomic<int> trims{0};
  HeapTrim::Heap heap() {
    return {[this] {
              ++measures;
              return idle.load();
            },
            [this] {
              ++trims;
              idle = floor.load();
            }};
  }
};

const HeapTrim::Options kOptions{.look = std::chrono::milliseconds(2000), .minGrowth = 4 * kMb,
                                 .minGap = std::chrono::milliseconds(5000)};

struct Look {
  std::int64_t idleMb;  // the heap's idle memory at this look
  int trimsAfter;       // trims so far, once the look's pass came back
};

struct TrimCase {
  const char* name;
  std::int64_t floorMb;     // what a trim leaves idle
  std::vector<Look> looks;  // one every 2 s
};

void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class HeapTrimLooks : public ::testing::TestWithParam<TrimCase> {};

TEST_P(HeapTrimLooks, TrimsOnceIdleMemoryGrewByTheBound) {
  ManualClock clock;
  FakeHeap heap;
  heap.floor = GetParam().floorMb * kMb;
  QObject owner;
  auto* trim = new HeapTrim(clock, heap.heap(), kOptions, &owner);
  QSignalSpy looked(trim, &HeapTrim::looked);
  int look = 0;
  for (const Look& step : GetParam().looks) {
    SCOPED_TRACE(testing::Message() << "look " << ++look);
    heap.idle = step.idleMb * kMb;
    const int before = heap.trims;
    clock.advance(kOptions.look);
    ASSERT_TRUE(looked.wait(5000)) << "the pass never came back";
    EXPECT_EQ(heap.trims, step.trimsAfter);
    EXPECT_EQ(looked.last().at(0).toBool(), heap.trims > before);
  }
  EXPECT_EQ(heap.measures, look + 2 * heap.trims) << "one measure a look, and one before and after each trim";
  EXPECT_EQ(trim->totals().trims, heap.trims);
}

const TrimCase kCases[] = {
    {"idle memory grown by the bound trims, at most once per gap",
     1,
     {{6, 1}, {6, 1}, {6, 1}, {6, 2}, {6, 2}, {6, 2}, {6, 3}}},
    {"before the first trim all idle memory counts as grown", 1, {{2, 0}, {3, 0}, {4, 1}}},
    {"less than the bound leaves the heap as it is", 1, {{3, 0}, {3, 0}, {3, 0}}},
    {"what a trim cannot hand back does not trim again", 10, {{12, 1}, {12, 1}, {13, 1}, {12, 1}, {13, 1}, {13, 1}}},
    {"growth counts from the lowest since the last trim", 2, {{8, 1}, {1, 1}, {1, 1}, {4, 1}, {5, 2}}},
};

INSTANTIATE_TEST_SUITE_P(Heap, HeapTrimLooks, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(HeapTrim, CountsWhatItsTrimsHandedBack) {
  ManualClock clock;
  FakeHeap heap;
  QObject owner;
  auto* trim = new HeapTrim(clock, heap.heap(), kOptions, &owner);
  QSignalSpy looked(trim, &HeapTrim::looked);
  for (const std::int64_t idleMb : {9, 3, 3, 7}) {
    heap.idle = idleMb * kMb;
    clock.advance(kOptions.look * 3);
    ASSERT_TRUE(looked.wait(5000));
  }
  EXPECT_EQ(trim->totals().trims, 2);
  EXPECT_EQ(trim->totals().handedBackBytes, (9 - 1 + 7 - 1) * kMb);
}

// A loop kept busy (as the journeys' harness turns it) never waits for events: a trim due waits
// `idleWait` for it, then runs anyway, on a thread of its own.
TEST(HeapTrim, TrimsOffTheUiThreadWhenTheLoopNeverWaits) {
  ManualClock clock;
  FakeHeap heap;
  heap.idle = 50 * kMb;
  std::promise<std::thread::id> trimmedOn;
  HeapTrim::Heap fake = heap.heap();
  fake.trim = [&] { trimmedOn.set_value(std::this_thread::get_id()); };
  std::future<std::thread::id> on = trimmedOn.get_future();
  QObject owner;
  new HeapTrim(clock, std::move(fake), kOptions, &owner);
  int waits = 0;
  const auto counted = QObject::connect(QAbstractEventDispatcher::instance(),
                                        &QAbstractEventDispatcher::aboutToBlock, &owner, [&] { ++waits; },
                                        Qt::DirectConnection);
  clock.advance(kOptions.look);
  const QDeadlineTimer bound(5000);
  while (on.wait_for(std::chrono::seconds(0)) != std::future_status::ready && !bound.hasExpired()) {
    QCoreApplication::processEvents();  // never waits
    clock.advance(std::chrono::milliseconds(100));
  }
  QObject::disconnect(counted);
  ASSERT_EQ(on.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "no trim in a busy loop";
  EXPECT_NE(on.get(), std::this_thread::get_id());
  EXPECT_EQ(waits, 0);
}

TEST(HeapTrim, GoneDuringAMeasureLooksNoMore) {
  ManualClock clock;
  FakeHeap heap;
  std::promise<void> measuring;
  HeapTrim::Heap fake = heap.heap();
  fake.idleBytes = [&, measure = fake.idleBytes] {
    if (heap.measures == 0) measuring.set_value();
    return measure();
  };
  std::future<void> started = measuring.get_future();
  auto owner = std::make_unique<QObject>();
  new HeapTrim(clock, std::move(fake), kOptions, owner.get());
  clock.advance(kOptions.look);
  ASSERT_EQ(started.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  owner.reset();
  const int measures = heap.measures;
  QCoreApplication::processEvents();
  heap.idle = 50 * kMb;
  clock.advance(kOptions.look * 10);
  QCoreApplication::processEvents();
  EXPECT_EQ(heap.measures, measures);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// The C library's own heap: freed blocks below one still in use stay resident until trimmed.
TEST(HeapTrim, TheProcessHeapSeesFreedPagesAndHandsThemBack) {
  const std::optional<HeapTrim::Heap> heap = HeapTrim::processHeap();
  if (!heap) GTEST_SKIP() << "no trimmable heap on this platform";
  std::vector<void*> blocks;
  for (int i = 0; i < 2048; ++i) {
    void* block = std::malloc(16 * 1024);  // below the size the C library maps on its own
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5a, 16 * 1024);
    blocks.push_back(block);
  }
  // The last block, taken from the top of the heap, stays: the others are below one in use.
  void* above = blocks.back();
  blocks.pop_back();
  const std::int64_t held = heap->idleBytes();
  for (void* block : blocks) std::free(block);
  const std::int64_t freed = heap->idleBytes();
  heap->trim();
  const std::int64_t trimmed = heap->idleBytes();
  std::free(above);
  EXPECT_GE(freed, held + 24 * kMb) << "idle " << held / kMb << " MB in use, " << freed / kMb << " MB freed";
  EXPECT_GE(freed, trimmed + 24 * kMb) << "idle " << freed / kMb << " MB before the trim, " << trimmed / kMb
                                       << " MB after";
}

}  // namespace
}  // namespace norvel
