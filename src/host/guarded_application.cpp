#include "host/guarded_application.h"

#include <cstdio>
#include <exception>

namespace velq::host {

namespace {

void reportUnhandled(const char* text) noexcept {
  std::fprintf(stderr, "velq: unhandled failure while delivering an event: %s\n", text);
  std::fflush(stderr);
}

}  // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& failure) {
    reportUnhandled(failure.what());
  } catch (...) {
    reportUnhandled("unknown failure");
  }
  return false;
}

}  // namespace velq::host
