#include "app/features/chat/message_tools.h"

#include "app/features/chat/chat_menu_window.h"
#include "app/features/composer/composer.h"
#include "app/features/home/open_chat.h"
#include "app/routes/home.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/destinations.h"
#include "app/widgets/sheet_row.h"
#include "tdlib_ex/td_api.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace norvel::testing::message_tools_test {
namespace {

// Finds the message object the screen's own history holds, so the tools get the loaded instance
// and not a copy decoded by the test. Returns null when the id is not loaded.
ChatHistory::MessagePtr loadedMessage(ChatScreen* screen, std::int64_t id) {
  for (const auto& message : screen->history().messages()) {
    if (message->id == id) return message;
  }
  return nullptr;
}

// A person's chat with one message of the test's own, the screen open on it.
struct ToolWindow : MenuWindow {
  std::int64_t chat = 0;
  ChatScreen* screen = nullptr;
  ChatHistory::MessagePtr message;

  // The order matters: the chat must exist before its id can go into the message, and the message
  // is put into the history before the screen opens, so that the lookup at the end can find it. A
  // failed lookup leaves the message null, which a constructor cannot assert; that is left to the
  // tests.
  explicit ToolWindow(Json messageJson = {}, std::vector<Override> extra = {}) : MenuWindow(std::move(extra)) {
    chat = privateChat(false).first;
    // A null JSON asks for the default text message. A test that only needs route overrides passes
    // Json() to get here.
    if (messageJson.is_null())
      messageJson = si::message({.id = serverId(1),
                                 .chatId = chat,
                                 .senderUserId = person(0),
                                 .date = localTime(10, 9, 0),
                                 .text = "The quick brown fox"});
    // Callers build their message before this window has a chat, so the id is always overwritten
    // with the real one.
    messageJson["chat_id"] = chat;
    history.messages[chat].push_back(messageJson);
    installHistory();
    screen = openScreen(chat);
    message = loadedMessage(screen, int64Of(messageJson["id"]));
  }
};

// The fact check prompt starts from the current check; an emptied text removes it, a cancel
// sends nothing, and nothing is sent once the screen closed behind the prompt.
TEST(MessageTools, FactCheckSetsRemovesAndCancelsQuietly) {
  // Empty and Text both submit the prompt. ScreenClosed replaces the home widget first, and Cancel
  // dismisses the dialog. The trace prints the number, so a failure marked 3 is ScreenClosed.
  enum class Then { Empty, Text, Cancel, ScreenClosed };
  for (const Then then : {Then::Empty, Then::Text, Then::Cancel, Then::ScreenClosed}) {
    SCOPED_TRACE(static_cast<int>(then));
    Json json = si::message({.id = serverId(1), .text = "news"});
    json["fact_check"] = {{"@type", "factCheck"}, {"text", si::formattedText("old check")}, {"country_code", "US"}};
    ToolWindow w(json);
    ASSERT_NE(w.message, nullptr);
    w.td.standIn().on("setMessageFactCheck").answer(si::ok());
    auto editing = editFactCheck(w.screen, w.account, w.message);
    w.settle(2);
    EXPECT_EQ(MenuWindow::titleOf(w.dialog()), stringsOf(w.screen).t(u"fact_check"));
    EXPECT_EQ(w.promptText(), "old check");
    if (then == Then::Cancel) {
      w.dismiss();
    } else {
      // The screen goes while the prompt is open.
      if (then == Then::ScreenClosed) w.navigator->setHome(new QWidget);
      w.settle(2);
      // The prompt may have gone together with the screen. If it is still there in the
      // ScreenClosed case, it is submitted with an empty text, which on an open screen would send
      // a removal, so the check for no request below covers a late answer too. In the Empty and
      // Text cases a missing dialog shows up as a missing request.
      if (w.dialog() != nullptr) w.answerPrompt(then == Then::Text ? "checked" : "");
    }
    const auto sent = w.sent("setMessageFactCheck");
    if (then == Then::Cancel || then == Then::ScreenClosed) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    // An assertion and not an expectation, because the lines below index the first request.
    ASSERT_EQ(sent.size(), 1u);
    if (then == Then::Empty) {
      // A removal goes out as a null text, not as a formatted text with an empty string.
      EXPECT_TRUE(sent[0].request["text"].is_null());
    } else {
      EXPECT_EQ(sent[0].request["text"]["text"], "checked");
      EXPECT_TRUE(sent[0].request["text"]["entities"].empty());
    }
    EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "no toast";
  }
}

// The embedding code of a message of an album is asked for the album and lands on the clipboard.
TEST(MessageTools, EmbedCodeOfAnAlbumMessageAsksForTheAlbum) {
  // 0 is a message outside any album, 77 one inside.
  for (const std::int64_t album : {std::int64_t{0}, std::int64_t{77}}) {
    SCOPED_TRACE(album);
    ToolWindow w(si::message({.id = serverId(1), .text = "x", .mediaAlbumId = album}));
    w.td.standIn().on("getMessageEmbeddingCode").answer({{"@type", "text"}, {"text", "<blockquote>x</blockquote>"}});
    auto copying = copyEmbedCode(w.screen, w.account, w.message);
    w.settle(3);
    const auto sent = w.sent("getMessageEmbeddingCode");
    ASSERT_EQ(sent.size(), 1u);
    // The fallback is the opposite of the expected value: true for album 0, where false is
    // expected, and false for album 77, where true is expected. A request without the field
    // therefore fails in both passes.
    EXPECT_EQ(sent[0].request.value("for_album", album == 0), album != 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "<blockquote>x</blockquote>");
    EXPECT_EQ(w.snacks->currentText(), stringsOf(w.screen).t(u"embed_copied"));
  }
}

// The author's private chat is made without forcing and its profile page opens.
TEST(MessageTools, TheAuthorsProfileOpens) {
  // Shared, because the route builder captures its own copy of the pointer and must still write to
  // the list the test reads.
  auto opened = std::make_shared<std::vector<std::int64_t>>();
  // Stands in for the real profile page: it records which chat the route names and returns a bare
  // widget that can be found by its object name.
  const auto profile = [opened](const RouteRequest<routes::home::ChatInfo>& request) -> QWidget* {
    opened->push_back(request.route.chat.value());
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("profile_page"));
    return page;
  };
  ToolWindow w(Json(),
               {overrideRoute<routes::home::ChatInfo>(profile)});
  const auto [authorChat, author] = w.privateChat(false);
  // Both answers are made from objects the account already holds, so the user and chat ids in them
  // agree with the ones compared below.
  w.td.standIn().on("getMessageAuthor").answer(w.account->users.value(author)->toJson());
  w.td.standIn().on("createPrivateChat").answer(w.account->chats.value(authorChat)->toJson());
  auto showing = showMessageAuthor(w.screen, w.account, w.message);
  w.settle(4);
  ASSERT_EQ(w.sent("getMessageAuthor").size(), 1u);
  const auto created = w.sent("createPrivateChat");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(int64Of(created[0].request["user_id"]), author);
  // The fallback is true, so leaving the field out fails as well.
  EXPECT_FALSE(created[0].request.value("force", true));
  // Comparing the whole list also proves that the page was opened exactly once.
  EXPECT_EQ(*opened, std::vector<std::int64_t>{authorChat});
  EXPECT_NE(w.shown(QStringLiteral("profile_page")), nullptr);
}

