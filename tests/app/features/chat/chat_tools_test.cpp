#include "app/features/chat/call_options.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_menu_actions.h"
#include "app/features/chat/chat_menu_window.h"
#include "app/features/chat/history_import.h"
#include "app/features/chat/location_picker.h"
#include "app/routes/chat.h"
#include "app/widgets/destinations.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>

namespace norvel::testing {
namespace {

// A call is to a user, a chat tool works on a chat: the other kind of id, or a bare number,
// does not compile.
using Account = std::shared_ptr<TelegramAccount>;
// The positive check gives the two below their meaning: were the parameter list to change, they
// would hold for the wrong reason, and this line would fail first.
static_assert(std::is_invocable_v<decltype(&startTelegramCall), QWidget*, UserId, bool>);
static_assert(!std::is_invocable_v<decltype(&startTelegramCall), QWidget*, ChatId, bool>);
// is_invocable looks for implicit conversions, so this holds only while a bare integer does not
// turn into a UserId by itself; callers have to write UserId(user).
static_assert(!std::is_invocable_v<decltype(&startTelegramCall), QWidget*, std::int64_t, bool>);
static_assert(std::is_invocable_v<decltype(&importChatHistory), QWidget*, Account, ChatId>);
static_assert(!std::is_invocable_v<decltype(&importChatHistory), QWidget*, Account, std::int64_t>);
static_assert(!std::is_invocable_v<decltype(&addLocalNote), QWidget*, Account, UserId>);
// The call stands inside decltype and is never run, so the null arguments are harmless; only the
// type the task yields is compared.
static_assert(
    std::is_same_v<decltype(pickLiveLocation(nullptr, nullptr, ChatId()))::value_type, std::optional<MessageId>>);

// Files of the test's own, picked in the order given.
struct PickedFiles {
  // The folder and its files are deleted with this object, so it has to live as long as the import
  // that reads them.
  QTemporaryDir folder;
  QStringList paths;
  QString add(const QString& name, const QByteArray& bytes = "x") {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    paths.append(path);
    return path;
  }
  void install(MenuWindow& w) const {
    // The picker gets its own copy of the list as it is now; a file added after install() would
    // not be picked.
    w.scope->services().handoff.pickFiles = [paths = paths]() -> QCoro::Task<std::optional<QStringList>> {
      co_return paths;
    };
  }
};

// What the import sends for the files chosen: the first ".txt" in any case is the export, every
// other file is attached in the order chosen; the confirmation names the exported chat when
// TDLib found a name; the toasts say what happened.
TEST(HistoryImport, TheFirstTextFileIsTheExportAndTheOthersAreAttachedInOrder) {
  struct Case {
    const char* name;
    QStringList files;
    Json type;        // TDLib's answer to the format check
    int exportIndex;  // -1: no export
    QString toast;    // key of the last toast
    QString body;     // the confirmation's text
  };
  // The two differ in the name alone: with an empty one the confirmation has to drop the name and
  // the blank line after it.
  const Json named = {{"@type", "messageFileTypePrivate"}, {"name", "Ann"}};
  const Json unnamed = {{"@type", "messageFileTypePrivate"}, {"name", ""}};
  const Json unknown = {{"@type", "messageFileTypeUnknown"}};
  // In "two exports" a.txt (index 0) is the export, and b.txt, although a text file too, is
  // attached after photo.jpg. In "media only" the format answer is set but must never be asked
  // for.
  const Case cases[] = {
      {"media only", {"a.jpg", "b.mp4"}, named, -1, "import_need_txt", {}},
      {"capitals", {"photo.jpg", "CHAT.TXT"}, named, 1, "import_done", "Ann\n\nImport it?"},
      {"two exports", {"a.txt", "photo.jpg", "b.txt"}, named, 0, "import_done", "Ann\n\nImport it?"},
      {"no name", {"chat.txt"}, unnamed, 0, "import_done", "Import it?"},
      {"unknown format", {"chat.txt"}, unknown, 0, "import_unknown_format", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWindow w;
    const std::int64_t chat = w.privateChat(false).first;
    w.installHistory();
    w.td.standIn().on("getMessageFileType").answer(c.type);
    w.td.standIn().on("getMessageImportConfirmationText").answer({{"@type", "text"}, {"text", "Import it?"}});
    w.td.standIn().on("importMessages").answer(si::ok());
    PickedFiles files;
    for (const QString& name : c.files) files.add(name);
    files.install(w);
    ChatScreen* screen = w.openScreen(chat);
    const Strings strings = stringsOf(screen);
    auto importing = importChatHistory(screen, w.account, ChatId(chat));
    w.settle(3);
    // Both early ends show a toast and no confirmation, so there is no dialog to check and the
    // case stops here.
    if (c.exportIndex < 0 || c.toast == u"import_unknown_format") {
      EXPECT_EQ(w.snacks->currentText(), strings.t(c.toast));
      // One comparison covers both ends: without a text file the format is not asked at all, while
      // an unknown format is known only because it was asked.
      EXPECT_EQ(w.sent("getMessageFileType").empty(), c.exportIndex < 0);
      EXPECT_TRUE(w.sent("importMessages").empty());
      continue;
    }
    EXPECT_EQ(MenuWindow::titleOf(w.dialog()), strings.t(u"import_history"));
    EXPECT_EQ(MenuWindow::bodyOf(w.dialog()), c.body);
    w.confirmDialog();
    w.settle(3);
    const auto sent = w.sent("importMessages");
    // An assertion that stops the test, since the lines below read sent[0].
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["chat_id"]), chat);
    EXPECT_EQ(sent[0].request["message_file"]["@type"], "inputFileLocal");
    EXPECT_EQ(QString::fromStdString(sent[0].request["message_file"]["path"].get<std::string>()),
              files.paths[c.exportIndex]);
    QStringList attached;
    for (const Json& file : sent[0].request["attached_files"])
      attached.append(QString::fromStdString(file["path"].get<std::string>()));
    // The expected attachments are the picked files less the export, in their order. For
    // "capitals", {photo.jpg, CHAT.TXT} without index 1 leaves photo.jpg; for "no name" the list
    // is empty and the request must carry no attachment.
    QStringList others = files.paths;
    others.removeAt(c.exportIndex);
    EXPECT_EQ(attached, others);
    EXPECT_EQ(w.snacks->currentText(), strings.t(c.toast));
  }
}

// A refused import never claims it was done, and a cancelled confirmation sends nothing.
TEST(HistoryImport, NothingClaimsSuccessAfterARefusalOrACancel) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "refused");
    MenuWindow w;
    const std::int64_t chat = w.privateChat(false).first;
    w.installHistory();
    // A group's answer carries its name in "title", where a private chat's has "name"; the
    // confirmation below must start with it all the same.
    w.td.standIn().on("getMessageFileType").answer({{"@type", "messageFileTypeGroup"}, {"title", "Team"}});
    w.td.standIn().on("getMessageImportConfirmationText").answer({{"@type", "text"}, {"text", "Sure?"}});
    w.td.standIn().on("importMessages").fail(400, "IMPORT_FILE_INVALID");
    PickedFiles files;
    files.add("chat.txt");
    files.install(w);
    ChatScreen* screen = w.openScreen(chat);
    auto importing = importChatHistory(screen, w.account, ChatId(chat));
    w.settle(3);
    EXPECT_EQ(MenuWindow::bodyOf(w.dialog()), "Team\n\nSure?");
    if (cancel) {
      // The refusal set above plays no part here: the import must end before the request that
      // would meet it.
      w.dismiss();
      EXPECT_TRUE(w.sent("importMessages").empty());
      continue;
    }
    w.confirmDialog();
    w.settle(3);
    EXPECT_EQ(w.sent("importMessages").size(), 1u);
    // Only the success text is ruled out; which text a refusal shows is left open.
    EXPECT_NE(w.snacks->currentText(), stringsOf(screen).t(u"import_done"));
  }
}

