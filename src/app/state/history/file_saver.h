#pragma once

#include "app/core/async/completion.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace norvel {

// Writes one file of account data off the UI thread, for the journal that keeps the file (the
// message archive, the contact change log), which owns it.
//
// write() hands over a function that builds the file's text from a snapshot the caller took;
// it runs on the saver's own worker thread, and the text then replaces the file atomically
// (writeFileAtomically: the old file or the new one, whole, whatever happens). Writes reach the
// disk in the order they were handed over; one still waiting for the worker when a newer one
// comes is dropped for it, since the newer snapshot holds everything the older one did.
//
// Made, used and destroyed on one thread (the UI thread). The destructor waits for the write
// in progress and the one waiting, so nothing handed over is lost when the journal goes.
class FileSaver {
 public:
  using Encoder = std::function<QByteArray()>;

  explicit FileSaver(QString path);
  ~FileSaver();
  FileSaver(const FileSaver&) = delete;
  FileSaver& operator=(const FileSaver&) = delete;

  // Completes on this thread once the file holds this text or a newer one: with an empty
  // text when it was written, else with why the write (or the encoding) failed.
  Future<std::string> write(Encoder encoder);
  // Blocks until everything handed over is written and its futures are answered.
  void waitForWrites();

 private:
  struct Shared;
  void deliver();

  std::shared_ptr<Shared> shared_;
  // Answers the writes up to the one the worker finished last; on this object's thread only.
  struct Waiter {
    std::uint64_t generation;
    Completer<std::string> completer;
  };
  std::vector<Waiter> waiters_;
  std::uint64_t handedOver_ = 0;
  // The worker's reports are queued to this object, so they stop with the saver.
  QObject anchor_;
};

// Keeps a copy of a file part of which could not be read, beside it, owner-only: "<path>.bad",
// or the first of "<path>.bad.2", "<path>.bad.3", ... that does not exist yet, so an earlier
// copy is never replaced. Returns false when no copy could be made. Blocking; any thread.
bool copyAside(const QString& path);

}  // namespace norvel
