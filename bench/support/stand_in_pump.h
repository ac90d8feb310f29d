#pragma once

#include "support/stand_in_accounts.h"

#include <QCoreApplication>

#include <chrono>

namespace norvel::bench {

// Delivers what is posted and handles what is pending on the UI thread.
inline void pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Lets the stand-in's answers and the screen's timers of the next 200 ms of `td`'s clock run out,
// so that a measurement starts on a screen that has nothing left to do.
inline void quiet(test::StandInAccounts& td) {
  for (int i = 0; i < 10; ++i) {
    test::StandInAccounts::settle();
    pump();
    td.clock.advance(std::chrono::milliseconds(20));
    pump();
  }
}

}  // namespace norvel::bench