// The menu's "quote": a quote found is stored under the message's key and the reply set; a
// failed search shows the error and changes neither.
TEST(MessageTools, AQuoteFoundIsStoredUnderTheMessageAndAFailedSearchLeavesTheReply) {
  for (const bool found : {true, false}) {
    SCOPED_TRACE(found ? "found at 12" : "search refused");
    ToolWindow w;
    ASSERT_NE(w.message, nullptr);
    if (found) {
      // "brown" really starts at offset 10 of the text. Answering 12 shows further down that the
      // stored position is taken from the answer and not worked out locally.
      w.td.standIn().on("searchQuote").answer({{"@type", "foundPosition"}, {"position", 12}});
    } else {
      w.td.standIn().on("searchQuote").fail(400, "QUOTE_TEXT_INVALID");
    }
    auto running = w.screen->actions()->runAction(QStringLiteral("quote"), w.message, nullptr);
    w.settle(2);
    EXPECT_EQ(w.promptText(), "The quick brown fox") << "the whole text to cut from";
    // The prompt opens with the full text, and the answer replaces it with the part to quote.
    w.answerPrompt("brown");
    w.settle(2);
    const auto sent = w.sent("searchQuote");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request["text"]["text"], "The quick brown fox");
    EXPECT_EQ(sent[0].request["quote"]["text"], "brown");
    // The search starts from position 0; the fallback of -1 makes a missing field fail.
    EXPECT_EQ(sent[0].request.value("quote_position", -1), 0);
    const auto stored = w.screen->session().replyQuote(MessageId(w.message->id));
    if (!found) {
      EXPECT_EQ(stored, nullptr);
      // No reply was set before the search, so null here means the failure did not set one.
      EXPECT_EQ(w.screen->replyTo(), nullptr);
      EXPECT_FALSE(w.snacks->currentText().isEmpty());
      continue;
    }
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->position, 12);
    EXPECT_EQ(stored->text->text, "brown");
    ASSERT_NE(w.screen->replyTo(), nullptr);
    EXPECT_EQ(w.screen->replyTo()->id, w.message->id);
    EXPECT_EQ(w.screen->session().replyQuote(MessageId(w.message->id + 1)), nullptr) << "never under another message";
    // The reply the composer sends carries it.
    w.screen->composer()->setText(QStringLiteral("about the fox"));
    // Sending runs as a spawned task, so its request can only be read after settling.
    spawn(w.screen->composer()->send(), "send");
    w.settle(2);
    const auto replies = w.sent("sendMessage");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(int64Of(replies[0].request["reply_to"]["message_id"]), w.message->id);
    EXPECT_EQ(replies[0].request["reply_to"]["quote"]["text"]["text"], "brown");
    EXPECT_EQ(replies[0].request["reply_to"]["quote"]["position"], 12);
  }
}

