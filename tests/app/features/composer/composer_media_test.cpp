#include "app/features/composer/send_as_sheet.h"
#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/widget_search.h"
#include "composer_window.h"

#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The platform's media picker replaced: it gives `paths` (none: cancelled) and counts its uses.
void fakePicker(ComposerWindow& w, QStringList paths, int* opened) {
  // The coroutine reads its captures from the stored lambda and not from its own frame, so
  // pickMedia has to keep this lambda until the task is done. `opened` points to a local of the
  // test, which must live as long as the picker can be used.
  w.scope->services().pickMedia = [paths, opened]() -> QCoro::Task<QStringList> {
    ++*opened;
    co_return paths;
  };
}

std::shared_ptr<const td_api::Message> question(ComposerWindow& w, std::int64_t chat) {
  // TDLib gives server messages ids that are multiples of 2^20, so this is server message 8, with
  // the id 8,388,608 the tests look for in `reply_to`. The sender is the own id plus one, so the
  // message is someone else's.
  return w.message(si::message({.id = 8 << 20, .chatId = chat, .senderUserId = w.home.myId() + 1, .text = "send it"}));
}

// The kind's name appears twice because the input content wraps an input object that in turn holds
// the file. Only photo, video and document contents may be passed, as whatever is not a photo or a
// video is read as a document. A file without a path gives an empty string.
std::string localPathOf(const Json& content) {
  const Json& file = content.contains("photo")   ? content["photo"]["photo"]
                     : content.contains("video") ? content["video"]["video"]
                                                 : content["document"]["document"];
  return file.value("path", "");
}

// 23 picked files go as albums of 10, 10 and 3, in the order picked, one after another; the
// reply rides on the first album only; the reply target is cleared after all of them.
TEST(ComposerMedia, PickedFilesGoAsAlbumsOfTenInOrder) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.acceptSends(chat);
  QStringList paths;
  // Numbers 3, 7, 11, 15 and 19 become videos and the other 18 photos, so kinds are mixed within
  // an album and must not be sorted apart.
  for (int i = 0; i < 23; ++i) paths << QStringLiteral("/pictures/%1.%2").arg(i).arg(i % 4 == 3 ? "mp4" : "jpg");
  int opened = 0;
  fakePicker(w, paths, &opened);
  w.open(chat);
  // The first argument is the message replied to, the second the one being edited; here only a
  // reply is set.
  w.composer->setTargets(question(w, chat), nullptr);
  w.composer->attachButton()->click();
  w.quiet();
  EXPECT_EQ(opened, 1);
  const auto albums = w.sent("sendMessageAlbum", chat);
  ASSERT_EQ(albums.size(), 3u);
  std::vector<std::size_t> sizes;
  QStringList order;
  for (const Json& album : albums) {
    sizes.push_back(album["input_message_contents"].size());
    // The contents of all albums are strung together, so the one comparison with `paths` below
    // covers the order inside each album and from one album to the next.
    for (const Json& content : album["input_message_contents"]) {
      order << QString::fromStdString(localPathOf(content));
      EXPECT_EQ(content["@type"],
                order.back().endsWith(QStringLiteral(".mp4")) ? "inputMessageVideo" : "inputMessagePhoto");
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 10, 3}));
  EXPECT_EQ(order, paths);
  EXPECT_EQ(int64Of(albums[0]["reply_to"]["message_id"]), 8 << 20);
  EXPECT_TRUE(albums[1]["reply_to"].is_null());
  EXPECT_TRUE(albums[2]["reply_to"].is_null());
  // Both counts are for the whole picking, not for each of the three albums.
  EXPECT_EQ(w.cancelReplies, 1);
  EXPECT_EQ(w.sentCount, 1);
}

