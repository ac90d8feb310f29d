/*
 * Puts polls, checklists and invoices into a chat of the home fixture and checks what their
 * bubbles show and what a tap sends or opens. Small spec structs become TDLib-shaped JSON, which
 * ContentWindow wraps in messages and appends to the chat's history. Each test adds its messages
 * before open(), which installs the history and then creates the screen; later changes go in
 * through updateContent(). From there a test finds the view of a message by id, clicks inside the
 * view's own rectangles, lets the window settle, and reads the recorded requests or the log of
 * opened routes. The last test renders the same kinds of message as pictures.
 */
#include "app/features/chat/bubble_probe.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/messages/checklist_view.h"
#include "app/features/messages/invoice_view.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/poll_view.h"
#include "app/routes/chat.h"
#include "app/routes/payments.h"
#include "app/widgets/snack_bar_host.h"
#include "support/route_log.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// ---- the contents, as TDLib writes them -------------------------------------------------------

struct OptionSpec {
  // The tests fill this by position, so {"Park", 60, true, 3} is 60 percent, chosen, 3 voters. The
  // percentage and the voters are both ints: swapping the two fields would still compile and
  // quietly change the fixtures.
  std::string text;
  int percentage = 0;
  bool chosen = false;
  int voters = 0;
};

// Filled with designated initialisers, which must follow the order of declaration, so a new field
// has to go where the existing initialisers still read in order. The defaults describe an open,
// anonymous, single-answer poll without votes.
struct PollSpec {
  std::string question = "Where do we meet?";
  std::vector<OptionSpec> options;
  // People who voted, copied as given and not summed from the options. With several answers
  // allowed it can be less than the votes: options with 3, 2 and 2 voters can go with a total of
  // 5.
  int total = 0;
  bool anonymous = true;
  bool multiple = false;
  bool closed = false;
  bool canGetVoters = false;
  bool quiz = false;
  bool canAddOption = false;
};

// Nothing here is checked for consistency: percentages, voters and total go out as the spec has
// them, so a case can set just what it is about. All polls share the id "77"; the tests tell them
// apart by message id.
Json pollContent(const PollSpec& shape) {
  // Made an array from the start, so that a poll without options still carries [] and not null.
  Json options = Json::array();
  for (std::size_t i = 0; i < shape.options.size(); ++i) {
    const OptionSpec& o = shape.options[i];
    // The option's id is its position as text, "0", "1" and so on, while the answers the tests
    // compare are numeric positions, counted from 0 in the same order.
    options.push_back({{"@type", "pollOption"},
                       {"id", std::to_string(i)},
                       {"text", si::formattedText(o.text)},
                       {"media", nullptr},
                       {"voter_count", o.voters},
                       {"vote_percentage", o.percentage},
                       {"recent_voter_ids", Json::array()},
                       {"is_chosen", o.chosen},
                       {"is_being_chosen", false},
                       {"author", nullptr},
                       {"addition_date", 0}});
  }
  // The correct answer of a quiz is fixed at position 0, whatever the options are, and the
  // explanation stays empty.
  Json type = shape.quiz ? Json{{"@type", "pollTypeQuiz"},
                                {"correct_option_ids", Json::array({0})},
                                {"explanation", si::formattedText("")},
                                {"explanation_media", nullptr}}
                         : Json{{"@type", "pollTypeRegular"}};
  // Results may be seen, revoting is allowed and no restriction is given in every poll built here.
  // That leaves the chosen options and is_closed to decide what shows, and lets a test take a vote
  // back.
  Json poll = {{"@type", "poll"},
               {"id", "77"},
               {"question", si::formattedText(shape.question)},
               {"options", options},
               {"total_voter_count", shape.total},
               {"recent_voter_ids", Json::array()},
               {"can_get_voters", shape.canGetVoters},
               {"can_see_results", true},
               {"is_anonymous", shape.anonymous},
               {"allows_multiple_answers", shape.multiple},
               {"allows_revoting", true},
               {"members_only", false},
               {"country_codes", Json::array()},
               {"option_order", Json::array()},
               {"type", type},
               {"open_period", 0},
               {"close_date", 0},
               {"is_closed", shape.closed},
               {"vote_restriction_reason", nullptr}};
  return {{"@type", "messagePoll"},
          {"poll", poll},
          {"description", si::formattedText("")},
          {"media", nullptr},
          {"can_add_option", shape.canAddOption}};
}

struct TaskSpec {
  // Independent of the task's row. The tap test uses ids 11 and 12 for rows 0 and 1, so sending
  // the row in place of the id would be noticed.
  int id = 0;
  std::string text;
  std::int64_t doneBy = 0;  // a user; 0: not done
};

