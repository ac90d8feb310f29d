#include "app/state/preferences.h"

#include "app/core/private_files.h"
#include "support/log_capture.h"
#include "support/small_disk.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace norvel {
namespace {

class PreferencesTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath("prefs.json"); }
  // A fresh store over the file, as the next start of the program sees it.
  std::shared_ptr<Preferences> reopen() { return Preferences::open(path()); }
  void writeFile(const QByteArray& bytes) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QTemporaryDir dir;
};

TEST_F(PreferencesTest, EveryKindReadsBackAsItselfAfterReopening) {
  {
    auto p = reopen();
    p->setBool("b.true", true);
    p->setBool("b.false", false);
    p->setInt("i.zero", 0);
    p->setInt("i.negative", -100);
    p->setInt("i.wide", std::numeric_limits<std::int64_t>::max());
    p->setDouble("d.whole", 18.0);
    p->setDouble("d.fraction", 0.85);
    p->setString("s.empty", "");
    p->setString("s.digits", "42");
    p->setString("s.emoji", QString::fromUtf8("\xF0\x9F\x91\x8D"));
    p->setString("s.bool", "true");
    p->setStringList("l.empty", {});
    p->setStringList("l.one", {"1"});
    p->setStringList("l.comma", {"a, b", "c"});
    p->sync();
  }
  auto p = reopen();
  EXPECT_EQ(p->getBool("b.true"), true);
  EXPECT_EQ(p->getBool("b.false"), false);
  EXPECT_EQ(p->getInt("i.zero"), 0);
  EXPECT_EQ(p->getInt("i.negative"), -100);
  EXPECT_EQ(p->getInt("i.wide"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(p->getDouble("d.whole"), 18.0);
  EXPECT_EQ(p->getDouble("d.fraction"), 0.85);
  EXPECT_EQ(p->getString("s.empty"), QString(""));
  EXPECT_EQ(p->getString("s.digits"), QString("42"));
  EXPECT_EQ(p->getString("s.emoji"), QString::fromUtf8("\xF0\x9F\x91\x8D"));
  EXPECT_EQ(p->getString("s.bool"), QString("true"));
  EXPECT_EQ(p->getStringList("l.empty"), QStringList());
  EXPECT_EQ(p->getStringList("l.one"), QStringList{"1"});
  EXPECT_EQ(p->getStringList("l.comma"), (QStringList{"a, b", "c"}));
  // Texts that look like other kinds stay texts, and the reverse.
  EXPECT_EQ(p->getInt("s.digits"), std::nullopt);
  EXPECT_EQ(p->getBool("s.bool"), std::nullopt);
  EXPECT_EQ(p->getString("l.one"), std::nullopt);
  EXPECT_EQ(p->getInt("d.whole"), std::nullopt);
  EXPECT_EQ(p->getDouble("i.zero"), std::nullopt);
  EXPECT_FALSE(p->contains("absent"));
  EXPECT_EQ(p->getBool("absent"), std::nullopt);
}

TEST_F(PreferencesTest, WrongKindGivesNothingAndIsLoggedOncePerKey) {
  writeFile(R"({"ghostMode": {"s": "yes"}, "themeMode": {"i": "2"}, "odd": [1, 2]})");
  test::LogCapture log;
  auto p = reopen();
  EXPECT_EQ(p->getBool("ghostMode"), std::nullopt);
  EXPECT_EQ(p->getBool("ghostMode"), std::nullopt);
  EXPECT_EQ(p->getInt("themeMode"), 2);
  EXPECT_EQ(p->getStringList("odd"), std::nullopt);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "preferences: ghostMode holds a text, not a bool; the default is used");
  EXPECT_EQ(log.lines[1], "preferences: odd holds a value of unknown kind, not a text list; the default is used");
  // Writing the right kind ends the mismatch.
  p->setBool("ghostMode", true);
  EXPECT_EQ(p->getBool("ghostMode"), true);
}

TEST_F(PreferencesTest, CellsOfUnknownShapeSurviveAWriteOfOtherKeys) {
  writeFile(R"({"odd": [1, 2], "n": {"i": "x"}})");
  {
    auto p = reopen();
    p->setBool("other", true);
    p->sync();
  }
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("\"odd\"")) << text.toStdString();
  EXPECT_TRUE(text.contains("\"n\"")) << text.toStdString();
  EXPECT_EQ(reopen()->getBool("other"), true);
}

QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every way the store file comes back unreadable: whatever it held is kept aside byte for byte,
// and the last good copy gives the settings back, the protective ones among them.
TEST_F(PreferencesTest, ADamagedFileIsKeptAsideAndTheLastGoodCopyRead) {
  const auto store = [this] {
    auto p = reopen();
    p->setBool("ghostMode", true);
    p->setStringList("hiddenChats", {"-1001", "42"});
    p->setStringList("tg.slots", {"1", "2", "3"});
    EXPECT_TRUE(p->sync());
  };
  store();
  const QByteArray good = readBytes(path());
  const QByteArray damages[] = {
      good.left(good.lastIndexOf('}')),  // the final } gone
      good.left(good.size() / 2),        // cut short mid-way
      "not json",
      "[1, 2, 3]",
      QByteArray("\x00\xff\xfe garbage", 13),
  };
  for (const QByteArray& damaged : damages) {
    writeFile(damaged);
    test::LogCapture log;
    auto p = reopen();
    EXPECT_EQ(p->opened(), Preferences::Opened::FromBackup) << damaged.toStdString();
    EXPECT_EQ(p->getBool("ghostMode"), true);
    EXPECT_EQ(p->getStringList("hiddenChats"), (QStringList{"-1001", "42"}));
    EXPECT_EQ(p->getStringList("tg.slots"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(readBytes(path() + ".bad"), damaged);
    // The store file is whole again at once.
    EXPECT_EQ(decodePreferences(readBytes(path())), decodePreferences(good));
    EXPECT_TRUE(log.contains("kept as prefs.json.bad"));
    p.reset();
    QFile::remove(path() + ".bad");
  }
}

TEST_F(PreferencesTest, WithNoReadableCopyLeftTheStoreStartsEmptyAndSaysSo) {
  writeFile("{\"ghostMode\": {\"b\": true}");
  test::LogCapture log;
  auto p = reopen();
  EXPECT_EQ(p->opened(), Preferences::Opened::Reset);
  EXPECT_FALSE(p->contains("ghostMode"));
  EXPECT_EQ(readBytes(path() + ".bad"), "{\"ghostMode\": {\"b\": true}");
  p->setInt("n", 3);
  EXPECT_TRUE(p->sync());
  EXPECT_EQ(p->getInt("n"), 3);
  p.reset();
  EXPECT_EQ(reopen()->opened(), Preferences::Opened::Read);
}

TEST_F(PreferencesTest, ANewOrNeverWrittenStoreIsFreshNotReset) {
  writeFile("");  // what an earlier version left before its first write
  EXPECT_EQ(reopen()->opened(), Preferences::Opened::Fresh);
  EXPECT_FALSE(QFileInfo::exists(path() + ".bad"));
  // The file is made at once, owner-only.
  EXPECT_EQ(decodePreferences(readBytes(path())), QVariantMap());
  EXPECT_EQ(QFileInfo(path()).permissions() & 0x0077, QFileDevice::Permissions());
  QFile::remove(path());
  QFile::remove(path() + ".bak");
  EXPECT_EQ(reopen()->opened(), Preferences::Opened::Fresh);
  EXPECT_TRUE(QFileInfo::exists(path()));
}

// Damage after damage: each unreadable file gets a copy of its own, none replaced.
TEST_F(PreferencesTest, DamagedFilesInARowKeepEveryCopy) {
  std::vector<QByteArray> kept;
  for (int round = 0; round < 3; ++round) {
    const QByteArray damaged = "{\"round\": " + QByteArray::number(round);
    writeFile(damaged);
    QFile::remove(path() + ".bak");
    kept.push_back(damaged);
    auto p = reopen();
    EXPECT_EQ(p->opened(), Preferences::Opened::Reset);
    p->setInt("round", round);
  }
  EXPECT_EQ(readBytes(path() + ".bad"), kept[0]);
  EXPECT_EQ(readBytes(path() + ".bad.1"), kept[1]);
  EXPECT_EQ(readBytes(path() + ".bad.2"), kept[2]);
  EXPECT_EQ(reopen()->getInt("round"), 2);
}

TEST_F(PreferencesTest, BothCopiesDamagedAreBothKeptAside) {
  writeFile("{\"a\":");
  {
    QFile b(path() + ".bak");
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("{\"b\":");
  }
  auto p = reopen();
  EXPECT_EQ(p->opened(), Preferences::Opened::Reset);
  EXPECT_EQ(readBytes(path() + ".bad"), "{\"a\":");
  EXPECT_EQ(readBytes(path() + ".bak.bad"), "{\"b\":");
}

TEST_F(PreferencesTest, ALostFileComesBackFromItsLastGoodCopy) {
  {
    auto p = reopen();
    p->setBool("ghostMode", true);
    ASSERT_TRUE(p->sync());
  }
  ASSERT_TRUE(QFile::remove(path()));
  auto p = reopen();
  EXPECT_EQ(p->opened(), Preferences::Opened::FromBackup);
  EXPECT_EQ(p->getBool("ghostMode"), true);
  EXPECT_TRUE(QFileInfo::exists(path()));
}

// A write that fails (here: every write refused, as on a full disk) is reported, leaves the
// file as it was, is not taken as done, and is tried again by itself until it succeeds.
TEST_F(PreferencesTest, AFailedWriteIsReportedKeptPendingAndRetried) {
  auto p = reopen();
  p->setBool("ghostMode", true);
  ASSERT_TRUE(p->sync());
  const QByteArray before = readBytes(path());
  int attempts = 0;
  p->setWriter([&attempts](const QString&, const QByteArray&) {
    ++attempts;
    throw FileWriteError("no space left on device");
  });
  test::LogCapture log;
  p->setBool("ghostMode", false);
  EXPECT_FALSE(p->sync());
  EXPECT_TRUE(p->pending());
  EXPECT_EQ(readBytes(path()), before);
  EXPECT_TRUE(log.contains("preferences: writing the store file failed; trying again: no space left on device"));
  // Tried again without being asked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return attempts >= 2; }, 5000));
  EXPECT_TRUE(p->pending());
  p->setWriter(writeFileAtomically);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !p->pending(); }, 5000));
  EXPECT_EQ(decodePreferences(readBytes(path()))->value("ghostMode"), QVariant(false));
  EXPECT_TRUE(log.contains("preferences: the store file is written again"));
}

