#include "app/state/history/message_archive.h"

#include "app/core/async/clock.h"
#include "app/core/tdlib/td_client.h"
#include "app/core/tdlib/td_test_support.h"
#include "history_test_support.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <type_traits>

namespace norvel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr std::int64_t kChat = -12;

// The archive's reads and marks take a chat's and a message's id, neither swapped nor bare.
static_assert(std::is_invocable_v<decltype(&MessageArchive::isDeleted), const MessageArchive&, ChatId, MessageId>);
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
    archive = std::make_unique<MessageArchive>(path, clock);
  }

  // A message this run of the program has seen, then deleted by someone else.
  void seenThenDeleted(std::int64_t id, bool outgoing = false) {
    archive->remember(textMessage(kChat, id, "text " + std::to_string(id), outgoing));
    archive->onDeleted(ChatId(kChat), {MessageId(id)});
  }

  std::unique_ptr<MessageArchive> reloaded() {
    auto copy = std::make_unique<MessageArchive>(path, clock);
    test::awaitTask(copy->load());
    return copy;
  }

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
    ++id;
    archive->keepDeleted = c.keepDeleted;
    if (c.remembered) archive->remember(textMessage(kChat, id, "x", c.outgoing));
    if (c.ownDelete) archive->markOwnDelete(ChatId(kChat), {MessageId(id)});
    const auto before = archive->revision.value();
    archive->onDeleted(ChatId(kChat), {MessageId(id)});
    archive->keepDeleted = true;
    EXPECT_EQ(archive->isDeleted(ChatId(kChat), MessageId(id)), c.archived);
    EXPECT_EQ(archive->revision.value() - before, c.archived ? 1 : 0);
    EXPECT_FALSE(archive->isRemembered(ChatId(kChat), MessageId(id)));
  }
}

TEST_F(MessageArchiveTest, TheUsersOwnDeletionDropsWhatWasKeptOfTheMessage) {
  archive->remember(textMessage(kChat, 5, "one"));
  archive->onContentChanged(ChatId(kChat), MessageId(5), decodeAs<td_api::MessageContent>(hs::messageText("two")));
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
  const std::uint64_t clear = archive->markChatCleared(ChatId(kChat));
  archive->chatClearFinished(ChatId(kChat), clear, true);
  clock.advance(29'999ms);
  archive->onDeleted(ChatId(kChat), {MessageId(1)});
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1)));
  clock.advance(1ms);
  archive->onDeleted(ChatId(kChat), {MessageId(2)});
  EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(2)));
}