// The two rights are separate: canMark is whether our own taps may change a task, and
// othersCanMark is whether the list is shared, which also decides if the names of those who
// completed tasks are shown.
Json checklistContent(std::vector<TaskSpec> tasks, bool othersCanMark, bool canMark) {
  Json list = Json::array();
  for (const TaskSpec& t : tasks) {
    // One field drives both halves of the done state: a doneBy of 0 gives a null completer and
    // date 0, any other value gives that user and one fixed date. A task can therefore not be half
    // done.
    list.push_back({{"@type", "checklistTask"},
                    {"id", t.id},
                    {"text", si::formattedText(t.text)},
                    {"completed_by", t.doneBy ? si::messageSenderUser(t.doneBy) : Json(nullptr)},
                    {"completion_date", t.doneBy ? localTime(9, 12, 0) : 0}});
  }
  return {{"@type", "messageChecklist"},
          {"list",
           {{"@type", "checklist"},
            {"title", si::formattedText("Before the trip")},
            {"tasks", list},
            {"others_can_add_tasks", false},
            {"can_add_tasks", false},
            {"others_can_mark_tasks_as_done", othersCanMark},
            {"can_mark_tasks_as_done", canMark}}}};
}

struct InvoiceSpec {
  // Counted in the currency's smallest unit: 1999 is shown as 19.99 for USD, while 500 stays 500
  // for JPY, which has no smaller unit.
  std::int64_t amount = 0;
  std::string currency;
  bool test = false;
  // Id of the receipt's message; 0 means not paid. The tests use 5 just to have a value other than
  // 0.
  std::int64_t receipt = 0;
  bool photo = false;
};

