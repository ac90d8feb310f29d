#pragma once

#include "app/core/async/clock.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace norvel {

// Hands freed heap back to the system. The C library keeps the pages of memory the program
// freed for its later allocations, so once a page of the program goes (a chat, the gallery, a
// profile) megabytes it no longer uses stay resident.
//
// Every `look` a HeapTrim measures the heap's idle memory: the resident bytes it holds that
// nothing uses. When that has grown by `minGrowth` above its lowest since the last trim, the
// free pages go back to the system, at most once per `minGap`. After a trim the idle memory left
// (what the heap cannot hand back, and resident memory that is not the heap's) is where growth
// counts from, so a heap that stays level is not trimmed again; before the first trim, all of
// it counts as grown (what start-up freed).
//
// Measuring and trimming walk the whole heap, so both run on a thread of their own below the UI
// thread's priority, one pass at a time. A trim holds each part of the heap while it walks it,
// so it starts when the thread's event loop next waits for events (the UI thread then allocates
// nothing), or `idleWait` after it was due in a loop that is kept busy and never waits.
//
// Created, used and destroyed on one thread with an event loop (the UI thread); the heap's
// functions run on the trimming thread only. Emits `looked` on the creating thread after each
// look: once it measured and found nothing to trim, or once it trimmed. Destroying it waits for
// a pass under way.
class HeapTrim final : public QObject {
  Q_OBJECT

 public:
  // The heap measured and trimmed: the process's own (processHeap), or a test's. Both functions
  // are called on the trimming thread.
  struct Heap {
    // Resident bytes the heap holds and nothing uses (negative when it counts as used memory
    // that was never touched).
    std::function<std::int64_t()> idleBytes;
    std::function<void()> trim;  // returns the free pages to the system
  };
  struct Options {
    Clock::Duration look{2000};
    std::int64_t minGrowth = std::int64_t(4) << 20;
    Clock::Duration minGap{5000};
    Clock::Duration idleWait{1000};
  };
  struct Totals {
    int trims = 0;
    std::int64_t handedBackBytes = 0;  // the idle memory the trims took off, together
    std::chrono::microseconds longestTrim{0};  // of the trims' own time on the trimming thread
  };

  HeapTrim(Clock& clock, Heap heap, Options options, QObject* parent);
  ~HeapTrim() override;

  Totals totals() const { return totals_; }

  // The C library's heap on Linux with glibc; nothing to trim elsewhere.
  static std::optional<Heap> processHeap();

 Q_SIGNALS:
  void looked(bool trimmed);

 private:
  class Worker;

  void look();
  void trimWhenIdle(Clock::TimePoint at);
  void lookedAt(std::int64_t idle, std::optional<std::int64_t> afterTrim, std::chrono::microseconds took,
                Clock::TimePoint at);

  Clock& clock_;
  Options options_;
  std::unique_ptr<Worker> worker_;
  Clock::TimerHandle timer_;
  Clock::TimerHandle fallback_;
  QMetaObject::Connection idle_;
  bool looking_ = false;  // from a look until its measure or its trim came back
  bool waiting_ = false;  // a trim is due and waits for the loop to wait

  std::int64_t lowest_ = 0;
  std::optional<Clock::TimePoint> trimmedAt_;
  Totals totals_;
};

// Starts trimming the process's heap for as long as `owner` lives (nothing where the C library
// offers no trim).
void trimHeapWhileRunning(Clock& clock, QObject* owner);

}  // namespace norvel