// The format check reads at most 1024 bytes; a character cut at the end still gives text (its
// cut part a replacement character), shorter files are read whole.
TEST(HistoryImport, TheHeadIsTheFirstBytesAsTextEvenWhenACharacterIsCut) {
  QTemporaryDir folder;
  const QString cut = folder.filePath("cut.txt");
  QFile file(cut);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The 1023 letters fill all but the last byte of the head, so byte 1024 is 0xC3, the first half
  // of the character, and 0xA9 falls outside.
  file.write(QByteArray(1023, 'a') + QByteArray("\xc3\xa9 more"));  // "é" spans bytes 1024 and 1025
  // QFile buffers its writes; closing it puts the bytes on disk before exportHead opens the file
  // for itself.
  file.close();
  const auto head = exportHead(cut);
  ASSERT_TRUE(head.has_value());
  // The size counts UTF-16 units, not bytes: 1023 letters and one replacement character for the
  // lone 0xC3 make 1024.
  EXPECT_EQ(head->size(), 1024);
  EXPECT_EQ(head->back(), QChar(0xFFFD));
  EXPECT_TRUE(head->startsWith(QString(1023, QLatin1Char('a'))));
  const QString small = folder.filePath("small.TXT");
  QFile second(small);
  ASSERT_TRUE(second.open(QIODevice::WriteOnly));
  second.write("Ann: hi");
  second.close();
  EXPECT_EQ(exportHead(small), QStringLiteral("Ann: hi"));
  EXPECT_FALSE(exportHead(folder.filePath("missing.txt")).has_value());
  // The first match in the order given wins, whatever its case, so c.Txt is taken before d.txt.
  EXPECT_EQ(exportFileOf({"/a/b.jpg", "/a/c.Txt", "/a/d.txt"}), QStringLiteral("/a/c.Txt"));
  // A file merely called "txt" has no such ending: the dot is part of what is matched.
  EXPECT_FALSE(exportFileOf({"/a/b.jpg", "/a/txt"}).has_value());
}