// Title, description and start parameter are the same for every invoice; the spec sets the amount,
// currency, test mark, receipt and photo. Without a photo the product's photo is null.
Json invoiceContent(const InvoiceSpec& shape) {
  Json photo = nullptr;
  if (shape.photo) {
    Json size = {{"@type", "photoSize"}, {"type", "x"},   {"photo", si::file({.id = 2300001, .size = 50'000})},
                 {"width", 800},         {"height", 500}, {"progressive_sizes", Json::array()}};
    photo = {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array({size})}};
  }
  return {{"@type", "messageInvoice"},
          {"product_info",
           {{"@type", "productInfo"},
            {"title", "Concert ticket"},
            {"description", si::formattedText("Row 5, seat 12. Doors open at 19:00.")},
            {"photo", photo}}},
          {"currency", shape.currency},
          {"total_amount", shape.amount},
          {"start_parameter", "ticket"},
          {"is_test", shape.test},
          {"need_shipping_address", false},
          {"receipt_message_id", shape.receipt},
          {"paid_media", nullptr},
          {"paid_media_caption", nullptr}};
}

// One row with one button. Its text is fixed and has nothing to do with the invoice's amount; what
// counts for the invoice view is the button's type, which replaces the view's own "pay".
Json buyKeyboard() {
  Json button = {{"@type", "inlineKeyboardButton"},
                 {"text", "Pay 5 USD"},
                 {"icon_custom_emoji_id", "0"},
                 {"style", {{"@type", "buttonStyleDefault"}}},
                 {"type", {{"@type", "inlineKeyboardButtonTypeBuy"}}}};
  return {{"@type", "replyMarkupInlineKeyboard"}, {"rows", Json::array({Json::array({button})})}};
}

// ---- the window ---------------------------------------------------------------------------------

// What a flow was opened with: the routes, in order.
using Opened = test::RouteLog;

// A group of the home fixture holding the test's own messages, the chat screen on it in English
// and a notice host for guard's errors.
struct ContentWindow : ChatWindow {
  SnackBarHost* snacks = nullptr;
  std::int64_t chat = 0;
  std::int64_t peer = 0;
  // Goes up by one with each message added, so the messages are dated in the order in which they
  // were added.
  int minute = 0;

  // Routes and other overrides go to the base class, so they have to be chosen before the window
  // exists. Strings are set to English because the tests compare shown text; a test in another
  // language sets its own after construction and before open().
  explicit ContentWindow(std::vector<Override> extra = {}) : ChatWindow(std::move(extra)) {
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    scope->setStrings(Strings(QStringLiteral("en")));
    chat = pickChat("chatTypeBasicGroup");
    peer = person(0);
  }
  // Appends a message and returns its id, which comes from the number of messages the chat already
  // holds plus one. Ids stay unique as long as messages are only appended. A message is incoming,
  // from peer, unless mine is set; the side also matters for pixel checks, which compare bubbles
  // of the same side.
  std::int64_t add(Json content, bool mine = false, Json markup = nullptr) {
    const std::int64_t id = serverId(static_cast<std::int64_t>(history.messages[chat].size()) + 1);
    Json m = si::message({.id = id,
                          .chatId = chat,
                          .senderUserId = mine ? home.myId() : peer,
                          .date = localTime(10, 9, minute++),
                          .isOutgoing = mine,
                          .content = std::move(content)});
    // A null markup, which is the default, leaves the message as si::message built it.
    if (!markup.is_null()) m["reply_markup"] = std::move(markup);
    history.messages[chat].push_back(std::move(m));
    return id;
  }
  // The history goes in before the screen is created, so the screen finds the messages at once.
  // The default size is tall to give several bubbles room; tests with many messages pass a taller
  // one.
  ChatScreen* open(QSize size = {480, 1400}) {
    installHistory();
    ChatScreen* screen = openScreen(chat, size);
    settle(4);
    return screen;
  }
  // TDLib's update of a message's content, as the chat history receives it.
  void updateContent(std::int64_t messageId, Json content) {
    // The update goes to the account alone and history.messages keeps the old content, so this is
    // meant for changes after open().
    test::StandInAccounts::apply(*account, {{"@type", "updateMessageContent"},
                                            {"chat_id", chat},
                                            {"message_id", messageId},
                                            {"new_content", std::move(content)}});
    settle(2);
  }
  // Collects the votes sent since the window was made, in the order they were sent. Nothing is
  // cleared between calls, so tests check the size first and then index the newest answer. An
  // empty inner list is a vote taken back.
  std::vector<std::vector<int>> answers() const {
    std::vector<std::vector<int>> out;
    for (const auto& r : td.standIn().requests(0, "setPollAnswer"))
      out.push_back(r.request["option_ids"].get<std::vector<int>>());
    return out;
  }
};

// Emits the list's signal directly instead of sending a mouse event. The point is in the same
// coordinates that clickAt gets, rounded to whole pixels.
void rightClickAt(ChatScreen* screen, QPointF at) { Q_EMIT screen->list()->customContextMenuRequested(at.toPoint()); }

// Taps option `position` of the poll of `messageId`.
void tapOption(ContentWindow& w, ChatScreen* screen, std::int64_t messageId, int position) {
  // The view is looked up at each tap, because rows grow once results show and old rectangles
  // would then miss. rowRect is relative to the view, hence the box's corner is added. A failed
  // ASSERT returns from this helper only: the failure is recorded, but the calling test runs on.
  const auto [poll, box] = viewOf<PollView>(screen, messageId, /*scroll=*/true);
  ASSERT_NE(poll, nullptr);
  clickAt(screen, box.topLeft() + poll->rowRect(position).center());
  w.settle(2);
}

// ---- polls --------------------------------------------------------------------------------------

// Results (percentages and bars) show once any option is chosen or the poll is closed; the label
// says which kind of poll it is.
TEST(Polls, ResultsShowOnceAnOptionIsChosenOrThePollIsClosed) {
  struct Case {
    const char* name;
    PollSpec poll;
    bool results;
    const char* label;
  };
  // The closed poll has no chosen option, so its results can come only from being closed; the
  // voted one is open, so its results come only from the choice. The quiz keeps the label of an
  // anonymous poll.
  const std::vector<Case> cases = {
      {"open, nobody voted", {.options = {{"Park"}, {"Cafe"}}, .total = 0}, false, "Anonymous poll"},
      {"open, voted", {.options = {{"Park", 60, true, 3}, {"Cafe", 40, false, 2}}, .total = 5}, true, "Anonymous poll"},
      {"closed, never voted",
       {.options = {{"Park", 50}, {"Cafe", 50}}, .total = 4, .closed = true},
       true,
       "Final results"},
      {"public", {.options = {{"Park"}, {"Cafe"}}, .anonymous = false}, false, "Public poll"},
      {"quiz, like any poll",
       {.options = {{"Park", 100, true, 1}, {"Cafe"}}, .total = 1, .quiz = true},
       true,
       "Anonymous poll"},
  };
  ContentWindow w;
  std::vector<std::int64_t> ids;
  for (const Case& c : cases) ids.push_back(w.add(pollContent(c.poll)));
  ChatScreen* screen = w.open();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto [poll, box] = viewOf<PollView>(screen, ids[i], /*scroll=*/true);
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->showsResults(), cases[i].results);
    EXPECT_EQ(poll->label(), QString::fromLatin1(cases[i].label));
    EXPECT_DOUBLE_EQ(poll->size().width(), PollView::kWidth);
  }
}

