#include "app/core/heap_trim.h"

#include "app/core/async/unhandled.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#define NORVEL_GLIBC_HEAP 1
#endif

namespace norvel {

namespace {

// How far below the UI thread the trimming thread runs, in nice steps. Not the idle class: a
// trim holds each arena's lock while it walks it, and a thread that only runs when a core has
// nothing else to do could hold the UI thread's arena for as long as the machine is busy.
constexpr int kTrimNiceness = 10;

// One pass: a measure of the idle memory, or a trim with the measures before and after it.
struct Pass {
  bool trim = false;
  Clock::TimePoint at;  // the look it answers
};

}  // namespace

// The trimming thread, started with the first pass (not at the program's start): one pass at a
// time, handed back to the HeapTrim by a queued call. Started and stopped on the owner's thread.
class HeapTrim::Worker {
 public:
  Worker(HeapTrim* owner, Heap heap) : owner_(owner), heap_(std::move(heap)) {}
  ~Worker() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void start(Pass pass) {
    {
      const std::lock_guard lock(mutex_);
      pass_ = pass;
    }
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { run(); });
    } else {
      wake_.notify_one();
    }
  }

 private:
  void run() {
#ifdef NORVEL_GLIBC_HEAP
    (void)pthread_setname_np(pthread_self(), "heap trim");
    // On Linux the nice value belongs to the calling thread alone.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, 0);
    if (now != -1 || errno == 0) (void)setpriority(PRIO_PROCESS, 0, std::min(19, now + kTrimNiceness));
#endif
    for (;;) {
      Pass pass;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || pass_.has_value(); });
        if (stop_) return;
        pass = *pass_;
        pass_.reset();
      }
      std::int64_t idle = 0;
      std::optional<std::int64_t> afterTrim;
      std::chrono::microseconds took{0};
      catchAll("heap trim", [&] {
        idle = heap_.idleBytes();
        if (pass.trim) {
          const auto start = std::chrono::steady_clock::now();
          heap_.trim();
          took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
          afterTrim = heap_.idleBytes();
        }
      });
      // Queued to the owner's thread; dropped with the owner's posted events if it is destroyed
      // meanwhile (it waits for this thread before it goes).
      QMetaObject::invokeMethod(
          owner_, [owner = owner_, idle, afterTrim, took, at = pass.at] { owner->lookedAt(idle, afterTrim, took, at); },
          Qt::QueuedConnection);
    }
  }

  HeapTrim* const owner_;
  const Heap heap_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Pass> pass_;  // guarded by mutex_
  bool stop_ = false;         // guarded by mutex_
  std::thread thread_;
};

HeapTrim::HeapTrim(Clock& clock, Heap heap, Options options, QObject* parent)
    : QObject(parent), clock_(clock), options_(options), worker_(std::make_unique<Worker>(this, std::move(heap))) {
  timer_ = clock_.singleShot(options_.look, this, [this] { look(); });
}

HeapTrim::~HeapTrim() {
  disconnect(idle_);
  timer_.reset();
  fallback_.reset();
  worker_.reset();
}

void HeapTrim::look() {
  timer_ = clock_.singleShot(options_.look, this, [this] { look(); });
  if (looking_) return;
  looking_ = true;
  worker_->start({.trim = false, .at = clock_.now()});
}

void HeapTrim::lookedAt(std::int64_t idle, std::optional<std::int64_t> afterTrim, std::chrono::microseconds took,
                        Clock::TimePoint at) {
  if (afterTrim) {
    ++totals_.trims;
    totals_.longestTrim = std::max(totals_.longestTrim, took);
    totals_.handedBackBytes += std::max<std::int64_t>(0, idle - *afterTrim);
    lowest_ = *afterTrim;
    trimmedAt_ = at;
  } else {
    if (trimmedAt_) lowest_ = std::min(lowest_, idle);
    if (idle >= lowest_ + options_.minGrowth && (!trimmedAt_ || at - *trimmedAt_ >= options_.minGap)) {
      trimWhenIdle(at);
      return;
    }
  }
  looking_ = false;
  Q_EMIT looked(afterTrim.has_value());
}

void HeapTrim::trimWhenIdle(Clock::TimePoint at) {
  waiting_ = true;
  const auto trim = [this, at] {
    if (!waiting_) return;
    waiting_ = false;
    disconnect(idle_);
    idle_ = {};
    worker_->start({.trim = true, .at = at});
  };
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
    idle_ = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, trim, Qt::DirectConnection);
  }
  fallback_ = clock_.singleShot(options_.idleWait, this, trim);
}

std::optional<HeapTrim::Heap> HeapTrim::processHeap() {
#ifdef NORVEL_GLIBC_HEAP
  // The process's anonymous resident pages (the heap's arenas, its mapped blocks, the threads'
  // stacks, the libraries' written data) less the heap's bytes in use: what lies in free chunks
  // and is still resident. The free total alone would not do: trimmed pages stay in the free
  // chunks that held them, and come back resident as those chunks are used and freed again while
  // the total stays level.
  const auto idle = [] {
    const struct mallinfo2 info = mallinfo2();
    long resident = 0;
    long shared = 0;  // file-backed and shared memory pages
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
      if (std::fscanf(statm, "%*d %ld %ld", &resident, &shared) != 2) resident = shared = 0;
      std::fclose(statm);
    }
    const std::int64_t anonymous = static_cast<std::int64_t>(resident - shared) * sysconf(_SC_PAGESIZE);
    return anonymous - static_cast<std::int64_t>(info.uordblks + info.hblkhd);
  };
  return Heap{idle, [] { (void)malloc_trim(0); }};
#else
  return std::nullopt;
#endif
}

void trimHeapWhileRunning(Clock& clock, QObject* owner) {
  if (auto heap = HeapTrim::processHeap()) new HeapTrim(clock, std::move(*heap), {}, owner);
}

}  // namespace norvel