// What one picking sends: a single photo as a plain message, names telling videos from photos
// in any case (a GIF goes as a photo), and nothing for a cancelled picker, which still clears
// the reply target.
TEST(ComposerMedia, OnePickedFileAndTheKindsOfNames) {
  struct Case {
    QStringList paths;
    std::vector<std::string> messages;  // the content types of sendMessage
    std::vector<std::string> album;     // the content types of one sendMessageAlbum
  };
  // A photo on its own goes through sendMessage, and two media files already make an album. In the
  // last case report.pdf is picked first but sent after the photo; as the photo is the only media
  // file there, no album is made.
  const std::vector<Case> cases = {
      {{QStringLiteral("/p/one.jpg")}, {"inputMessagePhoto"}, {}},
      {{QStringLiteral("/p/CLIP.MOV"), QStringLiteral("/p/clip.gif")}, {}, {"inputMessageVideo", "inputMessagePhoto"}},
      {{}, {}, {}},
      // What is no picture (by its name, else by its bytes) goes as a file after the media,
      // without the reply, which the media took.
      {{QStringLiteral("/p/report.pdf"), QStringLiteral("/p/one.jpg"), QStringLiteral("/p/notes")},
       {"inputMessagePhoto", "inputMessageDocument", "inputMessageDocument"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths.join(QLatin1Char(',')).toStdString());
    // A new window for each case, so that the recorded requests and the counters start from
    // nothing.
    ComposerWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.acceptSends(chat);
    int opened = 0;
    fakePicker(w, c.paths, &opened);
    w.open(chat);
    w.composer->setTargets(question(w, chat), nullptr);
    // Calls attach() directly instead of clicking the button; the picker is still the replaced
    // one.
    spawn(w.composer->attach(), "attach");
    w.quiet();
    std::vector<std::string> messages;
    for (const Json& m : w.sent("sendMessage", chat)) messages.push_back(m["input_message_content"]["@type"]);
    EXPECT_EQ(messages, c.messages);
    std::vector<std::string> album;
    for (const Json& a : w.sent("sendMessageAlbum", chat)) {
      for (const Json& content : a["input_message_contents"]) album.push_back(content["@type"]);
    }
    EXPECT_EQ(album, c.album);
    // Guards the index 0: the album case and the cancelled one have no sendMessage at all.
    if (!c.messages.empty()) {
      EXPECT_EQ(int64Of(w.sent("sendMessage", chat)[0]["reply_to"]["message_id"]), 8 << 20);
    }
    for (std::size_t i = 1; i < c.messages.size(); ++i) {
      EXPECT_TRUE(w.sent("sendMessage", chat)[i]["reply_to"].is_null()) << "the reply went with the first only";
    }
    // Holds for every case, the cancelled picker included.
    EXPECT_EQ(w.cancelReplies, 1);
    EXPECT_EQ(w.composer->replyTo(), nullptr);
  }
}

// A chunk TDLib refuses (a file it cannot read) is shown once, and the chunks after it still go.
TEST(ComposerMedia, AFailedChunkIsShownAndTheNextOneStillGoes) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  const std::int64_t me = w.home.myId();
  int calls = 0;
  std::vector<std::string> shown;
  w.td.standIn().handle("sendMessageAlbum", [&calls, chat, me](int, const Json& request) -> std::optional<Json> {
    // Only the second album is refused, so one succeeds before the failure and one after it.
    if (++calls == 2) return si::error(400, "FILE_READ_FAILED");
    Json list = Json::array();
    // The answer needs one pending message for each content of the request. Their ids count from 1
    // again in each album.
    for (std::size_t i = 0; i < request["input_message_contents"].size(); ++i) {
      list.push_back(ComposerWindow::pending(chat, me, static_cast<std::int64_t>(i) + 1));
    }
    return Json{{"@type", "messages"}, {"total_count", list.size()}, {"messages", list}};
  });
  w.open(chat);
  AttachMedia request;
  // 25 photos split into 10, 10 and 5, which puts the refused album in the middle. The request
  // goes straight to sendMedia(), past the picker.
  for (int i = 0; i < 25; ++i) request.items.push_back({.path = QStringLiteral("/p/%1.jpg").arg(i)});
  request.caption = QStringLiteral("holiday");
  spawn(w.composer->sendMedia(request), "media");
  w.quiet();
  const auto albums = w.sent("sendMessageAlbum", chat);
  // The refused album is counted too, as w.sent() lists requests whatever their answer.
  ASSERT_EQ(albums.size(), 3u);
  // The last five photos, 20 to 24, prove that sending went on after the error.
  EXPECT_EQ(albums[2]["input_message_contents"].size(), 5u);
  // The caption rides on the very first item only.
  EXPECT_EQ(albums[0]["input_message_contents"][0]["caption"]["text"], "holiday");
  EXPECT_EQ(albums[0]["input_message_contents"][1]["caption"]["text"], "");
  EXPECT_EQ(albums[1]["input_message_contents"][0]["caption"]["text"], "");
  // The error text is shown with its underscores turned into spaces.
  EXPECT_EQ(w.snacks->currentText(), QStringLiteral("FILE READ FAILED"));
  EXPECT_EQ(w.snacks->waiting(), 0u) << "the failure was shown more than once";
}

