// Bot keyboards against the stand-in: the reply keyboard's layout and presses by kind, the inline
// keyboard under a bubble, callback answers, login buttons, switch-inline buttons, what a bot's
// link may launch, and Stars invoices. Pickers and the position are fakes.
#include "app/features/chat/bot_keyboard.h"

#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/forward_picker_screen.h"
#include "app/features/chat/message_list_view.h"
#include "app/features/links/link_services.h"
#include "app/features/messages/message_media.h"
#include "app/routes/chat.h"
#include "app/routes/contacts.h"
#include "app/routes/home.h"
#include "app/state/actions/payment_actions.h"
#include "app/state/link_policy.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/theme_style.h"
#include "chat_window.h"
#include "fixtures/bot_fixture.h"
#include "support/render_png.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QNmeaPositionInfoSource>
#include <QPushButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using fixtures::BotFixture;

// What the window's link services were asked to launch.
struct Launches {
  // Addresses in the order they were launched; a refused one never gets here.
  std::vector<QUrl> urls;
  // Starts from the default services and replaces just the launch, so the rest behaves as usual.
  // The launch reports success without opening anything. It holds a pointer to this object, which
  // therefore has to stay in place as long as the services are used.
  Override provider() {
    LinkServices services = defaultLinkServices();
    services.launch = [this](QWidget*, const QUrl& address, LaunchMode) {
      urls.push_back(address);
      return true;
    };
    return linkServicesProvider.overrideWithValue(services);
  }
};

// A picker destination that gives `id` (nothing when 0) and counts its openings.
struct Picker {
  std::int64_t id = 0;
  int opened = 0;
  template <typename Route>
  Override provider() {
    // The opening is counted before the answer is given, so a picker that gives nothing still
    // counts as opened. With no co_await inside, the answer is ready as soon as the coroutine
    // runs.
    return overrideRoute<Route>([this](RouteRequest<Route>) -> QCoro::Task<std::optional<std::int64_t>> {
      ++opened;
      if (id == 0) co_return std::nullopt;
      co_return id;
    });
  }
};

// A chat window on a private chat with a bot, where everything that would leave the chat is
// replaced: launched links, the two pickers and the opening of another chat are recorded here. The
// usual order is to set answers, add messages, open the chat, press, and then read the records or
// the request log.
struct BotWindow : ChatWindow {
  Launches launches;
  Picker users;
  Picker chats;
  SnackBarHost* snacks = nullptr;
  std::int64_t chat = 0;
  std::int64_t bot = 0;
  ChatScreen* screen = nullptr;
  // Chats that were asked to open through the home route, in order. No second chat screen is built
  // for them.
  std::vector<std::int64_t> opened;

  BotWindow() : ChatWindow(overrides()) {
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    std::tie(chat, bot) = privateChat(true);
    td.standIn().on("deleteChatReplyMarkup").answer(si::ok());
    td.standIn().on("setChatDraftMessage").answer(si::ok());
    // Answered by a function and not by a fixed reply, because the message returned must be in the
    // chat the request named. It comes back as pending, as a message just sent does.
    td.standIn().handle("sendMessage", [this](int, const Json& r) -> std::optional<Json> {
      return si::message({.id = 1,
                          .chatId = int64Of(r["chat_id"]),
                          .senderUserId = home.myId(),
                          .isOutgoing = true,
                          .sendingState = {{"@type", "messageSendingStatePending"}, {"sending_id", 0}}});
    });
  }
  std::vector<Override> overrides() {
    return {launches.provider(), users.provider<routes::contacts::PickUser>(), chats.provider<routes::chat::PickChat>(),
            overrideRoute<routes::home::OpenChat>(
                [this](RouteRequest<routes::home::OpenChat> request) -> QCoro::Task<void> {
                  opened.push_back(request.route.chat.value());
                  co_return;
                })};
  }

  // The chat with a message carrying `markup`; a reply keyboard is the chat's keyboard.
  Json addMessage(std::int64_t id, Json markup, Json content = nullptr) {
    // With no content given, the message keeps its text "Choose". The same JSON goes into the
    // history and back to the caller, so the message a test presses on is the one the chat shows.
    // Add messages before opening the chat, since the two open methods install the history.
    Json m = si::message({.id = id, .chatId = chat, .senderUserId = bot, .text = "Choose"});
    if (!content.is_null()) m["content"] = std::move(content);
    m["reply_markup"] = std::move(markup);
    history.messages[chat].push_back(m);
    return m;
  }
  // The keyboard comes through its own update, sent after the screen has opened, and carries the
  // whole message and not just its id. The panel is therefore shown by a change to an open chat.
  ChatScreen* openWithKeyboard(const Json& keyboardMessage) {
    installHistory();
    screen = openScreen(chat);
    test::StandInAccounts::apply(
        *account, {{"@type", "updateChatReplyMarkup"}, {"chat_id", chat}, {"reply_markup_message", keyboardMessage}});
    settle(3);
    return screen;
  }
  ChatScreen* openPlain() {
    installHistory();
    screen = openScreen(chat);
    settle(3);
    return screen;
  }
  // Turns the fixture's JSON into the typed object the app's code takes. JSON of another type
  // gives null.
  ChatHistory::MessagePtr messageOf(const Json& json) const {
    return std::dynamic_pointer_cast<const td_api::Message>(td_api::ConvertExtensions::toTdObject(json));
  }
  // Counts from the start of the window, so a test that expects a second request compares with 2
  // and not with 1.
  int count(const std::string& type) const { return int(td.standIn().requests(0, type).size()); }
  // The dialog on top, if any.
  QWidget* dialog() const { return navigator->topIsModal() ? navigator->top() : nullptr; }
  // Looks for the button by object name first, and otherwise takes the string's translation and
  // compares it with the button texts, so it works in any of the languages. False means that no
  // dialog is up or that it has no such button; asserting on the result therefore also checks that
  // the dialog came.
  bool answerDialog(const char* button) {
    QWidget* top = dialog();
    if (top == nullptr) return false;
    auto* b = top->findChild<QPushButton*>(QString::fromLatin1(button));
    if (b == nullptr) {
      for (QPushButton* any : top->findChildren<QPushButton*>()) {
        if (any->text() == scope->strings().t(QString::fromLatin1(button))) b = any;
      }
    }
    if (b == nullptr) return false;
    b->click();
    settle(3);
    return true;
  }
  // Handles one inline button of `message` as a press does, to its end.
  void pressInline(const ChatHistory::MessagePtr& message, const Json& button) {
    auto parsed =
        std::dynamic_pointer_cast<const td_api::InlineKeyboardButton>(td_api::ConvertExtensions::toTdObject(button));
    presses.press(screen, account, message, 0, parsed);
    settle(3);
  }
  InlineKeyboardPresses presses;
};