TEST_F(MessageArchiveTest, AClearDropsTheChatsEntriesOnlyWhenItSucceeded) {
  seenThenDeleted(1);
  archive->remember(textMessage(kChat, 3, "old"));
  archive->onContentChanged(ChatId(kChat), MessageId(3), decodeAs<td_api::MessageContent>(hs::messageText("new")));
  archive->remember(textMessage(99, 1));
  archive->onDeleted(ChatId(99), {MessageId(1)});

  const std::uint64_t failing = archive->markChatCleared(ChatId(kChat));
  archive->chatClearFinished(ChatId(kChat), failing, false);
  EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(1))) << "a failed clear loses nothing";
  EXPECT_EQ(archive->versionsOf(ChatId(kChat), MessageId(3)).size(), 1u);
  // The failed clear's mark is withdrawn: the next deletion is kept again at once.
  seenThenDeleted(4);
  EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(4)));

  const std::uint64_t working = archive->markChatCleared(ChatId(kChat));
  archive->chatClearFinished(ChatId(kChat), working, true);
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
  const auto dated = [](std::int64_t id, std::int64_t date) {
    return decodeAs<td_api::Message>(hs::message({.id = id,
                                                  .chatId = kChat,
                                                  .senderUserId = 7,
                                                  .date = static_cast<std::int32_t>(date),
                                                  .text = "t" + std::to_string(id)}));
  };
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "the clear succeeds" : "the clear fails");
    archive = std::make_unique<MessageArchive>(path, clock);
    // Kept before the clear: a deletion and an earlier version inside the range, one of each outside.
    archive->remember(dated(1, kMin + 60));
    archive->onDeleted(ChatId(kChat), {MessageId(1)});
    archive->remember(dated(2, kMin - 1));
    archive->onDeleted(ChatId(kChat), {MessageId(2)});
    archive->remember(dated(3, kMax));
    archive->onContentChanged(ChatId(kChat), MessageId(3), decodeAs<td_api::MessageContent>(hs::messageText("edited")));
    archive->remember(dated(4, kMax + 1));
    archive->onContentChanged(ChatId(kChat), MessageId(4), decodeAs<td_api::MessageContent>(hs::messageText("edited")));
    // Seen, deleted by a peer while the clear runs.
    archive->remember(dated(5, kMin));
    archive->remember(dated(6, kMax + 3600));

    const std::uint64_t mark = archive->markRangeCleared(ChatId(kChat), kMin, kMax);
    archive->onDeleted(ChatId(kChat), {MessageId(5), MessageId(6)});
    EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(5))) << "inside the range, while the clear waits";
    EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(6))) << "outside the range";
    archive->chatClearFinished(ChatId(kChat), mark, succeeds);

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
      archive->remember(from(kChat, 6, 66));
      clock.advance(1s);
      archive->onDeleted(ChatId(kChat), {MessageId(6)});
      EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(6)));
    } else {
      archive->senderDeleteFinished(mark, false);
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
    ++chat;
    archive->remember(textMessage(chat, 1));
    const std::uint64_t first = archive->markChatCleared(ChatId(chat));
    clock.advance(2s);
    const std::uint64_t second = archive->markChatCleared(ChatId(chat));
    EXPECT_NE(first, second);
    if (c.secondAnswersFirst) {
      archive->chatClearFinished(ChatId(chat), second, c.secondSucceeds);
      archive->chatClearFinished(ChatId(chat), first, c.firstSucceeds);
    } else {
      archive->chatClearFinished(ChatId(chat), first, c.firstSucceeds);
      archive->chatClearFinished(ChatId(chat), second, c.secondSucceeds);
    }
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
  archive->chatClearFinished(ChatId(kChat), failed, false);
  clock.advance(5s);
  archive->onDeleted(ChatId(kChat), {MessageId(1)});
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1))) << "the waiting clear's deletions";
  archive->chatClearFinished(ChatId(kChat), waiting, true);
  clock.advance(25s);
  archive->onDeleted(ChatId(kChat), {MessageId(2)});
  EXPECT_TRUE(archive->isDeleted(ChatId(kChat), MessageId(2))) << "30 s after the clear began";
}

TEST_F(MessageArchiveTest, RecentCopiesAreBoundedAndTheLeastRecentlyRememberedGoesFirst) {
  for (std::int64_t id = 1; id <= 5000; ++id) archive->remember(textMessage(kChat, id));
  archive->remember(textMessage(kChat, 1));  // seen again: now the newest
  archive->remember(textMessage(kChat, 5001));
  EXPECT_EQ(archive->recentCount(), 5000u);
  EXPECT_TRUE(archive->isRemembered(ChatId(kChat), MessageId(1)));
  EXPECT_FALSE(archive->isRemembered(ChatId(kChat), MessageId(2)));
  EXPECT_TRUE(archive->isRemembered(ChatId(kChat), MessageId(5001)));
}