// As files: one document each, the reply on the first, the caption on the last.
TEST(ComposerMedia, AsFilesEachGoesAsADocument) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.acceptSends(chat);
  w.open(chat);
  w.composer->setTargets(question(w, chat), nullptr);
  AttachMedia request;
  for (const char* name : {"/d/a.pdf", "/d/b.mp4", "/d/c.txt"})
    request.items.push_back({.path = QString::fromLatin1(name)});
  request.caption = QStringLiteral("the papers");
  // This makes the video /d/b.mp4 a document too, where the picker tests send an .mp4 as a video.
  request.asFiles = true;
  spawn(w.composer->sendMedia(request), "files");
  w.quiet();
  const auto sent = w.sent("sendMessage", chat);
  ASSERT_EQ(sent.size(), 3u);
  const char* names[] = {"/d/a.pdf", "/d/b.mp4", "/d/c.txt"};
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& content = sent[i]["input_message_content"];
    EXPECT_EQ(content["@type"], "inputMessageDocument");
    EXPECT_EQ(localPathOf(content), names[i]);
    // The flag stays false, so the server may still work out the type of the file itself.
    EXPECT_FALSE(content["document"]["disable_content_type_detection"].get<bool>());
    // Index 2 is the last of the three files; the others carry an empty caption, not a missing
    // one.
    EXPECT_EQ(content["caption"]["text"], i == 2 ? "the papers" : "");
    // The reply is null everywhere but at index 0.
    EXPECT_EQ(sent[i]["reply_to"].is_null(), i != 0);
  }
}

Json fileJson(std::int32_t id) { return si::file({.id = id, .size = 1000, .remoteId = "r" + std::to_string(id)}); }

