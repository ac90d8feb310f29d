/*
 * Drives MessageArchive directly with a manual clock and a temporary folder. A test remembers
 * messages, reports deletions, edits or clears, and asks what the archive kept; a message that was
 * not remembered cannot be kept. Changes raise the revision and start a delayed save, which the
 * clock sets off and settleSaves completes, while save() writes at once. A second archive loaded
 * from the same path shows what really reached the file. The later tests cover damaged files, size
 * limits, and timed, expired or secret content that must leave no trace.
 */
#include "app/state/history/message_archive.h"

#include "app/core/async/clock.h"
#include "app/core/tdlib/td_client.h"
#include "app/core/tdlib/td_test_support.h"
#include "history_test_support.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <type_traits>

namespace norvel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Negative on purpose: the minus sign then also goes through the file's keys, such as "-12:345".
constexpr std::int64_t kChat = -12;

// The archive's reads and marks take a chat's and a message's id, neither swapped nor bare.
static_assert(std::is_invocable_v<decltype(&MessageArchive::isDeleted), const MessageArchive&, ChatId, MessageId>);
// Checked by the compiler, so a signature that starts to accept swapped or bare ids breaks the
// build and not just a test run.
static_assert(!std::is_invocable_v<decltype(&MessageArchive::isDeleted), const MessageArchive&, MessageId, ChatId>);
static_assert(
    !std::is_invocable_v<decltype(&MessageArchive::versionsOf), const MessageArchive&, std::int64_t, std::int64_t>);
static_assert(!std::is_invocable_v<decltype(&MessageArchive::forget), MessageArchive&, ChatId, std::int64_t>);
static_assert(!std::is_invocable_v<decltype(&MessageArchive::deletedIn), const MessageArchive&, UserId>);
static_assert(!std::is_invocable_v<decltype(&MessageArchive::markRangeCleared), MessageArchive&, std::int64_t,
                                   std::int64_t, std::int64_t>);

class MessageArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    path = folder.filePath("velq_archive.json");
    // Built without load(), so each test starts from an empty archive. Tests that want the file's
    // content go through reloaded().
    archive = std::make_unique<MessageArchive>(path, clock);
  }

  // A message this run of the program has seen, then deleted by someone else.
  void seenThenDeleted(std::int64_t id, bool outgoing = false) {
    archive->remember(textMessage(kChat, id, "text " + std::to_string(id), outgoing));
    archive->onDeleted(ChatId(kChat), {MessageId(id)});
  }

  // Waits until what the timers and saves handed to the writer is on disk and answered.
  void settleSaves() {
    // Covers the file work only. The events processed next let the archive act on the answers, for
    // example by logging a failed save.
    archive->waitForWrites();
    for (int turn = 0; turn < 4; ++turn) QCoreApplication::processEvents();
  }

  // Loads a second archive from the same file and clock. It sees only what has been saved, so the
  // caller must save or settle first; changes still in the first archive's memory are missing.
  std::unique_ptr<MessageArchive> reloaded() {
    auto copy = std::make_unique<MessageArchive>(path, clock);
    test::awaitTask(copy->load());
    return copy;
  }

  // The order of these members matters: they are destroyed in reverse, so the archive goes before
  // the clock it was given and before the folder it writes to.
  QTemporaryDir folder;
  QString path;
  ManualClock clock;
  std::unique_ptr<MessageArchive> archive;
};

TEST_F(MessageArchiveTest, KeepsOnlyIncomingMessagesSeenInThisRunThatOthersDeleted) {
  struct Case {
    const char* what;
    bool remembered;
    bool outgoing;
    bool ownDelete;
    bool keepDeleted;
    bool archived;
  };
  const Case cases[] = {
      {"incoming, seen, deleted by someone else", true, false, false, true, true},
      {"never received or loaded in this run", false, false, false, true, false},
      {"outgoing", true, true, false, true, false},
      {"deleted by the user through the program", true, false, true, true, false},
      {"keepDeleted off", true, false, false, false, false},
  };
  std::int64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own message id, so a mark or a kept entry left by one case cannot decide
    // the next.
    ++id;
    archive->keepDeleted = c.keepDeleted;
    if (c.remembered) archive->remember(textMessage(kChat, id, "x", c.outgoing));
    // The mark must come before the deletion is reported, because onDeleted decides at that moment
    // whether the message is kept.
    if (c.ownDelete) archive->markOwnDelete(ChatId(kChat), {MessageId(id)});
    const auto before = archive->revision.value();
    archive->onDeleted(ChatId(kChat), {MessageId(id)});
    // Switched on again before asking: isDeleted hides kept entries while the switch is off, so
    // the last case would pass even if its message had been archived.
    archive->keepDeleted = true;
    EXPECT_EQ(archive->isDeleted(ChatId(kChat), MessageId(id)), c.archived);
    // A kept deletion is exactly one change, and a deletion that keeps nothing is none.
    EXPECT_EQ(archive->revision.value() - before, c.archived ? 1 : 0);
    // The recent copy goes in each case, whether or not the message was archived.
    EXPECT_FALSE(archive->isRemembered(ChatId(kChat), MessageId(id)));
  }
}

TEST_F(MessageArchiveTest, TheUsersOwnDeletionDropsWhatWasKeptOfTheMessage) {
  archive->remember(textMessage(kChat, 5, "one"));
  archive->onContentChanged(ChatId(kChat), MessageId(5), decodeAs<td_api::MessageContent>(hs::messageText("two")));
  // Message 5 has an earlier version but still exists, and message 6 is already a kept deletion.
  // The user's deletion below has to remove both kinds of entry.
  seenThenDeleted(6);
  ASSERT_EQ(archive->versionsOf(ChatId(kChat), MessageId(5)).size(), 1u);
  ASSERT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(6)));

  archive->markOwnDelete(ChatId(kChat), {MessageId(5), MessageId(6)});
  archive->onDeleted(ChatId(kChat), {MessageId(5), MessageId(6)});
  EXPECT_TRUE(archive->versionsOf(ChatId(kChat), MessageId(5)).empty());
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(6)));
  EXPECT_EQ(archive->deletedCount(), 0);
  EXPECT_EQ(archive->editedCount(), 0);
}

