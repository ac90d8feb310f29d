#include "app/features/links/incoming_links.h"

#include "app/core/instance_channel.h"
#include "app/features/links/links_window.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// What a second start may hand over, and what is refused as not one link of ours.
TEST(IncomingLinks, OnlyOneLinkOfTheNetworkIsTakenFromOutside) {
  const struct {
    QString text;
    std::optional<QString> link;
  } cases[] = {
      {QStringLiteral("tg://resolve?domain=tea"), QStringLiteral("tg://resolve?domain=tea")},
      {QStringLiteral("  tg:resolve?domain=tea\n"), QStringLiteral("tg:resolve?domain=tea")},
      {QStringLiteral("https://t.me/tea"), QStringLiteral("https://t.me/tea")},
      {QStringLiteral("https://www.t.me/tea"), QStringLiteral("https://www.t.me/tea")},
      {QStringLiteral("https://example.com/tea"), std::nullopt},
      {QStringLiteral("https://t.me.example.com/tea"), std::nullopt},
      {QStringLiteral("https://user@t.me/tea"), std::nullopt},
      {QStringLiteral("javascript:alert(1)"), std::nullopt},
      {QStringLiteral("file:///etc/passwd"), std::nullopt},
      {QStringLiteral("tg://resolve?domain=a\ntg://resolve?domain=b"), std::nullopt},
      {QStringLiteral("tg://resolve?domain=a tg://resolve?domain=b"), std::nullopt},
      {QStringLiteral("tg://resolve?domain=\u202Eaet"), std::nullopt},
      {QStringLiteral("tg://resolve?domain=") + QString(5000, QLatin1Char('a')), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(IncomingLinks::acceptable(c.text), c.link) << c.text.left(60).toStdString();

  EXPECT_EQ(IncomingLinks::fromArguments({QStringLiteral("--verbose"), QStringLiteral("hello"),
                                          QStringLiteral("tg://resolve?domain=x"), QStringLiteral("tg://other")}),
            QStringLiteral("tg://resolve?domain=x"));
  EXPECT_EQ(IncomingLinks::fromArguments({QStringLiteral("--verbose")}), std::nullopt);
}

// Links wait for a home screen that is shown and an open lock; then each is opened once.
TEST(IncomingLinks, LinksWaitForTheHomeAndTheUnlock) {
  LinksWindow l;
  QStringList opened;
  auto* incoming = new IncomingLinks([&opened](QWidget*, const QString& link) { opened.append(link); }, l.page);
  test::awaitTask(l.w->container->notifier(appLockProvider).enable(QStringLiteral("1234")));
  l.w->container->notifier(appLockProvider).lockNow();
  incoming->followLock(*l.w->container);

  EXPECT_TRUE(incoming->offer(QStringLiteral("tg://resolve?domain=one")));
  EXPECT_FALSE(incoming->offer(QStringLiteral("https://example.com")));
  l.settle();
  EXPECT_TRUE(opened.isEmpty());  // no home yet
  incoming->setHome(l.page);
  l.settle();
  EXPECT_TRUE(opened.isEmpty());  // locked
  EXPECT_FALSE(test::awaitTask(l.w->container->notifier(appLockProvider).unlock(QStringLiteral("9999"))));
  l.settle();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(test::awaitTask(l.w->container->notifier(appLockProvider).unlock(QStringLiteral("1234"))));
  l.settle();
  EXPECT_EQ(opened, QStringList{QStringLiteral("tg://resolve?domain=one")});

  // Opened at once while unlocked; a home that went away keeps them waiting again.
  incoming->offer(QStringLiteral("tg://resolve?domain=two"));
  l.settle();
  EXPECT_EQ(opened.size(), 2);
  auto* other = new QWidget(l.page);
  other->show();
  incoming->setHome(other);
  delete other;
  incoming->offer(QStringLiteral("tg://resolve?domain=three"));
  l.settle();
  EXPECT_EQ(opened.size(), 2);
  EXPECT_EQ(incoming->pending(), QStringList{QStringLiteral("tg://resolve?domain=three")});
}

// A home covered by a page (a chat opened over it at a narrow width) still takes the links: they
// open over the page, not once the page has gone.
TEST(IncomingLinks, AHomeUnderAPageStillOpensTheLinks) {
  LinksWindow l;
  QStringList opened;
  auto* incoming = new IncomingLinks([&opened](QWidget*, const QString& link) { opened.append(link); }, l.page);
  auto* home = new QWidget(l.page);
  home->show();
  incoming->setHome(home);
  l.settle();
  home->hide();  // the page over it
  EXPECT_TRUE(incoming->offer(QStringLiteral("tg://resolve?domain=one")));
  l.settle();
  EXPECT_EQ(opened, QStringList{QStringLiteral("tg://resolve?domain=one")});
  EXPECT_TRUE(incoming->pending().isEmpty());
}

// A second start hands its link over the profile's channel; the running program opens the chat
// of the link on its home screen once it is unlocked.
TEST(IncomingLinks, ASecondStartHandsItsLinkToTheRunningProgram) {
  LinksWindow l;
  const std::int64_t chatId = l.w->home.listOrder("main").at(2);
  l.standIn()
      .on("getInternalLinkType")
      .where({{"link", "tg://resolve?domain=tea"}})
      .answer({{"@type", "internalLinkTypePublicChat"},
               {"chat_username", "tea"},
               {"draft_text", ""},
               {"open_profile", false}});
  l.standIn().on("searchPublicChat").where({{"username", "tea"}}).answer(*l.w->home.chat(chatId));

  test::awaitTask(l.w->container->notifier(appLockProvider).enable(QStringLiteral("1234")));
  l.w->container->notifier(appLockProvider).lockNow();
  auto* incoming = new IncomingLinks({}, l.page);
  incoming->followLock(*l.w->container);
  incoming->setHome(l.page);
  const QString profile = l.dir.filePath(QStringLiteral("profile"));
  auto channel = InstanceChannel::listen(profile, [incoming](const QJsonObject& request) {
    return request.value(QStringLiteral("command")).toString() == QStringLiteral("open_link") &&
           incoming->offer(request.value(QStringLiteral("link")).toString());
  });
  ASSERT_NE(channel, nullptr);

  auto handOver = [&](const QString& link) {
    std::atomic<int> answer{-1};
    std::thread second([&] {
      answer = InstanceChannel::handOver(profile, QJsonObject{{QStringLiteral("command"), QStringLiteral("open_link")},
                                                              {QStringLiteral("link"), link}})
                   ? 1
                   : 0;
    });
    while (answer < 0) spinEvents(1);
    second.join();
    return answer == 1;
  };
  EXPECT_FALSE(handOver(QStringLiteral("javascript:alert(1)")));
  EXPECT_TRUE(handOver(QStringLiteral("tg://resolve?domain=tea")));
  l.settle();
  EXPECT_TRUE(l.onPage());  // locked: nothing opened yet
  EXPECT_EQ(l.sent("getInternalLinkType"), 0u);
  EXPECT_TRUE(test::awaitTask(l.w->container->notifier(appLockProvider).unlock(QStringLiteral("1234"))));
  l.settle();
  ASSERT_FALSE(l.onPage());
  EXPECT_EQ(l.top()->objectName(), QStringLiteral("chat_%1_null").arg(chatId));
  EXPECT_EQ(l.sent("getInternalLinkType"), 1u);
}

}  // namespace
}  // namespace norvel::testing
