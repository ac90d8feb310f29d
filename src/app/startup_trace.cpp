/*
 * Prints start-up steps to stderr with the milliseconds since an origin, and runs deferred work
 * after a widget's first paint. The environment variable VELQ_STARTUP_TRACE switches the marks on;
 * without it mark() and watchCredentialsScreen() do nothing, while afterFirstFrame() works either
 * way. Both watchers are event filters that let the paint go on and delete themselves once done.
 */
#include "app/startup_trace.h"

#include "app/core/async/unhandled.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <ctime>
#include <utility>

namespace norvel::startup {

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The origin of the marks; 0 when not tracing.
long long origin() {
  // Read once, at the first call, and fixed for the process. A positive whole number is taken as
  // the launch time in monotonicNs() units; other non-empty text, such as "yes" or "12x", makes
  // this first call the origin.
  static const long long value = [] {
    const char* text = std::getenv("VELQ_STARTUP_TRACE");
    if (text == nullptr || *text == '\0') return 0LL;
    char* end = nullptr;
    const long long launched = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && launched > 0 ? launched : monotonicNs();
  }();
  return value;
}

bool isCredentialsScreen(const QObject* object) {
  for (; object != nullptr; object = object->parent()) {
    if (object->objectName() == QLatin1String("norvel.credentialsScreen")) return true;
  }
  return false;
}

// Marks the first paint of the credentials screen (or of anything inside it), then leaves.
class CredentialsWatch final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && isCredentialsScreen(watched)) {
      mark("credentials-screen");
      // Removed at once, because deleteLater() acts only back in the event loop and another paint
      // before that would print a second mark.
      QCoreApplication::instance()->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }
};

class FirstFrame final : public QObject {
 public:
  FirstFrame(QWidget* root, std::function<void()> work) : QObject(root), work_(std::move(work)) {
    root->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !posted_) {
      posted_ = true;
      watched->removeEventFilter(this);
      // Queued, so the frame that is being painted reaches the screen first.
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Nothing touches this object once work() starts, so the work may delete the root
            // widget, which owns it. If the root goes before the queued call, the work is dropped.
            auto work = std::move(work_);
            deleteLater();
            try {
              if (work) work();
            } catch (...) {
              reportUnhandled(std::current_exception(), "after the first frame");
            }
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void()> work_;
  bool posted_ = false;
};

}  // namespace

bool tracing() { return origin() != 0; }

void mark(const char* step) {
  const long long from = origin();
  if (from == 0) return;
  std::fprintf(stderr, "velq: startup %s %.1f\n", step, static_cast<double>(monotonicNs() - from) / 1e6);
  std::fflush(stderr);
}

void watchCredentialsScreen() {
  if (!tracing()) return;
  QCoreApplication::instance()->installEventFilter(new CredentialsWatch(QCoreApplication::instance()));
}

void afterFirstFrame(QWidget* root, std::function<void()> work) { new FirstFrame(root, std::move(work)); }

}  // namespace norvel::startup