Json callbackAnswer(const std::string& text, bool alert, const std::string& url) {
  return {{"@type", "callbackQueryAnswer"}, {"text", text}, {"show_alert", alert}, {"url", url}};
}

// Sets the type last, so it holds whatever the fields contain. Without fields the result is an
// object with nothing but its type.
Json typed(const std::string& type, Json fields = Json::object()) {
  Json t = std::move(fields);
  t["@type"] = type;
  return t;
}

TEST(BotKeyboard, AThreeLineTextShowsTwoLinesAndAnEllipsisInBothKeyboards) {
  const std::string longText = "One line of text that goes on\nand on over a second line\nand a third line at the end";
  BotWindow w;
  // The two flags after the rows are resize and one-time, in that order.
  const Json reply =
      w.addMessage(serverId(3), BotFixture::replyKeyboard({{BotFixture::keyButton(longText)}}, true, false));
  ChatScreen* screen = w.openWithKeyboard(reply);
  ASSERT_TRUE(screen->keyboardPanel()->isVisible());
  const QStringList keyLines = ReplyKeyboardPanel::keyLines(screen->keyboardPanel()->buttons().at(0));
  ASSERT_EQ(keyLines.size(), 2);
  EXPECT_TRUE(keyLines[1].endsWith(QChar(0x2026))) << keyLines.join(u'|').toStdString();

  const auto markup = std::dynamic_pointer_cast<const td_api::ReplyMarkupInlineKeyboard>(
      td_api::ConvertExtensions::toTdObject(BotFixture::inlineKeyboard(
          {{BotFixture::inlineButton(longText, typed("inlineKeyboardButtonTypeCallback", {{"data", ""}}))}})));
  ASSERT_NE(markup, nullptr);
  // Lays the keys out directly at a width of 260, without a list or a bubble, so the lines can be
  // read from the view.
  const InlineKeyboardView view(*markup, 260, w.scope->theme());
  ASSERT_EQ(view.keys().size(), 1u);
  ASSERT_EQ(view.keys()[0].lines.size(), 2);
  EXPECT_TRUE(view.keys()[0].lines[1].endsWith(QChar(0x2026)));
  EXPECT_GE(view.keys()[0].rect.height(), InlineKeyboardView::kMinHeight);
}

// A keyboard that does not ask to be resized stops at kMaxHeight, while one that does may grow
// past it up to its share of the window. The nine rows have to be taller than kMaxHeight together,
// or neither branch would reach its limit.
TEST(BotKeyboard, TheReplyKeyboardIsCappedByTheWindowAndUnlessResizedBy280) {
  for (const bool resize : {false, true}) {
    BotWindow w;
    std::vector<std::vector<Json>> rows;
    for (int i = 0; i < 9; ++i) rows.push_back({BotFixture::keyButton("Key " + std::to_string(i))});
    const Json reply = w.addMessage(serverId(3), BotFixture::replyKeyboard(rows, resize, false));
    ChatScreen* screen = w.openWithKeyboard(reply);
    ASSERT_TRUE(screen->keyboardPanel()->isVisible());
    const int height = screen->keyboardPanel()->height();
    if (resize) {
      EXPECT_GT(height, ReplyKeyboardPanel::kMaxHeight);
      EXPECT_LE(height, int(800 * ReplyKeyboardPanel::kMaxShare));
    } else {
      EXPECT_EQ(height, ReplyKeyboardPanel::kMaxHeight);
    }
    // The cap limits the panel, not the keys: however many rows there are, no key may be squeezed
    // below its normal height.
    for (QAbstractButton* key : screen->keyboardPanel()->buttons())
      EXPECT_GE(key->height(), ReplyKeyboardPanel::kKeyHeight);
  }
}