// A real full disk: a 64 KB tmpfs in a mount namespace of this test's own (needs root; the test
// runs itself again inside it). The failed write leaves the file whole and no ".tmp" behind;
// once there is room the pending change lands.
TEST(PreferencesDisk, AFullDiskLeavesTheFileWholeAndNoTemporaryFile) {
  const QByteArray inside = qgetenv("NORVEL_SMALL_DISK");
  if (inside.isEmpty()) {
    QTemporaryDir mountPoint;
    const std::optional<int> status = test::runOnSmallDisk(mountPoint.path(), "size=64k");
    if (!status) GTEST_SKIP() << "no mount namespace of its own (not root)";
    EXPECT_EQ(*status, 0);
    return;
  }
  const QString folder = QString::fromLocal8Bit(inside);
  const QString file = folder + "/prefs.json";
  auto p = Preferences::open(file);
  p->setBool("ghostMode", true);
  p->setStringList("hiddenChats", {"42"});
  ASSERT_TRUE(p->sync());
  const QByteArray before = readBytes(file);
  // Fill the disk.
  {
    QFile filler(folder + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  p->setStringList("hiddenChats", {"42", "43", QString(8000, u'7')});
  EXPECT_FALSE(p->sync());
  EXPECT_TRUE(p->pending());
  EXPECT_EQ(readBytes(file), before);
  EXPECT_FALSE(QFileInfo::exists(file + ".tmp"));
  EXPECT_FALSE(QFileInfo::exists(file + ".bak.tmp"));
  ASSERT_TRUE(QFile::remove(folder + "/filler"));
  EXPECT_TRUE(p->sync());
  EXPECT_EQ(decodePreferences(readBytes(file))->value("hiddenChats").toStringList().size(), 3);
}

TEST_F(PreferencesTest, RemovedKeysAreGoneAfterReopening) {
  {
    auto p = reopen();
    p->setBool("a", true);
    p->setBool("b", true);
    p->sync();
    p->remove("a");
    p->sync();
  }
  auto p = reopen();
  EXPECT_FALSE(p->contains("a"));
  EXPECT_EQ(p->getBool("b"), true);
}

}  // namespace
}  // namespace norvel
