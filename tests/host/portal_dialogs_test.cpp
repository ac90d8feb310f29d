// The file-open dialog, the media picker and the share of a program started as velq starts:
// with a desktop portal on the session bus they reach its FileChooser and OpenURI and get the
// chosen files back; without one (or when the user named a platform theme) Qt's own dialog
// comes up and nothing waits for a portal.

#include "support/desktop_portal_double.h"
#include "support/private_bus.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace {

using norvel::test::DesktopPortalDouble;
using norvel::test::PrivateBus;

// What the probe printed, by key.
struct ProbeRun {
  int exitCode = -1;
  QMap<QString, QString> said;
};

class PortalProbe {
 public:
  PortalProbe(const PrivateBus& bus, const QStringList& arguments, std::optional<QString> userTheme = std::nullopt) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    if (userTheme) environment.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), *userTheme);
    process_.setProcessEnvironment(environment);
    process_.start(QStringLiteral(PORTAL_PROBE_PATH), arguments);
  }
  ~PortalProbe() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool started() { return process_.waitForStarted(5000); }
  // Ends a share by closing the probe's input.
  void closeInput() { process_.closeWriteChannel(); }
  // Waits, serving the portal double meanwhile, until the probe ends.
  ProbeRun finish() {
    ProbeRun run;
    if (!QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, 30000)) return run;
    run.exitCode = process_.exitCode();
    for (const QByteArray& line : process_.readAllStandardOutput().split('\n')) {
      const int equals = line.indexOf('=');
      if (equals > 0) run.said.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    return run;
  }

 private:
  QProcess process_;
};

QString makeFile(const QTemporaryDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write("x");
  return path;
}

struct PickCase {
  const char* mode;
  QStringList names;      // the files the user chooses in the portal, none to cancel
  bool multiple;          // what the chooser is asked for
  QStringList mustOffer;  // globs one filter holds; empty: any type
  QString type;           // the MIME type answered with a picked medium
};

TEST(PortalDialogs, EachPickerReachesThePortalAndGetsTheChosenFilesBack) {
  const PickCase cases[] = {
      {"files", {"notes.txt", "report.pdf"}, true, {}, {}},
      {"files", {}, true, {}, {}},
      {"host-files", {"notes.txt", "report.pdf"}, true, {}, {}},
      {"media", {"lake.png"}, false, {"*.png", "*.jpg", "*.mp4", "*.webm"}, "image/png"},
      {"media-of", {"clip.mp4"}, false, {"*.png", "*.mp4"}, "video/mp4"},
      {"audio", {"song.mp3"}, false, {"*.mp3", "*.ogg"}, {}},
  };
  for (const PickCase& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " choosing " + c.names.join(',').toStdString());
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    DesktopPortalDouble portal(bus.connect(QStringLiteral("portal")));
    ASSERT_TRUE(portal.registered());
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& name : c.names) {
      paths << makeFile(dir, name);
      portal.chosen << QUrl::fromLocalFile(paths.last()).toString();
    }

    PortalProbe probe(bus, {QString::fromLatin1(c.mode)});
    ASSERT_TRUE(probe.started());
    const ProbeRun run = probe.finish();
    portal.stop();
    ASSERT_EQ(run.exitCode, 0) << run.said.value("dialog").toStdString();
    EXPECT_EQ(run.said.value("theme"), "xdgdesktopportal");
    EXPECT_EQ(run.said.value("dialog"), "portal");
    EXPECT_EQ(run.said.value("picked"), paths.isEmpty() ? QStringLiteral("cancelled") : paths.join('|'));
    if (!c.type.isEmpty()) {
      EXPECT_EQ(run.said.value("type"), c.type);
    }

    ASSERT_EQ(portal.chooserCalls.size(), 1u);
    const DesktopPortalDouble::ChooserCall& call = portal.chooserCalls[0];
    EXPECT_EQ(call.multiple, c.multiple);
    if (c.mustOffer.isEmpty()) {
      // Any type: no filter, or only ones that let every name through.
      for (const auto& filter : call.filters) EXPECT_TRUE(filter.globs.contains("*")) << filter.name.toStdString();
    } else {
      ASSERT_EQ(call.filters.size(), 1u) << "the portal drops a filter it cannot read";
      EXPECT_FALSE(call.filters[0].name.trimmed().isEmpty());
      for (const QString& glob : c.mustOffer) EXPECT_TRUE(call.filters[0].globs.contains(glob)) << glob.toStdString();
    }
  }
}