// Runs one press per row of the table: show a one-time keyboard with a single key, click it,
// answer the confirmation if there is one, then check what was sent, what was shared and whether
// the keyboard went.
TEST(BotKeyboard, ReplyKeysDoWhatTheirKindAsks) {
  struct Case {
    const char* type;
    const char* answer;   // the confirmation's button: "confirm", "cancel" or "" for none
    std::int64_t picked;  // what the picker gives
    const char* sent;     // the content sent, "" for nothing
    const char* shared;   // the sharing request, "" for none
    bool removed;         // the one-time keyboard went (and deleteChatReplyMarkup)
  };
  // Declining differs by kind. A refused phone number sends nothing but still removes the one-time
  // keyboard, while a refused location keeps it on screen.
  const Case cases[] = {
      {"keyboardButtonTypeText", "", 0, "inputMessageText", "", true},
      {"keyboardButtonTypeRequestPoll", "", 0, "inputMessageText", "", true},
      {"keyboardButtonTypeRequestPhoneNumber", "cancel", 0, "", "", true},
      {"keyboardButtonTypeRequestPhoneNumber", "confirm", 0, "inputMessageContact", "", true},
      {"keyboardButtonTypeRequestLocation", "cancel", 0, "", "", false},
      {"keyboardButtonTypeRequestLocation", "confirm", 0, "inputMessageLocation", "", true},
      {"keyboardButtonTypeRequestChat", "", -100777, "", "shareChatWithBot", true},
  };
  // One fix in Tashkent, simulated.
  const QByteArray nmea =
      "$GPRMC,123519,A,4118.600,N,06916.800,E,000.0,000.0,161226,,,A*77\r\n"
      "$GPGGA,123519,4118.600,N,06916.800,E,1,08,0.9,455.0,M,0.0,M,,*70\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.answer + " " + std::to_string(c.picked));
    BotWindow w;
    // Both pickers give the same id, so the table needs one column for them; the key's kind
    // decides which one is opened.
    w.users.id = c.picked;
    w.chats.id = c.picked;
    Json type = typed(c.type);
    if (std::string(c.type) == "keyboardButtonTypeRequestUsers") {
      type = typed(c.type, {{"id", 5},
                            {"restrict_user_is_bot", false},
                            {"user_is_bot", false},
                            {"restrict_user_is_premium", false},
                            {"user_is_premium", false},
                            {"max_quantity", 1},
                            {"request_name", false},
                            {"request_username", false},
                            {"request_photo", false}});
    } else if (std::string(c.type) == "keyboardButtonTypeRequestChat") {
      // A request for a chat needs its full set of fields. All restrictions are off, so the id the
      // picker gives is accepted as it is.
      type = typed(c.type, {{"id", 6},
                            {"chat_is_channel", false},
                            {"restrict_chat_is_forum", false},
                            {"chat_is_forum", false},
                            {"restrict_chat_has_username", false},
                            {"chat_has_username", false},
                            {"chat_is_created", false},
                            {"user_administrator_rights", nullptr},
                            {"bot_administrator_rights", nullptr},
                            {"bot_is_member", false},
                            {"request_title", false},
                            {"request_username", false},
                            {"request_photo", false}});
    }
    Json key = BotFixture::keyButton("Press me");
    key["type"] = type;
    const Json reply = w.addMessage(serverId(3), BotFixture::replyKeyboard({{key}}, true, true));
    ChatScreen* screen = w.openWithKeyboard(reply);
    ASSERT_TRUE(screen->keyboardPanel()->isVisible());
    // The panel asks for a position source when it needs one, so it gets a function that builds a
    // source. The recorded sentences are captured by value and copied into each new buffer.
    screen->keyboardPanel()->setPositionSource([nmea]() -> std::unique_ptr<QGeoPositionInfoSource> {
      auto* buffer = new QBuffer;
      buffer->setData(nmea);
      buffer->open(QIODevice::ReadOnly);
      // Simulation mode plays back recorded sentences from the buffer in place of a live receiver.
      auto source = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
      source->setDevice(buffer);
      // The source does not own the device it is given. Making the buffer its child frees both
      // together and keeps the buffer alive as long as it is read.
      buffer->setParent(source.get());
      source->setUpdateInterval(10);
      return source;
    });
    screen->keyboardPanel()->buttons().at(0)->click();
    w.settle(3);
    if (*c.answer != '\0') {
      ASSERT_TRUE(w.answerDialog(c.answer));
      // The simulated source reads its file on its own timer.
      for (int i = 0; i < 40 && std::string(c.sent) == "inputMessageLocation" && w.count("sendMessage") == 0; ++i) {
        // Waits in real time for at most 40 rounds of 25 ms, about a second, and stops at the
        // first message sent. For the other kinds the loop's condition is false from the start, so
        // they do not wait.
        QTest::qWait(25);
        w.settle(1);
      }
    }
    const auto sent = w.td.standIn().requests(0, "sendMessage");
    if (*c.sent == '\0') {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      const Json content = sent[0].request["input_message_content"];
      EXPECT_EQ(content["@type"], c.sent);
      if (std::string(c.sent) == "inputMessageText") {
        // A text key sends its own label as the message. The poll key ends the same way here.
        EXPECT_EQ(content["text"]["text"], "Press me");
      }
      if (std::string(c.sent) == "inputMessageContact") {
        EXPECT_EQ(int64Of(content["contact"]["user_id"]), w.home.myId());
      }
      if (std::string(c.sent) == "inputMessageLocation") {
        // NMEA packs degrees and minutes together: 4118.600 is 41 degrees and 18.6 minutes, and 41
        // + 18.6 / 60 = 41.31. Likewise 06916.800 gives 69 + 16.8 / 60 = 69.28.
        EXPECT_NEAR(content["location"]["latitude"].get<double>(), 41.31, 0.001);
        EXPECT_NEAR(content["location"]["longitude"].get<double>(), 69.28, 0.001);
      }
    }
    if (*c.shared != '\0') {
      const auto shared = w.td.standIn().requests(0, c.shared);
      ASSERT_EQ(shared.size(), 1u);
      const Json& r = shared[0].request;
      EXPECT_EQ(int64Of(r["source"]["chat_id"]), w.chat);
      EXPECT_EQ(int64Of(r["source"]["message_id"]), serverId(3));
      // With only_check set, TDLib would just test whether the chat may be shared, so it must be
      // false for the share to happen.
      EXPECT_FALSE(r["only_check"].get<bool>());
      if (std::string(c.shared) == "shareUsersWithBot") {
        EXPECT_EQ(int64Of(r["button_id"]), 5);
        ASSERT_EQ(r["shared_user_ids"].size(), 1u);
        EXPECT_EQ(int64Of(r["shared_user_ids"][0]), c.picked);
      } else {
        EXPECT_EQ(int64Of(r["button_id"]), 6);
        EXPECT_EQ(int64Of(r["shared_chat_id"]), c.picked);
      }
    }
    // The server request and the hidden panel go together: either the keyboard was removed in both
    // places or in neither.
    EXPECT_EQ(w.count("deleteChatReplyMarkup"), c.removed ? 1 : 0);
    EXPECT_EQ(screen->keyboardPanel()->isVisible(), !c.removed);
  }
}

