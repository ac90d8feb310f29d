#pragma once

#include <QApplication>

namespace velq::host {

// The program's application object: the one place that stops a failure no handler caught from
// ending the program. Qt cannot carry an exception through its event loop; a slot, timer or event
// handler that throws would otherwise end the process. Such a failure is written to the standard
// error stream as one line with its text (never the event's data) and the event counts as not
// handled; the loop goes on with the next event.
class GuardedApplication final : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace velq::host
