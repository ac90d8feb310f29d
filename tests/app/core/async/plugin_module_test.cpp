// Finding and loading a plug-in module: the two folders it is looked for in, the first file that
// exists deciding, and the three failures with their debug-log lines.
#include "app/core/async/plugin_module.h"

#include "support/log_capture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <string>

namespace norvel {
namespace {

using Failure = PluginModule::Failure;

// Resolves symbolic links in the folder so that two routes to it compare equal. The file itself
// need not exist, but its folder must, because canonicalFilePath() gives an empty string for a
// missing path.
QString canonicalFolder(const QString& path) { return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath(); }

// Only its address matters: being linked into the test program, it marks the program as the object
// that holds the anchor.
int anchorInThisProgram() { return 0; }

TEST(PluginModule, IsLookedForBesideTheObjectHoldingTheAnchorThenInItsDataFolder) {
  const QString qtFolder = QFileInfo(QLibraryInfo::path(QLibraryInfo::LibrariesPath)).canonicalFilePath();
  // On Linux this link leads to the running executable, which gives the expected folder without
  // asking the code under test.
  const QString programFolder = canonicalFolder(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
  struct Case {
    const char* what;
    const void* anchor;
    QString folder;
  };
  const Case cases[] = {
      {"this program", reinterpret_cast<const void*>(&anchorInThisProgram), programFolder},
      {"a shared library", reinterpret_cast<const void*>(&qVersion), qtFolder},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    // The test creates no such file, since only the candidate paths and their order are checked
    // here.
    const QStringList paths = pluginModulePaths(one.anchor, QStringLiteral("probe_engine.so"));
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(QFileInfo(paths[0]).fileName(), QStringLiteral("probe_engine.so"));
    EXPECT_EQ(canonicalFolder(paths[0]), one.folder);
    EXPECT_EQ(paths[1], QFileInfo(paths[0]).absolutePath() + QStringLiteral("/data/probe_engine.so"));
  }
  // An address outside every loaded object has no folder, and so no module.
  const int onTheStack = 0;
  EXPECT_TRUE(pluginModulePaths(&onTheStack, QStringLiteral("probe_engine.so")).isEmpty());
}

TEST(PluginModule, TheFirstFileThatExistsDecidesAndEachFailureIsLoggedOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString gone = dir.filePath(QStringLiteral("gone.so"));
  const QString notALibrary = dir.filePath(QStringLiteral("probe_engine.so"));
  {
    // The block closes the file at its end, so the text is written out before a loader opens it.
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library");
  }
  // A library that loads, with one C symbol to stand for a module's factory.
  const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
  ASSERT_TRUE(QFile::exists(qtCore)) << qtCore.toStdString();
  const char* factory = "qVersion";
  const char* absent = "norvel_no_such_factory";
  struct Case {
    const char* what;
    QStringList paths;
    const char* symbol;
    Failure failure;
    std::string logStart;  // empty: no line
    std::string whyHolds;  // a part of the loader's text
  };
  // The first file that exists settles the outcome. gone.so is passed over, but a file that does
  // not load, or lacks the symbol, ends the search even when another follows. If loading went on
  // past a broken file, {notALibrary, qtCore} would give None where DoesNotLoad is expected.
  const Case cases[] = {
      {"nothing there", {gone}, factory, Failure::Missing, "test: no probe module beside the program", ""},
      {"no paths at all", {}, factory, Failure::Missing, "test: no probe module beside the program", ""},
      {"a file that is no library",
       {gone, notALibrary},
       factory,
       Failure::DoesNotLoad,
       "test: the probe module does not load: ",
       notALibrary.toStdString()},
      {"a broken file before a good one",
       {notALibrary, qtCore},
       factory,
       Failure::DoesNotLoad,
       "test: the probe module does not load: ",
       notALibrary.toStdString()},
      {"a library without the factory before a broken file",
       {qtCore, notALibrary},
       absent,
       Failure::NotUsable,
       "test: the probe module is not usable: ",
       absent},
      {"a good library after a missing one", {gone, qtCore}, factory, Failure::None, "", ""},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    // A new capture for each case, so the line count below covers this one load.
    test::LogCapture log;
    // The last argument supplies the words of the log line: "test" goes before the colon and
    // "probe module" names what was looked for.
    const PluginModule module = loadPluginModule(one.paths, one.symbol, {"test", "probe module"});
    EXPECT_EQ(module.failure, one.failure);
    if (one.failure == Failure::None) {
      ASSERT_TRUE(module.loaded());
      // Calls the symbol through the signature qVersion has; getting Qt's own version text back
      // shows that the right function was found, not just some address.
      EXPECT_STREQ(reinterpret_cast<const char* (*)()>(module.symbol)(), qVersion());
      EXPECT_TRUE(module.why.empty());
      EXPECT_TRUE(log.lines.empty());
      // The checks below describe a failure, with a null symbol and one log line, so a loaded
      // module must not reach them.
      continue;
    }
    EXPECT_FALSE(module.loaded());
    EXPECT_EQ(module.symbol, nullptr);
    // An empty whyHolds is found at position 0 of any string, so the two Missing cases ask nothing
    // of the text here. The others must name the file or the symbol at fault.
    EXPECT_NE(module.why.find(one.whyHolds), std::string::npos) << module.why;
    ASSERT_EQ(log.lines.size(), 1u);
    // Ties both reports together: the log line has to end with the same text that the caller gets
    // in why.
    EXPECT_EQ(log.lines.front(), one.logStart + module.why);
  }
}

}  // namespace
}  // namespace norvel