// Without results a row is one line high; with them the bar adds its height under the row.
TEST(Polls, OnlyResultsDrawBars) {
  ContentWindow w;
  const std::int64_t open = w.add(pollContent({.options = {{"Park"}, {"Cafe"}}}));
  const std::int64_t voted = w.add(pollContent({.options = {{"Park", 100, true, 1}, {"Cafe"}}, .total = 1}));
  ChatScreen* screen = w.open();
  // Both boxes are used against one grab below, so they have to hold for the same scroll position.
  // Keep the two polls small enough that finding the second does not move the list.
  const auto [a, boxA] = viewOf<PollView>(screen, open, /*scroll=*/true);
  const auto [b, boxB] = viewOf<PollView>(screen, voted, /*scroll=*/true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_GT(b->rowRect(0).height(), a->rowRect(0).height());
  // The full option's bar is filled: the bar's middle is not the bubble just above it.
  const QImage shot = screen->list()->viewport()->grab().toImage();
  // The samples lie 8 and 12 pixels above the row's bottom edge, so the bar has to cover the first
  // and end below the second: with a bottom at 300 they are y 292 and 288. Option 0 has 100
  // percent, so the fill reaches the middle of the row. View coordinates match image pixels only
  // at a device pixel ratio of 1.
  const QRectF rowB = b->rowRect(0).translated(boxB.topLeft());
  const int x = static_cast<int>(rowB.center().x());
  const QColor bar = shot.pixelColor(x, static_cast<int>(rowB.bottom() - 8));
  const QColor above = shot.pixelColor(x, static_cast<int>(rowB.bottom() - 12));
  EXPECT_NE(bar, above);
  // The unvoted poll's second row is the bubble all the way under its text.
  const QRectF rowA = a->rowRect(1).translated(boxA.topLeft());
  // The sample near the right edge is compared with the other poll's bubble colour, which works
  // because both messages are incoming and so have the same kind of bubble.
  EXPECT_EQ(shot.pixelColor(static_cast<int>(rowA.right() - 4), static_cast<int>(rowA.bottom() - 3)), above);
}

// Each tap sends the whole answer: a single-answer poll takes its vote back or moves it; a
// multiple-answer one adds or removes one option.
TEST(Polls, ATapSendsTheWholeAnswer) {
  struct Case {
    const char* name;
    bool multiple;
    // What the message shows before the tap, by position; expected is then the full list that must
    // be sent, not the change. With {true, true, false} and a tap on 0, only position 1 is left,
    // so {1} goes out.
    std::vector<bool> chosen;
    int tap;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"single: tap the chosen one", false, {true, false, false}, 0, {}},
      {"single: tap another", false, {true, false, false}, 2, {2}},
      {"single: first vote", false, {false, false, false}, 1, {1}},
      {"multiple: A chosen, tap B", true, {true, false, false}, 1, {0, 1}},
      {"multiple: A and B chosen, tap A", true, {true, true, false}, 0, {1}},
  };
  // Every case gets a window of its own, since answers() keeps growing and exactly one request is
  // expected per case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentWindow w;
    w.td.standIn().on("setPollAnswer").answer(si::ok());
    PollSpec shape{.multiple = c.multiple};
    int total = 0;
    for (std::size_t i = 0; i < c.chosen.size(); ++i) {
      shape.options.push_back({"Option " + std::to_string(i), c.chosen[i] ? 50 : 0, c.chosen[i], c.chosen[i] ? 1 : 0});
      // Adds 1 for a chosen option and 0 otherwise, matching the single voter given to each chosen
      // one.
      total += c.chosen[i];
    }
    shape.total = total;
    const std::int64_t id = w.add(pollContent(shape));
    ChatScreen* screen = w.open();
    tapOption(w, screen, id, c.tap);
    ASSERT_EQ(w.answers().size(), 1u);
    EXPECT_EQ(w.answers()[0], c.expected);
    const auto request = w.td.standIn().lastRequest("setPollAnswer");
    EXPECT_EQ(int64Of(request->request["chat_id"]), w.chat);
    EXPECT_EQ(int64Of(request->request["message_id"]), id);
  }
}