TEST_F(MessageArchiveTest, DeletionsWithinThirtySecondsOfAClearAreNotKeptButLaterOnesAre) {
  archive->remember(textMessage(kChat, 1));
  archive->remember(textMessage(kChat, 2));
  // The returned number names this one clear and has to be handed back to chatClearFinished with
  // the result.
  const std::uint64_t clear = archive->markChatCleared(ChatId(kChat));
  archive->chatClearFinished(ChatId(kChat), clear, true);
  clock.advance(29'999ms);
  archive->onDeleted(ChatId(kChat), {MessageId(1)});
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1)));
  // The first deletion came 29,999 ms after the mark and was covered. One more millisecond makes
  // 30,000, which is already outside, so the window does not include its end.
  clock.advance(1ms);
  archive->onDeleted(ChatId(kChat), {MessageId(2)});
  EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(2)));
}

TEST_F(MessageArchiveTest, AClearDropsTheChatsEntriesOnlyWhenItSucceeded) {
  seenThenDeleted(1);
  archive->remember(textMessage(kChat, 3, "old"));
  archive->onContentChanged(ChatId(kChat), MessageId(3), decodeAs<td_api::MessageContent>(hs::messageText("new")));
  // Has the same message id as the deletion kept in the other chat, so a clear that matched by
  // message id alone would be caught.
  archive->remember(textMessage(99, 1));
  archive->onDeleted(ChatId(99), {MessageId(1)});

  // Nothing may be dropped when the mark is set, since the clear can still fail. The kept entries
  // go only when the answer reports success.
  const std::uint64_t failing = archive->markChatCleared(ChatId(kChat));
  archive->chatClearFinished(ChatId(kChat), failing, false);
  EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(1))) << "a failed clear loses nothing";
  EXPECT_EQ(archive->versionsOf(ChatId(kChat), MessageId(3)).size(), 1u);
  // The failed clear's mark is withdrawn: the next deletion is kept again at once.
  seenThenDeleted(4);
  EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(4)));

  const std::uint64_t working = archive->markChatCleared(ChatId(kChat));
  archive->chatClearFinished(ChatId(kChat), working, true);
  // Message 4 was kept after the failed clear, and the successful one takes it along with the
  // older entries.
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1)));
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(4)));
  EXPECT_TRUE(archive->versionsOf(ChatId(kChat), MessageId(3)).empty());
  EXPECT_TRUE(archive->isDeleted(ChatId(99), MessageId(1))) << "other chats keep theirs";
}

// A clear by date covers the messages sent in its range only: during the 30 s a peer's deletion
// of a message outside it is kept and one inside is not; on success the range's kept entries go
// and the others stay; a failed clear withdraws its mark and keeps everything.
TEST_F(MessageArchiveTest, AClearByDateCoversOnlyTheMessagesOfItsRange) {
  constexpr std::int64_t kMin = 1'709'442'000;  // 3 March 2024 00:00 EST
  constexpr std::int64_t kMax = 1'709'701'199;  // 5 March 2024 23:59:59 EST
  // Builds a message with a chosen send date, which decides whether a clear by date covers it. The
  // date must fit in 32 bits.
  const auto dated = [](std::int64_t id, std::int64_t date) {
    return decodeAs<td_api::Message>(hs::message({.id = id,
                                                  .chatId = kChat,
                                                  .senderUserId = 7,
                                                  .date = static_cast<std::int32_t>(date),
                                                  .text = "t" + std::to_string(id)}));
  };
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "the clear succeeds" : "the clear fails");
    // A new archive for each round, so no mark or entry is carried over. The clock runs on, but a
    // round only depends on the time since its own mark.
    archive = std::make_unique<MessageArchive>(path, clock);
    // Kept before the clear: a deletion and an earlier version inside the range, one of each outside.
    archive->remember(dated(1, kMin + 60));
    archive->onDeleted(ChatId(kChat), {MessageId(1)});
    // One second before the range. Messages 3 and 5 lie exactly on kMax and kMin and are covered,
    // while this one and message 4, at kMax + 1, are not: both ends belong to the range.
    archive->remember(dated(2, kMin - 1));
    archive->onDeleted(ChatId(kChat), {MessageId(2)});
    archive->remember(dated(3, kMax));
    archive->onContentChanged(ChatId(kChat), MessageId(3), decodeAs<td_api::MessageContent>(hs::messageText("edited")));
    archive->remember(dated(4, kMax + 1));
    archive->onContentChanged(ChatId(kChat), MessageId(4), decodeAs<td_api::MessageContent>(hs::messageText("edited")));
    // Seen, deleted by a peer while the clear runs.
    archive->remember(dated(5, kMin));
    archive->remember(dated(6, kMax + 3600));

    // From here the mark covers the range although the answer is still open, so the deletion of
    // message 5 is not kept even in the round where the clear later fails.
    const std::uint64_t mark = archive->markRangeCleared(ChatId(kChat), kMin, kMax);
    archive->onDeleted(ChatId(kChat), {MessageId(5), MessageId(6)});
    EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(5))) << "inside the range, while the clear waits";
    EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(6))) << "outside the range";
    archive->chatClearFinished(ChatId(kChat), mark, succeeds);

    // The entry goes when the clear succeeds and stays when it fails, hence the negation.
    EXPECT_EQ(archive->isDeleted(ChatId(kChat), MessageId(1)), !succeeds);
    EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(2)));
    EXPECT_EQ(archive->versionsOf(ChatId(kChat), MessageId(3)).empty(), succeeds);
    EXPECT_EQ(archive->versionsOf(ChatId(kChat), MessageId(4)).size(), 1u);
    EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(6)));

    // After the answer: a success keeps covering the range for the rest of the 30 s, a failure
    // covers nothing.
    archive->remember(dated(7, kMin + 10));
    archive->remember(dated(8, kMax + 10));
    clock.advance(10s);
    archive->onDeleted(ChatId(kChat), {MessageId(7), MessageId(8)});
    EXPECT_EQ(archive->isDeleted(ChatId(kChat), MessageId(7)), !succeeds);
    EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(8)));
    // Together with the 10 s above this makes 30 s since the mark. Message 9 lies in the range,
    // yet its deletion is kept in both rounds.
    clock.advance(20s);
    archive->remember(dated(9, kMin + 20));
    archive->onDeleted(ChatId(kChat), {MessageId(9)});
    EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(9))) << "30 s after the clear began";
  }
}

