#include "app/core/heap_trim.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#define NORVEL_GLIBC_HEAP 1
#endif

namespace norvel {

HeapTrim::HeapTrim(Clock& clock, Heap heap, Options options, QObject* parent)
    : QObject(parent), clock_(clock), heap_(std::move(heap)), options_(options) {
  timer_ = clock_.singleShot(options_.look, this, [this] { look(); });
}

HeapTrim::~HeapTrim() { disconnect(idle_); }

void HeapTrim::look() {
  timer_ = clock_.singleShot(options_.look, this, [this] { look(); });
  if (idle_ || heap_.freeBytes() < options_.minFreed) return;
  if (trimmedAt_ && clock_.now() - *trimmedAt_ < options_.minGap) return;
  trimWhenIdle();
}

void HeapTrim::trimWhenIdle() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
  if (dispatcher == nullptr) return;
  idle_ = connect(
      dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
      [this] {
        disconnect(idle_);
        idle_ = {};
        heap_.trim();
        trimmedAt_ = clock_.now();
      },
      Qt::DirectConnection);
}

std::optional<HeapTrim::Heap> HeapTrim::processHeap() {
#ifdef NORVEL_GLIBC_HEAP
  // Trimmed pages stay in the free chunks that held them: the free total does not fall with a
  // trim, and the pages of those chunks come back as they are used and freed again.
  return Heap{[] { return static_cast<std::size_t>(mallinfo2().fordblks); }, [] { (void)malloc_trim(0); }};
#else
  return std::nullopt;
#endif
}

void trimHeapWhileRunning(Clock& clock, QObject* owner) {
  if (auto heap = HeapTrim::processHeap()) new HeapTrim(clock, std::move(*heap), {}, owner);
}

}  // namespace norvel