// Two taps before TDLib's update: the second builds on the first, so A's vote is not dropped.
// An update that shows only the first answer while the second is on its way keeps both; once
// the message shows the answer sent, taps follow the message again.
TEST(Polls, FastTapsDoNotLoseVotes) {
  ContentWindow w;
  // Requests stay unanswered until reply() is called, which gives the test control over the moment
  // between a tap and its outcome.
  w.td.standIn().on("setPollAnswer").hold();
  PollSpec shape{.options = {{"Tea"}, {"Coffee"}, {"Juice"}}, .multiple = true};
  const std::int64_t id = w.add(pollContent(shape));
  ChatScreen* screen = w.open();
  tapOption(w, screen, id, 0);
  tapOption(w, screen, id, 1);
  // The message still shows nothing chosen at the second tap. Built on the message alone, that tap
  // would have sent {1}; {0, 1} proves it started from the answer on its way.
  ASSERT_EQ(w.answers(), (std::vector<std::vector<int>>{{0}, {0, 1}}));

  // The first request's outcome arrives: the message shows [A] while [A, B] is still running.
  const auto held = w.td.standIn().requests(0, "setPollAnswer");
  // requests() still returns those already answered, so index 0 is the first tap here and 1 and 2
  // are the later two further down.
  w.td.standIn().reply(held[0], si::ok());
  PollSpec first = shape;
  first.options[0] = {"Tea", 100, true, 1};
  first.total = 1;
  w.updateContent(id, pollContent(first));
  // At this tap the message shows {0} while {0, 1} is still waiting. Starting from the message
  // would give {0, 2} and lose the vote for Coffee.
  tapOption(w, screen, id, 2);
  ASSERT_EQ(w.answers().size(), 3u);
  EXPECT_EQ(w.answers()[2], (std::vector<int>{0, 1, 2}));

  // Everything answered and shown: the next tap builds on the message.
  for (std::size_t i = 1; i < 3; ++i) w.td.standIn().reply(w.td.standIn().requests(0, "setPollAnswer")[i], si::ok());
  // One voter who chose all three options, hence a total of 1 with three votes; the percentages
  // add up to 100. Tapping position 1 after this takes Coffee out and leaves {0, 2}.
  PollSpec all = shape;
  all.options = {{"Tea", 34, true, 1}, {"Coffee", 33, true, 1}, {"Juice", 33, true, 1}};
  all.total = 1;
  w.updateContent(id, pollContent(all));
  tapOption(w, screen, id, 1);
  ASSERT_EQ(w.answers().size(), 4u);
  EXPECT_EQ(w.answers()[3], (std::vector<int>{0, 2}));
}

// A refused vote is shown by guard, and the next tap builds on the message, not on the answer
// that failed.
TEST(Polls, AFailedVoteShowsTheErrorAndFollowsTheMessage) {
  ContentWindow w;
  w.td.standIn().on("setPollAnswer").fail(400, "MESSAGE_POLL_CLOSED");
  const std::int64_t id = w.add(pollContent({.options = {{"Tea"}, {"Coffee"}}, .multiple = true}));
  ChatScreen* screen = w.open();
  tapOption(w, screen, id, 0);
  w.settle(2);
  // Checks that some message is shown, not its wording.
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
  const auto [poll, box] = viewOf<PollView>(screen, id, /*scroll=*/true);
  ASSERT_NE(poll, nullptr);
  EXPECT_FALSE(poll->showsResults());  // as the message says
  // The failed answer has to be forgotten. Were it kept, the next tap on option 0 would count as
  // taking the vote back and send an empty list instead of {0}.
  EXPECT_FALSE(delegateOf(screen)->media().pollAnswers().pending(id));
  tapOption(w, screen, id, 0);
  ASSERT_EQ(w.answers().size(), 2u);
  EXPECT_EQ(w.answers()[1], std::vector<int>{0});
}

// A closed poll takes no vote, but a long press (or right click) on a row still opens the
// option's menu, when the program has one.
TEST(Polls, AClosedPollTakesNoVoteButItsOptionMenuOpens) {
  // Declared before the window here and in the other tests, so the log is destroyed after the
  // window whose routes write to it.
  Opened opened;
  ContentWindow w({opened.flow<routes::chat::PollOptionMenu>()});
  w.td.standIn().on("setPollAnswer").answer(si::ok());
  const std::int64_t id =
      w.add(pollContent({.options = {{"Park", 50, false, 2}, {"Cafe", 50, false, 2}}, .total = 4, .closed = true}));
  ChatScreen* screen = w.open();
  tapOption(w, screen, id, 1);
  EXPECT_TRUE(w.answers().empty());
  const auto [poll, box] = viewOf<PollView>(screen, id, /*scroll=*/true);
  ASSERT_NE(poll, nullptr);
  rightClickAt(screen, box.topLeft() + poll->rowRect(1).center());
  w.settle(2);
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_NE(opened.at<routes::chat::PollOptionMenu>(0), nullptr);
  // Row 1 is used rather than row 0, so an option index left at zero would not pass.
  EXPECT_EQ(opened.at<routes::chat::PollOptionMenu>(0)->option, 1);
  EXPECT_EQ(opened.at<routes::chat::PollOptionMenu>(0)->message, MessageId(id));
}

