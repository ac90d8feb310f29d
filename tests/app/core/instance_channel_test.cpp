#include "app/core/instance_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace norvel {
namespace {

const QJsonObject kActivate{{"command", "activate"}};

// handOver blocks until it is answered; the listener answers from this thread's event loop,
// so the second program is played by another thread.
bool handOverFromAnotherThread(const QString& profile, const QJsonObject& request) {
  std::atomic<int> result{-1};
  std::thread second([&] { result = InstanceChannel::handOver(profile, request, 3000) ? 1 : 0; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return result >= 0; }, 5000)) << "the second program never answered";
  second.join();
  return result == 1;
}

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(profiles.isValid());
    previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", previousRuntime); }
  QString profile(const char* name) const { return QDir(profiles.path()).filePath(name); }

  QTemporaryDir runtime;
  QTemporaryDir profiles;
  QByteArray previousRuntime;
};

// A channel's handler that keeps every request in `received` and takes it.
InstanceChannel::Handler takingInto(std::vector<QJsonObject>& received) {
  return [&received](const QJsonObject& request) {
    received.push_back(request);
    return true;
  };
}

TEST_F(InstanceChannelTest, ASecondStartOnTheSameProfileHandsItsRequestToTheFirst) {
  std::vector<QJsonObject> received;
  auto first = InstanceChannel::listen(profile("a"), takingInto(received));
  ASSERT_TRUE(first);
  EXPECT_TRUE(handOverFromAnotherThread(profile("a"), kActivate));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].value("command").toString(), "activate");

  // While the first listens, nobody else can claim the profile.
  std::atomic<int> claimed{-1};
  QString error;
  std::thread second([&] {
    auto channel = InstanceChannel::listen(profile("a"), {}, &error);
    claimed = channel ? 1 : 0;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return claimed >= 0; }, 5000)) << "the second program never answered";
  second.join();
  EXPECT_EQ(claimed, 0);
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(InstanceChannelTest, AClaimedProfileIsHeldBeforeItsSocketOpensAndTakesRequestsOnceItHas) {
  std::vector<QJsonObject> received;
  auto first = InstanceChannel::claim(profile("a"), takingInto(received));
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->listening());
  // Not open yet: a request finds nobody to take it, and the profile is still held.
  EXPECT_FALSE(handOverFromAnotherThread(profile("a"), kActivate));
  bool held = false;
  EXPECT_FALSE(InstanceChannel::claim(profile("a"), {}, nullptr, &held));
  EXPECT_TRUE(held);
  held = false;
  EXPECT_FALSE(InstanceChannel::listen(profile("a"), {}, nullptr, &held));
  EXPECT_TRUE(held);
  first->openSocket();
  ASSERT_TRUE(first->listening()) << first->socketError().toStdString();
  EXPECT_TRUE(handOverFromAnotherThread(profile("a"), kActivate));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].value("command").toString(), "activate");
  // Opened once: a second call keeps the socket it has.
  first->openSocket();
  EXPECT_TRUE(first->listening());
  EXPECT_TRUE(handOverFromAnotherThread(profile("a"), kActivate));
  EXPECT_EQ(received.size(), 2u);
}

TEST_F(InstanceChannelTest, AnotherProfileHasAChannelOfItsOwn) {
  int calls = 0;
  auto first = InstanceChannel::listen(profile("a"), [&](const QJsonObject&) { return ++calls > 0; });
  ASSERT_TRUE(first);
  EXPECT_NE(InstanceChannel::address(profile("a")), InstanceChannel::address(profile("b")));
  EXPECT_FALSE(handOverFromAnotherThread(profile("b"), kActivate));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(InstanceChannel::listen(profile("b"), {}));
}

TEST_F(InstanceChannelTest, NobodyListeningMeansNoHandOverAndALeftoverSocketIsTakenOver) {
  EXPECT_FALSE(InstanceChannel::handOver(profile("a"), kActivate, 500));
  {
    auto ended = InstanceChannel::listen(profile("a"), {});
    ASSERT_TRUE(ended);
  }
  // A program that ended without cleaning up leaves a socket file behind.
  QFile leftover(InstanceChannel::address(profile("a")));
  if (!leftover.exists()) {
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  }
  EXPECT_TRUE(InstanceChannel::listen(profile("a"), {}));
}

TEST_F(InstanceChannelTest, TheSocketAndTheLockAreTheUsersAlone) {
  auto channel = InstanceChannel::listen(profile("a"), {});
  ASSERT_TRUE(channel);
  const QFileInfo folder(QFileInfo(InstanceChannel::address(profile("a"))).path());
  EXPECT_TRUE(folder.path().startsWith(runtime.path()));
  constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  EXPECT_EQ(folder.permissions() & others, QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(InstanceChannel::lockPath(profile("a"))).permissions() & others, QFileDevice::Permissions());
}

