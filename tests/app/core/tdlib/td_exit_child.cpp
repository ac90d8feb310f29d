// Ends a process the way the program ends while its TDLib receive thread waits in td_receive:
// the client goes, then the application object, then the process (TDLib's statics with it).
// Runs on the stand-in library. With the argument "burst", texts are still arriving as it
// ends. Prints "waiting" once the receive thread is inside td_receive.

#include "app/core/tdlib/td_client.h"
#include "td_stand_in/td_stand_in.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <cstdio>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  using norvel::stand_in::TdStandIn;
  QCoreApplication app(argc, argv);
  TdStandIn& standIn = TdStandIn::instance();
  auto client = norvel::TdClient::create();
  QDeadlineTimer deadline(10000);
  while (!(norvel::TdReceiver::instance().dispatchedTexts() > 0 && standIn.stats().receiving == 1)) {
    if (deadline.hasExpired()) {
      std::fputs("the receive thread never waited in td_receive\n", stderr);
      return 2;
    }
    QCoreApplication::processEvents();
    std::this_thread::yield();
  }
  std::puts("waiting");
  std::fflush(stdout);
  if (argc > 1 && std::strcmp(argv[1], "burst") == 0) {
    standIn.pushRaw({R"({"@type":"updateOption","name":"x","value":{"@type":"optionValueEmpty"},"@client_id":1})"},
                    20000);
  }
  client.reset();
  return 0;
}