// A request-users key offers only the people its request allows (bots or not, premium or not;
// never the user themself), shares the one picked and removes the one-time keyboard; backing
// out shares nothing and keeps it.
TEST(BotKeyboard, ARequestUsersKeyOffersOnlyTheUsersItsRequestAllows) {
  // The bot and premium values count only when their restrict flag is set. In "anyone" both are
  // false and unrestricted, so bots and people with Premium are offered too.
  const struct {
    const char* what;
    bool restrictBot;
    bool bot;
    bool restrictPremium;
    bool premium;
    bool pick;
  } cases[] = {
      {"people", true, false, false, false, true},
      {"bots", true, true, false, false, true},
      {"premium people", true, false, true, true, false},
      {"anyone", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BotWindow w;
    Json key = BotFixture::keyButton("Share a person");
    key["type"] = typed("keyboardButtonTypeRequestUsers", {{"id", 5},
                                                           {"restrict_user_is_bot", c.restrictBot},
                                                           {"user_is_bot", c.bot},
                                                           {"restrict_user_is_premium", c.restrictPremium},
                                                           {"user_is_premium", c.premium},
                                                           {"max_quantity", 1},
                                                           {"request_name", false},
                                                           {"request_username", false},
                                                           {"request_photo", false}});
    const Json reply = w.addMessage(serverId(3), BotFixture::replyKeyboard({{key}}, true, true));
    ChatScreen* screen = w.openWithKeyboard(reply);
    // One person of the list has Premium.
    const std::int64_t premiumUser = w.privateChat(false).second;
    ASSERT_NE(premiumUser, 0);
    for (const Json& user : w.home.script().users) {
      if (int64Of(user["id"]) != premiumUser) continue;
      // Changes a copy and applies it as an update, so the script's own user stays as it was and
      // the account learns of Premium the way it would from the network.
      Json premium = user;
      premium["is_premium"] = true;
      test::StandInAccounts::apply(*w.account, {{"@type", "updateUser"}, {"user", premium}});
    }
    w.settle(2);
    screen->keyboardPanel()->buttons().at(0)->click();
    w.settle(3);
    // The filtered list is a different screen from the plain user picker. If the key went through
    // the picker route, this cast would give null and the fake's counter would rise.
    auto* picker = dynamic_cast<ForwardPickerScreen*>(w.navigator->top());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(w.users.opened, 0) << "not the unfiltered chooser";
    const std::vector<std::int64_t> shown = picker->shownChats();
    ASSERT_FALSE(shown.empty());
    // The picker lists chats while the request speaks of users, so each chat is resolved to its
    // person first. A group or a channel has none and fails the check.
    for (const std::int64_t id : shown) {
      const auto chat = w.account->chats.value(id);
      ASSERT_NE(chat, nullptr);
      const auto user = w.account->privateUser(*chat);
      ASSERT_NE(user, nullptr) << id << " is no person";
      EXPECT_NE(user->id, w.home.myId());
      if (c.restrictBot) {
        EXPECT_EQ(isBot(*user), c.bot) << id;
      }
      if (c.restrictPremium) {
        EXPECT_EQ(user->isPremium, c.premium) << id;
      }
    }
    // The bot's own chat is a handy probe. It is missing for "people" and "premium people", which
    // exclude bots, and present for "bots" and "anyone".
    const bool botShown = std::find(shown.begin(), shown.end(), w.chat) != shown.end();
    EXPECT_EQ(botShown, !c.restrictBot || c.bot) << "the keyboard's own bot";
    if (!c.pick) {
      // Closing the picker stands for backing out. Nothing is shared, so the one-time keyboard has
      // not been used up and stays.
      Navigator::close(picker);
      w.settle(3);
      EXPECT_EQ(w.count("shareUsersWithBot"), 0);
      EXPECT_EQ(w.count("deleteChatReplyMarkup"), 0);
      EXPECT_TRUE(screen->keyboardPanel()->isVisible());
      continue;
    }
    const std::int64_t chosen = shown.front();
    // The request must carry the user's id, which is looked up from the chosen chat and not
    // assumed to equal the chat's id.
    const std::int64_t person = w.account->privateUser(*w.account->chats.value(chosen))->id;
    w.td.standIn().on("shareUsersWithBot").answer(si::ok());
    ASSERT_TRUE(picker->clickChat(chosen));
    w.settle(3);
    const auto shared = w.td.standIn().requests(0, "shareUsersWithBot");
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(int64Of(shared[0].request["button_id"]), 5);
    EXPECT_EQ(int64Of(shared[0].request["source"]["message_id"]), serverId(3));
    ASSERT_EQ(shared[0].request["shared_user_ids"].size(), 1u);
    EXPECT_EQ(int64Of(shared[0].request["shared_user_ids"][0]), person);
    EXPECT_EQ(w.count("deleteChatReplyMarkup"), 1);
  }
}

// The rules of a request-users key, one user at a time.
TEST(UserMatchesRequest, FollowsEachRestrictionAndNeverTheUserThemself) {
  td_api::KeyboardButtonTypeRequestUsers request;
  // Makes a user of one of three types. Bot is tested first, so the deleted flag has an effect
  // only when bot is false.
  const auto user = [](std::int64_t id, bool bot, bool premium, bool deleted = false) {
    td_api::User u;
    u.id = id;
    u.isPremium = premium;
    if (bot) {
      u.type = std::make_shared<td_api::UserTypeBot>();
    } else if (deleted) {
      u.type = std::make_shared<td_api::UserTypeDeleted>();
    } else {
      u.type = std::make_shared<td_api::UserTypeRegular>();
    }
    return u;
  };
  // Each row gives the four request fields, a user and the expected answer. The third row
  // restricts nothing and still fails, because its user has the id passed as the user's own; the
  // fourth fails because the account is deleted.
  const struct {
    bool restrictBot, bot, restrictPremium, premium;
    td_api::User user;
    bool matches;
  } cases[] = {
      {false, false, false, false, user(7, false, false), true},
      {false, false, false, false, user(7, true, true), true},
      {false, false, false, false, user(1, false, false), false},  // the user themself
      {false, false, false, false, user(7, false, false, true), false},
      {true, false, false, false, user(7, true, false), false},
      {true, true, false, false, user(7, true, false), true},
      {true, true, false, false, user(7, false, false), false},
      {false, false, true, true, user(7, false, false), false},
      {false, false, true, true, user(7, false, true), true},
      {false, false, true, false, user(7, false, true), false},
  };
  int i = 0;
  for (const auto& c : cases) {
    // The request object is shared by all rows, so all four fields are set each time and nothing
    // is left over from the row before.
    request.restrictUserIsBot = c.restrictBot;
    request.userIsBot = c.bot;
    request.restrictUserIsPremium = c.restrictPremium;
    request.userIsPremium = c.premium;
    // The last argument is the user's own id. With 1 there, the users with id 7 are judged by the
    // restrictions and their type alone.
    EXPECT_EQ(userMatchesRequest(request, c.user, 1), c.matches) << "case " << i;
    ++i;
  }
}

// Presses a key the way the list does, by a point inside the bubble. It covers finding the
// keyboard's place, passing the data on unchanged, and ignoring a second press while the first
// still waits.
TEST(BotKeyboard, AKeyOfTheInlineKeyboardUnderTheBubbleIsPressedFromTheList) {
  BotWindow w;
  const Json message = w.addMessage(
      serverId(4),
      BotFixture::inlineKeyboard(
          {{BotFixture::inlineButton("Like", typed("inlineKeyboardButtonTypeCallback", {{"data", "bGlrZQ=="}})),
            BotFixture::inlineButton("Site",
                                     typed("inlineKeyboardButtonTypeUrl", {{"url", "https://example.org"}}))}}));
  // Holding the answer leaves the first press unfinished until reply() is called below; with an
  // immediate answer there would be no busy time to press in.
  w.td.standIn().on("getCallbackQueryAnswer").hold();
  ChatScreen* screen = w.openPlain();
  MessageListView* list = screen->list();
  auto* delegate = static_cast<ChatMessageDelegate*>(list->itemDelegate());
  QModelIndex index;
  // Asks the delegate about each row, since only a message with an inline keyboard gives one. If
  // several rows had one, the last would be used; here a single message has it.
  for (int r = 0; r < list->model()->rowCount(); ++r) {
    QRectF where;
    if (delegate->keyboardOf(list->model()->index(r, 0), list->viewport()->width(), list, &where))
      index = list->model()->index(r, 0);
  }
  ASSERT_TRUE(index.isValid());
  QRectF where;
  const InlineKeyboardView* keyboard = delegate->keyboardOf(index, list->viewport()->width(), list, &where);
  ASSERT_NE(keyboard, nullptr);
  ASSERT_EQ(keyboard->keys().size(), 2u);
  // A key that leads to an address carries an arrow, which sets it apart from a callback key.
  EXPECT_EQ(keyboard->keys()[1].glyph, InlineKeyboardView::Glyph::Arrow);
  const QRect row = list->visualRect(index);
  // Adds three offsets: the row in the viewport, the keyboard in the row and the key in the
  // keyboard. With a row at (0, 600), a keyboard at (12, 40) and a key centred on (60, 18), the
  // point is (72, 658).
  const QPoint at = row.topLeft() + (where.topLeft() + keyboard->keys()[0].rect.center()).toPoint();
  ASSERT_TRUE(delegate->tap(index, row, at, list));
  w.settle(2);
  // A second press while the first is handled does nothing.
  ASSERT_TRUE(delegate->tap(index, row, at, list));
  w.settle(2);
  // Both taps returned true, as both hit the key, but one request went out. A tap that hits a busy
  // key is taken and then dropped.
  const auto asked = w.td.standIn().requests(0, "getCallbackQueryAnswer");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].request["payload"]["@type"], "callbackQueryPayloadData");
  EXPECT_EQ(asked[0].request["payload"]["data"], "bGlrZQ==");
  // A press is tracked by chat, message and the key's index, so the other key of the same message
  // is a separate entry.
  EXPECT_TRUE(delegate->keyboardPresses().busy({w.chat, serverId(4), 0}));
  w.td.standIn().reply(asked[0], callbackAnswer("Saved", false, ""));
  w.settle(3);
  // The press ends with the answer, and the key can be pressed again.
  EXPECT_FALSE(delegate->keyboardPresses().busy({w.chat, serverId(4), 0}));
  EXPECT_EQ(w.snacks->currentText(), QStringLiteral("Saved"));
}