// A local note goes out as the user's own silent text; an empty one adds nothing.
TEST(LocalNotes, AnEmptyNoteAddsNothingAndANoteIsTheUsersOwnSilentText) {
  for (const QString& note : {QString(), QStringLiteral("remember the milk")}) {
    SCOPED_TRACE(note.toStdString());
    MenuWindow w;
    const std::int64_t chat = w.privateChat(false).first;
    w.installHistory();
    // The request's answer has to be a message. The chat's first one serves, and a made one stands
    // in when the chat has none; the checks below look at the request, not at this answer.
    w.td.standIn()
        .on("addLocalMessage")
        .answer(w.history.messages[chat].empty() ? si::message({.id = 5, .chatId = chat, .text = "x"})
                                                 : w.history.messages[chat].front());
    ChatScreen* screen = w.openScreen(chat);
    auto adding = onMenu(screen, QStringLiteral("local_note"));
    w.settle(2);
    EXPECT_EQ(MenuWindow::titleOf(w.dialog()), stringsOf(screen).t(u"local_note"));
    w.answerPrompt(note);
    const auto sent = w.sent("addLocalMessage");
    // The prompt is answered in both cases, so an empty note is dropped after the answer and
    // before any request.
    if (note.isEmpty()) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(int64Of(sent[0].request["sender_id"]["user_id"]), w.home.myId());
    // The default of false makes a missing field fail the check, so the silence has to be asked
    // for explicitly.
    EXPECT_TRUE(sent[0].request.value("disable_notification", false));
    EXPECT_EQ(sent[0].request["input_message_content"]["@type"], "inputMessageText");
    EXPECT_EQ(sent[0].request["input_message_content"]["text"]["text"], note.toStdString());
  }
}

