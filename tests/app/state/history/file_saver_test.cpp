/*
 * Runs FileSaver against a temporary folder and checks which thread encodes, which waiting writes
 * are dropped, how a failure is answered and what the destructor finishes. A test passes write()
 * an encoder, waits, then reads the file back and looks at the returned futures. Gate makes the
 * order certain: it holds the worker inside the first encoder while the test queues more writes.
 * The last test checks copyAside alone.
 */
#include "app/state/history/file_saver.h"

#include "history_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace norvel {
namespace {

using namespace testing;

// Holds the saver's worker inside an encoder until the test lets it go.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  // Called by the encoder on the worker. It reports its arrival before it blocks; both sides share
  // one condition variable, so each wait checks its own flag.
  void passWhenOpen() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [this] { return open; });
  }
  void waitUntilEntered() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    // Set under the mutex, so the worker cannot miss it between its check and its sleep. The gate
    // stays open from then on.
    open = true;
    changed.notify_all();
  }
};

class FileSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    path = folder.filePath("journal.json");
  }
  QTemporaryDir folder;
  QString path;
};

TEST_F(FileSaverTest, EncodesAndWritesOffTheCallingThreadAndAnswersOnIt) {
  FileSaver saver(path);
  std::atomic<QThread*> encodedOn = nullptr;
  auto written = saver.write([&encodedOn] {
    encodedOn = QThread::currentThread();
    return QByteArray("{\"a\":1}");
  });
  saver.waitForWrites();
  ASSERT_TRUE(written.isDone());
  EXPECT_EQ(written.await_resume(), "");
  EXPECT_NE(encodedOn.load(), QThread::currentThread());
  EXPECT_EQ(readText(path), "{\"a\":1}");
}

// A write still waiting for the worker is replaced by a newer one; every caller is answered,
// in order, once the file holds its text or a newer one.
TEST_F(FileSaverTest, AWaitingWriteIsReplacedByTheNewerOneAndEveryCallerIsAnswered) {
  FileSaver saver(path);
  Gate gate;
  std::vector<std::string> encoded;  // written by the worker only, read after waitForWrites
  std::vector<Future<std::string>> futures;
  futures.push_back(saver.write([&] {
    gate.passWhenOpen();
    encoded.push_back("first");
    return QByteArray("first");
  }));
  // Without this wait the worker might not have taken the first write yet, and a later one could
  // replace it.
  gate.waitUntilEntered();
  for (const char* text : {"second", "third", "fourth"}) {
    // The pointer is captured by value because the encoder may run after the loop has moved on.
    futures.push_back(saver.write([&encoded, text] {
      encoded.push_back(text);
      return QByteArray(text);
    }));
  }
  gate.release();
  saver.waitForWrites();
  EXPECT_EQ(encoded, (std::vector<std::string>{"first", "fourth"}));
  EXPECT_EQ(readText(path), "fourth");
  for (const auto& future : futures) EXPECT_TRUE(future.isDone());
}

TEST_F(FileSaverTest, AFailedWriteAnswersWithItsReasonAndTheNextOneWrites) {
  FileSaver saver(path);
  ASSERT_TRUE(QDir().mkpath(path + ".tmp"));  // the temporary file cannot be made
  auto failed = saver.write([] { return QByteArray("lost"); });
  saver.waitForWrites();
  ASSERT_TRUE(failed.isDone());
  EXPECT_NE(failed.await_resume(), "");
  ASSERT_TRUE(QDir(path + ".tmp").removeRecursively());
  auto written = saver.write([] { return QByteArray("kept"); });
  saver.waitForWrites();
  EXPECT_EQ(written.await_resume(), "");
  EXPECT_EQ(readText(path), "kept");
}

TEST_F(FileSaverTest, GoingAwayWaitsForTheWriteInProgressAndTheOneWaiting) {
  // Declared outside the block so that it outlives the saver, whose worker may still be inside
  // passWhenOpen during destruction.
  Gate gate;
  {
    FileSaver saver(path);
    (void)saver.write([&gate] {
      gate.passWhenOpen();
      return QByteArray("first");
    });
    gate.waitUntilEntered();
    (void)saver.write([] { return QByteArray("last"); });
    // Must come before the block ends: the destructor waits for the encoder, which waits for the
    // gate.
    gate.release();
  }
  EXPECT_EQ(readText(path), "last");
  EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
}

TEST_F(FileSaverTest, ACopyAsideNeverReplacesAnEarlierOne) {
  ASSERT_TRUE(writeText(path, "one"));
  ASSERT_TRUE(copyAside(path));
  ASSERT_TRUE(writeText(path, "two"));
  ASSERT_TRUE(copyAside(path));
  EXPECT_EQ(readText(path + ".bad"), "one");
  EXPECT_EQ(readText(path + ".bad.2"), "two");
  EXPECT_EQ(readText(path), "two") << "the file itself stays";
  EXPECT_FALSE(copyAside(folder.filePath("missing.json")));
}

}  // namespace
}  // namespace norvel