// No portal on the bus, or a platform theme the user chose: Qt's own dialog, at once.
TEST(PortalDialogs, WithoutAPortalOrWithTheUsersThemeQtsOwnDialogComesUp) {
  struct Case {
    const char* name;
    bool portalRuns;
    std::optional<QString> userTheme;
  };
  const Case cases[] = {{"no portal", false, std::nullopt}, {"the user's theme", true, QStringLiteral("generic")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    std::optional<DesktopPortalDouble> portal;
    if (c.portalRuns) {
      portal.emplace(bus.connect(QStringLiteral("portal")));
      ASSERT_TRUE(portal->registered());
    }
    for (const char* mode : {"files", "media", "host-files"}) {
      SCOPED_TRACE(mode);
      PortalProbe probe(bus, {QString::fromLatin1(mode)}, c.userTheme);
      ASSERT_TRUE(probe.started());
      const ProbeRun run = probe.finish();
      ASSERT_EQ(run.exitCode, 0) << run.said.value("dialog").toStdString();
      EXPECT_EQ(run.said.value("theme"), c.userTheme.value_or(QString()));
      EXPECT_EQ(run.said.value("dialog"), "qt");
      EXPECT_EQ(run.said.value("picked"), "cancelled");
    }
    if (portal) {
      EXPECT_TRUE(portal->chooserCalls.empty());
    }
  }
}

// Sharing a file is the portal's "open with", asking the user for the application; a text (an
// address too: addresses leave only through the link opener), a program and a missing file go
// to the clipboard share instead.
TEST(PortalShare, AFileGoesToThePortalsOpenWithATextOrAProgramDoesNot) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
  DesktopPortalDouble portal(bus.connect(QStringLiteral("portal")));
  ASSERT_TRUE(portal.registered());
  QTemporaryDir dir;
  const QString photo = makeFile(dir, "lake photo.jpg");
  const QString script = dir.filePath("notes.txt");
  QFile disguised(script);
  ASSERT_TRUE(disguised.open(QIODevice::WriteOnly));
  disguised.write(
      "\x7f"
      "ELF\x02\x01\x01");  // a Linux program named as a text
  disguised.close();
  const QString program = makeFile(dir, "setup.sh");

  struct Case {
    QStringList shared;
    QStringList handedOver;
  };
  // The last share of each case goes through, so that one arriving means none before it is due.
  const Case cases[] = {
      {{"file:" + photo}, {photo}},
      {{"text:just words", "text:https://example.com/post/1", "file:" + photo}, {photo}},
      {{"file:" + program, "file:" + script, "file:" + dir.filePath("gone.jpg"), "file:" + photo}, {photo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shared.join(',').toStdString());
    portal.openCalls.clear();
    PortalProbe probe(bus, QStringList{QStringLiteral("share")} + c.shared);
    ASSERT_TRUE(probe.started());
    // Calls on one connection arrive in order.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::cmp_greater_equal(portal.openCalls.size(), c.handedOver.size()); }, 30000));
    probe.closeInput();
    EXPECT_EQ(probe.finish().exitCode, 0);
    QStringList handedOver;
    for (const auto& call : portal.openCalls) {
      handedOver << call.what;
      EXPECT_TRUE(call.ask) << "the user chooses the application";
    }
    EXPECT_EQ(handedOver.join(',').toStdString(), c.handedOver.join(',').toStdString());
  }
}

}  // namespace
