#include "app/state/preferences.h"

#include "support/log_capture.h"

#include <QFile>
#include <QTemporaryDir>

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

TEST_F(PreferencesTest, AnUnreadableFileStartsEmpty) {
  writeFile("not json");
  test::LogCapture log;
  auto p = reopen();
  EXPECT_FALSE(p->contains("anything"));
  p->setInt("n", 3);
  EXPECT_EQ(p->getInt("n"), 3);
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
