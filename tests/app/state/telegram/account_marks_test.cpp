/*
 * Checks two things an account remembers per chat: who is typing or doing something similar right
 * now, and which unread count was read locally without telling the server. Both fixtures work on
 * one account holding group chat 5 with five unread messages. Updates go straight into the account
 * and a manual clock moves time, so expiry is tested to the millisecond. The saved file is looked
 * at only after pending saves have finished.
 */
#include "account_test_support.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <chrono>
#include <stdexcept>

namespace norvel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

Json chatAction(std::int64_t chatId, std::int64_t userId, const std::string& action) {
  return Json{{"@type", "updateChatAction"},
              {"chat_id", chatId},
              {"sender_id", si::messageSenderUser(userId)},
              {"action", {{"@type", action}}}};
}

class ChatActionsTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    startAccount();
    apply(si::updateNewChat(chatWith(5, si::chatTypeBasicGroup(1), 10, 5)));
    endTurn();
  }

  bool typing(std::int64_t chatId, std::int64_t senderId) const {
    const auto* senders = account->chatActions.find(chatId);
    return senders && senders->contains(senderId);
  }
  // Moves the clock first and drains the turn second, so whatever fired timers put off to the end
  // of the turn is done before the test looks.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    endTurn();
  }
};

TEST_F(ChatActionsTest, AnActionLastsSixSecondsAfterItsLastReport) {
  apply(chatAction(5, 50, "chatActionTyping"));
  advance(4s);
  // The second report at 4 s moves the end from 6 s to 10 s, so 4 + 5.9 = 9.9 s is still inside
  // and the next 100 ms reach the end exactly.
  apply(chatAction(5, 50, "chatActionTyping"));
  advance(5900ms);
  EXPECT_TRUE(typing(5, 50)) << "9.9 s: still within 6 s of the report at 4 s";
  advance(100ms);
  EXPECT_FALSE(typing(5, 50));
  // The chat's own entry goes with its last sender, so no empty sender list stays behind.
  EXPECT_FALSE(account->chatActions.contains(5));
  EXPECT_EQ(account->pendingActionTimers(), 0u);

  apply(chatAction(5, 51, "chatActionRecordingVoiceNote"));
  advance(5999ms);
  EXPECT_TRUE(typing(5, 51));
  advance(1ms);
  EXPECT_FALSE(typing(5, 51));
}

TEST_F(ChatActionsTest, ACancelEndsTheActionAtOnceAndRedrawsTheChat) {
  apply(chatAction(5, 50, "chatActionTyping"));
  endTurn();
  auto& revision = account->chatRevision(ChatId(5));
  const auto chatBefore = revision.value();
  const auto listBefore = account->chatListRevision.value();
  // Two seconds are well short of six, so expiry cannot be what ends the action below. The cancel
  // must also drop the timer, hence the count of zero.
  advance(2s);
  apply(chatAction(5, 50, "chatActionCancel"));
  endTurn();
  EXPECT_FALSE(typing(5, 50));
  EXPECT_EQ(revision.value(), chatBefore + 1);
  EXPECT_EQ(account->chatListRevision.value(), listBefore + 1);
  EXPECT_EQ(account->pendingActionTimers(), 0u);

  // Ending an action nobody has marks nothing.
  AccountCacheAccess::clearChatAction(*account, ChatId(5), 77);
  endTurn();
  EXPECT_EQ(revision.value(), chatBefore + 1);
}

TEST_F(ChatActionsTest, SendersKeepTheirPlaceAndExpireOnTheirOwn) {
  apply(chatAction(5, 50, "chatActionTyping"));
  advance(1s);
  apply(chatAction(5, 51, "chatActionTyping"));
  advance(1s);
  // Sender 50 reports a new kind of action at 2 s, which sets its end to 8 s, while 51, reported
  // at 1 s, still ends at 7 s. The replacement keeps 50 in front of 51 instead of moving it to the
  // back.
  apply(chatAction(5, 50, "chatActionChoosingSticker"));
  std::vector<std::int64_t> senders;
  for (const auto& [id, action] : *account->chatActions.find(5)) senders.push_back(id);
  EXPECT_EQ(senders, (std::vector<std::int64_t>{50, 51}));
  EXPECT_EQ(account->chatActions.find(5)->find(50)->action->getConstructor(), "chatActionChoosingSticker");
  // This reaches 7 s, the end of 51 only; one more second reaches 8 s and empties the chat.
  advance(5s);
  EXPECT_FALSE(typing(5, 51));
  EXPECT_TRUE(typing(5, 50));
  advance(1s);
  EXPECT_FALSE(account->chatActions.contains(5));
}