// The live locations: at most 50 asked, one row per message, the chosen one jumped to; none
// gives the empty text and no jump.
TEST(LiveLocations, TheChosenLocationIsJumpedToAndNoneSaysSo) {
  for (const bool any : {false, true}) {
    SCOPED_TRACE(any ? "two locations" : "none");
    MenuWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 4, w.person(0));
    w.installHistory();
    std::vector<Json> found;
    // The filled list runs from message 1 up, so these are messages 4 and 2. The one tapped below
    // is the second result, which a jump to the first one would not pass.
    if (any) found = {w.history.messages[chat][3], w.history.messages[chat][1]};
    w.td.standIn().on("searchChatRecentLocationMessages").answer(si::messages(found));
    ChatScreen* screen = w.openScreen(chat);
    auto picking = onMenu(screen, QStringLiteral("live_locations"));
    w.settle(3);
    const auto asked = w.sent("searchChatRecentLocationMessages");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request.value("limit", 0), 50);
    // The sheet opens even when nothing was found; it then holds the empty text in place of rows.
    auto* sheet = w.shown(QStringLiteral("live_locations"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(widgetsOfType<SheetRow>(sheet).size(), any ? 2 : 0);
    EXPECT_EQ(w.shown(QStringLiteral("live_locations_empty")) != nullptr, !any);
    if (!any) {
      w.dismiss();
      EXPECT_FALSE(screen->highlightId().has_value());
      continue;
    }
    // A row is named after its message's id, so the tap picks a message and not a position.
    w.tap(QStringLiteral("location_%1").arg(serverId(2)));
    w.settle(3);
    EXPECT_EQ(screen->highlightId(), MessageId(serverId(2)));
  }
}

// The chat menu's location goes through the picker: a point goes out as a location, a venue as
// a venue; cancelling the picker sends nothing.
TEST(ChatLocation, ThePickersPointOrVenueIsSent) {
  auto venue = std::make_shared<td_api::Venue>();
  venue->location = std::make_shared<td_api::Location>(41.31, 69.24, 0.0);
  venue->title = "Chorsu";
  struct Case {
    const char* name;
    std::optional<LocationChoice> choice;
    const char* sent;  // the content's type, or empty for none
  };
  const Case cases[] = {
      {"a point", LocationChoice{PointChoice{41.3, 69.28}}, "inputMessageLocation"},
      {"a venue", LocationChoice{VenueChoice{venue}}, "inputMessageVenue"},
      {"cancelled", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the place of the picker's route and answers at once with the case's choice; an empty
    // optional is what a cancelled picker gives.
    const auto picker = [choice = c.choice](RouteRequest<routes::chat::LocationPicker>)
        -> QCoro::Task<std::optional<LocationChoice>> { co_return choice; };
    MenuWindow w({overrideRoute<routes::chat::LocationPicker>(picker)});
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 2, w.person(0));
    w.installHistory();
    ChatScreen* screen = w.openScreen(chat);
    // Counted after the screen is open, so that only what the menu's action sends makes the
    // difference.
    const std::size_t before = w.sent("sendMessage").size();
    auto sending = onMenu(screen, QStringLiteral("location"));
    w.settle(3);
    const auto sent = w.sent("sendMessage");
    if (c.sent[0] == '\0') {
      EXPECT_EQ(sent.size(), before);
      continue;
    }
    ASSERT_EQ(sent.size(), before + 1);
    const auto& content = sent.back().request["input_message_content"];
    EXPECT_EQ(content["@type"], c.sent);
    EXPECT_EQ(sent.back().request["chat_id"], chat);
    // Compared as a std::string, because comparing a char pointer with a literal would compare
    // addresses.
    if (std::string(c.sent) == "inputMessageLocation") {
      EXPECT_DOUBLE_EQ(content["location"]["latitude"].get<double>(), 41.3);
    } else {
      // The venue has coordinates of its own, so the title shows that it was not cut down to a
      // bare point.
      EXPECT_EQ(content["venue"]["title"], "Chorsu");
    }
  }
}

// The flags are independent: a user may support video and still forbid calls, which is the first
// case of the test below.
Json fullInfo(bool callable, bool video) {
  return {{"@type", "userFullInfo"},
          {"gift_settings", {{"@type", "giftSettings"}, {"accepted_gift_types", {{"@type", "acceptedGiftTypes"}}}}},
          {"can_be_called", callable},
          {"supports_video_calls", video}};
}