TEST_F(MessageArchiveTest, ASentMessageIsRememberedUnderItsFinalId) {
  archive->remember(textMessage(kChat, 900));
  archive->onSendSucceeded(textMessage(kChat, 1000), MessageId(900));
  EXPECT_FALSE(archive->isRemembered(ChatId(kChat), MessageId(900)));
  EXPECT_TRUE(archive->isRemembered(ChatId(kChat), MessageId(1000)));
}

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
    message["edit_date"] = id % 2 ? 1'700'000'500 : 0;
    ASSERT_NE(decodeAs<td_api::MessageContent>(c.after), nullptr);
    archive->remember(decodeAs<td_api::Message>(message));
    archive->onContentChanged(ChatId(kChat), MessageId(id), decodeAs<td_api::MessageContent>(c.after));
    const auto versions = archive->versionsOf(ChatId(kChat), MessageId(id));
    ASSERT_EQ(versions.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(versions[0].content->toJson(), decodeAs<td_api::MessageContent>(c.before)->toJson());
      EXPECT_EQ(versions[0].date, id % 2 ? 1'700'000'500 : 1'700'000'000);
    }
  }
}

TEST_F(MessageArchiveTest, VersionsFollowTheRememberedCopyThroughEdits) {
  archive->remember(textMessage(kChat, 1, "v1"));
  archive->onEdited(ChatId(kChat), MessageId(1), 1'700'000'100);
  archive->onContentChanged(ChatId(kChat), MessageId(1), decodeAs<td_api::MessageContent>(hs::messageText("v2")));
  archive->onEdited(ChatId(kChat), MessageId(1), 1'700'000'200);
  archive->onContentChanged(ChatId(kChat), MessageId(1), decodeAs<td_api::MessageContent>(hs::messageText("v3")));
  const auto versions = archive->versionsOf(ChatId(kChat), MessageId(1));
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(MessageArchive::textOf(versions[0].content.get()), "v1");
  EXPECT_EQ(versions[0].date, 1'700'000'100);
  EXPECT_EQ(MessageArchive::textOf(versions[1].content.get()), "v2");
  EXPECT_EQ(versions[1].date, 1'700'000'200);

  archive->keepEditHistory = false;
  EXPECT_TRUE(archive->versionsOf(ChatId(kChat), MessageId(1)).empty());
  archive->onContentChanged(ChatId(kChat), MessageId(1), decodeAs<td_api::MessageContent>(hs::messageText("v4")));
  archive->keepEditHistory = true;
  EXPECT_EQ(archive->versionsOf(ChatId(kChat), MessageId(1)).size(), 2u) << "no version is taken while switched off";
}

TEST_F(MessageArchiveTest, SwitchingKeepDeletedOffHidesKeptDeletionsButKeepsThemInTheFile) {
  seenThenDeleted(1);
  archive->keepDeleted = false;
  EXPECT_TRUE(archive->deletedIn(ChatId(kChat)).empty());
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1)));
  EXPECT_EQ(archive->deletedCount(), 1);
  test::awaitTask(archive->save());
  archive->keepDeleted = true;
  ASSERT_EQ(archive->deletedIn(ChatId(kChat)).size(), 1u);
  EXPECT_EQ(reloaded()->deletedCount(), 1);
}

TEST_F(MessageArchiveTest, ABurstOfChangesGivesOneSaveTwoSecondsAfterTheLast) {
  seenThenDeleted(1);
  clock.advance(1500ms);
  seenThenDeleted(2);
  clock.advance(1999ms);
  EXPECT_FALSE(QFileInfo::exists(path));
  clock.advance(1ms);
  ASSERT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(reloaded()->deletedCount(), 2);
  EXPECT_FALSE(archive->saveScheduled());
  EXPECT_FALSE(QFileInfo::exists(path + ".tmp"));
}

TEST_F(MessageArchiveTest, SavingCutsBothTablesToThreeThousandOldestFirst) {
  for (std::int64_t id = 1; id <= 3001; ++id) {
    seenThenDeleted(id);
    archive->remember(textMessage(7, id, "a"));
    archive->onContentChanged(ChatId(7), MessageId(id), decodeAs<td_api::MessageContent>(hs::messageText("b")));
  }
  test::awaitTask(archive->save());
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
  const Json& versions = file["edits"]["-12:345"];
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0]["c"]["text"]["text"], "kept");
  EXPECT_EQ(versions[0]["d"], 1'700'000'000);

  auto copy = reloaded();
  ASSERT_EQ(copy->deletedIn(ChatId(kChat)).size(), 1u);
  EXPECT_TRUE(copy->deletedIn(ChatId(kChat))[0]->equals(*archive->deletedIn(ChatId(kChat))[0]));
  EXPECT_EQ(copy->_encode(), archive->_encode());

  MessageArchive empty(folder.filePath("empty.json"), clock);
  EXPECT_EQ(empty._encode().toStdString(), R"({"deleted":[],"edits":{}})");
}

