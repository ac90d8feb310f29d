/*
 * Pins down the exact text or value these services give: redacted log lines, scrubbed crash
 * events, push and keep-alive results, desktop notifications, push receiver ids and phone numbers.
 * The text functions run over tables of input and expected output, and a failed row prints its
 * input. The notifier test runs over a private D-Bus bus, where a server double records each
 * request. Its answers arrive through the Qt event loop, so each step there waits for the double
 * before it checks anything.
 */
#include "app/core/async/debug_log.h"
#include "app/core/async/redaction.h"
#include "app/core/crash_reporting.h"
#include "app/core/desktop_notifications.h"
#include "app/core/keep_alive.h"
#include "app/core/notifications.h"
#include "app/core/phone_numbers.h"
#include "app/core/push.h"
#include "app/core/tdlib/td_client.h"
#include "support/log_capture.h"
#include "support/notification_server_double.h"
#include "support/private_bus.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace norvel {
namespace {

// What a finished task gave; the services here never suspend.
template <typename T>
T resultOf(QCoro::Task<T> task) {
  // Stays empty until the task has given its value, which is how a task that suspended is told
  // from one that finished.
  std::optional<T> out;
  // A QCoro task starts at once, so a body that never suspends has filled the optional when this
  // statement ends. The lambda captures nothing, because its parameters live in the coroutine
  // frame while captures would die with the temporary closure.
  [](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<void> { o = co_await t; }(std::move(task), out);
  EXPECT_TRUE(out.has_value()) << "the service did not complete at once";
  // The fallback lets the test go on after a failed check, so T must be default constructible.
  return out.value_or(T{});
}

TEST(Redaction, SecretsAndNumbersInTheTextsThatLeaveTheProcess) {
  // Quotes, separators and the key's own spelling stay, and the value alone is replaced. Length
  // decides for bare digits: the 20-digit number keeps its first 5 and loses the last 15, while
  // the 8-digit member count stays whole.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"password: x", "password: [REDACTED]"},
      {"Token=abc,next", "Token=[REDACTED],next"},
      {"access_token=abc def", "access_token=[REDACTED] def"},
      {R"({"api_hash": "0123abc"})", R"({"api_hash": "[REDACTED]"})"},
      {"DATABASE_ENCRYPTION_KEY='k1'", "DATABASE_ENCRYPTION_KEY='[REDACTED]'"},
      {"+998901234567 wrote", "+[REDACTED] wrote"},
      {"12345678901234567890", "12345[REDACTED]"},
      {"key 0123456789abcdef0123456789abcdef01234567 end", "key [REDACTED] end"},
      {"Authorization: Bearer eyJ.a.b", "Authorization: Bearer [REDACTED]"},
      {"X-Admin-Key: k", "X-Admin-Key: [REDACTED]"},
      {"adminKey=s3cr3t", "adminKey=[REDACTED]"},
      {"sent with bearer abc123 and more", "sent with bearer [REDACTED] and more"},
      // A token is redacted whole, whatever characters it holds.
      {"Authorization: Bearer abc:def!ghi%2F", "Authorization: Bearer [REDACTED]"},
      {"retried with bearer tok:en@x and more", "retried with bearer [REDACTED] and more"},
      {R"({"Authorization": "Bearer a:b c"})", R"({"Authorization": "Bearer [REDACTED] c"})"},
      {"authorization: Basic dXNlcjpwYXNz", "authorization: Basic [REDACTED]"},
      {R"({"X-Admin-Key": "moderation-key-7"})", R"({"X-Admin-Key": "[REDACTED]"})"},
      {"chat 42 has 12345678 members", "chat 42 has 12345678 members"},
      {"nothing to hide here", "nothing to hide here"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(redactSecrets(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
  }
}

// The word is 42 hex characters, 30 letters and then 12 digits. Were the hex pattern to run first,
// the whole word would become one marker and the letters would be gone.
TEST(Redaction, AWordEndingInDigitsLosesThemBeforeTheHexPatternLooksAtIt) {
  // The digits go first, so what is left of the word is too short to be a key.
  EXPECT_EQ(redactSecrets(QStringLiteral("abcdefabcdefabcdefabcdefabcdef123456789012")),
            QStringLiteral("abcdefabcdefabcdefabcdefabcdef[REDACTED]"));
}

TEST(Redaction, EveryDebugLineIsRedactedBeforeItsSink) {
  test::LogCapture log;
  debugLog("request failed: Authorization: Bearer eyJhbGciOi.x.y, X-Admin-Key: s3cr3t, user +998901234567");
  // Stops the test here if nothing was captured, since front() on an empty vector is undefined.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines.front(),
            "request failed: Authorization: Bearer [REDACTED], X-Admin-Key: [REDACTED], user +[REDACTED]");
}

TEST(CrashReporting, AnEventLosesWhoAndWhatAndKeepsRedactedExceptions) {
  CrashEvent event;
  event.user = QStringLiteral("998901234567");
  event.request = QStringLiteral("GET /admin?token=abc");
  event.breadcrumbs = {QStringLiteral("opened chat 777777777")};
  event.exceptions = {{QStringLiteral("TdException"), QStringLiteral("password: hunter2")},
                      {QStringLiteral("std::bad_alloc"), std::nullopt}};
  // User, request and breadcrumbs are dropped outright rather than redacted. An exception keeps
  // its type, has its value redacted, and stays without a value if it had none.
  const CrashEvent scrubbed = CrashReporting::_scrub(event);
  EXPECT_FALSE(scrubbed.user.has_value());
  EXPECT_FALSE(scrubbed.request.has_value());
  EXPECT_TRUE(scrubbed.breadcrumbs.empty());
  ASSERT_EQ(scrubbed.exceptions.size(), 2u);
  EXPECT_EQ(scrubbed.exceptions[0].type, QStringLiteral("TdException"));
  EXPECT_EQ(scrubbed.exceptions[0].value, QStringLiteral("password: [REDACTED]"));
  EXPECT_FALSE(scrubbed.exceptions[1].value.has_value());
}

TEST(CrashReporting, WithoutAClientTheBodyRunsDirectly) {
  // Checks the precondition of the next line: with reporting off, run has just to hand back what
  // the body returns.
  EXPECT_FALSE(CrashReporting::enabled());
  EXPECT_EQ(CrashReporting::run([] { return 7; }), 7);
}

TEST(DeviceServices, EachCompletesAtOnceWithNothing) {
  // The expected answer is itself an empty optional, which is also what resultOf falls back to. A
  // task that did not finish is therefore caught by the check inside resultOf, not by this
  // comparison.
  EXPECT_EQ(resultOf(KeepAliveService::networkType()), std::nullopt);
  PushService::instance().startUp();
  PushService::instance().registerDevice();
  EXPECT_TRUE(PushService::instance().registered());
}

// The notifier on a notification server: asked once for what it can do, each chat's
// notification shown, replaced and closed, its chat opened only by the notification's action.
TEST(MessageNotifier, ShowsReplacesAndClosesOnTheServer) {
  test::PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  // The server joins the bus before the notifier does, because start() leads to a question that it
  // must be there to answer.
  test::NotificationServerDouble server(bus.connect(QStringLiteral("server")), {QStringLiteral("actions")});
  ASSERT_TRUE(server.registered());
  MessageNotifier notifier(std::make_unique<DesktopNotifications>(bus.connect(QStringLiteral("notifier"))));
  std::vector<std::int64_t> opened;
  notifier.setOpenChat([&](std::int64_t chatId) { opened.push_back(chatId); });
  notifier.setRaise([] {});
  notifier.start();
  // The second start must not ask again, which the count of one capability question below
  // confirms.
  notifier.start();
  // Shown before the capabilities came: it waits for them.
  notifier.show({.chatId = 5,
                 .messageId = 1,
                 .title = QStringLiteral("Ann"),
                 .body = QStringLiteral("one"),
                 .openLabel = QStringLiteral("Open")});
  // qWaitFor runs the event loop until the condition holds or 5000 ms pass, so D-Bus messages can
  // be delivered meanwhile.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.notified.size() == 1; }, 5000));
  EXPECT_EQ(server.capabilityQuestions, 1);
  EXPECT_TRUE(notifier.started());
  EXPECT_EQ(server.notified[0].summary, QStringLiteral("Ann"));
  EXPECT_EQ(server.notified[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
  EXPECT_TRUE(opened.empty());

  notifier.show({.chatId = 5, .messageId = 2, .title = QStringLiteral("Ann"), .body = QStringLiteral("two")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.notified.size() == 2; }, 5000));
  // Chat 5 already has a notification, so the second message names the first one's id instead of
  // adding another.
  EXPECT_EQ(server.notified[1].replacesId, server.notified[0].id);
  server.invoke(server.notified[1].id, QStringLiteral("default"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
  EXPECT_EQ(opened, std::vector<std::int64_t>{5});

  notifier.clear(5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.closed.empty(); }, 5000));
  // A replacement keeps the id it replaces, so two messages shown for chat 5 end in a single
  // close, under the first id.
  EXPECT_EQ(server.closed, std::vector<uint>{server.notified[0].id});
  EXPECT_EQ(notifier.shownMessage(5), std::nullopt);
}

TEST(PushReceiverId, ReadFromANumberOrDecimalText) {
  using td_api::Json;
  EXPECT_EQ(pushReceiverIdFrom(Json{{"id", 42}}), 42);
  // This is -(2^53 + 1), which a double cannot hold exactly, so the text has to be read as an
  // integer.
  EXPECT_EQ(pushReceiverIdFrom(Json{{"id", "-9007199254740993"}}), -9007199254740993LL);
  // Trailing letters spoil the whole text; it is not read as 12.
  EXPECT_EQ(pushReceiverIdFrom(Json{{"id", "12a"}}), std::nullopt);
  EXPECT_EQ(pushReceiverIdFrom(Json{{"id", ""}}), std::nullopt);
  EXPECT_EQ(pushReceiverIdFrom(Json{{"other", 1}}), std::nullopt);
}

TEST(PushReceiverId, TheRealLibraryReadsAPayload) {
  TdClient::executeStatic(td_api::Json{{"@type", "setLogVerbosityLevel"}, {"new_verbosity_level", 1}});
  // The receiver is the first eight bytes of the encrypted part, little-endian.
  QByteArray data = QByteArray::fromHex("0807060504030201") + QByteArray(16, '\x11');
  // The 8 id bytes and 16 filler bytes make 24, which Base64 turns into 32 characters.
  const QString payload =
      QStringLiteral(R"({"p":"%1"})")
          .arg(QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
  // The bytes run 08 07 down to 01, and the last one is the most significant, which gives
  // 0x0102030405060708.
  EXPECT_EQ(pushReceiverId(payload), 0x0102030405060708LL);
  EXPECT_EQ(pushReceiverId(QStringLiteral("not a payload")), std::nullopt);
}

TEST(PhoneNumbers, TheForeignAndNationalFormsOfOneNumberCountOnce) {
  // Nine national digits get 998 in front, so both forms in the first row become 998901234567 and
  // count once. A leading 8 before ten digits turns into 7. Digits joined to letters are ignored,
  // and the last row gives three of its four numbers.
  const std::vector<std::pair<const char*, QStringList>> cases = {
      {"+998 90 123-45-67 yoki 901234567", {"998901234567"}},
      {"8 (912) 345-67-89", {"79123456789"}},
      {"88 123 456 78 90", {}},
      {"+1234567", {}},
      {"id79123456789", {}},
      {"901234567, 911234567, 931234567, 941234567", {"998901234567", "998911234567", "998931234567"}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(phoneNumbersIn(QString::fromUtf8(text)), expected) << text;
  }
}

}  // namespace
}  // namespace norvel