// Builds a checklist in which only the task ids vary. They keep the given order, so a list can
// have its largest id in the middle.
Json checklistJson(std::vector<std::int64_t> ids) {
  Json tasks = Json::array();
  for (const std::int64_t id : ids) {
    tasks.push_back({{"@type", "checklistTask"},
                     {"id", id},
                     {"text", si::formattedText("task")},
                     {"completed_by", nullptr},
                     {"completion_date", 0}});
  }
  return {{"@type", "checklist"},
          {"title", si::formattedText("Trip")},
          {"tasks", tasks},
          {"others_can_add_tasks", true},
          {"can_add_tasks", true},
          {"others_can_mark_tasks_as_done", true},
          {"can_mark_tasks_as_done", true}};
}

// A new task takes the id after the largest one, 1 in an empty list; an empty text adds none.
TEST(MessageTools, ANewChecklistTaskIsNumberedAfterTheLargestId) {
  struct Case {
    std::vector<std::int64_t> ids;
    QString text;
    std::int64_t sent;  // 0: nothing
  };
  // For 3, 7, 5 the largest id is 7, so 8 is expected; counting the tasks would give 4 and
  // following the last one would give 6. The empty list gives 1. The last case submits an empty
  // text and expects no request.
  for (const Case& c : {Case{{3, 7, 5}, "pack", 8}, Case{{}, "pack", 1}, Case{{1}, "", 0}}) {
    SCOPED_TRACE(c.sent);
    ToolWindow w;
    w.td.standIn().on("addChecklistTasks").answer(si::ok());
    // The checklist is handed over separately, so the message itself can stay the default text
    // one.
    auto adding = addChecklistTask(w.screen, w.account, w.message, decodeAs<td_api::Checklist>(checklistJson(c.ids)));
    w.settle(2);
    EXPECT_EQ(MenuWindow::titleOf(w.dialog()), stringsOf(w.screen).t(u"checklist_add_task"));
    w.answerPrompt(c.text);
    const auto sent = w.sent("addChecklistTasks");
    if (c.sent == 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].request["tasks"].size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["tasks"][0]["id"]), c.sent);
    EXPECT_EQ(sent[0].request["tasks"][0]["text"]["text"], "pack");
  }
}