// Calls: a user whose privacy forbids calls is refused also for voice; a user without video
// is refused a video call but gets a voice call; only permitted calls reach the call service.
TEST(CallOptions, PrivacyAndVideoSupportDecideWhetherTheCallStarts) {
  struct Case {
    const char* name;
    bool callable;
    bool video;
    bool askVideo;
    const char16_t* toast;  // null: the call starts
  };
  // The first case asks for voice from a user who supports video, so only the privacy flag can
  // refuse it. The second and third share one user without video and differ only in the kind of
  // call asked for.
  for (const Case& c :
       {Case{"privacy, voice", false, true, false, u"call_privacy_restricted"},
        Case{"no video, video", true, false, true, u"call_video_unsupported"},
        Case{"no video, voice", true, false, false, nullptr}, Case{"video", true, true, true, nullptr}}) {
    SCOPED_TRACE(c.name);
    MenuWindow w;
    const auto [chat, user] = w.privateChat(false);
    w.installHistory();
    w.td.standIn().on("getUserFullInfo").answer(fullInfo(c.callable, c.video));
    ChatScreen* screen = w.openScreen(chat);
    auto calling = startTelegramCall(screen, UserId(user), c.askVideo);
    w.settle(3);
    // The refusal names the user by the first name in the account's cache, so the cached user must
    // be there before the expected text is built from it.
    const auto cached = w.account->users.value(user);
    ASSERT_NE(cached, nullptr);
    if (c.toast != nullptr) {
      EXPECT_EQ(w.snacks->currentText(),
                stringsOf(screen).t(c.toast, {{QStringLiteral("name"), QString::fromStdString(cached->firstName)}}));
      EXPECT_TRUE(w.calls->started.empty());
    } else {
      ASSERT_EQ(w.calls->started.size(), 1u);
      // The call service gets the user's id and not the chat's, together with the kind asked for.
      EXPECT_EQ(w.calls->started[0], std::make_pair(user, c.askVideo));
    }
  }
}

// The sheet: the phone row only with a number, grouped as TDLib groups it, a refused tel: address
// told; voice and video rows start the call of their kind.
TEST(CallOptions, ThePhoneRowNeedsANumberAndARefusedAddressIsTold) {
  struct Case {
    const char* name;
    std::string phone;
    const char* row;
    bool launched;
  };
  for (const Case& c :
       {Case{"no number", "", "call_video", false}, Case{"refused", "998901234567", "call_phone", false},
        Case{"taken", "998901234567", "call_phone", true}}) {
    SCOPED_TRACE(c.name);
    MenuWindow w;
    const auto [chat, user] = w.privateChat(false);
    w.installHistory();
    // Both kinds of call are allowed here, so no refusal can hide what the rows do.
    w.td.standIn().on("getUserFullInfo").answer(fullInfo(true, true));
    // Applied before the sheet opens, because the sheet is given the user as the account's cache
    // holds it, number included.
    test::StandInAccounts::apply(*w.account,
                                 si::updateUser(si::user({.id = user, .firstName = "Ann", .phoneNumber = c.phone})));
    QList<QUrl> opened;
    // Records the address and answers as the system would: true when something took it, false when
    // it was refused.
    w.scope->services().handoff.launch = [&opened, launched = c.launched](const QUrl& url) {
      opened.append(url);
      return launched;
    };
    ChatScreen* screen = w.openScreen(chat);
    auto showing = showCallOptions(screen, w.account->users.value(user));
    w.settle(2);
    EXPECT_NE(w.shown<SheetRow>(QStringLiteral("call_voice")), nullptr);
    auto* phone = w.shown<SheetRow>(QStringLiteral("call_phone"));
    EXPECT_EQ(phone != nullptr, !c.phone.empty());
    if (phone != nullptr) {
      // 998901234567 is shown with a plus sign and spaces, while the address opened below keeps
      // the digits together.
      EXPECT_EQ(phone->subtitle(), QStringLiteral("+998 90 123 45 67"));
    }
    w.tap(QString::fromLatin1(c.row));
    w.settle(3);
    // Without a number there is no phone row to tap, so this case uses the video row and checks
    // that the call starts as a video call.
    if (std::string(c.row) == "call_video") {
      ASSERT_EQ(w.calls->started.size(), 1u);
      EXPECT_TRUE(w.calls->started[0].second);
      continue;
    }
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), "tel");
    EXPECT_EQ(opened[0].path(), "+998901234567");
    // Tests both ways: the failure toast has to appear when the address is refused and must not
    // when it is taken.
    EXPECT_EQ(w.snacks->currentText() == stringsOf(screen).t(u"call_phone_failed"), !c.launched);
    EXPECT_TRUE(w.calls->started.empty());
  }
}

}  // namespace
}  // namespace norvel::testing