TEST(BotKeyboard, CallbackAnswersOpenTheirLinkShowTheirTextOrNothing) {
  struct Case {
    Json answer;
    bool launched;
    const char* toast;
    bool dialog;  // an alert or the risky-link warning
  };
  // A link takes effect even when a text comes with it. Without a link, the alert flag decides
  // between a dialog and a toast, and an answer with neither text nor link shows nothing.
  const Case cases[] = {
      {callbackAnswer("Also a text", false, "https://example.org/game"), true, "", false},
      {callbackAnswer("", false, "https://blocked.example/x"), false, "", true},
      {callbackAnswer("Saved", false, ""), false, "Saved", false},
      {callbackAnswer("Really saved", true, ""), false, "", true},
      {callbackAnswer("", false, ""), false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    BotWindow w;
    // Puts the domain into this window's link policy, so the second case raises a warning and
    // launches nothing. The policy belongs to the window's container and is set anew for each
    // case.
    w.container->notifier(linkPolicyProvider).addDomain(QStringLiteral("blocked.example"), true);
    const Json message = w.addMessage(serverId(4), BotFixture::inlineKeyboard({}));
    w.td.standIn().on("getCallbackQueryAnswer").answer(c.answer);
    w.openPlain();
    w.pressInline(w.messageOf(message),
                  BotFixture::inlineButton("Go", typed("inlineKeyboardButtonTypeCallback", {{"data", "eA=="}})));
    EXPECT_EQ(w.launches.urls.size(), c.launched ? 1u : 0u);
    EXPECT_EQ(w.dialog() != nullptr, c.dialog);
    // The toast is compared for the cases that name one; the others are told apart by the launch
    // and the dialog.
    if (*c.toast != '\0') {
      EXPECT_EQ(w.snacks->currentText(), QString::fromUtf8(c.toast));
    }
  }
}

TEST(BotKeyboard, ALinkOfABotLaunchesOnlyWebMailAndPhoneAddresses) {
  struct Case {
    const char* url;
    bool launched;
    bool refused;  // the "link_risk_scheme" toast
    bool router;   // handed to the link router
  };
  // An address without a scheme, such as example.org/b, is treated as a web address. A tg: address
  // is neither launched nor refused here but goes to the app's own router.
  const Case cases[] = {
      {"file:///etc/passwd", false, true, false}, {"smb://x/share", false, true, false},
      {"myapp://a", false, true, false},          {"mailto:ann@example.org", true, false, false},
      {"tel:+998901234567", true, false, false},  {"https://example.org/a", true, false, false},
      {"example.org/b", true, false, false},      {"tg://resolve?domain=shop", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    BotWindow w;
    // Switching the policy off keeps its question out of the way, so permitted addresses launch at
    // once. It also shows that the refusal of a scheme does not depend on that setting.
    w.container->notifier(linkPolicyProvider).setEnabled(false);
    // The router's lookup is made to fail, so the tg: case ends there; the test needs only to see
    // that the question was asked.
    w.td.standIn().on("getInternalLinkType").fail(400, "Not an internal link");
    w.openPlain();
    spawn(openButtonUrl(w.screen, QString::fromUtf8(c.url), false), "test link");
    w.settle(4);
    EXPECT_EQ(w.launches.urls.size(), c.launched ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(w.snacks->currentText(), w.scope->strings().t(u"link_risk_scheme"));
    }
    // Compares both ways: a web address must not ask the router any more than a tg: address may
    // skip it.
    EXPECT_EQ(w.count("getInternalLinkType") > 0, c.router);
  }
}

// The login dialog leads to one of two addresses. Confirming fetches a signed one and opens it
// directly, while cancelling falls back to the button's plain address, which needs a confirmation
// of its own.
TEST(BotKeyboard, ALoginButtonAsksForWriteAccessOnlyWhenTheBotDoes) {
  struct Case {
    bool writeAccess;
    const char* answer;
  };
  for (const Case c : {Case{false, "confirm"}, Case{true, "confirm"}, Case{false, "cancel"}}) {
    SCOPED_TRACE(std::to_string(c.writeAccess) + c.answer);
    BotWindow w;
    const Json message = w.addMessage(serverId(4), BotFixture::inlineKeyboard({}));
    w.td.standIn()
        .on("getLoginUrlInfo")
        .answer({{"@type", "loginUrlInfoRequestConfirmation"},
                 {"url", "https://example.org/login"},
                 {"domain", "example.org"},
                 {"bot_user_id", w.bot},
                 {"request_write_access", c.writeAccess},
                 {"request_phone_number", false}});
    w.td.standIn().on("getLoginUrl").answer({{"@type", "httpUrl"}, {"url", "https://example.org/signed"}});
    w.openPlain();
    w.pressInline(w.messageOf(message),
                  BotFixture::inlineButton(
                      "Sign in", typed("inlineKeyboardButtonTypeLoginUrl",
                                       {{"url", "https://example.org/button"}, {"id", 9}, {"forward_text", ""}})));
    QWidget* dialog = w.dialog();
    ASSERT_NE(dialog, nullptr);
    // The box exists only when the bot asks to write, so its absence is part of the check.
    EXPECT_EQ(dialog->findChild<QCheckBox*>(QStringLiteral("login_url_write")) != nullptr, c.writeAccess);
    const bool confirmed = std::string(c.answer) == "confirm";
    ASSERT_TRUE(w.answerDialog(confirmed ? "login_url_confirm" : "cancel"));
    if (confirmed) {
      const auto asked = w.td.standIn().requests(0, "getLoginUrl");
      ASSERT_EQ(asked.size(), 1u);
      // The test never touches the box, yet expects true when it is shown, so it has to start
      // ticked. With no box the answer must be false.
      EXPECT_EQ(asked[0].request["allow_write_access"].get<bool>(), c.writeAccess);
      EXPECT_EQ(int64Of(asked[0].request["button_id"]), 9);
      ASSERT_EQ(w.launches.urls.size(), 1u) << "the signed address opens without the question";
      EXPECT_EQ(w.launches.urls[0].toString(), QStringLiteral("https://example.org/signed"));
    } else {
      EXPECT_EQ(w.count("getLoginUrl"), 0);
      // The button's own address, with the question.
      ASSERT_NE(w.dialog(), nullptr);
      // This is the second dialog, the question about the link. The first one was closed by
      // cancel, and no signed address was asked for.
      ASSERT_TRUE(w.answerDialog("confirm"));
      ASSERT_EQ(w.launches.urls.size(), 1u);
      EXPECT_EQ(w.launches.urls[0].toString(), QStringLiteral("https://example.org/button"));
    }
  }
}

// Runs the four combinations of target and username. The query is written as the bot's username
// followed by the text, so a bot without a username has nothing to write, whichever target is
// chosen.
TEST(BotKeyboard, ASwitchInlineButtonWritesTheBotsQueryHereOrAsAnotherChatsDraft) {
  for (const bool current : {true, false}) {
    for (const bool username : {true, false}) {
      SCOPED_TRACE(std::to_string(current) + std::to_string(username));
      BotWindow w;
      Json user = BotFixture::botUser(w.bot, "Shop", username ? "shop_bot" : "", false);
      // An empty name would still leave a usernames object behind; null is how a user without one
      // is described.
      if (!username) user["usernames"] = nullptr;
      test::StandInAccounts::apply(*w.account, si::updateUser(user));
      w.chats.id = -100555;
      const Json message = w.addMessage(serverId(4), BotFixture::inlineKeyboard({}));
      w.openPlain();
      QString inserted;
      // Takes the text that would go into the input field, so the case for this chat can be
      // checked without one. It must be set before the press.
      w.presses.setOnInsertText([&inserted](const QString& text) { inserted = text; });
      Json types = Json::object();
      types["@type"] = "targetChatTypes";
      types["allow_user_chats"] = true;
      types["allow_bot_chats"] = true;
      types["allow_group_chats"] = true;
      types["allow_channel_chats"] = false;
      Json chosen = Json::object();
      chosen["@type"] = "targetChatChosen";
      chosen["types"] = types;
      const Json target = current ? typed("targetChatCurrent") : chosen;
      w.pressInline(w.messageOf(message),
                    BotFixture::inlineButton("Find", typed("inlineKeyboardButtonTypeSwitchInline",
                                                           {{"query", "cats"}, {"target_chat", target}})));
      if (!username) {
        // Neither path may have begun: no text inserted, no picker opened and no draft written.
        EXPECT_TRUE(inserted.isEmpty());
        EXPECT_EQ(w.chats.opened, 0);
        EXPECT_EQ(w.count("setChatDraftMessage"), 0);
        continue;
      }
      if (current) {
        EXPECT_EQ(inserted, QStringLiteral("@shop_bot cats"));
        // The query for this chat goes straight into the field, so no chat has to be picked.
        EXPECT_EQ(w.chats.opened, 0);
      } else {
        // For another chat, the picker gives -100555, the query is saved there as a draft, and
        // then that chat is opened. The text reaches the other chat through the draft and not
        // through the insert callback.
        const auto drafts = w.td.standIn().requests(0, "setChatDraftMessage");
        ASSERT_EQ(drafts.size(), 1u);
        EXPECT_EQ(int64Of(drafts[0].request["chat_id"]), -100555);
        EXPECT_EQ(drafts[0].request["draft_message"]["content"]["text"]["text"], "@shop_bot cats");
        ASSERT_EQ(w.opened.size(), 1u);
        EXPECT_EQ(w.opened[0], -100555);
      }
    }
  }
}

TEST(BotKeyboard, AStarsInvoiceIsConfirmedAndPaidAndAVerificationAddressOnlyOverHttps) {
  struct Case {
    Json result;
    const char* outcome;
    std::size_t launched;
    const char* toast;
  };
  // Success gives "paid". Without success, a verification address means "pending", even when its
  // scheme is refused and a toast appears in place of the launch, and no address at all means
  // "failed".
  const Case cases[] = {
      {{{"@type", "paymentResult"}, {"success", true}, {"verification_url", ""}}, "paid", 0, "payment_done"},
      {{{"@type", "paymentResult"}, {"success", false}, {"verification_url", "https://pay.example/3ds"}},
       "pending",
       1,
       ""},
      {{{"@type", "paymentResult"}, {"success", false}, {"verification_url", "file:///tmp/x"}},
       "pending",
       0,
       "link_risk_scheme"},
      {{{"@type", "paymentResult"}, {"success", false}, {"verification_url", ""}}, "failed", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result.dump());
    BotWindow w;
    // The fixture supplies the payment form for message 42, with the id 77 and the price of 50
    // that are checked below; the table varies just the result of paying.
    BotFixture().install(w.td.standIn());
    w.td.standIn().on("sendPaymentForm").answer(c.result);
    w.openPlain();
    QString outcome;
    // The window and the result pointer are passed as parameters and not captured. The lambda is
    // gone once this statement ends, and captures would go with it, while parameters are copied
    // into the coroutine and outlive its waits.
    spawn(
        [](BotWindow* win, QString* out) -> QCoro::Task<void> {
          *out = co_await payInvoice(win->screen, win->account, win->chat, 42);
        }(&w, &outcome),
        "pay");
    w.settle(3);
    QWidget* dialog = w.dialog();
    ASSERT_NE(dialog, nullptr);
    auto* body = dialog->findChild<QLabel*>(QStringLiteral("body"));
    ASSERT_NE(body, nullptr);
    // The price has to be visible before the user agrees to it.
    EXPECT_TRUE(body->text().contains(QStringLiteral("50")));
    ASSERT_TRUE(w.answerDialog("confirm"));
    const auto paid = w.td.standIn().requests(0, "sendPaymentForm");
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(int64Of(paid[0].request["payment_form_id"]), 77);
    EXPECT_EQ(int64Of(paid[0].request["input_invoice"]["message_id"]), 42);
    EXPECT_EQ(outcome, QString::fromLatin1(c.outcome));
    EXPECT_EQ(w.launches.urls.size(), c.launched);
    if (*c.toast != '\0') {
      EXPECT_EQ(w.snacks->currentText(), w.scope->strings().t(QString::fromLatin1(c.toast)));
    }
  }
  // A declined confirmation pays nothing.
  BotWindow w;
  BotFixture().install(w.td.standIn());
  w.openPlain();
  QString outcome;
  spawn(
      [](BotWindow* win, QString* out) -> QCoro::Task<void> {
        *out = co_await payInvoice(win->screen, win->account, win->chat, 42);
      }(&w, &outcome),
      "pay");
  w.settle(3);
  ASSERT_TRUE(w.answerDialog("cancel"));
  // Cancelling is an outcome of its own, distinct from "failed", which needs a payment that was
  // tried.
  EXPECT_EQ(outcome, QStringLiteral("cancelled"));
  EXPECT_EQ(w.count("sendPaymentForm"), 0);
}

// Pay tapped again while the invoice's flow runs starts nothing: two taps before the form came
// and one while its confirmation is up ask for one form and pay once, and every tap gets that
// payment's outcome. While the flow runs the invoice reads as busy; once it ended, a tap starts
// a new flow.
TEST(BotKeyboard, PayTappedAgainWhileTheFlowRunsStartsNothing) {
  BotWindow w;
  BotFixture().install(w.td.standIn());
  w.td.standIn()
      .on("sendPaymentForm")
      .answer({{"@type", "paymentResult"}, {"success", true}, {"verification_url", ""}});
  w.openPlain();
  // Each outcome has its own shared string. The vector may move its elements when a later tap
  // grows it, so a pointer to an element could dangle while an earlier coroutine still waits to
  // write.
  std::vector<std::shared_ptr<QString>> outcomes;
  const auto tap = [&] {
    outcomes.push_back(std::make_shared<QString>());
    spawn(
        [](BotWindow* win, std::shared_ptr<QString> out) -> QCoro::Task<void> {
          *out = co_await payInvoice(win->screen, win->account, win->chat, 42);
        }(&w, outcomes.back()),
        "pay");
  };
  // Nothing settles between these two taps, so the second comes before the first has its form.
  tap();
  tap();
  w.settle(3);
  ASSERT_NE(w.dialog(), nullptr);
  // A running flow is known by account, chat and message, which is how a later tap finds it.
  EXPECT_TRUE(PaymentFlows::running(w.account.get(), w.chat, 42));
  tap();
  w.settle(3);
  EXPECT_EQ(w.count("getPaymentForm"), 1);
  ASSERT_TRUE(w.answerDialog("confirm"));
  w.settle(3);
  // Tells a joined tap from a queued one: a queued tap would bring up its confirmation once the
  // first was answered.
  EXPECT_EQ(w.dialog(), nullptr) << "a second confirmation";
  EXPECT_EQ(w.count("sendPaymentForm"), 1);
  // The three taps all get the result of the one payment, although just one dialog was answered.
  for (const auto& outcome : outcomes) EXPECT_EQ(*outcome, QStringLiteral("paid"));
  EXPECT_FALSE(PaymentFlows::running(w.account.get(), w.chat, 42));
  tap();
  w.settle(3);
  // The count goes from 1 to 2, so the fourth tap asked for a fresh form and did not reuse the
  // finished flow's result.
  EXPECT_EQ(w.count("getPaymentForm"), 2);
  ASSERT_TRUE(w.answerDialog("cancel"));
  EXPECT_EQ(*outcomes.back(), QStringLiteral("cancelled"));
}

// A card invoice from the bot goes through the card flow end to end: the saved order info,
// the shipping option, the second saved card, the confirmation of the whole amount.
TEST(BotKeyboard, ACardInvoiceIsPaidThroughTheCardFlow) {
  BotWindow w;
  BotFixture().install(w.td.standIn());
  w.openPlain();
  QString outcome;
  // The invoice lies in the fixture's shop chat and not in the window's own, so the chat id and
  // the message id both come from the fixture.
  spawn(
      [](BotWindow* win, QString* out) -> QCoro::Task<void> {
        *out =
            co_await payInvoice(win->screen, win->account, BotFixture::shopBotId, BotFixture::shopCardInvoiceMessageId);
      }(&w, &outcome),
      "pay");
  w.settle(3);
  // The first step shows the saved order info. The name is already filled in, so going on without
  // typing is enough.
  auto* name = w.dialog() != nullptr ? w.dialog()->findChild<QLineEdit*>(QStringLiteral("order_name")) : nullptr;
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QStringLiteral("Dilnoza Karimova"));
  ASSERT_TRUE(w.answerDialog("next"));
  // Two choices follow one another, and both dialogs name their rows alike. Rows count from 0, so
  // option1 is the second one: first for shipping, then for the card.
  for (const char* choice : {"the post", "the second card"}) {
    SCOPED_TRACE(choice);
    auto* row = w.dialog() != nullptr ? w.dialog()->findChild<QAbstractButton*>(QStringLiteral("option1")) : nullptr;
    ASSERT_NE(row, nullptr);
    row->click();
    w.settle(3);
  }
  auto* body = w.dialog() != nullptr ? w.dialog()->findChild<QLabel*>(QStringLiteral("body")) : nullptr;
  ASSERT_NE(body, nullptr);
  // The total is read from the last dialog, after the shipping choice, so it can include
  // everything picked so far.
  EXPECT_TRUE(body->text().contains(QStringLiteral("19.50 USD"))) << body->text().toStdString();
  ASSERT_TRUE(w.answerDialog("confirm"));
  EXPECT_EQ(outcome, QStringLiteral("paid"));
  const auto paid = w.td.standIn().requests(0, "sendPaymentForm");
  ASSERT_EQ(paid.size(), 1u);
  // The one payment request gathers what the steps gave: the order info, the chosen shipping
  // option and the chosen card.
  EXPECT_EQ(paid[0].request["order_info_id"], "order_1");
  EXPECT_EQ(paid[0].request["shipping_option_id"], "post");
  EXPECT_EQ(paid[0].request["credentials"]["saved_credentials_id"], "card_humo");
  EXPECT_EQ(int64Of(paid[0].request["input_invoice"]["message_id"]), BotFixture::shopCardInvoiceMessageId);
}

// ---- pictures ---------------------------------------------------------------------------

// The login, password and Stars dialogs a bot's buttons open, in every language, brightness and
// width, drawn to build/bot_keyboard_pictures for a person to look at. The buttons stay inside
// their dialog and their texts fit.
TEST(BotKeyboardPictures, DialogsInEachLanguageBrightnessAndWidth) {
  // A directory set from outside wins. The variable is set for the whole process, so it stays in
  // force for tests that run after this one.
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("bot_keyboard_pictures")).toUtf8());
  }
  // Maps the dialog and its buttons into the window's coordinates, because a button may sit in a
  // nested layout widget and its own geometry would then be relative to that. Text width is
  // measured with the button's font, so a long translation shows up as a failure.
  const auto expectFits = [](QWidget* dialog) {
    const QRect bounds(dialog->mapTo(dialog->window(), QPoint()), dialog->size());
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      // A hidden button may never have been laid out, so its size would say nothing.
      if (!button->isVisible()) continue;
      const QRect box(button->mapTo(dialog->window(), QPoint()), button->size());
      EXPECT_TRUE(bounds.contains(box)) << button->text().toStdString();
      EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width())
          << button->text().toStdString();
    }
  };
  // Twelve combinations with three dialogs each give 36 pictures, named like login_uz_light_420.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const QString name = QStringLiteral("%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      QString::number(size.width()));
        SCOPED_TRACE(name.toStdString());
        BotWindow w;
        BotFixture().install(w.td.standIn());
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        const Json message = w.addMessage(serverId(4), BotFixture::inlineKeyboard({}));
        // The chat's bot sells: the network makes the seller known before it answers the form.
        w.td.standIn()
            .on("getPaymentForm")
            .answer({{"@type", "paymentForm"},
                     {"id", "77"},
                     {"type", {{"@type", "paymentFormTypeStars"}, {"star_count", 50}}},
                     {"seller_bot_user_id", w.bot},
                     {"product_info",
                      {{"@type", "productInfo"},
                       {"title", "Premium sticker pack"},
                       {"description", si::formattedText("Twenty animated cats for every mood.")},
                       {"photo", nullptr}}}});
        w.openPlain();
        w.resize(size);
        w.settle(2);
        // The two buttons below are pressed with different key indexes, so this does not use
        // pressInline, which always presses key 0.
        const auto parse = [](const Json& button) {
          return std::dynamic_pointer_cast<const td_api::InlineKeyboardButton>(
              td_api::ConvertExtensions::toTdObject(button));
        };

        w.presses.press(
            w.screen, w.account, w.messageOf(message), 0,
            parse(BotFixture::inlineButton(
                "Sign in", typed("inlineKeyboardButtonTypeLoginUrl",
                                 {{"url", "https://example.org/button"}, {"id", 9}, {"forward_text", ""}}))));
        w.settle(3);
        ASSERT_NE(w.dialog(), nullptr);
        ASSERT_FALSE(renderPng(w.window.get(), size, QStringLiteral("login_") + name).isNull());
        expectFits(w.dialog());
        ASSERT_TRUE(w.answerDialog("cancel"));
        // Cancelling the login brings up the question about the button's plain address. It is
        // closed as well, or it would still be on top when the next dialog is drawn.
        if (w.dialog() != nullptr) {
          ASSERT_TRUE(w.answerDialog("cancel"));
        }

        // Key 1, so this press has a separate entry from the sign-in press on the same message.
        w.presses.press(w.screen, w.account, w.messageOf(message), 1,
                        parse(BotFixture::inlineButton(
                            "Transfer", typed("inlineKeyboardButtonTypeCallbackWithPassword", {{"data", "eA=="}}))));
        w.settle(3);
        ASSERT_NE(w.dialog(), nullptr);
        ASSERT_FALSE(renderPng(w.window.get(), size, QStringLiteral("password_") + name).isNull());
        expectFits(w.dialog());
        ASSERT_TRUE(w.answerDialog("cancel"));

        QString outcome;
        spawn(
            [](BotWindow* win, QString* out) -> QCoro::Task<void> {
              *out = co_await payInvoice(win->screen, win->account, win->chat, 42);
            }(&w, &outcome),
            "pay");
        w.settle(3);
        ASSERT_NE(w.dialog(), nullptr);
        ASSERT_FALSE(renderPng(w.window.get(), size, QStringLiteral("stars_") + name).isNull());
        expectFits(w.dialog());
        // Closing the dialog also ends the payment coroutine, which writes into a string that
        // lives only as long as this round of the loop.
        ASSERT_TRUE(w.answerDialog("cancel"));
        EXPECT_EQ(outcome, QStringLiteral("cancelled"));
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