// "poll_view_votes" needs voters that can be listed, at least one vote and the voters screen;
// "poll_add_option" needs the right, an open poll and the screen that adds one.
TEST(Polls, TheFooterOffersOnlyWhatCanBeOpened) {
  struct Case {
    const char* name;
    PollSpec poll;
    bool screens;
    bool voters;
    bool add;
  };
  // Each refusal has one condition turned off: no votes, voters that cannot be listed, a closed
  // poll, or no routes although every right is there. All five polls are anonymous by the spec's
  // default, and "votes" still offers the voters, so the footer goes by can_get_voters and not by
  // is_anonymous.
  const std::vector<Case> cases = {
      {"no votes yet",
       {.options = {{"A"}, {"B"}}, .total = 0, .canGetVoters = true, .canAddOption = true},
       true,
       false,
       true},
      {"votes", {.options = {{"A", 100, true, 3}, {"B"}}, .total = 3, .canGetVoters = true}, true, true, false},
      {"anonymous voters",
       {.options = {{"A", 100, true, 3}, {"B"}}, .total = 3, .canGetVoters = false},
       true,
       false,
       false},
      {"closed", {.options = {{"A"}, {"B"}}, .closed = true, .canAddOption = true}, true, false, false},
      {"no screens registered",
       {.options = {{"A", 100, true, 3}, {"B"}}, .total = 3, .canGetVoters = true, .canAddOption = true},
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened opened;
    std::vector<Override> extra;
    if (c.screens) {
      extra.push_back(opened.flow<routes::chat::PollVoters>());
      extra.push_back(opened.flow<routes::chat::AddPollOption>());
    } else {
      // The chat screen registers both: taken out again, as in a program without them.
      extra.push_back(withoutRoute<routes::chat::PollVoters>());
      extra.push_back(withoutRoute<routes::chat::AddPollOption>());
    }
    ContentWindow w(std::move(extra));
    const std::int64_t id = w.add(pollContent(c.poll));
    ChatScreen* screen = w.open();
    const auto [poll, box] = viewOf<PollView>(screen, id, /*scroll=*/true);
    ASSERT_NE(poll, nullptr);
    // A button that is not offered has an empty rectangle; there is no separate flag for it.
    EXPECT_EQ(!poll->votersButton().isEmpty(), c.voters);
    EXPECT_EQ(!poll->addOptionButton().isEmpty(), c.add);
    if (c.voters) {
      clickAt(screen, box.topLeft() + poll->votersButton().center());
      w.settle(2);
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened.names()[0], QString::fromLatin1(routes::chat::PollVoters::kName));
    }
  }
}

// The votes line takes the language's plural: 1 голос, 3 голоса, 5 голосов.
TEST(Polls, TheVotesLineTakesThePlural) {
  ContentWindow w;
  // Replaces the English set by the constructor, before the screen is opened.
  w.scope->setStrings(Strings(QStringLiteral("ru")));
  // The form follows the last digit, except for numbers ending in 11 to 14: 21 goes with 1, but 12
  // goes with 5 and not with 2 or 3. These two cases catch a rule that looks at the size or at the
  // last digit alone.
  const std::vector<std::pair<int, const char*>> cases = {
      {1, "1 голос"}, {3, "3 голоса"}, {5, "5 голосов"}, {21, "21 голос"}, {12, "12 голосов"}};
  std::vector<std::int64_t> ids;
  for (const auto& [n, text] : cases) ids.push_back(w.add(pollContent({.options = {{"A", 100, true, n}}, .total = n})));
  ChatScreen* screen = w.open();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto [poll, box] = viewOf<PollView>(screen, ids[i], /*scroll=*/true);
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->footerText(), QString::fromUtf8(cases[i].second));
  }
}

// ---- checklists ---------------------------------------------------------------------------------

TEST(Checklists, ProgressCountsTheDoneTasks) {
  ContentWindow w;
  const std::int64_t someone = w.person(1);
  const std::int64_t all = w.add(checklistContent({{1, "Tickets", someone}, {2, "Passport", someone}}, true, true));
  const std::int64_t half =
      w.add(checklistContent({{1, "Tickets", someone}, {2, "Passport"}, {3, "Hotel"}}, true, true));
  // The first task is done here too, so the name is left out because of othersCanMark being false
  // and not for want of a completer.
  const std::int64_t mine = w.add(checklistContent({{1, "Tickets", someone}, {2, "Passport"}}, false, true), true);
  ChatScreen* screen = w.open();
  EXPECT_EQ(viewOf<ChecklistView>(screen, all, /*scroll=*/true).first->progress(), QStringLiteral("2 of 2 done"));
  const auto [view, box] = viewOf<ChecklistView>(screen, half, /*scroll=*/true);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->progress(), QStringLiteral("1 of 3 done"));
  EXPECT_TRUE(view->showsCompleter(0));
  EXPECT_FALSE(view->showsCompleter(1));
  // Nobody else marks tasks in this one: no names.
  EXPECT_FALSE(viewOf<ChecklistView>(screen, mine, /*scroll=*/true).first->showsCompleter(0));
}

