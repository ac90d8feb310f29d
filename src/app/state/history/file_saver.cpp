#include "app/state/history/file_saver.h"

#include "app/core/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace norvel {

struct FileSaver::Shared {
  explicit Shared(QString path) : path(std::move(path)) { pool.setMaxThreadCount(1); }

  const QString path;
  QThreadPool pool;
  std::mutex mutex;
  // The newest write not yet taken by the worker.  // guarded by mutex
  std::optional<std::pair<std::uint64_t, Encoder>> pending;
  bool draining = false;  // guarded by mutex
  // The last write the worker finished and how it ended.  // guarded by mutex
  std::uint64_t finished = 0;
  std::string failure;

  // On the worker: writes what is pending until nothing is.
  void drain(const std::function<void()>& report) {
    for (;;) {
      std::pair<std::uint64_t, Encoder> job;
      {
        std::lock_guard lock(mutex);
        if (!pending) {
          draining = false;
          return;
        }
        job = std::move(*pending);
        pending.reset();
      }
      std::string outcome;
      try {
        writeFileAtomically(path, job.second());
      } catch (const std::exception& error) {
        outcome = error.what();
        if (outcome.empty()) outcome = "unknown failure";
      } catch (...) {
        outcome = "unknown failure";
      }
      {
        std::lock_guard lock(mutex);
        finished = job.first;
        failure = std::move(outcome);
      }
      report();
    }
  }
};

FileSaver::FileSaver(QString path) : shared_(std::make_shared<Shared>(std::move(path))) {}

FileSaver::~FileSaver() { waitForWrites(); }

Future<std::string> FileSaver::write(Encoder encoder) {
  const std::uint64_t generation = ++handedOver_;
  Waiter waiter{generation, Completer<std::string>()};
  Future<std::string> future = waiter.completer.future();
  waiters_.push_back(std::move(waiter));
  bool start = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->pending.emplace(generation, std::move(encoder));
    if (!shared_->draining) {
      shared_->draining = true;
      start = true;
    }
  }
  if (start) {
    // The destructor waits for the worker, so the anchor outlives every report; a report
    // still queued when the saver goes is dropped with the anchor.
    QObject* anchor = &anchor_;
    shared_->pool.start([shared = shared_, anchor, this] {
      shared->drain([anchor, this] { QMetaObject::invokeMethod(anchor, [this] { deliver(); }, Qt::QueuedConnection); });
    });
  }
  return future;
}

void FileSaver::deliver() {
  std::uint64_t finished = 0;
  std::string failure;
  {
    std::lock_guard lock(shared_->mutex);
    finished = shared_->finished;
    failure = shared_->failure;
  }
  // Waiters are in the order they were handed over.
  std::size_t done = 0;
  while (done < waiters_.size() && waiters_[done].generation <= finished) ++done;
  std::vector<Waiter> answered(std::make_move_iterator(waiters_.begin()),
                               std::make_move_iterator(waiters_.begin() + static_cast<std::ptrdiff_t>(done)));
  waiters_.erase(waiters_.begin(), waiters_.begin() + static_cast<std::ptrdiff_t>(done));
  for (Waiter& waiter : answered) waiter.completer.complete(failure);
}

bool copyAside(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  for (int number = 1; number <= 100; ++number) {
    const QString aside = path + QStringLiteral(".bad") + (number == 1 ? QString() : QStringLiteral(".%1").arg(number));
    if (QFileInfo::exists(aside)) continue;
    try {
      writeFileAtomically(aside, bytes);
      return true;
    } catch (const FileWriteError&) {
      return false;
    }
  }
  return false;
}

void FileSaver::waitForWrites() {
  shared_->pool.waitForDone();
  deliver();
}

}  // namespace norvel