TEST_F(ChatActionsTest, PairsThatAnXorKeyWouldMixUpHaveTimersOfTheirOwn) {
  // (2^20 + 5) XOR (0 << 20) equals 5 XOR (1 << 20).
  const std::int64_t chatA = (std::int64_t{1} << 20) + 5;
  // Both sides of that equation are 1048581, so a single combined key would let the report for
  // chat 5 take over the timer of chatA. With separate timers the pairs end at 6 s and at 3 + 6 =
  // 9 s.
  apply(si::updateNewChat(chatWith(chatA, si::chatTypeBasicGroup(2), 10)));
  apply(Json{{"@type", "updateChatAction"},
             {"chat_id", chatA},
             {"sender_id", {{"@type", "messageSenderUser"}, {"user_id", 0}}},
             {"action", {{"@type", "chatActionTyping"}}}});
  advance(3s);
  apply(chatAction(5, 1, "chatActionTyping"));
  EXPECT_EQ(account->pendingActionTimers(), 2u);
  advance(3s);
  EXPECT_FALSE(typing(chatA, 0)) << "the first pair ends 6 s after its report";
  EXPECT_TRUE(typing(5, 1));
  advance(3s);
  EXPECT_FALSE(typing(5, 1));
}

TEST_F(ChatActionsTest, DisposeCancelsEveryExpiry) {
  apply(chatAction(5, 50, "chatActionTyping"));
  apply(chatAction(5, 51, "chatActionTyping"));
  test::awaitTask(account->dispose());
  EXPECT_EQ(account->pendingActionTimers(), 0u);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

class GhostReadTest : public ChatActionsTest {
 protected:
  // Waits for pending saves first, since they may finish later than the call that caused them. The
  // marker text tells a missing file from an empty one.
  std::string savedFile() {
    account->waitForGhostReadSaves();
    QFile file(account->ghostReadPath());
    if (!file.open(QIODevice::ReadOnly)) return "<absent>";
    return file.readAll().toStdString();
  }
  std::int64_t shown() { return account->unreadFor(*account->chats.value(5)); }
};

// The base is the reported count at the moment of local reading, and the shown number is the
// reported count minus the base. Reading 5 locally gives base 5 and shows 0; a report of 8 then
// shows 8 - 5 = 3, and reading again lifts the base to 8.
TEST_F(GhostReadTest, BasesFollowTheUnreadCountsTdlibReports) {
  EXPECT_EQ(savedFile(), "<absent>");
  const auto folders = account->foldersRevision.value();
  const auto requestsBefore = standIn().requests(account->client().clientId()).size();
  AccountCacheAccess::markReadLocally(*account, ChatId(5));
  EXPECT_EQ(standIn().requests(account->client().clientId()).size(), requestsBefore) << "nothing read on the server";
  EXPECT_EQ(shown(), 0);
  EXPECT_EQ(account->foldersRevision.value(), folders + 1);
  EXPECT_EQ(savedFile(), R"({"5":5})");

  apply(si::updateChatReadInbox(5, 0, 8));
  EXPECT_EQ(shown(), 3);
  EXPECT_EQ(account->ghostReadBase().value(5), 5);
  AccountCacheAccess::markReadLocally(*account, ChatId(5));
  EXPECT_EQ(shown(), 0);
  EXPECT_EQ(savedFile(), R"({"5":8})");

  // A report below the base pulls the base down with it, here from 8 to 2; a base left at 8 would
  // hide the next new messages. At 0 the entry is removed instead of being stored as zero.
  apply(si::updateChatReadInbox(5, 0, 2));
  EXPECT_EQ(savedFile(), R"({"5":2})");
  apply(si::updateChatReadInbox(5, 0, 0));
  EXPECT_EQ(savedFile(), "{}");
  EXPECT_FALSE(account->ghostReadBase().contains(5));
}

TEST_F(GhostReadTest, ReadingAChatWithoutUnreadMessagesOrUnknownChangesNothing) {
  apply(si::updateChatReadInbox(5, 0, 0));
  const auto folders = account->foldersRevision.value();
  AccountCacheAccess::markReadLocally(*account, ChatId(5));
  AccountCacheAccess::markReadLocally(*account, ChatId(404));
  EXPECT_EQ(account->foldersRevision.value(), folders);
  EXPECT_EQ(savedFile(), "<absent>");
}

// A member that is not a chat id with a message count is kept as it was written, and the
// next save writes it back; a file that is not a JSON object is moved aside before any save.
TEST_F(GhostReadTest, TheFileIsReadOnFirstUseAndNothingOfABrokenOneIsLost) {
  struct Case {
    const char* content;
    std::int64_t baseOf5;
    bool whollyUnreadable;
    const char* afterSave;  // the file after the next ghost read of chat 7
  };
  std::int64_t slot = 40;
  for (const Case& c : {
           // A fraction is cut off, so 2.9 loads and is saved as 2. In the saved text, members
           // that could not be used come first, then the bases in file order, then the new one of
           // chat 7.
           Case{R"({"5":3,"-100":2.9})", 3, false, R"({"5":3,"-100":2,"7":4})"},
           Case{"[1,2]", 0, true, R"({"7":4})"},
           Case{R"({"5":3,"x":1})", 3, false, R"({"x":1,"5":3,"7":4})"},
           Case{R"({"5":"3"})", 0, false, R"({"5":"3","7":4})"},
           Case{"{not json", 0, true, R"({"7":4})"},
           // Counts no unread count can be: none of them may turn into a base.
           Case{R"({"5":1e300})", 0, false, R"({"5":1e+300,"7":4})"},
           Case{R"({"5":18446744073709551615})", 0, false, R"({"5":18446744073709551615,"7":4})"},
           Case{R"({"5":-4})", 0, false, R"({"5":-4,"7":4})"},
           Case{R"({"5":3,"99999999999999999999":1})", 3, false, R"({"99999999999999999999":1,"5":3,"7":4})"},
           // Beyond any double: the parser itself refuses the number.
           Case{R"({"5":3e99999})", 0, true, R"({"7":4})"},
       }) {
    SCOPED_TRACE(c.content);
    standIn().reset();
    ++slot;
    const QString directory = TelegramAccount::directoryFor(slot, folder.path());
    QDir().mkpath(directory);
    const QString path = QDir(directory).filePath("velq_ghost_read.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();
    // Capture starts before the account does, so it cannot miss the line about an unreadable file,
    // whenever the file is first read.
    DebugLines debug;
    auto& a = startAccount(slot);
    apply(si::updateNewChat(chatWith(5, si::chatTypeBasicGroup(1), 10, 5)));
    apply(si::updateNewChat(chatWith(7, si::chatTypeBasicGroup(2), 11, 4)));
    // By this call at the latest the file is loaded, so the log and the moved file are checked
    // after it.
    EXPECT_EQ(a.ghostReadBase().value(5), c.baseOf5);
    EXPECT_EQ(debug.contains("ghost read state unreadable: "), c.whollyUnreadable);
    if (c.whollyUnreadable) {
      EXPECT_EQ(savedFile(), "<absent>") << "moved out of the way of the next save";
      QFile aside(path + ".bad");
      ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
      EXPECT_EQ(aside.readAll().toStdString(), c.content);
    } else {
      EXPECT_EQ(savedFile(), c.content) << "left alone until the next save";
    }
    // Chat 7 has 4 unread messages, so this adds base 4 and forces the save that has to carry the
    // old members along.
    AccountCacheAccess::markReadLocally(a, ChatId(7));
    EXPECT_EQ(savedFile(), c.afterSave);
    account.reset();
  }
}

TEST(GhostReadFile, OnlyAFileThatIsNoJsonObjectIsRefused) {
  for (const char* content : {"{not json", R"({"5":3e99999})", R"({"5":-1E400})", "[1]"}) {
    SCOPED_TRACE(content);
    EXPECT_THROW(TelegramAccount::decodeGhostRead(QByteArray(content)), std::runtime_error);
  }
  // 1e300 is valid JSON but no possible count, so only that member goes to unread while 6 still
  // becomes a base.
  const auto file = TelegramAccount::decodeGhostRead(R"({"5":1e300,"6":2})");
  EXPECT_EQ(file.bases.value(6), 2);
  ASSERT_EQ(file.unread.size(), 1u);
  EXPECT_EQ(file.unread[0].first, "5");
}

TEST_F(GhostReadTest, SavesReplaceTheFileWholeInsteadOfWritingIntoIt) {
  // Gives the file's inode number, or 0 when stat fails. A rename puts a new inode under the old
  // path, while writing in place would keep it.
  auto inode = [&] {
    struct stat info {};
    return ::stat(account->ghostReadPath().toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
  };
  AccountCacheAccess::markReadLocally(*account, ChatId(5));
  ASSERT_EQ(savedFile(), R"({"5":5})");
  const auto first = inode();
  // Held open like a reader would, so the old file's number cannot be reused.
  QFile reader(account->ghostReadPath());
  ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
  // Unread 1 is below base 5, so the base drops to 1 and a second save happens.
  apply(si::updateChatReadInbox(5, 0, 1));
  EXPECT_EQ(savedFile(), R"({"5":1})");
  EXPECT_NE(inode(), first) << "a new file renamed over the old one";
  EXPECT_EQ(reader.readAll().toStdString(), R"({"5":5})") << "the old file was never torn";
  EXPECT_EQ(QDir(account->directory()).entryList({"velq_ghost_read*"}, QDir::Files | QDir::Hidden),
            QStringList{"velq_ghost_read.json"});
}

}  // namespace
}  // namespace norvel