// Deleting all of a sender's messages is the user's own deletion: the sender's messages the
// archive saw in the chat and the sender's deletions there in the next 30 s are not kept, those
// of others and of other chats still are; a refusal withdraws the mark.
TEST_F(MessageArchiveTest, ASendersCleaningKeepsNoneOfTheirMessagesAndOnlyTheirs) {
  // Chat and sender can be chosen separately, because the mark must match both: message 3 has the
  // right chat but another sender, message 4 the right sender but another chat.
  const auto from = [](std::int64_t chat, std::int64_t id, std::int64_t sender) {
    return decodeAs<td_api::Message>(hs::message({.id = id, .chatId = chat, .senderUserId = sender, .text = "spam"}));
  };
  const auto spammer = decodeAs<td_api::MessageSender>(hs::messageSenderUser(66));
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "the deletion succeeds" : "the deletion is refused");
    archive = std::make_unique<MessageArchive>(path, clock);
    archive->remember(from(kChat, 1, 66));
    archive->remember(from(kChat, 2, 66));
    archive->remember(from(kChat, 3, 7));
    archive->remember(from(99, 4, 66));
    const std::uint64_t mark = archive->markSenderDeleted(ChatId(kChat), *spammer);
    if (succeeds) {
      // TDLib's deletions may come before the answer or after it.
      archive->onDeleted(ChatId(kChat), {MessageId(1)});
      // Message 1 was deleted before this answer and message 2 is deleted after it. Neither may be
      // kept, so a successful answer must leave the mark in force until its 30 s are over.
      archive->senderDeleteFinished(mark, true);
      archive->onDeleted(ChatId(kChat), {MessageId(2), MessageId(3)});
      archive->onDeleted(ChatId(99), {MessageId(4)});
      EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1)));
      EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(2)));
      EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(3))) << "another sender";
      EXPECT_TRUE(archive->isDeleted(ChatId(99), MessageId(4))) << "another chat";
      // A message of the sender that arrives within the 30 s and goes is the cleaning's too;
      // one that goes later was deleted by someone else.
      archive->remember(from(kChat, 5, 66));
      clock.advance(29s);
      archive->onDeleted(ChatId(kChat), {MessageId(5)});
      EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(5)));
      // Remembered 29 s after the mark but deleted at 30 s, and kept. The time of the deletion
      // decides, not the time the message arrived.
      archive->remember(from(kChat, 6, 66));
      clock.advance(1s);
      archive->onDeleted(ChatId(kChat), {MessageId(6)});
      EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(6)));
    } else {
      archive->senderDeleteFinished(mark, false);
      // No time has passed since the mark, so these deletions are kept only because the refusal
      // withdrew it, not because it ran out.
      archive->onDeleted(ChatId(kChat), {MessageId(1), MessageId(2)});
      EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(1))) << "a refused deletion loses nothing";
      EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(2)));
    }
  }
}

TEST_F(MessageArchiveTest, OverlappingClearsOfOneChatEachAnswerForTheirOwnMark) {
  struct Case {
    const char* name;
    bool firstSucceeds;
    bool secondSucceeds;
    bool secondAnswersFirst;
    // True only where both clears fail; a single successful one is enough to cover the deletion.
    bool deletionKept;  // a deletion by someone else 10 s after the first clear began
  };
  const Case cases[] = {
      {"the first succeeds, then the second fails", true, false, false, false},
      {"the second fails first, then the first succeeds", true, false, true, false},
      {"the first fails, then the second succeeds", false, true, false, false},
      {"both fail", false, false, false, true},
      {"both fail, the second first", false, false, true, true},
  };
  std::int64_t chat = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A chat of its own for each case, since the marks of an earlier case may still be running in
    // its chat.
    ++chat;
    archive->remember(textMessage(chat, 1));
    const std::uint64_t first = archive->markChatCleared(ChatId(chat));
    clock.advance(2s);
    const std::uint64_t second = archive->markChatCleared(ChatId(chat));
    // Different marks are what lets a failure withdraw its own clear and leave the other alone.
    // With one mark per chat, the failing second clear of the first case would also undo the
    // successful first.
    EXPECT_NE(first, second);
    if (c.secondAnswersFirst) {
      archive->chatClearFinished(ChatId(chat), second, c.secondSucceeds);
      archive->chatClearFinished(ChatId(chat), first, c.firstSucceeds);
    } else {
      archive->chatClearFinished(ChatId(chat), first, c.firstSucceeds);
      archive->chatClearFinished(ChatId(chat), second, c.secondSucceeds);
    }
    // Now 10 s after the first mark and 8 s after the second, well within 30 s of both. What is
    // kept depends on the answers alone.
    clock.advance(8s);
    archive->onDeleted(ChatId(chat), {MessageId(1)});
    EXPECT_EQ(archive->isDeleted(ChatId(chat), MessageId(1)), c.deletionKept);
  }
}

TEST_F(MessageArchiveTest, AClearStillWaitingForItsAnswerKeepsNothingDeletedMeanwhile) {
  archive->remember(textMessage(kChat, 1));
  archive->remember(textMessage(kChat, 2));
  const std::uint64_t waiting = archive->markChatCleared(ChatId(kChat));
  const std::uint64_t failed = archive->markChatCleared(ChatId(kChat));
  // Withdraws the second mark only. The first clear has no answer yet, and it alone covers the
  // deletion 5 s later.
  archive->chatClearFinished(ChatId(kChat), failed, false);
  clock.advance(5s);
  archive->onDeleted(ChatId(kChat), {MessageId(1)});
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1))) << "the waiting clear's deletions";
  archive->chatClearFinished(ChatId(kChat), waiting, true);
  // 5 s and 25 s make 30 s since the mark, though only 25 s since the answer. The window is
  // counted from the start of the clear, so message 2 is kept.
  clock.advance(25s);
  archive->onDeleted(ChatId(kChat), {MessageId(2)});
  EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(2))) << "30 s after the clear began";
}

