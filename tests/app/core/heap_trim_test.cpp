#include "app/core/heap_trim.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace norvel {
namespace {

constexpr std::size_t kMb = std::size_t(1) << 20;

// Runs the thread's event loop until it is about to wait for events (a guard ends a loop that
// never gets there, and fails the test).
void runUntilIdle() {
  QEventLoop loop;
  bool waited = false;
  const auto idle = QObject::connect(
      QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
      [&] {
        waited = true;
        loop.quit();
      },
      Qt::DirectConnection);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(5000);
  loop.exec();
  QObject::disconnect(idle);
  ASSERT_TRUE(waited) << "the event loop never waited for events";
}

struct FakeHeap {
  std::size_t free = 2 * kMb;
  int trims = 0;
  HeapTrim::Heap heap() {
    return {[this] { return free; }, [this] { ++trims; }};
  }
};

const HeapTrim::Options kOptions{.look = std::chrono::milliseconds(2000), .minFreed = 4 * kMb,
                                 .minGap = std::chrono::milliseconds(5000)};

struct Look {
  std::size_t freeMb;   // the heap's free memory at this look (it starts at 2 MB)
  int trimsAfterIdle;   // trims so far, once the loop waited for events after the look
};

struct TrimCase {
  const char* name;
  std::vector<Look> looks;  // one every 2 s
};

void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.name; }

class HeapTrimLooks : public ::testing::TestWithParam<TrimCase> {};

TEST_P(HeapTrimLooks, TrimsWhenTheLoopWaitsWithFreeMemory) {
  ManualClock clock;
  FakeHeap heap;
  QObject owner;
  new HeapTrim(clock, heap.heap(), kOptions, &owner);
  int look = 0;
  for (const Look& step : GetParam().looks) {
    SCOPED_TRACE(testing::Message() << "look " << ++look);
    heap.free = step.freeMb * kMb;
    const int before = heap.trims;
    clock.advance(kOptions.look);
    EXPECT_EQ(heap.trims, before) << "trimmed inside the turn";
    runUntilIdle();
    EXPECT_EQ(heap.trims, step.trimsAfterIdle);
  }
}

const TrimCase kCases[] = {
    {"the minimum free trims when the loop next waits, once per gap",
     {{6, 1}, {6, 1}, {6, 1}, {6, 2}, {6, 2}, {6, 2}, {6, 3}}},
    {"less free leaves the heap as it is", {{3, 0}, {3, 0}, {3, 0}}},
    {"after the gap a trim waits for free memory", {{20, 1}, {21, 1}, {30, 1}, {1, 1}, {1, 1}, {4, 2}}},
};

INSTANTIATE_TEST_SUITE_P(Heap, HeapTrimLooks, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(HeapTrim, GoneBeforeTheLoopWaitsTrimsNothing) {
  ManualClock clock;
  FakeHeap heap;
  auto owner = std::make_unique<QObject>();
  new HeapTrim(clock, heap.heap(), kOptions, owner.get());
  heap.free = 50 * kMb;
  clock.advance(kOptions.look);
  owner.reset();
  runUntilIdle();
  clock.advance(kOptions.look * 3);
  EXPECT_EQ(heap.trims, 0);
}

std::size_t residentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toULongLong() * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// The C library's own heap: freed blocks below one still in use stay resident until trimmed.
TEST(HeapTrim, TheProcessHeapHandsFreedPagesBack) {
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
  const std::size_t held = heap->freeBytes();
  for (void* block : blocks) std::free(block);
  EXPECT_GE(heap->freeBytes(), held + 30 * kMb);
  const std::size_t freed = residentBytes();
  heap->trim();
  const std::size_t trimmed = residentBytes();
  std::free(above);
  EXPECT_GE(freed, trimmed + 24 * kMb) << "resident " << freed / kMb << " MB before the trim, " << trimmed / kMb
                                       << " MB after";
}

}  // namespace
}  // namespace norvel
