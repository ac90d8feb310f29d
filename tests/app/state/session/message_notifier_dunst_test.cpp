#include "notifier_session_fixture.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <memory>

// The notifier on a real notification server: Debian's dunst on a virtual screen (Xvfb), on the
// test's own bus, with the configuration in data/dunstrc. dunstctl reads what it shows and acts
// as the user. With NORVEL_NOTIFY_SHOTS naming a folder, the screen is written there as PNG
// (ImageMagick's import) for each language and preview setting.
namespace norvel {
namespace {

using namespace test;

class DunstTest : public MessageNotifierTest {
 public:
  void SetUp() override {
    MessageNotifierTest::SetUp();
    for (const char* tool : {"dunst", "dunstctl", "Xvfb", "busctl"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
        GTEST_SKIP() << tool << " is not installed (Debian: dunst, xvfb, systemd); scripts/bootstrap.sh installs them";
      }
    }
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("800x300x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    while (!xvfb.canReadLine() && xvfb.waitForReadyRead(10000)) {
    }
    display = QStringLiteral(":") + QString::fromUtf8(xvfb.readLine()).trimmed();
    ASSERT_NE(display, QStringLiteral(":"));
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    dunst.setProcessEnvironment(environment);
    dunst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dunst.start(QStringLiteral("dunst"), {QStringLiteral("-config"), QStringLiteral(NORVEL_DUNSTRC)});
    ASSERT_TRUE(dunst.waitForStarted(5000));
    QDBusConnection probe = bus.connect(QStringLiteral("probe"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value(); },
        10000))
        << "dunst did not take the notification service";
  }
  void TearDown() override {
    MessageNotifierTest::TearDown();
    for (QProcess* process : {&dunst, &xvfb}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
      process->waitForFinished(5000);
    }
  }

  // dunstctl's output for `arguments`.
  QByteArray dunstctl(const QStringList& arguments) {
    QProcess ctl;
    ctl.setProcessEnvironment(environment);
    ctl.start(QStringLiteral("dunstctl"), arguments);
    EXPECT_TRUE(ctl.waitForFinished(10000)) << arguments.join(u' ').toStdString();
    return ctl.readAllStandardOutput().trimmed();
  }
  int displayed() { return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt(); }
  // The history's newest entry, its fields as plain values.
  QJsonObject newestInHistory() {
    const QJsonDocument history = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")}));
    const QJsonArray entries = history.object().value(QStringLiteral("data")).toArray().at(0).toArray();
    QJsonObject out;
    if (entries.isEmpty()) return out;
    const QJsonObject newest = entries.at(0).toObject();
    for (auto it = newest.begin(); it != newest.end(); ++it)
      out.insert(it.key(), it.value().toObject().value(QLatin1String("data")));
    return out;
  }
  void startWithDunst(std::function<void(SettingsNotifier&)> settings = {}) {
    start(std::nullopt, std::move(settings));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifier->capabilities().isEmpty(); }, 10000));
    ASSERT_TRUE(notifier->capabilities().contains(QStringLiteral("actions")));
  }

  QProcess xvfb;
  QProcess dunst;
  QString display;
  QProcessEnvironment environment;
};

// The notification shows on dunst with the chat's title and the preview (markup-looking text
// shown as it is); its default action opens the chat, and opening the chat closes it.
TEST_F(DunstTest, TheNotificationShowsAndItsActionOpensTheChat) {
  startWithDunst();
  // The program's open callback ends with the chat open, which is what clears its notification.
  notifier->setOpenChat([this](std::int64_t chatId) {
    opened.push_back(chatId);
    container->notifier(openChatProvider).set(chatId);
  });
  arrive(textMessage(1, kAnn, 5, "first"));
  arrive(textMessage(2, kClub, 6, "who is in? <b>5 & 6</b>"));
  arrive(textMessage(3, kClub, 6, "who is in? <b>7 & 8</b>"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return displayed() == 2; }, 10000)) << "displayed: " << displayed();

  // dunst lists the oldest first: position 0 is Ann's.
  dunstctl({QStringLiteral("action"), QStringLiteral("0")});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 10000));
  EXPECT_EQ(opened, std::vector<std::int64_t>{kAnn});
  ASSERT_TRUE(QTest::qWaitFor([&] { return displayed() == 1; }, 10000));
  QJsonObject shown = newestInHistory();
  EXPECT_EQ(shown.value(QLatin1String("summary")).toString(), QStringLiteral("Ann Lee"));
  EXPECT_EQ(shown.value(QLatin1String("body")).toString(), QStringLiteral("first"));
  EXPECT_EQ(shown.value(QLatin1String("appname")).toString(), QStringLiteral("NORVEL"));
  EXPECT_EQ(shown.value(QLatin1String("category")).toString(), QStringLiteral("im.received"));
  EXPECT_EQ(shown.value(QLatin1String("default_action_name")).toString(), QStringLiteral("default"));

  // The club read on another device up to its newest message: its notification goes too, and
  // it showed the newer message as plain text.
  push(si::updateChatReadInbox(kClub, 3, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return displayed() == 0; }, 10000));
  shown = newestInHistory();
  EXPECT_EQ(shown.value(QLatin1String("summary")).toString(), QStringLiteral("Club"));
  EXPECT_EQ(shown.value(QLatin1String("body")).toString(),
            QStringLiteral("Bob Roe: who is in? &lt;b&gt;7 &amp; 8&lt;/b&gt;"));
}

// Pictures of the notification in each language, with the preview on and off, for a person to
// look at (written only when NORVEL_NOTIFY_SHOTS names a folder); the texts are checked always.
TEST_F(DunstTest, PicturesInEachLanguage) {
  const QString shots = qEnvironmentVariable("NORVEL_NOTIFY_SHOTS");
  for (const char* locale : {"uz", "ru", "en"}) {
    for (const bool preview : {true, false}) {
      SCOPED_TRACE(std::string(locale) + (preview ? " preview" : " no preview"));
      TearDown();
      SetUp();
      startWithDunst([&](SettingsNotifier& s) {
        s.setLocale(QString::fromLatin1(locale));
        s.setMessagePreview(preview);
      });
      arrive(textMessage(1, kClub, 6, "Salom! Привет! Hello! <3 & more"));
      ASSERT_TRUE(QTest::qWaitFor([&] { return displayed() == 1; }, 10000));
      if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        const QString file = QDir(shots).filePath(
            QStringLiteral("notification_%1_%2.png")
                .arg(QString::fromLatin1(locale), preview ? QStringLiteral("preview") : QStringLiteral("neutral")));
        QProcess shot;
        shot.start(QStringLiteral("import"),
                   {QStringLiteral("-display"), display, QStringLiteral("-window"), QStringLiteral("root"), file});
        EXPECT_TRUE(shot.waitForFinished(10000));
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
      }
      dunstctl({QStringLiteral("close")});
      ASSERT_TRUE(QTest::qWaitFor([&] { return displayed() == 0; }, 10000));
      const Strings strings{QString::fromLatin1(locale)};
      EXPECT_EQ(newestInHistory().value(QLatin1String("body")).toString(),
                preview ? QStringLiteral("Bob Roe: Salom! Привет! Hello! &lt;3 &amp; more")
                        : strings.t(u"new_message_notification"));
    }
  }
}

}  // namespace
}  // namespace norvel