TEST_F(MessageArchiveTest, RecentCopiesAreBoundedAndTheLeastRecentlyRememberedGoesFirst) {
  for (std::int64_t id = 1; id <= 5000; ++id) archive->remember(textMessage(kChat, id));
  archive->remember(textMessage(kChat, 1));  // seen again: now the newest
  archive->remember(textMessage(kChat, 5001));
  // The limit is 5000 copies. Remembering 1 again made it the newest and 2 the oldest, so 5001
  // pushed out 2 and not 1.
  EXPECT_EQ(archive->recentCount(), 5000u);
  EXPECT_TRUE(archive->isRemembered(ChatId(kChat), MessageId(1)));
  EXPECT_FALSE(archive->isRemembered(ChatId(kChat), MessageId(2)));
  EXPECT_TRUE(archive->isRemembered(ChatId(kChat), MessageId(5001)));
}

TEST_F(MessageArchiveTest, ASentMessageIsRememberedUnderItsFinalId) {
  archive->remember(textMessage(kChat, 900));
  // TDLib gives a message a provisional id while it is being sent. The copy has to move from 900
  // to 1000, or a later deletion of 1000 would find nothing remembered.
  archive->onSendSucceeded(textMessage(kChat, 1000), MessageId(900));
  EXPECT_FALSE(archive->isRemembered(ChatId(kChat), MessageId(900)));
  EXPECT_TRUE(archive->isRemembered(ChatId(kChat), MessageId(1000)));
}

// A photo without sizes, whose caption is the only text that the edit tests can compare.
Json photoWithCaption(const std::string& caption) {
  return Json{
      {"@type", "messagePhoto"},
      {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array()}}},
      {"video", nullptr},
      {"caption", hs::formattedText(caption)},
      {"show_caption_above_media", false},
      {"has_spoiler", false},
      {"is_secret", false}};
}

// The same words as a plain text message but all in bold. The length is counted in bytes while
// TDLib counts UTF-16 units, so the text must be ASCII.
Json boldText(const std::string& text) {
  Json entity{{"@type", "textEntity"},
              {"offset", 0},
              {"length", static_cast<int>(text.size())},
              {"type", {{"@type", "textEntityTypeBold"}}}};
  return Json{{"@type", "messageText"},
              {"text", hs::formattedText(text, Json::array({entity}))},
              {"link_preview", nullptr},
              {"link_preview_options", nullptr}};
}

Json poll() {
  return Json{{"@type", "messagePoll"},
              {"poll",
               {{"@type", "poll"},
                {"id", "77"},
                {"question", hs::formattedText("Lunch?")},
                {"options", Json::array()},
                {"total_voter_count", 0},
                {"recent_voter_ids", Json::array()},
                {"is_anonymous", true},
                {"type", {{"@type", "pollTypeRegular"}}},
                {"open_period", 0},
                {"close_date", 0},
                {"is_closed", false}}},
              {"description", hs::formattedText("")},
              {"media", nullptr},
              {"can_add_option", false}};
}

TEST_F(MessageArchiveTest, AnEditKeepsTheOldContentOnlyWhenItsPlainTextChanged) {
  struct Case {
    const char* what;
    Json before;
    Json after;
    bool kept;
  };
  const Case cases[] = {
      {"formatting only", hs::messageText("same words"), boldText("same words"), false},
      {"text changed", hs::messageText("teh"), hs::messageText("the"), true},
      {"caption changed", photoWithCaption("a cat"), photoWithCaption("a dog"), true},
      {"text replaced by a poll", hs::messageText("vote below"), poll(), true},
      {"a poll has no text to keep", poll(), hs::messageText("now text"), false},
  };
  std::int64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    Json message = textMessageJson(kChat, id);
    message["content"] = c.before;
    message["date"] = 1'700'000'000;
    // Odd ids have an edit date and even ones have none, so the table tries both sources of a
    // version's date.
    message["edit_date"] = id % 2 ? 1'700'000'500 : 0;
    // A replacement that did not decode would be null, and a case that expects no version could
    // then pass for the wrong reason.
    ASSERT_NE(decodeAs<td_api::MessageContent>(c.after), nullptr);
    archive->remember(decodeAs<td_api::Message>(message));
    archive->onContentChanged(ChatId(kChat), MessageId(id), decodeAs<td_api::MessageContent>(c.after));
    const auto versions = archive->versionsOf(ChatId(kChat), MessageId(id));
    ASSERT_EQ(versions.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      // Compares the whole content as JSON, so lost formatting or a lost field would show as well
      // as a changed text.
      EXPECT_EQ(versions[0].content->toJson(), decodeAs<td_api::MessageContent>(c.before)->toJson());
      // A version is dated by its last edit, or by its sending if it had none. Case 2 has edit
      // date 0 and gives 1'700'000'000; case 3 gives 1'700'000'500.
      EXPECT_EQ(versions[0].date, id % 2 ? 1'700'000'500 : 1'700'000'000);
    }
  }
}