TEST_F(MessageArchiveTest, AFixtureLoadsWithoutTheElementsItCannotDecodeAndKeepsTheRest) {
  ASSERT_TRUE(writeText(path, fixture("archive.json")));
  LogCapture log;
  auto copy = reloaded();
  EXPECT_EQ(copy->revision.value(), 1);
  ASSERT_EQ(copy->deletedIn(ChatId(kChat)).size(), 1u);
  EXPECT_EQ(copy->deletedIn(ChatId(kChat))[0]->id, 345);
  EXPECT_TRUE(copy->isDeleted(ChatId(7), MessageId(9)));
  EXPECT_EQ(copy->deletedCount(), 2) << "the unknown kind and the element without a type are left out";
  ASSERT_EQ(copy->versionsOf(ChatId(kChat), MessageId(345)).size(), 1u);
  EXPECT_EQ(MessageArchive::textOf(copy->versionsOf(ChatId(kChat), MessageId(345))[0].content.get()), "before edit");
  EXPECT_EQ(copy->editedCount(), 2) << "\"7:10\" with no versions stays, \"7:9\" is not a list";
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("message archive: 3 unreadable entries left out: ", 0), 0u) << log.lines[0];

  // The next save keeps everything that could be read.
  test::awaitTask(copy->save());
  EXPECT_EQ(reloaded()->deletedCount(), 2);
}

TEST_F(MessageArchiveTest, AFileThatCannotBeReadIsMovedAsideBeforeTheNextSave) {
  const std::string broken = fixture("not_json.json");
  ASSERT_TRUE(writeText(path, broken));
  LogCapture log;
  auto copy = reloaded();
  EXPECT_EQ(copy->deletedCount(), 0);
  EXPECT_EQ(copy->revision.value(), 0);
  EXPECT_TRUE(log.contains("message archive unreadable: not JSON"));
  EXPECT_EQ(readText(path + ".bad"), broken);

  copy->remember(textMessage(kChat, 1));
  copy->onDeleted(ChatId(kChat), {MessageId(1)});
  test::awaitTask(copy->save());
  EXPECT_EQ(readText(path + ".bad"), broken) << "the unreadable file survives the save";
  EXPECT_EQ(reloaded()->deletedCount(), 1);
}

TEST_F(MessageArchiveTest, NoFileLoadsNothingAndSaysNothing) {
  LogCapture log;
  auto copy = reloaded();
  EXPECT_EQ(copy->revision.value(), 0);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_FALSE(QFileInfo::exists(path + ".bad"));
}

TEST_F(MessageArchiveTest, ATopLevelThatIsNotAnObjectIsUnreadable) {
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
  EXPECT_TRUE(log.contains("message archive not saved: "));
  EXPECT_EQ(archive->deletedCount(), 1);
  ASSERT_TRUE(QDir(path + ".tmp").removeRecursively());
  seenThenDeleted(2);
  clock.advance(2s);
  EXPECT_EQ(reloaded()->deletedCount(), 2);
}

TEST_F(MessageArchiveTest, ALeftoverTemporaryFileIsNeverReadAndIsReplaced) {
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
  archive->forget(ChatId(kChat), MessageId(1));
  EXPECT_EQ(archive->revision.value(), before + 1) << "forgetting nothing is no change";
  EXPECT_FALSE(archive->isDeleted(ChatId(kChat), MessageId(1)));
  archive->clear();
  EXPECT_EQ(archive->deletedCount(), 0);
  clock.advance(2s);
  EXPECT_EQ(reloaded()->deletedCount(), 0);
}

}  // namespace
}  // namespace norvel
