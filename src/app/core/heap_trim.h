#pragma once

#include "app/core/async/clock.h"

#include <QMetaObject>
#include <QObject>

#include <cstddef>
#include <functional>
#include <optional>

namespace norvel {

// Hands freed heap back to the system. The C library keeps the pages of memory the program
// freed for its later allocations, so once a page of the program goes (a chat, the gallery, a
// profile) megabytes it no longer uses stay resident. A HeapTrim looks at the heap's free memory
// every `look`; while it holds at least `minFreed`, the free pages go back the next time the
// thread's event loop waits for events (between turns, so never in the middle of a frame), at
// most once per `minGap`. The free total is the signal, not a drop of it or of the memory in use:
// free chunks used and freed again come back resident while both totals stay level.
//
// UI thread (any thread with an event loop) only.
class HeapTrim final : public QObject {
 public:
  // The heap looked at and trimmed: the process's own (processHeap), or a test's.
  struct Heap {
    std::function<std::size_t()> freeBytes;  // bytes the allocator holds free for later use
    std::function<void()> trim;              // returns the free pages to the system
  };
  struct Options {
    Clock::Duration look{2000};
    std::size_t minFreed = std::size_t(4) << 20;
    Clock::Duration minGap{5000};
  };

  HeapTrim(Clock& clock, Heap heap, Options options, QObject* parent);
  ~HeapTrim() override;

  // The C library's heap on Linux with glibc; nothing to look at elsewhere (no trimming).
  static std::optional<Heap> processHeap();

 private:
  void look();
  void trimWhenIdle();

  Clock& clock_;
  Heap heap_;
  Options options_;
  Clock::TimerHandle timer_;
  std::optional<Clock::TimePoint> trimmedAt_;
  QMetaObject::Connection idle_;
};

// Starts trimming the process's heap for as long as `owner` lives (nothing where the C library
// offers no trim).
void trimHeapWhileRunning(Clock& clock, QObject* owner);

}  // namespace norvel