// The file id 61 differs from the sticker id 51 and the set id 7, so a test can tell which of them
// was sent. The cast gives null when the JSON does not turn into a sticker, which the first panel
// test checks before using it.
std::shared_ptr<const td_api::Sticker> sticker() {
  const Json json = {{"@type", "sticker"},
                     {"id", 51},
                     {"set_id", 7},
                     {"width", 512},
                     {"height", 500},
                     {"emoji", "😀"},
                     {"format", {{"@type", "stickerFormatWebp"}}},
                     {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
                     {"thumbnail", nullptr},
                     {"sticker", fileJson(61)}};
  return std::dynamic_pointer_cast<const td_api::Sticker>(td_api::ConvertExtensions::toTdObject(json));
}

// Duration, width and height are all different, so a mix-up of the fields would show in the
// request. Its file has the id 62.
std::shared_ptr<const td_api::Animation> animation() {
  const Json json = {{"@type", "animation"},  {"duration", 3},
                     {"width", 320},          {"height", 240},
                     {"file_name", "a.mp4"},  {"mime_type", "video/mp4"},
                     {"has_stickers", false}, {"minithumbnail", nullptr},
                     {"thumbnail", nullptr},  {"animation", fileJson(62)}};
  return std::dynamic_pointer_cast<const td_api::Animation>(td_api::ConvertExtensions::toTdObject(json));
}

// Looks only in the topmost entry of the navigator and compares the visible text, so the caller
// must pass the string in the window's language. Gives null when no button matches.
QPushButton* dialogButton(ComposerWindow& w, const QString& text) {
  for (auto* button : w.navigator->top()->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// With confirmSticker on, a declined dialog sends nothing and keeps the reply; with
// confirmGif off no dialog shows and the GIF goes with its file, duration and size. The text in
// the input stays either way.
TEST(ComposerPanels, StickerConfirmationAndAGifWithout) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.acceptSends(chat);
  // Only the sticker setting is switched on. The GIF half of the test relies on its own setting
  // being off by default.
  w.settingsNotifier().setConfirmSticker(true);
  w.open(chat);
  ASSERT_NE(sticker(), nullptr);
  ASSERT_NE(animation(), nullptr);
  w.composer->setTargets(question(w, chat), nullptr);
  w.type(QStringLiteral("draft"));
  // The task stays waiting on the dialog; w.quiet() returns with the dialog still open, and the
  // click below lets the task finish.
  spawn(w.composer->sendSticker(sticker()), "sticker");
  w.quiet();
  ASSERT_TRUE(w.navigator->topIsModal());
  auto* cancel = dialogButton(w, w.scope->strings().t(u"cancel"));
  ASSERT_NE(cancel, nullptr);
  // The dialog must also have a child named "body", not just its buttons.
  EXPECT_NE(w.navigator->top()->findChild<QWidget*>(QStringLiteral("body")), nullptr);
  cancel->click();
  w.quiet();
  EXPECT_TRUE(w.sent("sendMessage", chat).empty());
  // The reply kept here is used by the GIF sent next, which is why cancelReplies goes from 0 to 1
  // only after that.
  EXPECT_NE(w.composer->replyTo(), nullptr);
  EXPECT_EQ(w.cancelReplies, 0);

  spawn(w.composer->sendAnimation(animation()), "gif");
  w.quiet();
  EXPECT_FALSE(w.navigator->topIsModal());
  const auto sent = w.sent("sendMessage", chat);
  ASSERT_EQ(sent.size(), 1u);
  const Json& content = sent[0]["input_message_content"];
  EXPECT_EQ(content["@type"], "inputMessageAnimation");
  // The GIF is named by the id of a file TDLib already knows, so nothing is uploaded from a local
  // path.
  EXPECT_EQ(content["animation"]["animation"]["@type"], "inputFileId");
  EXPECT_EQ(content["animation"]["animation"]["id"], 62);
  EXPECT_EQ(content["animation"]["duration"], 3);
  EXPECT_EQ(content["animation"]["width"], 320);
  EXPECT_EQ(content["animation"]["height"], 240);
  EXPECT_EQ(int64Of(sent[0]["reply_to"]["message_id"]), 8 << 20);
  EXPECT_EQ(w.cancelReplies, 1);
  EXPECT_EQ(w.composer->text(), QStringLiteral("draft"));
}

// The accepting side of the dialog: the sticker is held back until the confirm button is clicked
// and then takes the reply with it.
TEST(ComposerPanels, AConfirmedStickerGoesWithItsReply) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.acceptSends(chat);
  w.settingsNotifier().setConfirmSticker(true);
  w.open(chat);
  w.composer->setTargets(question(w, chat), nullptr);
  spawn(w.composer->sendSticker(sticker()), "sticker");
  w.quiet();
  // Found by object name, so unlike the cancel button above it does not depend on the language.
  auto* ok = w.navigator->top()->findChild<QPushButton*>(QStringLiteral("confirm"));
  ASSERT_NE(ok, nullptr);
  ok->click();
  w.quiet();
  const auto sent = w.sent("sendMessage", chat);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["input_message_content"]["@type"], "inputMessageSticker");
  // The id of the sticker's file, not the sticker's own id 51.
  EXPECT_EQ(sent[0]["input_message_content"]["sticker"]["sticker"]["id"], 61);
  EXPECT_EQ(sent[0]["input_message_content"]["sticker"]["width"], 512);
  EXPECT_EQ(sent[0]["input_message_content"]["emoji"], "😀");
  EXPECT_EQ(int64Of(sent[0]["reply_to"]["message_id"]), 8 << 20);
}

// An inline result goes without confirmation and clears the input, the reply and the results.
TEST(ComposerPanels, AnInlineResultClearsTheInput) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  // Inline results go by a request of their own, so this handler takes the place of acceptSends().
  // It answers with one pending message from the current user.
  w.td.standIn().handle("sendInlineQueryResultMessage", [&](int, const Json&) -> std::optional<Json> {
    return ComposerWindow::pending(chat, w.home.myId(), 1);
  });
  w.open(chat);
  w.composer->setTargets(question(w, chat), nullptr);
  // An empty result list is enough here: what counts is that the pointer is set before sending and
  // null afterwards.
  w.composer->setInlineResults(nullptr, std::make_shared<td_api::InlineQueryResults>());
  // There has to be text in the input, or the check that it was emptied would prove nothing.
  w.type(QStringLiteral("@gif cats"));
  // The query id does not fit in 32 bits, so a narrowing on its way to the request would be
  // noticed.
  spawn(w.composer->sendInlineResult(9'000'000'000'123, QStringLiteral("r7")), "inline");
  w.quiet();
  const auto sent = w.sent("sendInlineQueryResultMessage", chat);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(int64Of(sent[0]["query_id"]), 9'000'000'000'123);
  EXPECT_EQ(sent[0]["result_id"], "r7");
  EXPECT_FALSE(sent[0]["hide_via_bot"].get<bool>());
  EXPECT_EQ(int64Of(sent[0]["reply_to"]["message_id"]), 8 << 20);
  EXPECT_TRUE(w.composer->text().isEmpty());
  EXPECT_EQ(w.composer->inlineResults(), nullptr);
  EXPECT_EQ(w.cancelReplies, 1);
}