TEST_F(MessageArchiveTest, VersionsFollowTheRememberedCopyThroughEdits) {
  archive->remember(textMessage(kChat, 1, "v1"));
  // Dates the copy as it stands, before the next content replaces it. That is why v1 is stored
  // with the date ending in 100 and v2 with the one ending in 200.
  archive->onEdited(ChatId(kChat), MessageId(1), 1'700'000'100);
  archive->onContentChanged(ChatId(kChat), MessageId(1), decodeAs<td_api::MessageContent>(hs::messageText("v2")));
  archive->onEdited(ChatId(kChat), MessageId(1), 1'700'000'200);
  archive->onContentChanged(ChatId(kChat), MessageId(1), decodeAs<td_api::MessageContent>(hs::messageText("v3")));
  const auto versions = archive->versionsOf(ChatId(kChat), MessageId(1));
  // The list holds replaced contents only, oldest first. The current v3 is not in it.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(MessageArchive::textOf(versions[0].content.get()), "v1");
  EXPECT_EQ(versions[0].date, 1'700'000'100);
  EXPECT_EQ(MessageArchive::textOf(versions[1].content.get()), "v2");
  EXPECT_EQ(versions[1].date, 1'700'000'200);

  archive->keepEditHistory = false;
  EXPECT_TRUE(archive->versionsOf(ChatId(kChat), MessageId(1)).empty());
  // The change to v4 arrives while the switch is off. Once it is on again the count is still two,
  // so v3 was not added later either.
  archive->onContentChanged(ChatId(kChat), MessageId(1), decodeAs<td_api::MessageContent>(hs::messageText("v4")));
  archive->keepEditHistory = true;
  EXPECT_EQ(archive->versionsOf(ChatId(kChat), MessageId(1)).size(), 2u) << "no version is taken while switched off";
}

TEST_F(MessageArchiveTest, SwitchingKeepDeletedOffHidesKeptDeletionsButKeepsThemInTheFile) {
  seenThenDeleted(1);
  archive->keepDeleted = false;
  EXPECT_TRUE(archive->deletedIn(ChatId(kChat)).empty());
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1)));
  // The count ignores the switch, unlike deletedIn and isDeleted above.
  EXPECT_EQ(archive->deletedCount(), 1);
  // Saved while the switch is off, so the reloaded count proves that the switch does not filter
  // what goes into the file.
  test::awaitTask(archive->save());
  archive->keepDeleted = true;
  ASSERT_EQ(archive->deletedIn(ChatId(kChat)).size(), 1u);
  EXPECT_EQ(reloaded()->deletedCount(), 1);
}

TEST_F(MessageArchiveTest, ABurstOfChangesGivesOneSaveTwoSecondsAfterTheLast) {
  seenThenDeleted(1);
  clock.advance(1500ms);
  seenThenDeleted(2);
  // The second change at 1.5 s moves the save from 2 s to 3.5 s. The clock now stands at 3.499 s,
  // so nothing may be on disk; the next millisecond writes both deletions in one save.
  clock.advance(1999ms);
  settleSaves();
  EXPECT_FALSE(QFileInfo::exists(path));
  clock.advance(1ms);
  settleSaves();
  ASSERT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(reloaded()->deletedCount(), 2);
  EXPECT_FALSE(archive->saveScheduled());
  EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
}

TEST_F(MessageArchiveTest, SavingCutsBothTablesToThreeThousandOldestFirst) {
  for (std::int64_t id = 1; id <= 3001; ++id) {
    seenThenDeleted(id);
    // The edits go to another chat, so the deletions do not remove their versions and both tables
    // reach 3001 entries, one above the limit.
    archive->remember(textMessage(7, id, "a"));
    archive->onContentChanged(ChatId(7), MessageId(id), decodeAs<td_api::MessageContent>(hs::messageText("b")));
  }
  test::awaitTask(archive->save());
  // The save also cuts the tables in memory, not just the file, so the archive and its file agree
  // afterwards. In both tables the entry for id 1 is the one that goes.
  EXPECT_EQ(archive->deletedCount(), 3000);
  EXPECT_EQ(archive->editedCount(), 3000);
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1)));
  EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(2)));
  EXPECT_TRUE(archive->versionsOf(ChatId(7), MessageId(1)).empty());
  auto copy = reloaded();
  EXPECT_EQ(copy->deletedCount(), 3000);
  EXPECT_EQ(copy->editedCount(), 3000);
  EXPECT_FALSE(copy->isDeleted(ChatId(kChat), MessageId(1)));
  EXPECT_TRUE(copy->isDeleted(ChatId(kChat), MessageId(3001)));
}

TEST_F(MessageArchiveTest, TheFileIsCompactWithDeletedThenEditsAndReadsBackEqual) {
  archive->remember(textMessage(kChat, 345, "kept"));
  archive->onContentChanged(ChatId(kChat), MessageId(345), decodeAs<td_api::MessageContent>(hs::messageText("edited")));
  // Deleted after the edit, so the file has both kinds of entry for one message: the deleted copy
  // with its newest text and a version with the text before.
  archive->onDeleted(ChatId(kChat), {MessageId(345)});
  test::awaitTask(archive->save());

  const Json file = Json::parse(readText(path));
  std::vector<std::string> keys;
  for (auto it = file.begin(); it != file.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"deleted", "edits"}));
  EXPECT_EQ(readText(path), file.dump()) << "no white space";
  ASSERT_EQ(file["deleted"].size(), 1u);
  EXPECT_EQ(file["deleted"][0]["@type"], "message");
  EXPECT_EQ(file["deleted"][0]["content"]["text"]["text"], "edited");
  // Versions are stored under "chat:message", here "-12:345", as a list of objects with the
  // content in "c" and its date in "d".
  const Json& versions = file["edits"]["-12:345"];
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0]["c"]["text"]["text"], "kept");
  EXPECT_EQ(versions[0]["d"], 1'700'000'000);

  auto copy = reloaded();
  ASSERT_EQ(copy->deletedIn(ChatId(kChat)).size(), 1u);
  EXPECT_TRUE(copy->deletedIn(ChatId(kChat))[0]->equals(*archive->deletedIn(ChatId(kChat))[0]));
  // Loading and encoding again gives the same bytes, so repeated restarts do not slowly change the
  // file.
  EXPECT_EQ(copy->_encode(), archive->_encode());

  MessageArchive empty(folder.filePath("empty.json"), clock);
  EXPECT_EQ(empty._encode().toStdString(), R"({"deleted":[],"edits":{}})");
}

TEST_F(MessageArchiveTest, AFixtureLoadsWhatDecodesAndKeepsTheRestAsItWasWritten) {
  ASSERT_TRUE(writeText(path, fixture("archive.json")));
  const Json original = Json::parse(fixture("archive.json"));
  LogCapture log;
  auto copy = reloaded();
  // A load that brings entries counts as one change, however many there are. With no file, or an
  // unreadable one, the revision stays 0.
  EXPECT_EQ(copy->revision.value(), 1);
  ASSERT_EQ(copy->deletedIn(ChatId(kChat)).size(), 1u);
  EXPECT_EQ(copy->deletedIn(ChatId(kChat))[0]->id, 345);
  EXPECT_TRUE(copy->isDeleted(ChatId(7), MessageId(9)));
  EXPECT_EQ(copy->deletedCount(), 2) << "the unknown kind and the element without a type are not shown";
  ASSERT_EQ(copy->versionsOf(ChatId(kChat), MessageId(345)).size(), 1u);
  EXPECT_EQ(MessageArchive::textOf(copy->versionsOf(ChatId(kChat), MessageId(345))[0].content.get()), "before edit");
  // The four entries are reported in one line, not one line each.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("message archive: 4 unreadable entries kept as they were: ", 0), 0u) << log.lines[0];
  EXPECT_FALSE(QFileInfo::exists(path + ".bad")) << "entries are kept in the file itself";

  // The next save writes back everything, what it could not read as it was.
  copy->remember(textMessage(kChat, 1));
  copy->onDeleted(ChatId(kChat), {MessageId(1)});
  test::awaitTask(copy->save());
  const Json saved = Json::parse(readText(path));
  std::vector<Json> deleted(saved["deleted"].begin(), saved["deleted"].end());
  // Two that decoded, two that did not and the new deletion of message 1. Dropping what this
  // program cannot read would lose data that another version may still understand.
  ASSERT_EQ(deleted.size(), 5u);
  for (int i : {1, 2}) {
    // Only presence is checked, as JSON equal to the fixture's; the position in the list may
    // change.
    EXPECT_NE(std::find(deleted.begin(), deleted.end(), original["deleted"][i]), deleted.end()) << i;
  }
  EXPECT_EQ(saved["edits"]["-12:345"], original["edits"]["-12:345"]) << "the version with a bad date stays";
  EXPECT_EQ(saved["edits"]["7:9"], Json::array({"not a list"}));
  EXPECT_EQ(saved["edits"]["7:10"], Json::array());
  EXPECT_EQ(saved["version"], original["version"]) << "a key of a later program stays";
  auto again = reloaded();
  // Two from the fixture and one added. The entries kept in raw form are written back but not
  // counted.
  EXPECT_EQ(again->deletedCount(), 3);
  EXPECT_EQ(again->_encode(), copy->_encode());
}

