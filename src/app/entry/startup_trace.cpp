#include "app/entry/startup_trace.h"

#include "app/core/async/unhandled.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iterator>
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
  static const long long value = [] {
    const char* text = std::getenv("VELQ_STARTUP_TRACE");
    if (text == nullptr || *text == '\0') return 0LL;
    char* end = nullptr;
    const long long launched = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && launched > 0 ? launched : monotonicNs();
  }();
  return value;
}

// The screens whose first paint is marked, by object name, with the step they are marked as.
struct WatchedScreen {
  const char* objectName;
  const char* step;
};
constexpr WatchedScreen kWatchedScreens[] = {
    {"norvel.credentialsScreen", "credentials-screen"},
    {"norvel.phoneScreen", "phone-screen"},
};
constexpr int kWatchedScreenCount = static_cast<int>(std::size(kWatchedScreens));

// The index in kWatchedScreens of the screen `object` is part of, or -1.
int watchedScreenOf(const QObject* object) {
  for (; object != nullptr; object = object->parent()) {
    for (int i = 0; i < kWatchedScreenCount; ++i) {
      if (object->objectName() == QLatin1String(kWatchedScreens[i].objectName)) return i;
    }
  }
  return -1;
}

// Marks the first paint of each watched screen (or of anything inside it), then leaves once
// all of them have been marked.
class ScreensWatch final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    const int screen = watchedScreenOf(watched);
    if (screen < 0 || marked_[screen]) return false;
    marked_[screen] = true;
    mark(kWatchedScreens[screen].step);
    if (std::all_of(std::begin(marked_), std::end(marked_), [](bool done) { return done; })) {
      QCoreApplication::instance()->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  bool marked_[kWatchedScreenCount] = {};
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

void watchScreens() {
  if (!tracing()) return;
  QCoreApplication::instance()->installEventFilter(new ScreensWatch(QCoreApplication::instance()));
}

void afterFirstFrame(QWidget* root, std::function<void()> work) { new FirstFrame(root, std::move(work)); }

}  // namespace norvel::startup
