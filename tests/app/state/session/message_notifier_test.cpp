/*
 * Runs the notifier against a notification server double on a test bus and checks the calls that
 * reach it. A test starts the session with chosen capabilities, settings and lifecycle, feeds it
 * TDLib updates, then reads the recorded notified and closed calls or the notifier's shownMessage.
 * Clicks and dismissals go the other way: the double emits them and the test watches opened and
 * raised. Bus traffic is asynchronous, so arrive, settleBus or qWaitFor has to stand between a
 * cause and its check. The server, notifier and container belong to the fixture, so tests that
 * loop over cases call TearDown and start for each one.
 */
#include "app/core/async/debug_log.h"
#include "notifier_session_fixture.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

namespace norvel {
namespace {

using namespace test;
using Server = NotificationServerDouble;

// What a message shows, and whether it shows at all, by the gates of the session.
TEST_F(MessageNotifierTest, TheSessionsGatesDecideWhatTheNotificationShows) {
  // Looked up by key instead of spelled out, so rewording the translation does not break the cases
  // that expect it.
  const QString neutral = Strings(QStringLiteral("en")).t(u"new_message_notification");
  struct Case {
    const char* name;
    std::function<void(SettingsNotifier&)> settings;
    bool locked;
    AppLifecycle lifecycle;
    // Empty means that no chat is open.
    std::optional<std::int64_t> openChat;
    Json message;
    std::optional<std::pair<QString, QString>> shown;  // summary and body; none: nothing shown
  };
  // The last three cases belong together: a message is held back only when the app is Resumed and
  // the open chat is the message's own. Changing either one, Hidden with kAnn open or Resumed with
  // kClub open, brings the notification back with its full text. The three neutral cases differ
  // from the first two in one gate each, so a failure points at that gate.
  const std::vector<Case> cases = {
      {"a private chat with preview",
       {},
       false,
       AppLifecycle::Hidden,
       {},
       textMessage(11, kAnn, 5, "see you at 5"),
       std::pair{QStringLiteral("Ann Lee"), QStringLiteral("see you at 5")}},
      {"a group names the sender",
       {},
       false,
       AppLifecycle::Hidden,
       {},
       textMessage(12, kClub, 6, "who is in?"),
       std::pair{QStringLiteral("Club"), QStringLiteral("Bob Roe: who is in?")}},
      {"preview off",
       [](auto& s) { s.setMessagePreview(false); },
       false,
       AppLifecycle::Hidden,
       {},
       textMessage(13, kAnn, 5, "secret"),
       std::pair{QStringLiteral("NORVEL"), neutral}},
      {"app locked",
       {},
       true,
       AppLifecycle::Hidden,
       {},
       textMessage(14, kClub, 6, "secret"),
       std::pair{QStringLiteral("NORVEL"), neutral}},
      {"hidden chat",
       [](auto& s) { s.setHidden(kAnn, true); },
       false,
       AppLifecycle::Hidden,
       {},
       textMessage(15, kAnn, 5, "secret"),
       std::pair{QStringLiteral("NORVEL"), neutral}},
      {"muted chat", {}, false, AppLifecycle::Hidden, {}, textMessage(16, kQuiet, 5, "psst"), std::nullopt},
      {"notifications off",
       [](auto& s) { s.setNotifications(false); },
       false,
       AppLifecycle::Hidden,
       {},
       textMessage(17, kAnn, 5, "hi"),
       std::nullopt},
      {"the chat open in front", {}, false, AppLifecycle::Resumed, kAnn, textMessage(18, kAnn, 5, "hi"), std::nullopt},
      {"the chat open behind",
       {},
       false,
       AppLifecycle::Hidden,
       kAnn,
       textMessage(19, kAnn, 5, "hi"),
       std::pair{QStringLiteral("Ann Lee"), QStringLiteral("hi")}},
      {"another chat in front",
       {},
       false,
       AppLifecycle::Resumed,
       kClub,
       textMessage(20, kAnn, 5, "hi"),
       std::pair{QStringLiteral("Ann Lee"), QStringLiteral("hi")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's session and server, so that notified holds this case's calls alone
    // and the size and replacesId checks below start from zero.
    TearDown();
    locked = c.locked;
    start(kFullServer, c.settings, c.lifecycle);
    // Has to follow start, which sets up the container for this case, and precede the message,
    // since the open chat is weighed when the message arrives.
    container->notifier(openChatProvider).set(c.openChat);
    flush();
    arrive(c.message);
    // A case that shows nothing ends here, because front() on an empty list would be undefined
    // behaviour.
    if (!c.shown) {
      EXPECT_TRUE(server->notified.empty());
      continue;
    }
    ASSERT_EQ(server->notified.size(), 1u);
    const Server::Call& n = server->notified.front();
    EXPECT_EQ(n.summary, c.shown->first);
    EXPECT_EQ(n.body, c.shown->second);
    // In the desktop notification protocol 0 asks for a new notification; any other value names
    // the one to replace.
    EXPECT_EQ(n.replacesId, 0u);
    EXPECT_EQ(n.appIcon, QStringLiteral("org.norvel.norvel"));
    EXPECT_EQ(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.norvel.norvel"));
    EXPECT_EQ(n.hints.value(QStringLiteral("category")).toString(), QStringLiteral("im.received"));
    // The protocol sends actions as a flat list of key and label in turn. The key "default" stands
    // for a click on the notification itself.
    EXPECT_EQ(n.actions, (QStringList{QStringLiteral("default"), en.t(u"open_chat")}));
    EXPECT_FALSE(n.hints.contains(QStringLiteral("image-path")));
  }
}

// A newer message of a chat replaces its notification; other chats keep their own.
TEST_F(MessageNotifierTest, OneNotificationPerChat) {
  start();
  arrive(textMessage(1, kAnn, 5, "one"));
  arrive(textMessage(2, kClub, 6, "elsewhere"));
  arrive(textMessage(3, kAnn, 5, "two"));
  ASSERT_EQ(server->notified.size(), 3u);
  // The ids come from the server, so the test compares them with each other and assumes no
  // particular numbers. The calls are, in order, Ann new, Club new, and Ann again carrying the
  // first call's id.
  const uint ann = server->notified[0].id;
  EXPECT_NE(server->notified[1].id, ann);
  EXPECT_EQ(server->notified[1].replacesId, 0u);
  EXPECT_EQ(server->notified[2].replacesId, ann);
  EXPECT_EQ(server->notified[2].body, QStringLiteral("two"));
  // The tracked message moves on to the newer one, 3 instead of 1, which is what later reads and
  // deletions are compared with.
  EXPECT_EQ(notifier->shownMessage(kAnn), 3);
}

// Two messages in one turn: the second waits for the id of the first and replaces it.
TEST_F(MessageNotifierTest, AMessageArrivingBeforeTheServerAnsweredStillReplaces) {
  start();
  const int client = account->client().clientId();
  // Both updates are pushed before flush, so the second is handled while the first request still
  // has no id. Calling arrive twice would let the first answer come back in between and miss this
  // case.
  standIn().push(client, si::updateNewMessage(textMessage(1, kAnn, 5, "one")));
  standIn().push(client, si::updateNewMessage(textMessage(2, kAnn, 5, "two")));
  flush();
  settleBus();
  ASSERT_EQ(server->notified.size(), 2u);
  // Sent without waiting, the second request would carry 0 here and the chat would end up with two
  // notifications.
  EXPECT_EQ(server->notified[1].replacesId, server->notified[0].id);
  EXPECT_EQ(server->notified[1].body, QStringLiteral("two"));
}

// The notification goes when its chat is opened, read up to its message elsewhere, or its
// message is deleted; reading older messages or TDLib dropping it from memory keeps it.
TEST_F(MessageNotifierTest, OpeningReadingOrDeletingWithdrawsTheNotification) {
  struct Case {
    const char* name;
    std::function<void(MessageNotifierTest&)> act;
    bool closed;
  };
  // Message 8 is on show in each case. A read position of 8 or 9 covers it and 7 does not, so the
  // comparison includes the message itself. For deletions, the first flag is TDLib's is_permanent
  // and the second from_cache: a message that is merely out of reach still withdraws the
  // notification, while one unloaded from the cache does not.
  const std::vector<Case> cases = {
      {"opened here", [](auto& t) { t.container->notifier(openChatProvider).set(kAnn); }, true},
      {"another chat opened", [](auto& t) { t.container->notifier(openChatProvider).set(kClub); }, false},
      {"read elsewhere up to it", [](auto& t) { t.push(si::updateChatReadInbox(kAnn, 8, 0)); }, true},
      {"read elsewhere past it", [](auto& t) { t.push(si::updateChatReadInbox(kAnn, 9, 0)); }, true},
      {"read elsewhere before it", [](auto& t) { t.push(si::updateChatReadInbox(kAnn, 7, 1)); }, false},
      {"another chat read", [](auto& t) { t.push(si::updateChatReadInbox(kClub, 100, 0)); }, false},
      {"deleted",
       [](auto& t) {
         // The shown message is second in the list, so looking only at the first deleted id would
         // fail here.
         t.push(si::updateDeleteMessages(kAnn, {3, 8}));
       },
       true},
      {"no longer reachable", [](auto& t) { t.push(si::updateDeleteMessages(kAnn, {8}, false)); }, true},
      {"dropped from memory", [](auto& t) { t.push(si::updateDeleteMessages(kAnn, {8}, false, true)); }, false},
      {"another message deleted", [](auto& t) { t.push(si::updateDeleteMessages(kAnn, {7})); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    start();
    arrive(textMessage(8, kAnn, 5, "hi"));
    ASSERT_EQ(server->notified.size(), 1u);
    c.act(*this);
    // Needed for the cases that expect no close as well: a wrong close call gets time to reach the
    // server before the list is checked.
    settleBus();
    if (c.closed) {
      // Comparing the whole list also catches a second close for the same notification.
      EXPECT_EQ(server->closed, std::vector<uint>{server->notified[0].id});
      EXPECT_EQ(notifier->shownMessage(kAnn), std::nullopt);
    } else {
      EXPECT_TRUE(server->closed.empty());
      EXPECT_EQ(notifier->shownMessage(kAnn), 8);
    }
  }
}

// Clicking a notification opens its chat, not the last one notified, and raises the window; a
// notification the user dismissed is forgotten, so the next message makes a new one.
TEST_F(MessageNotifierTest, TheDefaultActionOpensItsChat) {
  start();
  arrive(textMessage(1, kAnn, 5, "one"));
  arrive(textMessage(2, kClub, 6, "two"));
  ASSERT_EQ(server->notified.size(), 2u);
  // Ann's notification is the older of the two, so a notifier that remembered only the latest chat
  // would open kClub.
  server->invoke(server->notified[0].id, QStringLiteral("default"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
  EXPECT_EQ(opened, std::vector<std::int64_t>{kAnn});
  EXPECT_EQ(raised, 1);
  // Another key, or an id of another program, opens nothing.
  server->invoke(server->notified[1].id, QStringLiteral("reply"));
  server->invoke(999, QStringLiteral("default"));
  // There is no event to wait for when nothing should happen, so the bus is drained before
  // checking that opened still holds just the first click.
  settleBus();
  EXPECT_EQ(opened, std::vector<std::int64_t>{kAnn});

  server->dismiss(server->notified[1].id);
  settleBus();
  EXPECT_EQ(notifier->shownMessage(kClub), std::nullopt);
  arrive(textMessage(3, kClub, 6, "three"));
  ASSERT_EQ(server->notified.size(), 3u);
  EXPECT_EQ(server->notified[2].replacesId, 0u);
}

// What the server can do decides the actions and the escaping; outside text never becomes
// markup.
TEST_F(MessageNotifierTest, TheServersCapabilitiesShapeTheRequest) {
  struct Case {
    QStringList capabilities;
    QString body;
    bool actions;
  };
  // The second server offers "body" alone, without body-markup. Escaped text would appear there
  // literally as &lt;b&gt;, so the body goes out raw, and without "actions" the action list stays
  // empty.
  const std::vector<Case> cases = {
      {kFullServer, QStringLiteral("Bob Roe: &lt;b&gt;A &amp; B&lt;/b&gt;"), true},
      {{QStringLiteral("body")}, QStringLiteral("Bob Roe: <b>A & B</b>"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capabilities.join(u',').toStdString());
    TearDown();
    start(c.capabilities);
    arrive(textMessage(1, kClub, 6, "<b>A & B</b>"));
    ASSERT_EQ(server->notified.size(), 1u);
    EXPECT_EQ(server->notified[0].body, c.body);
    EXPECT_EQ(server->notified[0].actions.isEmpty(), !c.actions);
  }
}

// The chat's photo is handed over as the file it already is, only once it is downloaded.
TEST_F(MessageNotifierTest, TheChatPhotoIsShownOnceItIsOnDisk) {
  start();
  const QString path = dir.filePath(QStringLiteral("photo.jpg"));
  QFile photoFile(path);
  ASSERT_TRUE(photoFile.open(QIODevice::WriteOnly));
  photoFile.write("jpeg");
  photoFile.close();
  // Adds a private chat whose small photo is either complete, with a local path, or known only by
  // its id and size. Both chats have the same user and title, so the download state is what
  // separates them.
  auto withPhoto = [&](std::int64_t id, bool downloaded) {
    Json chat = si::chat({.id = id, .type = si::chatTypePrivate(6), .title = "Bob"});
    Json small = downloaded ? si::file({.id = static_cast<std::int32_t>(id),
                                        .size = 4,
                                        .localPath = path.toStdString(),
                                        .downloadedSize = 4,
                                        .downloadCompleted = true})
                            : si::file({.id = static_cast<std::int32_t>(id), .size = 4});
    chat["photo"] = {{"@type", "chatPhotoInfo"}, {"small", small},         {"big", si::file({.id = 90, .size = 9})},
                     {"minithumbnail", nullptr}, {"has_animation", false}, {"is_personal", false}};
    push(si::updateNewChat(chat));
  };
  withPhoto(401, true);
  withPhoto(402, false);
  arrive(textMessage(1, 401, 6, "a"));
  arrive(textMessage(2, 402, 6, "b"));
  ASSERT_EQ(server->notified.size(), 2u);
  EXPECT_EQ(server->notified[0].hints.value(QStringLiteral("image-path")).toString(),
            QUrl::fromLocalFile(path).toString());
  EXPECT_FALSE(server->notified[1].hints.contains(QStringLiteral("image-path")));
}

// The texts follow the settings' language.
TEST_F(MessageNotifierTest, TheNeutralTextIsInTheSettingsLanguage) {
  for (const char* locale : {"uz", "ru", "en"}) {
    SCOPED_TRACE(locale);
    TearDown();
    start(kFullServer, [&](SettingsNotifier& s) {
      s.setLocale(QString::fromLatin1(locale));
      // With the preview off the body is the neutral text, which makes the language visible in the
      // body as well as in the action label.
      s.setMessagePreview(false);
    });
    arrive(textMessage(1, kAnn, 5, "secret"));
    ASSERT_EQ(server->notified.size(), 1u);
    const Strings strings{QString::fromLatin1(locale)};
    EXPECT_EQ(server->notified[0].body, strings.t(u"new_message_notification"));
    // Index 1 is the label after the "default" key. value() gives an empty string when the list is
    // too short, so a missing action fails the check instead of reading out of range.
    EXPECT_EQ(server->notified[0].actions.value(1), strings.t(u"open_chat"));
    EXPECT_FALSE(server->notified[0].body.contains(QStringLiteral("secret")));
  }
}

// Without a server on the bus the session goes on as before; one debug line says why.
TEST_F(MessageNotifierTest, WithoutAServerNothingBreaks) {
  std::vector<std::string> lines;
  // The sink writes into the local lines, so the previous one must be back in place before the
  // test returns.
  const DebugLogSink previous = setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  start(std::nullopt);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("no notification server") != std::string::npos; });
      },
      5000));
  arrive(textMessage(1, kAnn, 5, "hi"));
  // Opening and reading the chat would normally withdraw its notification; here they run with
  // nothing shown and no server to call.
  container->notifier(openChatProvider).set(kAnn);
  push(si::updateChatReadInbox(kAnn, 1, 0));
  settleBus();
  setDebugLogSink(previous);
  // rfind with position 0 matches only at the start of a line. A notifier that logged again for
  // the message, the opening or the read would push the count above 1.
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("notification", 0) == 0; }),
      1);
  EXPECT_TRUE(notifier->capabilities().isEmpty());
  EXPECT_EQ(notifier->shownMessage(kAnn), std::nullopt);
  EXPECT_TRUE(opened.empty());
}

// A server that starts after the program is asked for its capabilities then, and used.
TEST_F(MessageNotifierTest, AServerStartingLaterIsUsed) {
  start(std::nullopt);
  server = std::make_unique<Server>(bus.connect(QStringLiteral("late server")), kFullServer);
  // Capabilities turning non-empty is the sign that the notifier has noticed the server and had
  // its answer, so the message is sent only after that.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->capabilities().isEmpty(); }, 5000));
  arrive(textMessage(1, kAnn, 5, "hi"));
  ASSERT_EQ(server->notified.size(), 1u);
  // The answer is kept: sending the notification does not ask for the capabilities again.
  EXPECT_EQ(server->capabilityQuestions, 1);
}

}  // namespace
}  // namespace norvel