TEST_F(MessageArchiveTest, APartOfTheWrongShapeIsCopiedAsideAndTheRestLoads) {
  const std::string damaged = R"({"deleted":{"not":"a list"},"edits":{"-12:1":[{"c":{"@type":"messageText","text":)"
                              R"({"@type":"formattedText","text":"old","entities":[]}},"d":5}]}})";
  // Valid JSON, but "deleted" is an object where a list is expected. That part cannot be kept
  // entry by entry, so the whole file is copied aside while "edits" still loads.
  ASSERT_TRUE(writeText(path, damaged));
  ASSERT_TRUE(writeText(path + ".bad", "an earlier damaged file"));
  LogCapture log;
  auto copy = reloaded();
  EXPECT_EQ(copy->versionsOf(ChatId(kChat), MessageId(1)).size(), 1u);
  EXPECT_EQ(readText(path + ".bad"), "an earlier damaged file") << "an earlier copy is never replaced";
  EXPECT_EQ(readText(path + ".bad.2"), damaged);
  // This save replaces the damaged file, after which the copy is the only place that still holds
  // the part that could not be used.
  test::awaitTask(copy->save());
  EXPECT_EQ(readText(path + ".bad.2"), damaged) << "the copy survives the save";
}

TEST_F(MessageArchiveTest, AFileThatCannotBeReadIsMovedAsideBeforeTheNextSave) {
  const std::string broken = fixture("not_json.json");
  ASSERT_TRUE(writeText(path, broken));
  LogCapture log;
  auto copy = reloaded();
  EXPECT_EQ(copy->deletedCount(), 0);
  // Nothing was taken from the file, so there is no change to announce.
  EXPECT_EQ(copy->revision.value(), 0);
  EXPECT_TRUE(log.contains("message archive unreadable: not JSON"));
  // The file is set aside during the load, before any save could write a new archive under its
  // name.
  EXPECT_EQ(readText(path + ".bad"), broken);

  copy->remember(textMessage(kChat, 1));
  copy->onDeleted(ChatId(kChat), {MessageId(1)});
  test::awaitTask(copy->save());
  EXPECT_EQ(readText(path + ".bad"), broken) << "the unreadable file survives the save";
  EXPECT_EQ(reloaded()->deletedCount(), 1);
}

// A missing file is the normal first start, not damage, so it must cause no log line and no copy.
TEST_F(MessageArchiveTest, NoFileLoadsNothingAndSaysNothing) {
  LogCapture log;
  auto copy = reloaded();
  EXPECT_EQ(copy->revision.value(), 0);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(QFileInfo::exists(path + ".bad"));
}

TEST_F(MessageArchiveTest, ATopLevelThatIsNotAnObjectIsUnreadable) {
  // This parses as JSON, so it passes the syntax check and has to be refused for its shape. It is
  // set aside like a file that does not parse, but logged with a reason of its own.
  ASSERT_TRUE(writeText(path, "[1,2,3]"));
  LogCapture log;
  auto copy = reloaded();
  EXPECT_TRUE(log.contains("message archive unreadable: the top level is not an object"));
  EXPECT_TRUE(QFileInfo::exists(path + ".bad"));
}

TEST_F(MessageArchiveTest, AFailedSaveIsLoggedAndTheNextChangeSavesAgain) {
  // A folder where the temporary file should go: the write cannot succeed.
  ASSERT_TRUE(QDir().mkpath(path + ".tmp"));
  LogCapture log;
  seenThenDeleted(1);
  clock.advance(2s);
  // The quiet period ended with the clock step above, so the save has been tried and has failed by
  // the time this returns.
  settleSaves();
  EXPECT_TRUE(log.contains("message archive not saved: "));
  EXPECT_EQ(archive->deletedCount(), 1);
  ASSERT_TRUE(QDir(path + ".tmp").removeRecursively());
  seenThenDeleted(2);
  clock.advance(2s);
  settleSaves();
  // Both deletions are in the file: the first one stayed in memory after the failed save and was
  // written with the second.
  EXPECT_EQ(reloaded()->deletedCount(), 2);
}

TEST_F(MessageArchiveTest, ALeftoverTemporaryFileIsNeverReadAndIsReplaced) {
  // Looks like a write that was cut off in the middle. The save must not be stopped by it, and
  // afterwards the temporary name is free again.
  ASSERT_TRUE(writeText(path + ".tmp", "{\"deleted\":[tor"));
  seenThenDeleted(1);
  test::awaitTask(archive->save());
  EXPECT_EQ(reloaded()->deletedCount(), 1);
  EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
}

TEST_F(MessageArchiveTest, ForgetAndClearDropKeptStateAndSave) {
  seenThenDeleted(1);
  seenThenDeleted(2);
  const auto before = archive->revision.value();
  archive->forget(ChatId(kChat), MessageId(1));
  // Repeated on purpose. The message is no longer kept, so the revision must not rise a second
  // time.
  archive->forget(ChatId(kChat), MessageId(1));
  EXPECT_EQ(archive->revision.value(), before + 1) << "forgetting nothing is no change";
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1)));
  archive->clear();
  EXPECT_EQ(archive->deletedCount(), 0);
  clock.advance(2s);
  settleSaves();
  EXPECT_EQ(reloaded()->deletedCount(), 0);
}