// Someone who made the program's socket folder first (here a link to a folder of theirs) gets
// no socket of it, and nothing is handed over there. The profile is still held by its lock: a
// second start on it does not start beside the first.
TEST_F(InstanceChannelTest, APlantedSocketFolderIsNotUsedAndTheProfileIsStillHeld) {
  QTemporaryDir theirs;
  ASSERT_TRUE(theirs.isValid());
  ASSERT_TRUE(QFile::link(theirs.path(), QDir(runtime.path()).filePath(QStringLiteral("norvel"))));
  auto first = InstanceChannel::listen(profile("a"), {});
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->listening());
  EXPECT_FALSE(first->socketError().isEmpty());
  EXPECT_TRUE(InstanceChannel::address(profile("a")).isEmpty());
  EXPECT_FALSE(InstanceChannel::handOver(profile("a"), kActivate, 200));
  EXPECT_TRUE(QDir(theirs.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

  bool held = false;
  QString error;
  EXPECT_FALSE(InstanceChannel::listen(profile("a"), {}, &error, &held));
  EXPECT_TRUE(held);
  EXPECT_FALSE(error.isEmpty());
}

// Without a runtime folder at all the lock in the profile keeps a second start out as well.
TEST_F(InstanceChannelTest, NoRuntimeFolderStillMeansOneProgramPerProfile) {
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.filePath("missing/run")));
  auto first = InstanceChannel::listen(profile("a"), {});
  ASSERT_TRUE(first);
  bool held = false;
  EXPECT_FALSE(InstanceChannel::listen(profile("a"), {}, nullptr, &held));
  EXPECT_TRUE(held);
  // Another profile is not held by it.
  EXPECT_TRUE(InstanceChannel::listen(profile("b"), {}));
}

// A profile whose lock file cannot be made (its folder's place is taken by a file): nobody may
// claim it, twice over, and the reason is told; nothing is held elsewhere.
TEST_F(InstanceChannelTest, ALockThatCannotBeMadeClaimsNothing) {
  {
    QFile plain(profile("file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  }
  for (int start = 0; start < 2; ++start) {
    QString error;
    bool held = true;
    EXPECT_FALSE(InstanceChannel::listen(profile("file"), {}, &error, &held));
    EXPECT_FALSE(held);
    EXPECT_TRUE(error.contains(profile("file"))) << error.toStdString();
  }
}

TEST_F(InstanceChannelTest, UnknownCommandsAreRefusedAndOversizedRequestsCut) {
  auto channel = InstanceChannel::listen(
      profile("a"), [](const QJsonObject& r) { return r.value("command").toString() == "activate"; });
  ASSERT_TRUE(channel);
  EXPECT_FALSE(handOverFromAnotherThread(profile("a"), QJsonObject{{"command", "format-disk"}}));
  EXPECT_FALSE(handOverFromAnotherThread(
      profile("a"),
      QJsonObject{{"command", "activate"}, {"padding", QString(InstanceChannel::kMaxRequestBytes, QLatin1Char('x'))}}));
  EXPECT_TRUE(handOverFromAnotherThread(profile("a"), kActivate));
}

// A first program too busy to answer (its event loop held here while the second start runs)
// keeps its profile: the second start is told the profile is held, does not take the socket
// over, and the first still takes requests once it is free again.
TEST_F(InstanceChannelTest, AProgramTooBusyToAnswerKeepsItsProfile) {
  int calls = 0;
  auto first = InstanceChannel::listen(profile("a"), [&](const QJsonObject&) { return ++calls > 0; });
  ASSERT_TRUE(first);
  bool held = false;
  QString error;
  bool claimed = true;
  std::thread second([&] {
    auto channel = InstanceChannel::listen(profile("a"), {}, &error, &held);
    claimed = channel != nullptr;
  });
  second.join();  // no events run meanwhile: the first cannot answer anything
  EXPECT_FALSE(claimed);
  EXPECT_TRUE(held);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(handOverFromAnotherThread(profile("a"), kActivate));
  EXPECT_EQ(calls, 1);
}

// A program that held the profile and died without cleaning up (no destructor ran) leaves its
// lock file and socket behind: a new start sees the holder is gone and claims the profile.
TEST_F(InstanceChannelTest, AProfileWhoseHolderDiedIsClaimedAgain) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto channel = InstanceChannel::listen(profile("a"), {});
    _exit(channel ? 0 : 1);  // ends at once, as a crash would: nothing is removed
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not claim the profile";
  EXPECT_TRUE(QFile::exists(InstanceChannel::lockPath(profile("a"))));
  bool held = true;
  EXPECT_TRUE(InstanceChannel::listen(profile("a"), {}, nullptr, &held));
  EXPECT_FALSE(held);
}

}  // namespace
}  // namespace norvel