// A tap marks an undone task done and a done one not done; without the right rows ignore taps.
TEST(Checklists, ATapMarksOneTask) {
  struct Case {
    const char* name;
    bool canMark;
    int row;
    std::vector<int> done;
    std::vector<int> notDone;
  };
  // Row 0 is the done task with id 11 and row 1 the undone one with id 12. The request has a list
  // for each direction, and both are checked, so a tap that filled the wrong one or both would
  // fail.
  const std::vector<Case> cases = {
      {"undone task", true, 1, {12}, {}},
      {"done task", true, 0, {}, {11}},
      {"no right", false, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentWindow w;
    w.td.standIn().on("markChecklistTasksAsDone").answer(si::ok());
    const std::int64_t id = w.add(checklistContent({{11, "Tickets", w.person(1)}, {12, "Passport"}}, true, c.canMark));
    ChatScreen* screen = w.open();
    const auto [view, box] = viewOf<ChecklistView>(screen, id, /*scroll=*/true);
    ASSERT_NE(view, nullptr);
    clickAt(screen, box.topLeft() + view->rowRect(c.row).center());
    w.settle(2);
    const auto requests = w.td.standIn().requests(0, "markChecklistTasksAsDone");
    if (!c.canMark) {
      EXPECT_TRUE(requests.empty());
      continue;
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request["marked_as_done_task_ids"].get<std::vector<int>>(), c.done);
    EXPECT_EQ(requests[0].request["marked_as_not_done_task_ids"].get<std::vector<int>>(), c.notDone);
  }
}

// ---- invoices -----------------------------------------------------------------------------------

// The amount in the currency's own digits, "TEST" after a test invoice's, and "pay" unless the
// invoice was paid or its keyboard has a Buy button.
TEST(Invoices, AmountTestMarkAndPayButton) {
  struct Case {
    const char* name;
    InvoiceSpec invoice;
    bool buyButton;
    const char* amount;
    bool pay;
  };
  // The digits depend on the currency: 12345 has three for KWD and gives 12.345, 150000 has two
  // for UZS and gives 1500.00, and XTR has none and takes a star in place of a code. "paid" and
  // "buy button" repeat the dollars case with one thing changed, so that change alone removes
  // "pay".
  const std::vector<Case> cases = {
      {"dollars", {.amount = 1999, .currency = "USD"}, false, "19.99 USD", true},
      {"sum, two digits", {.amount = 150000, .currency = "UZS"}, false, "1500.00 UZS", true},
      {"stars", {.amount = 50, .currency = "XTR"}, false, "50 \u2B50", true},
      {"yen, no digits", {.amount = 500, .currency = "JPY"}, false, "500 JPY", true},
      {"dinar, three digits", {.amount = 12345, .currency = "KWD"}, false, "12.345 KWD", true},
      {"paid", {.amount = 1999, .currency = "USD", .receipt = 5}, false, "19.99 USD", false},
      {"buy button", {.amount = 1999, .currency = "USD"}, true, "19.99 USD", false},
      {"test, with photo", {.amount = 1999, .currency = "USD", .test = true, .photo = true}, false, "19.99 USD", true},
  };
  Opened opened;
  ContentWindow w({opened.flow<routes::payments::PayInvoice>()});
  std::vector<std::int64_t> ids;
  for (const Case& c : cases)
    ids.push_back(w.add(invoiceContent(c.invoice), false, c.buyButton ? buyKeyboard() : Json()));
  // Taller than the default to make room for eight invoices, one of them with a photo.
  ChatScreen* screen = w.open(QSize(480, 3200));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto [view, box] = viewOf<InvoiceView>(screen, ids[i], /*scroll=*/true);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->amount(), QString::fromUtf8(cases[i].amount));
    EXPECT_EQ(!view->payButton().isEmpty(), cases[i].pay);
    EXPECT_EQ(view->testLabel(), cases[i].invoice.test ? QStringLiteral("TEST") : QString());
    EXPECT_EQ(!view->photoRect().isEmpty(), cases[i].invoice.photo);
    if (cases[i].invoice.photo) {
      // Scaled to a width of 260, the 800 by 500 picture would be 162.5 high, so the expected 160
      // is a size the view sets and not the picture's exact ratio.
      EXPECT_EQ(view->photoRect().size(), QSizeF(260, 160));
    }
  }
  // Looked up again because the loop has scrolled on to the last invoice, and a click needs the
  // box at the present scroll position.
  const auto [first, box] = viewOf<InvoiceView>(screen, ids[0], /*scroll=*/true);
  clickAt(screen, box.topLeft() + first->payButton().center());
  w.settle(2);
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_NE(opened.at<routes::payments::PayInvoice>(0), nullptr);
  EXPECT_EQ(opened.at<routes::payments::PayInvoice>(0)->message, MessageId(ids[0]));
}