TEST_F(MessageArchiveTest, AMessageKeepsItsNewestVersionsAndCountsTheOlderOnesDropped) {
  archive->remember(textMessage(kChat, 1, "v0"));
  // With a limit of 20 this makes 50 edits and so 50 replaced contents, v0 to v49, while v50 is
  // current. The 30 oldest are dropped and v30 to v49 remain.
  const int edits = static_cast<int>(MessageArchive::kVersionLimit) + 30;
  for (int v = 1; v <= edits; ++v) {
    archive->onContentChanged(ChatId(kChat), MessageId(1),
                              decodeAs<td_api::MessageContent>(hs::messageText("v" + std::to_string(v))));
  }
  const auto versions = archive->versionsOf(ChatId(kChat), MessageId(1));
  ASSERT_EQ(versions.size(), MessageArchive::kVersionLimit);
  EXPECT_EQ(MessageArchive::textOf(versions.front().content.get()), "v30") << "the oldest ones went";
  EXPECT_EQ(MessageArchive::textOf(versions.back().content.get()), "v" + std::to_string(edits - 1));
  EXPECT_EQ(archive->droppedVersionsOf(ChatId(kChat), MessageId(1)), 30);
  // A message without any versions has a count of 0.
  EXPECT_EQ(archive->droppedVersionsOf(ChatId(kChat), MessageId(2)), 0);

  test::awaitTask(archive->save());
  auto copy = reloaded();
  EXPECT_EQ(copy->versionsOf(ChatId(kChat), MessageId(1)).size(), MessageArchive::kVersionLimit);
  EXPECT_EQ(copy->droppedVersionsOf(ChatId(kChat), MessageId(1)), 30) << "the mark survives a restart";
  copy->keepEditHistory = false;
  // The count is hidden together with the versions while the edit history is switched off.
  EXPECT_EQ(copy->droppedVersionsOf(ChatId(kChat), MessageId(1)), 0);
}

TEST_F(MessageArchiveTest, AnOlderFileWithLongerChainsIsCutAtTheNextSave) {
  Json versions = Json::array();
  // Each version uses the same "c" and "d" fields that a save writes, with v as its date, so the
  // chain loads as if the archive had stored it.
  for (int v = 0; v < 25; ++v) versions.push_back({{"c", hs::messageText("v" + std::to_string(v))}, {"d", v}});
  ASSERT_TRUE(writeText(path, Json{{"deleted", Json::array()}, {"edits", {{"-12:1", versions}}}}.dump()));
  auto copy = reloaded();
  EXPECT_EQ(copy->versionsOf(ChatId(kChat), MessageId(1)).size(), 25u) << "an older file loads whole";
  test::awaitTask(copy->save());
  // The load leaves the chain whole and the save cuts it, in memory too: 25 versions become 20,
  // and the 5 removed are counted as dropped.
  EXPECT_EQ(copy->versionsOf(ChatId(kChat), MessageId(1)).size(), MessageArchive::kVersionLimit);
  EXPECT_EQ(copy->droppedVersionsOf(ChatId(kChat), MessageId(1)), 5);
}

// Changes that never pause are still saved: 5 s after the first unsaved one at the latest.
TEST_F(MessageArchiveTest, AStreamOfChangesIsSavedWithinTheLongestWait) {
  std::int64_t id = 0;
  // Finishes any write that is due and counts the deletions in the file. It does not move the
  // clock, so it can be called between two steps without affecting the timing.
  const auto onDisk = [&] {
    settleSaves();
    return QFileInfo::exists(path) ? reloaded()->deletedCount() : 0;
  };
  // A change every 1.5 s: never 2 s of quiet.
  const auto changesEvery1500ms = [&](int count) {
    for (int step = 0; step < count; ++step) {
      // No step before the first change, so it falls at the very moment of the call and starts the
      // window there.
      if (step > 0) clock.advance(1500ms);
      seenThenDeleted(++id);
    }
  };
  changesEvery1500ms(4);  // at 0, 1.5, 3 and 4.5 s
  // The clock stands at 4.999 s. The quiet period alone would put the save at 6.5 s, 2 s after the
  // last change, so a save at 5 s can only come from the longest wait.
  clock.advance(499ms);
  EXPECT_EQ(onDisk(), 0);
  clock.advance(1ms);
  EXPECT_EQ(onDisk(), 4) << "saved 5 s after the first change, with all since";
  // These fall at 5, 6.5, 8 and 9.5 s, so the second save is due at 10 s and must not come at
  // 9.999 s.
  changesEvery1500ms(4);  // the next window starts with the first change after the save
  clock.advance(499ms);
  EXPECT_EQ(onDisk(), 4);
  clock.advance(1ms);
  EXPECT_EQ(onDisk(), 8);
  seenThenDeleted(++id);
  clock.advance(1999ms);
  EXPECT_EQ(onDisk(), 8);
  clock.advance(1ms);
  EXPECT_EQ(onDisk(), 9) << "a lone change waits only the quiet period";
}

// Takes the message by value, so the caller's JSON is left as it was.
Json timed(Json message, const std::string& field, double seconds) {
  message[field] = seconds;
  return message;
}

