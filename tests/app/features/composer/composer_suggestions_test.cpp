#include "app/features/composer/bottom_action.h"
#include "app/features/composer/command_list.h"
#include "app/features/composer/mention_suggestions.h"
#include "app/features/links/link_services.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/widget_search.h"
#include "composer_window.h"
#include "real_parsers.h"
#include "support/render_png.h"

#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// One number serves as the bot's user id and as the id of its private chat, so kBotId can be
// passed wherever either is wanted.
constexpr std::int64_t kBotId = 880'001;
constexpr std::int64_t kAnnId = 880'101;
constexpr std::int64_t kBobId = 880'102;

Json userFullInfo(Json botInfo) {
  return {{"@type", "userFullInfo"},
          {"gift_settings", {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
          {"bot_info", std::move(botInfo)}};
}

Json command(const std::string& name, const std::string& description) {
  return {{"@type", "botCommand"}, {"command", name}, {"description", description}, {"is_ephemeral", false}};
}

// A bot with a private chat of its own; getUserFullInfo answers with its commands and menu.
void addBot(ComposerWindow& w, Json commands, const std::string& menuUrl = {}, const std::string& menuText = {}) {
  // The user goes in before the chat that refers to it, which is the order in which TDLib
  // announces them.
  test::StandInAccounts::apply(
      *w.account,
      si::updateUser(si::user({.id = kBotId, .firstName = "Helper", .username = "helper_bot", .isBot = true})));
  test::StandInAccounts::apply(
      *w.account, si::updateNewChat(si::chat({.id = kBotId, .type = si::chatTypePrivate(kBotId), .title = "Helper"})));
  // The menu button stays a JSON null unless an address is given, so a menuText without a menuUrl
  // has no effect.
  Json menu = nullptr;
  if (!menuUrl.empty()) menu = {{"@type", "botMenuButton"}, {"text", menuText}, {"url", menuUrl}};
  const Json info = userFullInfo({{"@type", "botInfo"}, {"commands", std::move(commands)}, {"menu_button", menu}});
  // The handler keeps its own copy of the answer, so it goes on working after addBot returns. It
  // answers for the bot alone and gives nullopt for other users.
  w.td.standIn().handle("getUserFullInfo", [info](int, const Json& request) -> std::optional<Json> {
    if (int64Of(request["user_id"]) != kBotId) return std::nullopt;
    return info;
  });
}

// Builds the update for a shortcut with a single text message. The message id is ten times the
// shortcut id (shortcut 4 holds message 40), so a test that expects 4 cannot pass by picking up
// the message's id.
Json quickReply(std::int64_t id, const std::string& name, const std::string& text) {
  return {{"@type", "updateQuickReplyShortcut"},
          {"shortcut",
           {{"@type", "quickReplyShortcut"},
            {"id", id},
            {"name", name},
            {"message_count", 1},
            {"first_message",
             {{"@type", "quickReplyMessage"},
              {"id", id * 10},
              {"sending_state", nullptr},
              {"can_be_edited", true},
              {"reply_to_message_id", 0},
              {"via_bot_user_id", 0},
              {"media_album_id", "0"},
              {"content", si::messageText(text)},
              {"reply_markup", nullptr}}}}}};
}

// The four replies differ on purpose: "hello" and "away" are expected to be missing from the list
// in a person's chat, "thanks" has a line break in its text, and "where" is the one picked by
// typing "/wh". Their ids follow the order of the list, 1 to 4.
void addQuickReplies(ComposerWindow& w) {
  for (const Json& update : {quickReply(1, "hello", "Hi!"), quickReply(2, "thanks", "Thank you,\nreally"),
                             quickReply(3, "away", "Not here"), quickReply(4, "where", "Where are you?")}) {
    test::StandInAccounts::apply(*w.account, update);
  }
}

// Keeps the order of the suggestions, so comparing the result with a vector checks the order as
// well as the names.
std::vector<std::string> commandsOf(const Composer& composer) {
  std::vector<std::string> names;
  for (const auto& c : composer.commandSuggestions()) names.push_back(c->command);
  return names;
}

// Replaces the whole text at once instead of pressing keys, then lets the composer react before
// anything is checked.
void setInput(ComposerWindow& w, const QString& text) {
  w.composer->setText(text);
  w.quiet(1);
}

// A click in the middle of a list's row.
void clickRow(QAbstractItemView* list, int row) {
  // visualRect gives an invalid rectangle for a row the model does not have. The assertion then
  // leaves this helper only, not the test that called it, so the test goes on without the click.
  const QRect box = list->visualRect(list->model()->index(row, 0));
  ASSERT_TRUE(box.isValid()) << "row " << row;
  // The click goes to the viewport because an item view takes its mouse events there and
  // visualRect is in the viewport's coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

TEST(ComposerCommands, TheTypedWordInLowerCaseMatchesTheBeginningOfCommandsInTheirOrder) {
  ComposerWindow w;
  addBot(w, Json::array({command("start", "Begin"), command("stop", "End it"), command("help", "")}));
  w.open(kBotId);
  // The cases fix the rule: the slash must be the first character (" /st" gives nothing), case is
  // ignored ("/St" finds "start"), and a blank after the word ends the look-up ("/start now" gives
  // nothing although "start" exists). A bare "/" lists everything in the bot's order, with "help"
  // last, not sorted by name.
  struct Case {
    QString text;
    std::vector<std::string> shown;
  } cases[] = {
      {QStringLiteral("/st"), {"start", "stop"}},
      {QStringLiteral("/St"), {"start", "stop"}},
      {QStringLiteral("/"), {"start", "stop", "help"}},
      {QStringLiteral("/sto"), {"stop"}},
      {QStringLiteral("/start now"), {}},
      {QStringLiteral("start"), {}},
      {QStringLiteral("/x"), {}},
      {QStringLiteral(" /st"), {}},
  };
  // One composer goes through the cases in turn, so a list left over from the previous text would
  // also be noticed.
  for (const Case& c : cases) {
    setInput(w, c.text);
    EXPECT_EQ(commandsOf(*w.composer), c.shown) << c.text.toStdString();
    // isVisibleTo asks whether the list would show if the composer did, so the result does not
    // depend on the window being on screen.
    EXPECT_EQ(w.composer->commandList()->isVisibleTo(w.composer), !c.shown.empty()) << c.text.toStdString();
    EXPECT_EQ(w.composer->commandList()->model()->rowCount(), static_cast<int>(c.shown.size()));
  }
  // Emptied: the list goes.
  setInput(w, QStringLiteral("/s"));
  setInput(w, QString());
  EXPECT_TRUE(w.composer->commandSuggestions().empty());
  // The area around the lists has to go too, not just the list inside it, or an empty strip would
  // remain.
  EXPECT_FALSE(w.composer->suggestionArea()->isVisibleTo(w.composer));
}

TEST(ComposerCommands, ABotWithoutCommandsOffersNone) {
  ComposerWindow w;
  addBot(w, Json::array());
  // The quick replies have to exist here; without them the list would be empty in any case and the
  // test would prove nothing.
  addQuickReplies(w);
  w.open(kBotId);
  setInput(w, QStringLiteral("/"));
  EXPECT_TRUE(w.composer->commandSuggestions().empty()) << "a bot chat never offers quick replies";
}

TEST(ComposerCommands, QuickRepliesShowOnlyInChatsWithAPerson) {
  ComposerWindow w;
  addQuickReplies(w);
  const std::int64_t person = w.pickChat("chatTypePrivate");
  // The saved messages chat is a private chat as well, with oneself, so the chat's type alone does
  // not decide whether quick replies are offered.
  struct Case {
    const char* what;
    std::int64_t chatId;
    std::vector<std::string> shown;
  } cases[] = {
      {"a person", person, {"thanks", "where"}},
      {"a group", w.pickChat("chatTypeBasicGroup"), {}},
      {"saved messages", w.home.savedMessagesChatId(), {}},
  };
  for (const Case& c : cases) {
    w.open(c.chatId);
    setInput(w, QStringLiteral("/"));
    EXPECT_EQ(commandsOf(*w.composer), c.shown) << c.what;
    // Closing before the next chat opens gives each case a new composer with no text or list
    // carried over.
    w.close();
  }
  w.open(person);
  setInput(w, QStringLiteral("/th"));
  ASSERT_EQ(w.composer->commandSuggestions().size(), 1u);
  EXPECT_EQ(w.composer->commandSuggestions()[0]->description, "Thank you, really") << "line breaks become blanks";
}

TEST(ComposerCommands, ChoosingAQuickReplySendsItsMessagesNotTheCommand) {
  ComposerWindow w;
  addQuickReplies(w);
  const std::int64_t person = w.pickChat("chatTypePrivate");
  // The request is answered with an empty list of messages, so the checks below rest on the
  // request itself and on the composer, not on any message coming back.
  w.td.standIn().on("sendQuickReplyShortcutMessages").answer(si::messages({}));
  w.open(person);
  w.type(QStringLiteral("/wh"));
  ASSERT_EQ(w.composer->commandList()->model()->rowCount(), 1);
  clickRow(w.composer->commandList(), 0);
  w.quiet();
  const auto sent = w.sent("sendQuickReplyShortcutMessages", person);
  ASSERT_EQ(sent.size(), 1u);
  // Of the four names only "where" begins with "wh", and it was added with id 4.
  EXPECT_EQ(int64Of(sent[0]["shortcut_id"]), 4);
  // The typed "/wh" must not go out as a message of its own beside the shortcut.
  EXPECT_TRUE(w.sent("sendMessage", person).empty());
  EXPECT_TRUE(w.composer->text().isEmpty());
  EXPECT_TRUE(w.composer->commandSuggestions().empty());
  // The choice counts as one send even though the answer held no message.
  EXPECT_EQ(w.sentCount, 1);
}

TEST(ComposerCommands, ABotCommandGoesAsItsText) {
  ComposerWindow w;
  addBot(w, Json::array({command("start", "Begin"), command("stop", "End it")}));
  w.acceptSends(kBotId);
  w.open(kBotId);
  w.type(QStringLiteral("/sto"));
  // The click alone sends: no Return is pressed, and what goes out is the full command "/stop",
  // not the typed "/sto".
  clickRow(w.composer->commandList(), 0);
  w.quiet();
  const auto sent = w.sent("sendMessage", kBotId);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["input_message_content"]["text"]["text"], "/stop");
}

// A hundred commands are one view whose rows are painted, not a hundred widgets.
TEST(ComposerCommands, AHundredCommandsAreOneListNoHigherThanItsLimit) {
  ComposerWindow w;
  Json commands = Json::array();
  // A description of 200 characters is far wider than a row, so rows that wrapped their text would
  // show up as a height problem.
  for (int i = 0; i < 100; ++i) commands.push_back(command("cmd" + std::to_string(i), std::string(200, 'd')));
  addBot(w, commands);
  w.open(kBotId);
  // The emoji strip comes with the first key and gives way to the list.
  w.type(QStringLiteral("a"));
  w.composer->setText(QString());
  w.quiet();
  ASSERT_NE(w.composer->emojiSuggestions(), nullptr);
  // findChildren searches the whole tree below the composer. The count is taken while the emoji
  // strip exists, so it is a baseline that a list painting its own rows cannot exceed.
  const int widgets = static_cast<int>(w.composer->findChildren<QWidget*>().size());
  w.type(QStringLiteral("/"));
  EXPECT_EQ(w.composer->commandList()->model()->rowCount(), 100);
  // A hundred rows cannot fit in 220 px, so the list has to scroll; the lower bound of 100 px
  // catches a list that collapsed to almost nothing.
  EXPECT_LE(w.composer->commandList()->height(), 220);
  EXPECT_GT(w.composer->commandList()->height(), 100);
  // No widget per command (the emoji strip, which gives way to the list, only takes some away).
  EXPECT_LE(static_cast<int>(w.composer->findChildren<QWidget*>().size()), widgets);
  EXPECT_EQ(w.composer->emojiSuggestions(), nullptr);
}

// The bot menu: the mini-app when the menu button has an address (only once mini-apps can
// open), else a sheet of the commands whose choice is sent.
TEST(ComposerBotMenu, AnAddressOpensTheMiniAppThroughTheInstalledOpener) {
  struct Opened {
    std::int64_t bot = 0, chat = 0;
    QString url;
  };
  // The record is shared with the opener: services is copied into the override and its lambda with
  // it, yet each copy writes to the vector that the test reads.
  auto opened = std::make_shared<std::vector<Opened>>();
  LinkServices services = defaultLinkServices();
  // Just this one service is replaced; the others stay as the defaults have them.
  services.openInlineWebApp = [opened](QWidget*, AccountPtr, std::int64_t bot, std::int64_t chat,
                                       QString url) -> QCoro::Task<void> {
    // A QCoro::Task starts running at once, so the entry is written during the call itself, while
    // the lambda and its captures still exist.
    opened->push_back({bot, chat, url});
    co_return;
  };
  // The override is handed to the window's constructor, so it is in place before any composer is
  // built.
  ComposerWindow w({}, {linkServicesProvider.overrideWithValue(services)});
  addBot(w, Json::array({command("help", "")}), "https://app.example/menu", "Open app");
  w.open(kBotId);
  QToolButton* menu = w.composer->botMenuButton();
  ASSERT_TRUE(menu->isVisibleTo(w.composer));
  EXPECT_EQ(menu->text(), QStringLiteral("Open app"));
  menu->click();
  w.quiet();
  ASSERT_EQ(opened->size(), 1u);
  EXPECT_EQ((*opened)[0].bot, kBotId);
  // Bot and chat are expected to be equal because the button was pressed in the bot's own private
  // chat.
  EXPECT_EQ((*opened)[0].chat, kBotId);
  EXPECT_EQ((*opened)[0].url, QStringLiteral("https://app.example/menu"));
  // The bot also has a command, yet the address wins: the click neither sends anything nor needs
  // the commands.
  EXPECT_TRUE(w.sent("sendMessage", kBotId).empty());
  // Text in the input hides the button.
  w.type(QStringLiteral("x"));
  EXPECT_FALSE(menu->isVisibleTo(w.composer));
}

TEST(ComposerBotMenu, AnAddressWithoutAMiniAppOpenerOffersNoButton) {
  ComposerWindow w;
  // With no commands there is no sheet to offer either, so the button could appear only because of
  // the address, and the default services are in use here.
  addBot(w, Json::array(), "https://app.example/menu");
  w.open(kBotId);
  EXPECT_FALSE(w.composer->botMenuButton()->isVisibleTo(w.composer));
}

TEST(ComposerBotMenu, CommandsOpenASheetWhoseChoiceIsSent) {
  ComposerWindow w;
  addBot(w, Json::array({command("start", "Begin"), command("help", "What I do")}));
  w.acceptSends(kBotId);
  w.open(kBotId);
  QToolButton* menu = w.composer->botMenuButton();
  ASSERT_TRUE(menu->isVisibleTo(w.composer));
  // This bot has no menu button of its own, so the label comes from the app's strings.
  EXPECT_EQ(menu->text(), stringsOf(w.composer).t(u"bot_menu"));
  menu->click();
  w.quiet();
  // The sheet is looked up from the window and by its name, because the composer has a CommandList
  // of its own for typed commands.
  auto* sheet = widgetOfType<CommandList>(w.window.get(), QStringLiteral("bot_menu_sheet"));
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->model()->rowCount(), 2);
  // The sheet may take at most 60 % of the window's height: 480 px in a window 800 px high.
  EXPECT_LE(sheet->height(), static_cast<int>(0.6 * w.window->height()));
  clickRow(sheet, 1);
  w.quiet(6);
  const auto sent = w.sent("sendMessage", kBotId);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["input_message_content"]["text"]["text"], "/help");
}