// Without an author the field stays null and the id passed in is ignored. The option id is a
// string, and the sheet's test expects it unchanged in both requests.
Json pollOptionJson(bool withAuthor, std::int64_t author) {
  Json sender = nullptr;
  if (withAuthor) sender = {{"@type", "messageSenderUser"}, {"user_id", author}};
  return {{"@type", "pollOption"},
          {"id", "opt-2"},
          {"text", si::formattedText("Tea")},
          {"media", nullptr},
          {"voter_count", 3},
          {"vote_percentage", 30},
          {"recent_voter_ids", Json::array()},
          {"is_chosen", false},
          {"is_being_chosen", false},
          {"author", sender},
          {"addition_date", 0}};
}

// The option's sheet: its text, who added it, "copy", and "delete" only when TDLib allows it,
// which deletes at once without asking or a toast.
TEST(MessageTools, ThePollOptionSheetOffersDeleteOnlyWhenAllowed) {
  for (const bool deletable : {false, true}) {
    SCOPED_TRACE(deletable ? "deletable" : "not deletable");
    ToolWindow w;
    // Another person than the sender of the default message, so the "added by" row cannot pass by
    // showing the sender's name.
    const std::int64_t author = w.person(1);
    w.td.standIn()
        .on("getPollOptionProperties")
        .answer({{"@type", "pollOptionProperties"},
                 {"can_be_deleted", deletable},
                 {"can_be_replied", false},
                 {"can_be_replied_in_another_chat", false},
                 {"can_get_link", false}});
    w.td.standIn().on("deletePollOption").answer(si::ok());
    auto showing =
        showPollOptionMenu(w.screen, w.account, w.message, decodeAs<td_api::PollOption>(pollOptionJson(true, author)));
    w.settle(3);
    const auto asked = w.sent("getPollOptionProperties");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request["poll_option_id"], "opt-2");
    auto* text = w.shown<SheetRow>(QStringLiteral("option_text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "Tea");
    auto* addedBy = w.shown<SheetRow>(QStringLiteral("added_by"));
    ASSERT_NE(addedBy, nullptr);
    EXPECT_EQ(
        addedBy->text(),
        stringsOf(w.screen).t(u"poll_option_added_by",
                              {{QStringLiteral("name"), QString::fromStdString(w.account->userName(UserId(author)))}}));
    EXPECT_NE(w.shown<SheetRow>(QStringLiteral("copy")), nullptr);
    // Checks both directions: the row must be there when deletion is allowed and absent when it is
    // not.
    EXPECT_EQ(w.shown<SheetRow>(QStringLiteral("delete")) != nullptr, deletable);
    // The pass without a delete row is used to try "copy", which does show a toast, unlike
    // deleting.
    if (!deletable) {
      w.tap(QStringLiteral("copy"));
      EXPECT_EQ(QGuiApplication::clipboard()->text(), "Tea");
      EXPECT_EQ(w.snacks->currentText(), stringsOf(w.screen).t(u"copied"));
      continue;
    }
    w.tap(QStringLiteral("delete"));
    w.settle(2);
    const auto deleted = w.sent("deletePollOption");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].request["option_id"], "opt-2");
    EXPECT_EQ(w.dialog(), nullptr) << "no confirmation";
    EXPECT_TRUE(w.snacks->currentText().isEmpty()) << "no toast";
  }
}

// Adding a poll option sends plain text without media; an empty one adds nothing.
TEST(MessageTools, APollOptionIsPlainTextWithoutMedia) {
  ToolWindow w;
  w.td.standIn().on("addPollOption").answer(si::ok());
  auto adding = addPollOption(w.screen, w.account, w.message);
  w.settle(2);
  EXPECT_EQ(MenuWindow::titleOf(w.dialog()), stringsOf(w.screen).t(u"poll_add_option"));
  // The asterisks would be bold in Markdown. They must arrive as typed and with no entities, which
  // shows that the text is not parsed.
  w.answerPrompt("**Coffee**");
  const auto sent = w.sent("addPollOption");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["option"]["text"]["text"], "**Coffee**");
  EXPECT_TRUE(sent[0].request["option"]["text"]["entities"].empty());
  EXPECT_TRUE(sent[0].request["option"]["media"].is_null());
}

}  // namespace
}  // namespace norvel::testing::message_tools_test