// Until a payment flow is registered there is no "pay" button to press.
TEST(Invoices, NoPayButtonWithoutAPaymentFlow) {
  // A program without the payment destination (the chat screen's table has one).
  ContentWindow w({withoutRoute<routes::payments::PayInvoice>()});
  // The same invoice as the "dollars" case above, which does have the button; the route taken out
  // is what makes the difference.
  const std::int64_t id = w.add(invoiceContent({.amount = 1999, .currency = "USD"}));
  ChatScreen* screen = w.open();
  const auto [view, box] = viewOf<InvoiceView>(screen, id, /*scroll=*/true);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->payButton().isEmpty());
}

// ---- pictures -----------------------------------------------------------------------------------

// The fixture chat of polls, a checklist and invoices in every language, brightness and width,
// drawn for a person to look at ($NORVEL_PNG_DIR, else /tmp/norvel_content_pictures). The views
// keep their 260 at every width.
TEST(ContentPictures, PollsChecklistsAndInvoices) {
  QString dir = qEnvironmentVariable("NORVEL_PNG_DIR");
  if (dir.isEmpty()) dir = QDir::temp().filePath(QStringLiteral("norvel_content_pictures"));
  // renderPng is given only a size and a name, so the folder is passed on through the environment.
  // The setting lasts for the rest of the process.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // Three languages, two widths and two brightnesses make 12 pictures, each from a window of its
  // own.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 2600), QSize(1200, 2600)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // Gives names such as polls_uz_light_480. Only the width is in the name, so two sizes of
        // equal width would write to the same name.
        const QString name = QStringLiteral("polls_%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(size.width());
        SCOPED_TRACE(name.toStdString());
        Opened opened;
        // The routes are registered so that the footer and "pay" buttons can appear in the
        // pictures; nothing here opens them.
        ContentWindow w({opened.flow<routes::chat::PollVoters>(),
                         opened.flow<routes::chat::AddPollOption>(),
                         opened.flow<routes::payments::PayInvoice>()});
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // The theme goes both to the scope and to the window, and before open(), so the screen is
        // built with it.
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        w.add(pollContent({.question = "Where shall we meet on Saturday?",
                           .options = {{"At the park by the river"}, {"At the cafe"}, {"At home"}},
                           .canAddOption = true}));
        // Sent as our own, to have an outgoing bubble in the picture, with one option long enough
        // to show how a row copes with much text. Its id is kept for the width check at the end.
        const std::int64_t voted = w.add(
            pollContent({.question = "Which days suit you?",
                         .options = {{"Monday", 43, true, 3},
                                     {"Wednesday, if the meeting room on the third floor is free in the afternoon", 29,
                                      true, 2},
                                     {"Friday", 28, false, 2}},
                         .total = 5,
                         .anonymous = false,
                         .multiple = true,
                         .canGetVoters = true}),
            true);
        w.add(pollContent({.question = "What is the capital of Uzbekistan?",
                           .options = {{"Samarkand", 0, false, 0}, {"Tashkent", 100, false, 3}, {"Bukhara"}},
                           .total = 3,
                           .closed = true,
                           .quiz = true}));
        w.add(pollContent({.question = "One vote?", .options = {{"Yes", 100, true, 1}, {"No"}}, .total = 1}));
        w.add(checklistContent({{1, "Book the tickets", w.person(1)},
                                {2, "Renew the passport", w.person(2)},
                                {3, "Find a hotel near the old city"},
                                {4, "Pack"}},
                               true, true));
        w.add(invoiceContent({.amount = 1999, .currency = "USD", .photo = true}));
        w.add(invoiceContent({.amount = 150000, .currency = "UZS", .test = true}), true);
        w.add(invoiceContent({.amount = 50, .currency = "XTR", .receipt = 5}));
        ChatScreen* screen = w.open(size);
        // Starts the picture at the top of the list. The lookup of the voted poll below may
        // scroll, which is why it comes after rendering.
        screen->list()->scrollToTop();
        w.settle(2);
        const QImage image = renderPng(w.window.get(), size, name);
        ASSERT_FALSE(image.isNull());
        const auto [poll, box] = viewOf<PollView>(screen, voted, /*scroll=*/true);
        ASSERT_NE(poll, nullptr);
        EXPECT_DOUBLE_EQ(box.width(), PollView::kWidth);
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