// ---- Mentions ----

Json member(std::int64_t userId) {
  return {{"@type", "chatMember"},
          {"member_id", si::messageSenderUser(userId)},
          {"tag", ""},
          {"inviter_user_id", 0},
          {"joined_chat_date", 0},
          {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}}};
}

// Ann has the username "ann", Bob none; the group's member search finds both, and a member
// the cache does not know.
void addMembers(ComposerWindow& w, const std::string& bobName = "Bob") {
  test::StandInAccounts::apply(
      *w.account, si::updateUser(si::user({.id = kAnnId, .firstName = "Ann", .lastName = "Lee", .username = "ann"})));
  test::StandInAccounts::apply(*w.account, si::updateUser(si::user({.id = kBobId, .firstName = bobName})));
  // The answer is the same whatever the query says, so "@b" lists Ann in row 0 and Bob in row 1
  // just as "@a" does. The third member, 880999, never gets an updateUser, which makes it the one
  // the account cannot name.
  w.td.standIn().handle("searchChatMembers", [](int, const Json&) -> std::optional<Json> {
    return Json{{"@type", "chatMembers"},
                {"total_count", 3},
                {"members", Json::array({member(kAnnId), member(kBobId), member(880'999)})}};
  });
}

TEST(ComposerMentions, LookedUpAfterTheDelayOnlyInGroups) {
  ComposerWindow w;
  addMembers(w);
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  w.open(group);
  w.type(QStringLiteral("hi @an"));
  // The clock is stopped one millisecond short of the delay, then moved by that millisecond: 349
  // ms must ask nothing and 350 ms must ask once. A change of the delay has to be made in the
  // waits of the later mention tests too.
  w.wait(349ms);
  EXPECT_TRUE(w.sent("searchChatMembers", group).empty());
  w.wait(1ms);
  const auto asked = w.sent("searchChatMembers", group);
  ASSERT_EQ(asked.size(), 1u);
  // The query is the word between the "@" and the cursor, without the "@" itself.
  EXPECT_EQ(asked[0]["query"], "an");
  ASSERT_TRUE(w.composer->mentionList()->isVisibleTo(w.composer));
  ASSERT_EQ(w.composer->mentionList()->users().size(), 2u) << "the member the cache lacks is left out";
  EXPECT_LE(w.composer->mentionList()->height(), 200);
  w.close();

  const std::int64_t person = w.pickChat("chatTypePrivate");
  w.open(person);
  w.type(QStringLiteral("hi @an"));
  w.wait(400ms);
  // These requests are not narrowed to one chat, so the single one found is the group's from
  // above. 400 ms is well past the delay, so nothing is merely still waiting.
  EXPECT_TRUE(w.td.standIn().requests(0, "searchChatMembers").size() == 1u) << "nothing asked in a private chat";
  EXPECT_FALSE(w.composer->mentionList()->isVisibleTo(w.composer));
}

TEST(ComposerMentions, AClearedTextDropsALateAnswer) {
  ComposerWindow w;
  addMembers(w);
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  w.open(group);
  w.type(QStringLiteral("@b"));
  // The look-up goes out; the text is cleared before its answer arrives.
  w.td.clock.advance(350ms);
  ASSERT_EQ(w.sent("searchChatMembers", group).size(), 1u);
  w.composer->setText(QString());
  w.quiet();
  // The scripted answer holds two users the account knows, so an empty result means that the
  // answer was dropped, not that it had nothing to show.
  EXPECT_TRUE(w.composer->mentions().empty());
  EXPECT_FALSE(w.composer->mentionList()->isVisibleTo(w.composer));
}

TEST(ComposerMentions, PickingReplacesTheTypedPartAndKeepsTheRest) {
  ComposerWindow w;
  addMembers(w);
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  w.open(group);
  // Worked through: in "hi @an" the typed part starts at 3 and ends at the cursor, 6; "@ann " with
  // its blank takes its place, so the cursor ends at 3 + 5 = 8. The blank is added even before a
  // tail that begins with one, hence two blanks in the second case. Bob has no username, so "@b"
  // becomes "Bob " and the cursor stands at 4, before the "!".
  struct Case {
    QString typed;  // the cursor ends after it
    QString after;  // text after the cursor
    int row;
    QString expected;
    int cursor;
  } cases[] = {
      {QStringLiteral("hi @an"), {}, 0, QStringLiteral("hi @ann "), 8},
      {QStringLiteral("hi @an"), QStringLiteral(" tail"), 0, QStringLiteral("hi @ann  tail"), 8},
      {QStringLiteral("@b"), QStringLiteral("!"), 1, QStringLiteral("Bob !"), 4},
  };
  for (const Case& c : cases) {
    w.composer->setText(c.typed + c.after);
    QTextCursor cursor = w.composer->input()->textCursor();
    // The look-up goes by the part that ends at the cursor, so the cursor is put right after the
    // typed word and before the tail.
    cursor.setPosition(static_cast<int>(c.typed.size()));
    // textCursor returns a copy; without setting it back the move would have no effect on the
    // input.
    w.composer->input()->setTextCursor(cursor);
    w.wait(350ms);
    ASSERT_EQ(w.composer->mentionList()->users().size(), 2u) << c.typed.toStdString();
    clickRow(w.composer->mentionList(), c.row);
    w.quiet(1);
    EXPECT_EQ(w.composer->text(), c.expected);
    EXPECT_EQ(w.composer->input()->textCursor().position(), c.cursor) << c.expected.toStdString();
    EXPECT_FALSE(w.composer->mentionList()->isVisibleTo(w.composer));
  }
}

// A name is never parsed: whatever it holds, the sent text has it as typed with one link to
// the right user, and the rest of the text is formatted as written.
TEST(ComposerMentions, HostileNamesNeverChangeTheTargetOrTheFormatting) {
  // The names hold pieces of links, tags and formatting marks. "a__b" followed by "ok __x" matters
  // because the marks in the name and in the typed text could otherwise pair up with each other.
  struct Case {
    std::string name;
    QString rest;  // typed after the mention
    std::string restSent;
    std::vector<std::tuple<std::string, int, int>> more;  // other entities: type, offset after the name, length
  } cases[] = {
      {"Eve](tg://user?id=666)", QStringLiteral("ok"), "ok", {}},
      {"a__b", QStringLiteral("ok __x"), "ok __x", {}},
      {"<b>x</b>", QStringLiteral("ok"), "ok", {}},
      {"<b>x</b>", QStringLiteral("is **bold**"), "is bold", {{"textEntityTypeBold", 3, 4}}},
      {"Eve](tg://user?id=666)",
       QStringLiteral("see [site](https://a.example)"),
       "see site",
       {{"textEntityTypeTextUrl", 4, 4}}},
  };
  for (const Case& c : cases) {
    ComposerWindow w;
    ASSERT_TRUE(useRealParsers(w.td.standIn())) << "the real library's parsers";
    addMembers(w, c.name);
    const std::int64_t group = w.pickChat("chatTypeBasicGroup");
    w.acceptSends(group);
    w.open(group);
    w.type(QStringLiteral("hi @a"));
    w.wait(350ms);
    // Row 1 is Bob, who carries the name under test. He has no username, so the name itself is
    // inserted.
    clickRow(w.composer->mentionList(), 1);
    w.quiet(1);
    w.type(c.rest);
    // The draft keeps the plain name.
    w.wait(2s);
    const auto drafts = w.sent("setChatDraftMessage", group);
    ASSERT_FALSE(drafts.empty());
    // The draft keeps the typed marks unparsed: for "is **bold**" the asterisks are still there,
    // while the sent text below has lost them.
    EXPECT_EQ(drafts.back()["draft_message"]["content"]["text"]["text"], "hi " + c.name + " " + c.rest.toStdString());
    QTest::keyClick(w.composer->input(), Qt::Key_Return);
    w.quiet();
    const auto sent = w.sent("sendMessage", group);
    ASSERT_EQ(sent.size(), 1u) << c.name;
    const Json& text = sent[0]["input_message_content"]["text"];
    EXPECT_EQ(text["text"], "hi " + c.name + " " + c.restSent) << c.name;
    // Entity offsets and lengths count UTF-16 units, as QString::size does; the byte length of the
    // std::string would be wrong for a name outside ASCII.
    const int nameLength = static_cast<int>(QString::fromStdString(c.name).size());
    // The mention starts at 3, after "hi ", covers exactly the name, and carries the id of the
    // picked user rather than one read out of the name.
    std::vector<std::tuple<std::string, int, int, std::string>> expected{
        {"textEntityTypeTextUrl", 3, nameLength, "tg://user?id=" + std::to_string(kBobId)}};
    // The offsets in the case count from the first character after the name and its blank. For
    // "<b>x</b>", 8 units long, and "is **bold**" the bold part starts at 3 + 8 + 1 + 3 = 15 and
    // is 4 long. The expected link ends in a slash that the typed one does not have, as it comes
    // out of the parser.
    for (const auto& [type, offset, length] : c.more) {
      expected.emplace_back(type, 3 + nameLength + 1 + offset, length,
                            type == "textEntityTypeTextUrl" ? "https://a.example/" : "");
    }
    std::vector<std::tuple<std::string, int, int, std::string>> got;
    for (const Json& e : text["entities"]) {
      // Types without an address, such as bold, give an empty string here and so match the empty
      // one in the expected tuple.
      std::string url = e["type"].value("url", "");
      got.emplace_back(e["type"]["@type"], e["offset"], e["length"], url);
    }
    // Sorted by offset, so the order in which the entities were sent does not matter; the expected
    // list is already built in that order.
    std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
    // Comparing the whole lists also catches an extra entity, for example formatting made out of
    // marks in the name.
    EXPECT_EQ(got, expected) << c.name << " / " << c.rest.toStdString();
  }
}

// Typing inside a mention makes it plain text: the link never covers what the user changed.
TEST(ComposerMentions, AMentionEditedByHandGoesOutPlain) {
  ComposerWindow w;
  addMembers(w);
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  w.acceptSends(group);
  w.open(group);
  w.type(QStringLiteral("@b"));
  w.wait(350ms);
  clickRow(w.composer->mentionList(), 1);
  w.quiet(1);
  // Into the middle of "Bob", and then right after it.
  QTextCursor cursor = w.composer->input()->textCursor();
  // After the pick the text is "Bob " with the cursor behind the blank. Position 2 lies between
  // "Bo" and "b", so typing "x" gives "Boxb".
  cursor.setPosition(2);
  w.composer->input()->setTextCursor(cursor);
  w.type(QStringLiteral("x"));
  QTest::keyClick(w.composer->input(), Qt::Key_Return);
  w.quiet();
  const auto sent = w.sent("sendMessage", group);
  ASSERT_EQ(sent.size(), 1u);
  // The blank that the pick added after the name is not part of what is sent.
  EXPECT_EQ(sent[0]["input_message_content"]["text"]["text"], "Boxb");
  EXPECT_TRUE(sent[0]["input_message_content"]["text"]["entities"].empty());
}

// A send that fails gives the text back with its mentions whole: sent again, the picked name
// (with a username or without) still goes out as the mention it was, the rest as typed.
TEST(ComposerMentions, AFailedSendGivesTheMentionsBack) {
  // An empty entity stands for a pick with a username: "@ann" goes out as its own text, so there
  // is no link to look at, and the comparison of the two sends has to do.
  struct Case {
    int row;  // 0: Ann, "@ann"; 1: Bob, no username
    std::string name;
    std::string entity;
  };
  for (const Case& c : {Case{1, "Bob", "textEntityTypeTextUrl"}, Case{0, "@ann", ""}}) {
    SCOPED_TRACE(c.name);
    ComposerWindow w;
    addMembers(w);
    const std::int64_t group = w.pickChat("chatTypeBasicGroup");
    const std::int64_t me = w.home.myId();
    int calls = 0;
    // The first send is refused and later ones are accepted as pending messages, so the same key
    // press can be tried twice in one composer.
    w.td.standIn().handle("sendMessage", [&calls, group, me](int, const Json&) -> std::optional<Json> {
      if (++calls == 1) return si::error(400, "CHAT_WRITE_FORBIDDEN");
      return ComposerWindow::pending(group, me, 1);
    });
    w.open(group);
    w.type(QStringLiteral("hi @a"));
    w.wait(350ms);
    ASSERT_EQ(w.composer->mentionList()->users().size(), 2u);
    clickRow(w.composer->mentionList(), c.row);
    w.quiet(1);
    w.type(QStringLiteral("there"));
    QTest::keyClick(w.composer->input(), Qt::Key_Return);
    w.quiet();
    ASSERT_EQ(w.sent("sendMessage", group).size(), 1u);
    // The input shows the plain name again, not any notation for the link behind it.
    EXPECT_EQ(w.composer->text(), QString::fromStdString("hi " + c.name + " there")) << "the text came back";

    // Nothing is edited between the two key presses, because a changed mention would lose its
    // link.
    QTest::keyClick(w.composer->input(), Qt::Key_Return);
    w.quiet();
    const auto sent = w.sent("sendMessage", group);
    ASSERT_EQ(sent.size(), 2u);
    // The whole formatted text is compared, entities included, so a link lost on the way back into
    // the input fails even though the words are the same.
    EXPECT_EQ(sent[0]["input_message_content"]["text"], sent[1]["input_message_content"]["text"])
        << "the second send is the first one again";
    const Json& text = sent[1]["input_message_content"]["text"];
    EXPECT_EQ(text["text"], "hi " + c.name + " there");
    if (!c.entity.empty()) {
      ASSERT_EQ(text["entities"].size(), 1u);
      EXPECT_EQ(text["entities"][0]["type"]["@type"], c.entity);
      EXPECT_EQ(text["entities"][0]["type"].value("url", ""), "tg://user?id=" + std::to_string(kBobId));
      EXPECT_EQ(text["entities"][0]["offset"], 3);
    }
  }
}

// ---- The bar instead of the input ----

Json chatWith(std::int64_t id, Json type, const std::string& title) {
  return si::chat({.id = id, .type = std::move(type), .title = title});
}

TEST(ComposerBottomBar, EachChatOneCannotWriteInShowsItsBar) {
  struct Case {
    const char* what;
    // Brings the account into the state the case needs and returns the chat's id. It runs before
    // the chat is opened, and 0 means that no fitting chat was found.
    std::function<std::int64_t(ComposerWindow&)> chat;
    std::u16string key;  // empty: the composer itself
    bool tappable;
  };
  // Finds a channel the user belongs to but cannot post in. It must also be unmuted, or the bar
  // would say "unmute" instead of the expected "mute".
  auto channel = [](ComposerWindow& w) -> std::int64_t {
    for (const auto& [id, chat] : w.account->chats) {
      // An entry in the map may hold no chat, and the cast gives null for other chat types; both
      // are sorted out before isChannel is read.
      const auto* type = chat ? dynamic_cast<const td_api::ChatTypeSupergroup*>(chat->type.get()) : nullptr;
      if (type && type->isChannel && w.account->isMember(*chat) && !w.account->canSendMessages(*chat) &&
          !w.account->isMuted(*chat)) {
        return id;
      }
    }
    return 0;
  };
  const Case cases[] = {
      {"a channel", channel, u"mute", true},
      {"a pending secret chat", [](ComposerWindow& w) { return w.home.secretChatIds()[0]; }, u"secret_pending", false},
      {"a ready secret chat", [](ComposerWindow& w) { return w.home.secretChatIds()[1]; }, u"", false},
      {"a closed secret chat", [](ComposerWindow& w) { return w.home.secretChatIds()[2]; }, u"secret_closed", false},
      {"a deleted account", [](ComposerWindow& w) { return w.home.deletedAccountChatId(); }, u"deleted_account", false},
      {"a blocked person",
       [](ComposerWindow& w) {
         // The person is announced first, then a chat that already carries its block list, so it
         // is blocked from the moment the composer opens.
         test::StandInAccounts::apply(*w.account, si::updateUser(si::user({.id = 880'201, .firstName = "Mal"})));
         Json chat = chatWith(880'201, si::chatTypePrivate(880'201), "Mal");
         chat["block_list"] = {{"@type", "blockListMain"}};
         test::StandInAccounts::apply(*w.account, si::updateNewChat(chat));
         return std::int64_t{880'201};
       },
       u"unblock", true},
      {"a group one left",
       [](ComposerWindow& w) {
         const std::int64_t id = w.pickChat("chatTypeBasicGroup");
         // The update names the group by its own id, which differs from the chat's id, so it is
         // read from the chat first.
         const auto group = w.account->basicGroupOf(*w.account->chats.value(id));
         test::StandInAccounts::apply(*w.account, {{"@type", "updateBasicGroup"},
                                                   {"basic_group",
                                                    {{"@type", "basicGroup"},
                                                     {"id", group->id},
                                                     {"member_count", 3},
                                                     {"status", {{"@type", "chatMemberStatusLeft"}}},
                                                     {"is_active", true},
                                                     {"upgraded_to_supergroup_id", 0}}}});
         return id;
       },
       u"join_group", true},
  };
  // A window for each case, since the set-up changes the account and would carry over into the
  // next one.
  for (const Case& c : cases) {
    ComposerWindow w;
    const std::int64_t id = c.chat(w);
    ASSERT_NE(id, 0) << c.what;
    w.open(id);
    BottomAction* bar = w.composer->bottomAction();
    // Exactly one of the bar and the input is there: a key expects the bar without the input, and
    // an empty key the reverse.
    EXPECT_EQ(bar->isVisibleTo(w.composer), !c.key.empty()) << c.what;
    EXPECT_EQ(w.composer->input()->isVisibleTo(w.composer), c.key.empty()) << c.what;
    if (c.key.empty()) continue;
    EXPECT_EQ(bar->label(), stringsOf(w.composer).t(QStringView(c.key))) << c.what;
    EXPECT_EQ(bar->tappable(), c.tappable) << c.what;
    EXPECT_EQ(bar->height(), 52);
  }
}

TEST(ComposerBottomBar, MuteAndUnmuteTheChannel) {
  ComposerWindow w;
  std::int64_t id = 0;
  for (const auto& [chatId, chat] : w.account->chats) {
    const auto* type = chat ? dynamic_cast<const td_api::ChatTypeSupergroup*>(chat->type.get()) : nullptr;
    if (type && type->isChannel && w.account->isMember(*chat) && !w.account->canSendMessages(*chat) &&
        !w.account->isMuted(*chat)) {
      id = chatId;
      break;
    }
  }
  // Guards the rest of the test: without a channel that is joined, read-only and unmuted there is
  // nothing to mute.
  ASSERT_NE(id, 0);
  w.td.standIn().on("setChatNotificationSettings").answer(si::ok());
  w.open(id);
  BottomAction* bar = w.composer->bottomAction();
  ASSERT_EQ(bar->label(), stringsOf(w.composer).t(u"mute"));
  bar->click();
  w.quiet();
  auto sent = w.sent("setChatNotificationSettings", id);
  ASSERT_EQ(sent.size(), 1u);
  // The largest 32-bit signed number: muted for that many seconds, about 68 years, which in effect
  // is for good.
  EXPECT_EQ(sent[0]["notification_settings"]["mute_for"], 2147483647);
  // If the default were left on, TDLib would go by the setting for that kind of chat and ignore
  // mute_for.
  EXPECT_EQ(sent[0]["notification_settings"]["use_default_mute_for"], false);
  // TDLib tells of the change; the bar follows.
  Json settings = sent[0]["notification_settings"];
  // The ok answer says nothing about the settings, so the change is played back as an update made
  // of exactly what the composer sent.
  test::StandInAccounts::apply(
      *w.account, {{"@type", "updateChatNotificationSettings"}, {"chat_id", id}, {"notification_settings", settings}});
  w.quiet();
  ASSERT_EQ(bar->label(), stringsOf(w.composer).t(u"unmute"));
  bar->click();
  w.quiet();
  // The record still holds the first request, so the unmuting one is the second, at index 1.
  sent = w.sent("setChatNotificationSettings", id);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["notification_settings"]["mute_for"], 0);
}

TEST(ComposerBottomBar, UnblockSendsAnEmptyBlockList) {
  ComposerWindow w;
  test::StandInAccounts::apply(*w.account, si::updateUser(si::user({.id = 880'201, .firstName = "Mal"})));
  Json chat = chatWith(880'201, si::chatTypePrivate(880'201), "Mal");
  chat["block_list"] = {{"@type", "blockListMain"}};
  test::StandInAccounts::apply(*w.account, si::updateNewChat(chat));
  w.td.standIn().on("setMessageSenderBlockList").answer(si::ok());
  w.open(880'201);
  w.composer->bottomAction()->click();
  w.quiet();
  // This request names a sender and not a chat, so it is taken from the full record instead of
  // being looked up by chat.
  const auto sent = w.td.standIn().requests(0, "setMessageSenderBlockList");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(int64Of(sent[0].request["sender_id"]["user_id"]), 880'201);
  // A null list is how TDLib is told to unblock; naming a list would block the person in it.
  EXPECT_TRUE(sent[0].request["block_list"].is_null());
  // The bar gives way to the input after the account hears that the block is gone.
  test::StandInAccounts::apply(*w.account,
                               {{"@type", "updateChatBlockList"}, {"chat_id", 880'201}, {"block_list", nullptr}});
  w.quiet();
  EXPECT_FALSE(w.composer->bottomAction()->isVisibleTo(w.composer));
  EXPECT_TRUE(w.composer->input()->isVisibleTo(w.composer));
}

TEST(ComposerBottomBar, AJoinThatOnlySentARequestSaysSo) {
  ComposerWindow w;
  const std::int64_t id = w.pickChat("chatTypeBasicGroup");
  const auto group = w.account->basicGroupOf(*w.account->chats.value(id));
  test::StandInAccounts::apply(*w.account, {{"@type", "updateBasicGroup"},
                                            {"basic_group",
                                             {{"@type", "basicGroup"},
                                              {"id", group->id},
                                              {"member_count", 3},
                                              {"status", {{"@type", "chatMemberStatusLeft"}}},
                                              {"is_active", true},
                                              {"upgraded_to_supergroup_id", 0}}}});
  // TDLib accepts the call but reports that approval is needed. No update of the member status
  // follows, so the user still counts as having left and the bar stays.
  w.td.standIn().on("joinChat").answer({{"@type", "chatJoinResultRequestSent"}});
  w.open(id);
  w.composer->bottomAction()->click();
  w.quiet();
  ASSERT_EQ(w.sent("joinChat", id).size(), 1u);
  EXPECT_EQ(w.snacks->currentText(), stringsOf(w.composer).t(u"join_request_sent"));
  EXPECT_TRUE(w.composer->bottomAction()->isVisibleTo(w.composer)) << "still not a member";
}

// What TDLib says of writing to a person decides the premium-only and deleted bars and the
// price notice; a failure, or an ordinary answer, leaves the composer.
TEST(ComposerBottomBar, TheAnswerAboutWritingToAPersonDecides) {
  // An empty bar means that the composer stays. A price shows the notice above a composer that
  // still works, and a price of 0 counts as no price.
  struct Case {
    Json answer;
    std::u16string bar;
    bool notice;
  };
  const Case cases[] = {
      {{{"@type", "canSendMessageToUserResultUserRestrictsNewChats"}}, u"user_premium_only", false},
      {{{"@type", "canSendMessageToUserResultUserIsDeleted"}}, u"deleted_account", false},
      {{{"@type", "canSendMessageToUserResultUserHasPaidMessages"}, {"outgoing_paid_message_star_count", 25}},
       u"",
       true},
      {{{"@type", "canSendMessageToUserResultUserHasPaidMessages"}, {"outgoing_paid_message_star_count", 0}},
       u"",
       false},
      {{{"@type", "canSendMessageToUserResultOk"}}, u"", false},
      {si::error(400, "USER_ID_INVALID"), u"", false},
  };
  for (const Case& c : cases) {
    ComposerWindow w;
    const std::int64_t person = w.pickChat("chatTypePrivate");
    // Scripted before opening, since the question is put when the chat opens.
    w.td.standIn().on("canSendMessageToUser").answer(c.answer);
    w.open(person);
    w.quiet();
    const std::string what = c.answer.dump();
    // Asked once and no more, even when the answer is an error.
    ASSERT_EQ(w.td.standIn().requests(0, "canSendMessageToUser").size(), 1u) << what;
    EXPECT_EQ(w.composer->bottomAction()->isVisibleTo(w.composer), !c.bar.empty()) << what;
    if (!c.bar.empty()) {
      EXPECT_EQ(w.composer->bottomAction()->label(), stringsOf(w.composer).t(QStringView(c.bar)));
    }
    EXPECT_EQ(w.composer->paidNotice()->isVisibleTo(w.composer), c.notice) << what;
    if (c.notice) {
      // The scripted price of 25 has to reach the text in place of its "n".
      EXPECT_EQ(w.composer->paidNotice()->text(),
                stringsOf(w.composer).t(u"paid_messages_cost", {{QStringLiteral("n"), QStringLiteral("25")}}));
    }
  }
}

}  // namespace
}  // namespace norvel::testing

namespace norvel::testing {
namespace {

// The suggestion lists, the bot menu, the bars and the price notice in each language,
// brightness and width, drawn for a person to look at. Upper-case labels of the bar fit its
// 52 px (on two lines at most), command descriptions are cut, not wrapped.
TEST(ComposerSuggestionPictures, EveryStateInEachLanguageBrightnessAndWidth) {
  // Three languages, two sizes and two brightnesses make 12 rounds. Each draws 8 pictures (bot
  // menu, commands, mentions, AI sheet, two chat bars, two answers), 96 in all when no assertion
  // stops the run.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // The tag goes into each file name, for example "uz_light_420", so that no round
        // overwrites the pictures of another.
        const QString tag = QStringLiteral("%1_%2_%3")
                                .arg(QString::fromLatin1(language),
                                     brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                     QString::number(size.width()));
        // Sets theme and language on the scope and the window. It is called before the first chat
        // opens, so the composers are built with them.
        auto styled = [&](ComposerWindow& w) {
          const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
          w.scope->setTheme(theme);
          w.scope->setStrings(Strings(QString::fromLatin1(language)));
          applyTheme(theme, w.window.get());
        };
        {
          // The bot's menu and commands, the mentions and the AI sheet, and the bars of a
          // channel and of a secret chat: each on a composer of its own, one after the other in
          // one window. The chats are picked before the bot's chat joins the account's.
          ComposerWindow w;
          styled(w);
          const std::int64_t group = w.pickChat("chatTypeBasicGroup");
          const std::int64_t secret = w.home.secretChatIds()[0];
          // Falls back to the secret chat when no channel fits, so a picture is still drawn.
          // Whether the channel is muted does not matter here, unlike in the tests above.
          std::int64_t channel = secret;
          for (const auto& [chatId, chat] : w.account->chats) {
            const auto* type = chat ? dynamic_cast<const td_api::ChatTypeSupergroup*>(chat->type.get()) : nullptr;
            if (type && type->isChannel && w.account->isMember(*chat) && !w.account->canSendMessages(*chat)) {
              channel = chatId;
              break;
            }
          }
          // Remembered before anything opens, to tell later whether the AI sheet was really
          // closed.
          const int routes = w.navigator->depth();
          // Two long descriptions and an empty one, so that cutting and a row without a
          // description are both in the picture.
          addBot(w, Json::array({command("start", "Begin a new conversation with the helper bot, from the very start"),
                                 command("settings", "Language, units and notifications of the helper"),
                                 command("help", "")}));
          w.open(kBotId, size);
          renderPng(w.window.get(), size, QStringLiteral("composer_bot_menu_") + tag);
          w.type(QStringLiteral("/"));
          renderPng(w.window.get(), size, QStringLiteral("composer_commands_") + tag);
          w.close();

          addMembers(w);
          w.open(group, size);
          // The window's focus went with the first composer; a person typing has it here.
          w.composer->input()->setFocus();
          ASSERT_TRUE(w.composer->input()->hasFocus());
          // The "@" alone is enough to look members up, so the list is drawn before any letter of
          // a name is typed.
          w.type(QStringLiteral("hello @"));
          w.wait(350ms);
          renderPng(w.window.get(), size, QStringLiteral("composer_mentions_") + tag);
          // Replaces the "@" as well, so that the mention list is gone and there is a sentence for
          // the AI tools to work on.
          w.composer->setText(QStringLiteral("Can you check this for me?"));
          w.quiet();
          // Started without waiting for it to finish: the picture has to be taken while the sheet
          // is open, and the sheet is closed further down.
          spawn(w.composer->aiTools(), "ai tools");
          w.quiet();
          renderPng(w.window.get(), size, QStringLiteral("composer_ai_sheet_") + tag);
          w.navigator->maybePop();
          w.quiet();
          // A sheet still open would lie over the composers drawn after it.
          ASSERT_EQ(w.navigator->depth(), routes) << "the AI sheet stayed open";
          w.close();

          for (const auto& [what, id] : {std::pair{"channel", channel}, std::pair{"secret", secret}}) {
            w.open(id, size);
            renderPng(w.window.get(), size, QStringLiteral("composer_bar_%1_").arg(QString::fromLatin1(what)) + tag);
            w.close();
          }

          // The bars of a person who takes new chats only from Premium users and of one who
          // takes paid messages: a new composer asks TDLib again, and the newer rule answers.
          const std::pair<const char*, Json> answers[] = {
              {"premium", {{"@type", "canSendMessageToUserResultUserRestrictsNewChats"}}},
              {"paid",
               {{"@type", "canSendMessageToUserResultUserHasPaidMessages"}, {"outgoing_paid_message_star_count", 25}}},
          };
          const std::int64_t person = w.pickChat("chatTypePrivate");
          for (const auto& [what, answer] : answers) {
            // Opening other private chats may already have asked this, so the check counts from
            // here and expects exactly one more.
            const std::size_t asked = w.td.standIn().requests(0, "canSendMessageToUser").size();
            w.td.standIn().on("canSendMessageToUser").answer(answer);
            w.open(person, size);
            w.composer->input()->setFocus();
            w.quiet();
            ASSERT_EQ(w.td.standIn().requests(0, "canSendMessageToUser").size(), asked + 1) << what;
            renderPng(w.window.get(), size, QStringLiteral("composer_bar_%1_").arg(QString::fromLatin1(what)) + tag);
            // The longest label, in upper case, fits the bar on two lines without being cut.
            BottomAction* bar = w.composer->bottomAction();
            // Compared as std::string because "what" is a plain character pointer, and == on that
            // would compare addresses.
            if (std::string(what) == "premium") {
              ASSERT_TRUE(bar->isVisible());
              const Theme& theme = themeOf(bar);
              // The font is built here and not read from the bar: demi-bold, two sizes below the
              // theme's label, with half a pixel between letters. If the bar's own lettering
              // changes, these values have to follow.
              QFont smallest = theme.font(theme.typography.labelLarge.size - 2, QFont::DemiBold);
              smallest.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
              // Measured in upper case, as the label is drawn and where it is usually wider, with
              // 32 px of the bar's width kept free for margins.
              EXPECT_LE(BottomAction::wrapped(bar->label().toUpper(), smallest, bar->width() - 32).size(), 2)
                  << tag.toStdString();
              // Two lines must also fit in height with 8 px to spare: in a bar of 52 px that
              // leaves 44, or at most 22 px a line.
              EXPECT_LE(2 * QFontMetrics(smallest).lineSpacing(), BottomAction::kHeight - 8);
            }
            w.close();
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
