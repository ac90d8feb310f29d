// Saves a message archive over and over until it is killed. Each round adds the next message
// id as a kept deletion and forgets the one 300 rounds back, then prints "saved <id>" once the
// file on disk holds it. It starts from what the file already holds.
//
// With "stream" after the path it makes such a change every 20 ms on the real clock and never
// saves by itself: the archive's own timers do, while the changes keep coming. Each change is
// printed as "changed <id> <ms>", the time on the machine's monotonic clock.
//
// With "contacts" after the path it does the same with a contact change log at that path: change
// <id> renames contact 7 to "n<id>", which logs an entry whose old value is "n<id - 1>".
#include "app/core/async/clock.h"
#include "app/state/history/contact_changes.h"
#include "app/state/history/message_archive.h"
#include "support/await_task.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <chrono>

#include <cstdio>
#include <string_view>
#include <exception>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  try {
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool stream = argc > 2 && std::string_view(argv[2]) == "stream";
    if (argc > 2 && std::string_view(argv[2]) == "contacts") {
      norvel::SystemClock system;
      norvel::ContactChangeLog log(path, system);
      norvel::test::awaitTask(log.load());
      std::int64_t id = 0;
      QTimer steady;
      QObject::connect(&steady, &QTimer::timeout, &steady, [&] {
        const auto user = std::dynamic_pointer_cast<const td_api::User>(td_api::ConvertExtensions::toTdObject(
            norvel::stand_in::user({.id = 7, .firstName = "n" + std::to_string(id), .isContact = true})));
        log.onUser(user);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        std::printf("changed %lld %lld\n", static_cast<long long>(id), static_cast<long long>(ms));
        std::fflush(stdout);
        ++id;
      });
      steady.start(20);
      return app.exec();
    }
    norvel::ManualClock manual;  // its timers never fire: only the explicit saves write
    norvel::SystemClock system;
    norvel::MessageArchive archive(path, stream ? static_cast<norvel::Clock&>(system) : manual);
    norvel::test::awaitTask(archive.load());
    std::int64_t id = 0;
    for (const auto& message : archive.deletedIn(norvel::ChatId(1))) id = std::max(id, message->id);
    const auto change = [&archive](std::int64_t next) {
      auto message = std::dynamic_pointer_cast<const td_api::Message>(
          td_api::ConvertExtensions::toTdObject(norvel::stand_in::message(
              {.id = next, .chatId = 1, .senderUserId = 2, .text = "round " + std::to_string(next)})));
      archive.remember(message);
      archive.onDeleted(norvel::ChatId(1), {norvel::MessageId(next)});
      if (next > 300) archive.forget(norvel::ChatId(1), norvel::MessageId(next - 300));
    };
    if (stream) {
      QTimer steady;
      QObject::connect(&steady, &QTimer::timeout, &steady, [&] {
        change(++id);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        std::printf("changed %lld %lld\n", static_cast<long long>(id), static_cast<long long>(ms));
        std::fflush(stdout);
      });
      steady.start(20);
      return app.exec();
    }
    for (;;) {
      change(++id);
      norvel::test::awaitTask(archive.save());
      std::printf("saved %lld\n", static_cast<long long>(id));
      std::fflush(stdout);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "archive_save_child: %s\n", error.what());
    return 1;
  }
}