// The order matters: the user becomes row "sender0" and the chat row "sender1". Only the second
// one needs Premium.
Json sendersAnswer(std::int64_t me, std::int64_t channel) {
  return {
      {"@type", "chatMessageSenders"},
      {"senders",
       Json::array(
           {{{"@type", "chatMessageSender"}, {"sender", si::messageSenderUser(me)}, {"needs_premium", false}},
            {{"@type", "chatMessageSender"}, {"sender", si::messageSenderChat(channel)}, {"needs_premium", true}}})}};
}

// The send-as button shows the chat's identity; choosing the current one sends nothing,
// choosing another sends SetChatMessageSender, and the button follows the chat's update.
TEST(ComposerSendAs, ChoosingAnIdentity) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeSupergroup");
  ASSERT_NE(chat, 0);
  const std::int64_t me = w.home.myId();
  // Despite its name this is a basic group; the test needs only the id of another chat for the
  // second identity.
  const std::int64_t channel = w.pickChat("chatTypeBasicGroup");
  w.td.standIn().on("getChatAvailableMessageSenders").answer(sendersAnswer(me, channel));
  w.td.standIn().on("setChatMessageSender").answer(si::ok());
  w.open(chat);
  EXPECT_FALSE(w.composer->sendAsButton()->isVisible()) << "no identity set for the chat";
  // The identity reaches the composer as an update to the account, and the button appears only
  // after it.
  test::StandInAccounts::apply(
      *w.account,
      {{"@type", "updateChatMessageSender"}, {"chat_id", chat}, {"message_sender_id", si::messageSenderUser(me)}});
  w.quiet();
  ASSERT_TRUE(w.composer->sendAsButton()->isVisible());

  // Row 0 is the current identity, so clicking it sends nothing and it is still current when the
  // sheet opens for row 1. The number of requests is counted over both rounds: 0 after the first,
  // 1 after the second.
  for (const int row : {0, 1}) {
    SCOPED_TRACE(row);
    spawn(w.composer->pickSender(), "send as");
    w.quiet();
    ASSERT_TRUE(w.navigator->topIsModal());
    auto* rowButton = widgetOfType<SendAsRow>(w.navigator->top(), QStringLiteral("sender%1").arg(row));
    ASSERT_NE(rowButton, nullptr);
    EXPECT_EQ(rowButton->isCurrent(), row == 0);
    // The current row has no subtitle, while the one that needs Premium does.
    EXPECT_EQ(rowButton->subtitle().isEmpty(), row == 0);
    rowButton->click();
    w.quiet();
    EXPECT_EQ(w.sent("setChatMessageSender", chat).size(), row == 0 ? 0u : 1u);
  }
  const Json chosen = w.sent("setChatMessageSender", chat).at(0)["message_sender_id"];
  EXPECT_EQ(chosen["@type"], "messageSenderChat");
  EXPECT_EQ(int64Of(chosen["chat_id"]), channel);
  // Editing hides the button.
  w.composer->setTargets(nullptr, question(w, chat));
  w.quiet();
  EXPECT_FALSE(w.composer->sendAsButton()->isVisible());
}

// pickSender() is called directly, as no identity was set for this chat and so no button would
// show. The failed request must end in a message to the user and leave no modal sheet open.
TEST(ComposerSendAs, AFailedListShowsTheErrorAndNoSheet) {
  ComposerWindow w;
  const std::int64_t chat = w.pickChat("chatTypeSupergroup");
  w.td.standIn().on("getChatAvailableMessageSenders").fail(400, "CHAT_ADMIN_REQUIRED");
  w.open(chat);
  spawn(w.composer->pickSender(), "send as");
  w.quiet();
  EXPECT_FALSE(w.navigator->topIsModal());
  EXPECT_EQ(w.snacks->currentText(), QStringLiteral("CHAT ADMIN REQUIRED"));
}

}  // namespace
}  // namespace norvel::testing