// A deletion that a timer made is TDLib's own: nothing of the message is kept.
TEST_F(MessageArchiveTest, DeletionsByASelfDestructOrAutoDeleteTimerKeepNothing) {
  struct Case {
    const char* what;
    Json message;
    std::chrono::milliseconds deletedAfter;
    bool kept;
  };
  // All messages in the table have id 0; the loop gives each one its real id.
  Json viewOnce = textMessageJson(kChat, 0);
  viewOnce["self_destruct_type"] = {{"@type", "messageSelfDestructTypeImmediately"}};
  Json timer = textMessageJson(kChat, 0);
  // This timer has a length but no running countdown. The message is dropped even an hour later,
  // so for such media the type alone decides.
  timer["self_destruct_type"] = {{"@type", "messageSelfDestructTypeTimer"}, {"self_destruct_time", 30}};
  // With a countdown, the time since the message was remembered is compared with it. 58 s of 60
  // still counts as the timer's work, while 10 s of 300 is a person's deletion.
  const Case cases[] = {
      {"auto-delete ran out", timed(textMessageJson(kChat, 0), "auto_delete_in", 60), 60s, false},
      {"auto-delete a moment early", timed(textMessageJson(kChat, 0), "auto_delete_in", 60), 58s, false},
      {"deleted by a person long before its auto-delete",
       timed(textMessageJson(kChat, 0), "auto_delete_in", 86400), 60s, true},
      {"self-destruct ran out", timed(textMessageJson(kChat, 0), "self_destruct_in", 30), 31s, false},
      {"deleted by a person before it self-destructs", timed(textMessageJson(kChat, 0), "self_destruct_in", 300), 10s,
       true},
      {"view-once", viewOnce, 1s, false},
      {"timed media not yet opened", timer, 1h, false},
      {"no timer", textMessageJson(kChat, 0), 1h, true},
  };
  std::int64_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json message = c.message;
    message["id"] = ++id;
    message["content"] = photoWithCaption("first");
    archive->remember(decodeAs<td_api::Message>(message));
    // Gives the message one earlier version, to show that versions are dropped or kept together
    // with the message.
    archive->onContentChanged(ChatId(kChat), MessageId(id), decodeAs<td_api::MessageContent>(photoWithCaption("2")));
    ASSERT_EQ(archive->versionsOf(ChatId(kChat), MessageId(id)).size(), 1u);
    clock.advance(c.deletedAfter);
    archive->onDeleted(ChatId(kChat), {MessageId(id)});
    EXPECT_EQ(archive->isDeleted(ChatId(kChat), MessageId(id)), c.kept);
    EXPECT_EQ(archive->versionsOf(ChatId(kChat), MessageId(id)).size(), c.kept ? 1u : 0u)
        << "the versions go with the message";
  }
  test::awaitTask(archive->save());
  const std::string file = readText(path);
  std::size_t originals = 0;
  // The edit replaced this caption with "2", so a match can only come from a stored version. The
  // quotes limit the search to the exact string.
  for (auto at = file.find("\"first\""); at != std::string::npos; at = file.find("\"first\"", at + 1)) ++originals;
  EXPECT_EQ(originals, 3u) << "only the three people's deletions keep their first version";
  EXPECT_EQ(reloaded()->deletedCount(), 3);
}

TEST_F(MessageArchiveTest, ExpiredMediaIsNoEditAndTakesTheOriginalWithIt) {
  for (const char* expired :
       {"messageExpiredPhoto", "messageExpiredVideo", "messageExpiredVoiceNote", "messageExpiredVideoNote"}) {
    SCOPED_TRACE(expired);
    // Each round uses message 1 again, and the round before ended with it kept as deleted.
    archive->clear();
    Json message = textMessageJson(kChat, 1);
    message["content"] = photoWithCaption("look");
    archive->remember(decodeAs<td_api::Message>(message));
    // A real edit first, so that there is an earlier version which the expiry has to remove.
    archive->onContentChanged(ChatId(kChat), MessageId(1), decodeAs<td_api::MessageContent>(photoWithCaption("look!")));
    ASSERT_EQ(archive->versionsOf(ChatId(kChat), MessageId(1)).size(), 1u);
    const auto before = archive->revision.value();
    archive->onContentChanged(ChatId(kChat), MessageId(1), decodeAs<td_api::MessageContent>(Json{{"@type", expired}}));
    EXPECT_TRUE(archive->versionsOf(ChatId(kChat), MessageId(1)).empty()) << "no version, and the old ones go";
    EXPECT_EQ(archive->editedCount(), 0);
    // Removing the old versions and taking over the expired content are together one change.
    EXPECT_EQ(archive->revision.value(), before + 1);
    test::awaitTask(archive->save());
    // The search also matches "look!", so it covers both the first caption and the edited one.
    EXPECT_EQ(readText(path).find("look"), std::string::npos) << "nothing of the original on disk";
    // A person deleting it later keeps only the expired form.
    archive->onDeleted(ChatId(kChat), {MessageId(1)});
    ASSERT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(1)));
    // The remembered copy took over the expired content, so a later deletion has no photo or
    // caption left to keep.
    EXPECT_EQ(archive->deletedIn(ChatId(kChat))[0]->content->getConstructor(), std::string_view(expired));
  }
}

TEST_F(MessageArchiveTest, SecretChatsAreNeverKeptAndWhatAnOlderFileKeptOfThemGoes) {
  constexpr std::int64_t kSecret = -2'000'000'000'001;
  // An older program kept a secret chat's deletion.
  archive->remember(textMessage(kSecret, 1, "secret"));
  // This archive has been given no secret chat test, so it keeps the message like any other. That
  // is how the file gets the entry that the second archive must remove.
  archive->onDeleted(ChatId(kSecret), {MessageId(1)});
  seenThenDeleted(2);
  test::awaitTask(archive->save());
  // Makes sure the text really was in the file; otherwise its absence at the end would prove
  // nothing.
  ASSERT_NE(readText(path).find("secret"), std::string::npos);

  auto copy = reloaded();
  // Set after the load, when the old entry is already in memory. The test therefore has to act on
  // loaded entries as well as on new messages.
  copy->setSecretChatTest([](ChatId chat) { return chat.value() == kSecret; });
  copy->remember(textMessage(kSecret, 3, "secret too"));
  EXPECT_FALSE(copy->isRemembered(ChatId(kSecret), MessageId(3)));
  copy->onContentChanged(ChatId(kSecret), MessageId(3), decodeAs<td_api::MessageContent>(hs::messageText("edited")));
  copy->onDeleted(ChatId(kSecret), {MessageId(3)});
  EXPECT_FALSE(copy->isDeleted(ChatId(kSecret), MessageId(3)));
  EXPECT_TRUE(copy->versionsOf(ChatId(kSecret), MessageId(3)).empty());
  test::awaitTask(copy->save());
  // The word occurs in the old message and in the new one, so a single search covers both.
  EXPECT_EQ(readText(path).find("secret"), std::string::npos) << readText(path);
  EXPECT_TRUE(copy->isDeleted(ChatId(kChat), MessageId(2))) << "other chats keep theirs";
}

}  // namespace
}  // namespace norvel
