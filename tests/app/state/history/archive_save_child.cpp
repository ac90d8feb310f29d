// Saves a message archive over and over until it is killed. Each round adds the next message
// id as a kept deletion and forgets the one 300 rounds back, then prints "saved <id>" once the
// file on disk holds it. It starts from what the file already holds.
#include "app/core/async/clock.h"
#include "app/state/history/message_archive.h"
#include "support/await_task.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  try {
    const QString path = QString::fromLocal8Bit(argv[1]);
    norvel::ManualClock clock;  // its timers never fire: only the explicit saves write
    norvel::MessageArchive archive(path, clock);
    norvel::test::awaitTask(archive.load());
    std::int64_t id = 0;
    for (const auto& message : archive.deletedIn(norvel::ChatId(1))) id = std::max(id, message->id);
    for (;;) {
      ++id;
      auto message = std::dynamic_pointer_cast<const td_api::Message>(
          td_api::ConvertExtensions::toTdObject(norvel::stand_in::message(
              {.id = id, .chatId = 1, .senderUserId = 2, .text = "round " + std::to_string(id)})));
      archive.remember(message);
      archive.onDeleted(norvel::ChatId(1), {norvel::MessageId(id)});
      if (id > 300) archive.forget(norvel::ChatId(1), norvel::MessageId(id - 300));
      norvel::test::awaitTask(archive.save());
      std::printf("saved %lld\n", static_cast<long long>(id));
      std::fflush(stdout);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "archive_save_child: %s\n", error.what());
    return 1;
  }
}
