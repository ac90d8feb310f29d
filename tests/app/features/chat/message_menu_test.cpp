#include "app/features/chat/message_menu.h"

#include "app/features/chat/chat_slots.h"
#include "app/features/chat/message_actions_window.h"
#include "app/features/messages/bubble_providers.h"
#include "app/state/telegram/telegram_account.h"
#include "app/state/translations_notifier.h"
#include "app/widgets/message_action_scope.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The bold entity covers units 0 and 1 whatever the text is, so `bold` needs a text of at least
// two units. With "hello" it marks "he".
Json formatted(const std::string& text, bool bold = false) {
  Json out = si::formattedText(text);
  if (bold) {
    out["entities"] = Json::array(
        {{{"@type", "textEntity"}, {"offset", 0}, {"length", 2}, {"type", {{"@type", "textEntityTypeBold"}}}}});
  }
  // Without `bold` the entities stay as si::formattedText made them, so the same builder gives the
  // plain and the formatted side of a test.
  return out;
}

// The photo has no sizes and no thumbnail, so it names no file to load; the tests that use it look
// at the kind of content and the caption.
Json photoWith(const std::string& caption, bool bold) {
  return Json{
      {"@type", "messagePhoto"},
      {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array()}}},
      {"video", nullptr},
      {"caption", formatted(caption, bold)},
      {"show_caption_above_media", false},
      {"has_spoiler", false},
      {"is_secret", false}};
}

// The remote and unique ids are derived from `id`, so two files with different ids never share
// them: 32 gives "r32" and "u32".
Json fileOf(int id, const std::string& name) {
  return si::file({.id = id, .size = 1000, .remoteId = "r" + std::to_string(id), .uniqueId = "u" + std::to_string(id)});
}

// The name and type sit on the video, the id on the file nested in it. No caption is given, so a
// case built on this one is decided by the media and not by a text.
Json videoWith(int fileId, const std::string& name, const std::string& mime) {
  return Json{{"@type", "messageVideo"},
              {"video",
               {{"@type", "video"},
                {"duration", 3},
                {"width", 10},
                {"height", 10},
                {"file_name", name},
                {"mime_type", mime},
                {"has_stickers", false},
                {"supports_streaming", true},
                {"minithumbnail", nullptr},
                {"thumbnail", nullptr},
                {"video", fileOf(fileId, name)}}},
              {"alternative_videos", Json::array()},
              {"storyboards", Json::array()},
              {"cover", nullptr},
              {"start_timestamp", 0},
              {"caption", si::formattedText("")},
              {"show_caption_above_media", false},
              {"has_spoiler", false},
              {"is_secret", false}};
}

// `fileId` ends up two levels down, at audio.audio.id. That is the id the profile music hooks are
// expected to receive, 32 in the tests below.
Json audioWith(int fileId, const std::string& name, const std::string& mime) {
  return Json{{"@type", "messageAudio"},
              {"audio",
               {{"@type", "audio"},
                {"duration", 3},
                {"title", "t"},
                {"performer", "p"},
                {"file_name", name},
                {"mime_type", mime},
                {"album_cover_minithumbnail", nullptr},
                {"album_cover_thumbnail", nullptr},
                {"external_album_covers", Json::array()},
                {"audio", fileOf(fileId, name)}}},
              {"caption", si::formattedText("")}};
}

// The text counterpart of a bold photo caption: same text, same entity, another kind of content.
// The entries table uses the two to show that `copy_markdown` comes with the formatted caption and
// not with the formatted text message.
Json textWithEntity(const std::string& text) {
  return Json{{"@type", "messageText"},
              {"text", formatted(text, true)},
              {"link_preview", nullptr},
              {"link_preview_options", nullptr}};
}

// Each pair is an emoji and whether the account has chosen it. The count is 2 for every reaction,
// chosen or not, so only `is_chosen` tells a reaction to take back from one to add.
Json reactionsOf(std::vector<std::pair<std::string, bool>> emoji) {
  Json list = Json::array();
  for (const auto& [e, chosen] : emoji) {
    list.push_back(Json{{"@type", "messageReaction"},
                        {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", e}}},
                        {"total_count", 2},
                        {"is_chosen", chosen},
                        {"used_sender_id", nullptr},
                        {"recent_sender_ids", Json::array()}});
  }
  return Json{{"@type", "messageInteractionInfo"},
              {"view_count", 0},
              {"forward_count", 0},
              {"reply_info", nullptr},
              {"reactions",
               {{"@type", "messageReactions"},
                {"reactions", list},
                {"are_tags", false},
                {"paid_reactors", Json::array()},
                {"can_get_added_reactions", false}}}};
}

// In `top` the flag of a pair means the emoji needs premium; those in `popular` are free. The
// recent list stays empty, so what comes out of quickReactions can be traced to these two
// arguments.
Json availableReactions(const std::vector<std::pair<std::string, bool>>& top,
                        const std::vector<std::string>& popular = {}) {
  Json topList = Json::array();
  for (const auto& [emoji, premium] : top) {
    topList.push_back({{"@type", "availableReaction"},
                       {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", emoji}}},
                       {"needs_premium", premium}});
  }
  // A custom emoji always closes the top list, though it is free: a reader of the list that
  // checked only `needs_premium` would let it through, and the expected lists below have no place
  // for it.
  topList.push_back({{"@type", "availableReaction"},
                     {"type", {{"@type", "reactionTypeCustomEmoji"}, {"custom_emoji_id", "5"}}},
                     {"needs_premium", false}});
  Json popularList = Json::array();
  for (const auto& emoji : popular) {
    popularList.push_back({{"@type", "availableReaction"},
                           {"type", {{"@type", "reactionTypeEmoji"}, {"emoji", emoji}}},
                           {"needs_premium", false}});
  }
  return {{"@type", "availableReactions"},    {"top_reactions", topList},   {"recent_reactions", Json::array()},
          {"popular_reactions", popularList}, {"allow_custom_emoji", true}, {"are_tags", false},
          {"unavailability_reason", nullptr}};
}

// The order of the entries is kept, so a caller may compare the whole list as well as look for
// single values.
QStringList valuesOf(const std::vector<MessageMenuEntry>& entries) {
  QStringList out;
  for (const auto& entry : entries) out.append(entry.value);
  return out;
}

// The entries follow the message, its chat, TDLib's properties and the local facts.
// TDLib's state of a message whose sending failed: PEER_FLOOD when it may not be retried, a
// flood wait of `retryAfter` seconds otherwise.
Json failedState(bool canRetry, double retryAfter) {
  // When a retry is allowed the error text names 25 seconds whatever `retryAfter` is. The wait the
  // tests vary is the `retry_after` field: failedState(true, 0) still carries the text with 25 but
  // has no wait left.
  return Json{{"@type", "messageSendingStateFailed"},
              {"error", canRetry ? tdError(429, "Too Many Requests: retry after 25") : tdError(400, "PEER_FLOOD")},
              {"can_retry", canRetry},
              {"need_another_sender", false},
              {"need_another_reply_quote", false},
              {"need_drop_reply", false},
              {"required_paid_message_star_count", 0},
              {"retry_after", retryAfter}};
}

// Each case pairs a message with a chat, properties and facts, and runs them through
// messageMenuEntries without a screen. A case lists the values it is about, not the full menu; the
// archived ones are the exception and are compared whole.
TEST(MessageMenu, EntriesFollowTheMessageTheChatAndTheProperties) {
  ActionWindow w;
  const std::int64_t group = w.pickChat("chatTypeBasicGroup");
  const std::int64_t channel = w.pickChannel();
  const auto chatOf = [&](std::int64_t id) { return *w.account->chats.find(id); };
  const Json allProperties = messageProperties({{"can_be_replied", true},
                                                {"can_be_copied", true},
                                                {"can_be_forwarded", true},
                                                {"can_be_deleted_only_for_self", true},
                                                {"can_be_edited", true},
                                                {"can_be_pinned", true}});
  struct Case {
    const char* name;
    std::int64_t chat;
    Json message;
    // Absent properties and properties that grant nothing are different inputs. The text "hello"
    // with none at all still offers reply, copy, forward and delete; the last case passes
    // messageProperties() with no overrides, and all four are gone.
    Json properties;  // null: absent
    MessageMenuFacts facts;
    QStringList present;
    QStringList absent;
  };
  // A chat of 0 stands for the group, so the message's own chat id agrees with the `group` most
  // cases name. A case in another chat has to pass that chat here too.
  const auto text = [&](const std::string& t, std::int64_t chat = 0) {
    return si::message({.id = serverId(1), .chatId = chat ? chat : group, .senderUserId = w.person(0), .text = t});
  };
  // A post is sent by the chat and not by a person, so the user id becomes 0 and the chat id is
  // given as the sender. That id is taken from `chat` without the fallback to the group, so a post
  // needs its chat passed.
  const auto withContent = [&](Json content, std::int64_t chat = 0, bool post = false) {
    return si::message({.id = serverId(1),
                        .chatId = chat ? chat : group,
                        .senderUserId = post ? 0 : w.person(0),
                        .senderChatId = post ? chat : 0,
                        .isChannelPost = post,
                        .content = std::move(content)});
  };
  // An own text whose sending failed as TDLib reports it.
  const auto failedText = [&](bool canRetry, double retryAfter) {
    Json m = text("yuborilmadi");
    m["sending_state"] = failedState(canRetry, retryAfter);
    return m;
  };
  // The length on the near side of the limit for summarizing: 300 units offer only `translate`,
  // and one more letter, 301, brings `summarize` as well.
  const std::string exactly300(300, 'a');
  // Many cases stand next to a twin that differs in one input, so that the input alone explains
  // the change: "x" against a longer text for `quote`, a blocked file against one that passes, a
  // failure that may be retried against one that may not. When adding a rule, add both sides of
  // it.
  const std::vector<Case> cases{
      {"archived",
       group,
       text("kept"),
       Json(),
       {.archived = true, .hasVersions = true},
       {"copy", "history", "forget:destructive"},
       {"reply", "select", "delete:destructive", "mark", "translate"}},
      {"archived without text or versions",
       group,
       withContent(photoWith("", false)),
       Json(),
       {.archived = true},
       {"forget:destructive"},
       {"copy", "history"}},
      {"no properties",
       group,
       text("hello"),
       Json(),
       {},
       {"reply", "quote", "copy", "forward", "delete:destructive", "mark", "select", "translate"},
       {"edit", "pin", "link"}},
      {"one unit of text", group, text("x"), Json(), {}, {"reply", "copy"}, {"quote"}},
      {"translate entry turned off", group, text("hello"), Json(), {.translate = false}, {"copy"}, {"translate"}},
      {"text with an entity",
       group,
       withContent(textWithEntity("hello")),
       allProperties,
       {},
       {"copy"},
       {"copy_markdown"}},
      {"photo caption in bold",
       group,
       withContent(photoWith("hello", true)),
       allProperties,
       {},
       {"copy", "copy_markdown"},
       {}},
      {"300 units", group, text(exactly300), Json(), {}, {"translate"}, {"summarize"}},
      {"301 units", group, text(exactly300 + "b"), Json(), {}, {"translate", "summarize"}, {}},
      {"properties allow edit and pin", group, text("hello"), allProperties, {}, {"edit", "pin"}, {"link"}},
      {"another's channel post",
       channel,
       [&] {
         // The same single reaction is put on this post and on the group message of the next case.
         // Here it goes with `paid_reaction` and no `reactions_who`, there the other way round, so
         // the difference comes from the chat and the post, not from the reactions.
         Json m = withContent(si::messageText("post"), channel, true);
         m["interaction_info"] = reactionsOf({{"👍", false}});
         return m;
       }(),
       Json(),
       {},
       {"paid_reaction"},
       {"reactions_who"}},
      {"reactions in a group",
       group,
       [&] {
         Json m = text("hi");
         m["interaction_info"] = reactionsOf({{"👍", false}});
         return m;
       }(),
       Json(),
       {},
       {"reactions_who"},
       {"paid_reaction"}},
      {"blocked video",
       group,
       withContent(videoWith(31, "clip.mp4", "video/mp4")),
       Json(),
       {.fileBlocked = true},
       {"select"},
       {"save", "download"}},
      {"video that passes",
       group,
       [&] {
         // The permission is set on the message itself, as this case has no properties. A video
         // that passes offers `save` and not `download`; the audio that passes, further down,
         // offers `download`.
         Json m = withContent(videoWith(31, "clip.mp4", "video/mp4"));
         m["can_be_saved"] = true;
         return m;
       }(),
       Json(),
       {},
       {"save"},
       {"download"}},
      {"blocked audio",
       group,
       withContent(audioWith(32, "song.mp3", "audio/mpeg")),
       Json(),
       {.fileBlocked = true},
       {"profile_audio"},
       {"download", "save"}},
      {"audio that passes",
       group,
       withContent(audioWith(32, "song.mp3", "audio/mpeg")),
       Json(),
       {},
       {"download", "profile_audio"},
       {}},
      {"a failure TDLib retries", group, failedText(true, 0), Json(), {}, {"retry"}, {}},
      {"a failure TDLib retries after a wait", group, failedText(true, 25), Json(), {}, {"retry"}, {}},
      {"a failure TDLib never retries", group, failedText(false, 0), Json(), {}, {}, {"retry"}},
      {"a message sent", group, text("hello"), Json(), {}, {}, {"retry"}},
      {"share where the desktop shares", group, text("hello"), Json(), {.canShare = true}, {"share"}, {}},
      {"no share sheet", group, text("hello"), Json(), {.canShare = false}, {}, {"share"}},
      {"nothing can be deleted",
       group,
       text("hello"),
       messageProperties(),
       {},
       {"select", "mark"},
       {"delete:destructive", "reply", "copy", "forward"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checked before chatOf runs, because that dereferences what the lookup returns and needs a
    // chat the account really has.
    ASSERT_NE(c.chat, 0);
    // A copy, because the properties are written as JSON in the table and are decoded into the
    // facts only here, while `cases` stays const.
    MessageMenuFacts facts = c.facts;
    // A null JSON leaves `facts.properties` unset, which is how a case says that TDLib gave no
    // answer.
    if (!c.properties.is_null()) facts.properties = decodeAs<td_api::MessageProperties>(c.properties);
    const auto message = decodeAs<td_api::Message>(c.message);
    ASSERT_NE(message, nullptr);
    const QStringList values = valuesOf(messageMenuEntries(*message, *chatOf(c.chat), facts));
    for (const QString& v : c.present)
      EXPECT_TRUE(values.contains(v)) << v.toStdString() << " in " << values.join(' ').toStdString();
    for (const QString& v : c.absent) EXPECT_FALSE(values.contains(v)) << v.toStdString();
    // An archived message must offer exactly the listed entries in the listed order. Any further
    // entry would fail this comparison even when `absent` doesn't name it.
    if (c.facts.archived) {
      EXPECT_EQ(values, c.present);
    }
  }
}

// The quick reactions: top then popular, free emoji only, each once, at most twelve.
TEST(MessageMenu, QuickReactionsKeepTwelveFreeEmoji) {
  // Fifteen different emoji, three more than the limit, so the cut at twelve is really reached
  // once the premium one, the custom one and the repeat have been dropped.
  const QStringList emoji{QStringLiteral("😀"),    QStringLiteral("😃"),    QStringLiteral("😄"),    QStringLiteral("😁"),
                          QStringLiteral("😆"),    QStringLiteral("😅"),    QStringLiteral("🤣"), QStringLiteral("😂"),
                          QStringLiteral("🙂"), QStringLiteral("🙃"), QStringLiteral("😉"),    QStringLiteral("😊"),
                          QStringLiteral("😇"),    QStringLiteral("🥰"), QStringLiteral("😍")};
  // The premium emoji comes first, where one that slipped through would be the first item of the
  // result and push the others along.
  std::vector<std::pair<std::string, bool>> top{{"💎", true}};
  for (int i = 0; i < 8; ++i) top.emplace_back(emoji[i].toStdString(), false);
  // Emoji 0 is already in the top list. The merged list is 0 to 7 from the top, the repeat
  // skipped, then 8 to 14, and the first twelve are 0 to 11. Were the repeat kept, it would take
  // the ninth place and 11 would fall off the end.
  std::vector<std::string> popular{emoji[0].toStdString()};  // a repeat
  for (int i = 8; i < 15; ++i) popular.push_back(emoji[i].toStdString());
  const auto available = decodeAs<td_api::AvailableReactions>(availableReactions(top, popular));
  ASSERT_NE(available, nullptr);
  const QStringList quick = quickReactions(*available);
  EXPECT_EQ(quick, emoji.mid(0, 12));
  EXPECT_FALSE(quick.contains(QStringLiteral("💎")));
  // With only a premium and a custom emoji the result is empty. quickReactions itself doesn't turn
  // to the fallback list.
  EXPECT_TRUE(quickReactions(*decodeAs<td_api::AvailableReactions>(availableReactions({{"💎", true}}))).isEmpty());
  EXPECT_EQ(fallbackReactions().size(), 10);
  // The heart is the single unit U+2764 with no variation selector after it. A string with the
  // selector looks much the same but isn't equal to this one, so a comparison by string would miss
  // it.
  EXPECT_EQ(fallbackReactions()[1], QString(QChar(0x2764)));
}

// An ActionWindow with one group chat picked and a short way to a message's menu. The chat is
// picked by a member initializer, which runs after the base class is constructed and so has the
// account to pick from. A test that must act between the requests and the menu does the steps of
// openMenu by hand.
struct MenuWindow : ActionWindow {
  explicit MenuWindow(std::vector<Override> extra = {}) : ActionWindow(std::move(extra)) {}
  std::int64_t chat = pickChat("chatTypeBasicGroup");
  ChatScreen* screen = nullptr;

  // Opens the chat with `messages` and the menu of the first one.
  MessageMenu* openMenu(std::vector<Json> messages) {
    // The history is filled before the handlers go in and the screen opens, so the screen loads
    // these messages. The menu is then opened on the last message loaded; the tests here pass a
    // single one, so it is that one.
    history.messages[chat] = std::move(messages);
    installHistory();
    screen = openScreen(chat);
    return menuOf(screen->history().messages().back());
  }
  // Starts the showing, lets requests and answers run, and returns whatever menu is open by then.
  // That is null when the message has no menu, which the service message test relies on, so
  // callers check the result before using it.
  MessageMenu* menuOf(const ChatHistory::MessagePtr& message) {
    auto showing = screen->actions()->showMessageMenu(message);
    settle(2);
    // The caller gets the menu, not the task, so the task is kept here for as long as the window
    // lives.
    pending_.push_back(std::move(showing));
    return screen->actions()->openMenu();
  }
  // Changes the chat the way TDLib would, by an update applied to the account. Call it before
  // menuOf, so that the menu is built from the new reactions.
  void setReactions(Json available) {
    Json update{
        {"@type", "updateChatAvailableReactions"}, {"chat_id", chat}, {"available_reactions", std::move(available)}};
    test::StandInAccounts::apply(*account, update);
    settle(1);
  }

 private:
  // One task for each call of menuOf. As the last member it is destroyed first, while the window
  // and the account of the base class still exist.
  std::vector<QCoro::Task<void>> pending_;
};

// A service message has no menu and asks TDLib nothing.
TEST(MessageMenuShown, AServiceMessageHasNone) {
  MenuWindow w;
  si::MessageSpec service{
      .id = serverId(1), .chatId = w.chat, .senderUserId = w.person(0), .date = localTime(10, 9, 0)};
  service.content = {{"@type", "messageChatAddMembers"}, {"member_user_ids", Json::array({w.person(0)})}};
  EXPECT_EQ(w.openMenu({si::message(service)}), nullptr);
  EXPECT_TRUE(w.td.standIn().requests(0, "getMessageProperties").empty());
}

// Both requests go out before either answer; when both fail the menu opens with what a message
// without properties offers (the quote among them: only a property that forbids replies takes
// it away; no tool of a later feature) and the fallback reactions.
TEST(MessageMenuShown, FailingRequestsLeaveTheEntriesThatNeedNoProperties) {
  MenuWindow w;
  // With this answer held, finding the other request among those sent proves that the two go out
  // together. Sent one after the other, the second would still be missing or this one would not
  // yet have been asked.
  w.td.standIn().on("getMessageProperties").hold();
  w.td.standIn().on("getMessageAvailableReactions").fail(500, "INTERNAL");
  w.history.messages[w.chat] = {si::message({.id = serverId(1),
                                             .chatId = w.chat,
                                             .senderUserId = w.person(0),
                                             .date = localTime(10, 9, 0),
                                             .text = "hello there"})};
  w.installHistory();
  w.screen = w.openScreen(w.chat);
  auto showing = w.screen->actions()->showMessageMenu(w.screen->history().messages().back());
  w.settle(2);
  ASSERT_EQ(w.td.standIn().requests(0, "getMessageProperties").size(), 1u);
  ASSERT_EQ(w.td.standIn().requests(0, "getMessageAvailableReactions").size(), 1u);
  EXPECT_EQ(w.td.standIn().requests(0, "getMessageAvailableReactions")[0].request.value("row_size", 0), 8);
  // The reactions have failed by now and the properties are still held, so the menu must wait for
  // both to end, not for the first.
  EXPECT_EQ(w.screen->actions()->openMenu(), nullptr);
  // The held request is answered by hand, with an error. The menu has to open all the same.
  w.td.standIn().reply(w.td.standIn().requests(0, "getMessageProperties")[0], tdError(400, "MESSAGE_NOT_FOUND"));
  w.settle(2);
  MessageMenu* menu = w.screen->actions()->openMenu();
  ASSERT_NE(menu, nullptr);
  // The whole list in its order. `edit` and `pin` aren't in it, as they need a property that
  // allows them.
  EXPECT_EQ(menu->values(),
            (QStringList{"reply", "quote", "copy", "translate", "mark", "forward", "select", "delete:destructive"}));
  // The row takes seven of the ten fallback reactions, although eight were asked of the server.
  EXPECT_EQ(menu->reactions(), fallbackReactions().mid(0, 7));
  EXPECT_GE(menu->width(), MessageMenu::kMinWidth);
  EXPECT_LE(menu->width(), MessageMenu::kMaxWidth);
  // Choosing an empty value is how these tests dismiss a menu: it matches no entry, so no action
  // follows. The settling afterwards lets the showing end before the window goes.
  menu->choose(QString());
  w.settle(1);
}

// The "show translate button" setting decides whether the menu offers Translate.
TEST(MessageMenuShown, TheTranslateEntryFollowsItsSetting) {
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    MenuWindow w;
    w.history.messages[w.chat] = {si::message(
        {.id = serverId(1), .chatId = w.chat, .senderUserId = w.person(0), .date = localTime(10, 9, 0), .text = "salom"})};
    w.installHistory();
    // Set before the menu is asked for, so the entries are built with the new value.
    w.container->notifier(settingsProvider).setShowTranslateButton(shown);
    w.screen = w.openScreen(w.chat);
    auto showing = w.screen->actions()->showMessageMenu(w.screen->history().messages().back());
    w.settle(2);
    MessageMenu* menu = w.screen->actions()->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->values().contains(QStringLiteral("translate")), shown);
    // Checked in both passes: a menu that came up empty would otherwise satisfy the pass that
    // expects no `translate`.
    EXPECT_TRUE(menu->values().contains(QStringLiteral("copy")));
    menu->choose(QString());
    w.settle(1);
  }
}

// The profile music entry of an audio: offered only with the program's hooks, labelled by
// whether the audio is on the own profile (asked with the audio's file id); chosen, it asks
// again and puts the audio on the profile or takes it off by that answer.
TEST(MessageMenuShown, TheProfileAudioEntryPutsTheAudioOnTheProfileOrTakesItOff) {
  struct Case {
    const char* name;
    bool hooks;
    bool onProfile;
  };
  for (const Case& c : {Case{"without the hooks", false, false}, Case{"not on the profile", true, false},
                        Case{"on the profile", true, true}}) {
    SCOPED_TRACE(c.name);
    // The hooks are copied into the window's provider, so what they record has to be shared: the
    // copies and the test hold the same two vectors.
    auto asked = std::make_shared<std::vector<std::int32_t>>();
    auto toggled = std::make_shared<std::vector<std::pair<std::int32_t, bool>>>();
    // Qt defines `slots` as a macro unless its keywords are turned off, so this name compiles only
    // in a build without them. Left as it is made here, without hooks, the object stands for a
    // program that provides none.
    ChatSlots slots;
    if (c.hooks) {
      // A coroutine lambda reads its captures from the closure and not from its own frame. Neither
      // hook awaits anything, and a QCoro task starts at once, so the captures are used before the
      // call returns.
      slots.isProfileAudio = [asked, on = c.onProfile](std::shared_ptr<TelegramAccount>,
                                                       FileId fileId) -> QCoro::Task<bool> {
        asked->push_back(fileId.value());
        co_return on;
      };
      slots.toggleProfileAudio = [toggled](QWidget*, std::shared_ptr<TelegramAccount>,
                                           std::shared_ptr<const td_api::Audio> audio,
                                           bool isOnProfile) -> QCoro::Task<void> {
        toggled->emplace_back(audio->audio->id, isOnProfile);
        co_return;
      };
    }
    // The override has to be passed in here, as the window hands it to its base class when it is
    // constructed.
    MenuWindow w({chatSlotsProvider.overrideWithValue(slots)});
    MessageMenu* menu = w.openMenu({si::message({.id = serverId(1),
                                                 .chatId = w.chat,
                                                 .senderUserId = w.person(0),
                                                 .date = localTime(10, 9, 0),
                                                 .content = audioWith(32, "song.mp3", "audio/mpeg")})});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->values().contains(QStringLiteral("profile_audio")), c.hooks);
    if (!c.hooks) {
      menu->choose(QString());
      w.settle(1);
      continue;
    }
    // Opening the menu asks exactly once, with the id of the file inside the audio. The answer
    // decides the label checked next.
    EXPECT_EQ(*asked, std::vector<std::int32_t>{32});
    // The menu's values don't carry labels, so the text is found through the QAction whose data is
    // the entry's value. If there were no such action the label would stay empty and the
    // comparison would fail.
    QString label;
    for (const QAction* action : menu->actions()) {
      if (action->data().toString() == u"profile_audio") label = action->text();
    }
    EXPECT_EQ(label, stringsOf(w.screen).t(c.onProfile ? u"profile_audio_remove" : u"profile_audio_add"));
    menu->choose(QStringLiteral("profile_audio"));
    w.settle(2);
    EXPECT_EQ(*asked, (std::vector<std::int32_t>{32, 32})) << "asked again when chosen";
    // The second value is the state found by the second question, not the state wanted: false
    // means the audio isn't on the profile yet and is to be put there.
    EXPECT_EQ(*toggled, (std::vector<std::pair<std::int32_t, bool>>{{32, c.onProfile}}));
  }
}

// The reaction row: none where the chat allows an empty list; the server's first seven where
// it gives some; the fallback's first seven where its list fails.
TEST(MessageMenuShown, TheReactionRowFollowsTheChatAndTheServer) {
  struct Case {
    const char* name;
    Json chatReactions;
    Json server;  // null: the request fails
    QStringList shown;
  };
  // A chat that takes no reactions is one that allows some, with an empty list. It differs from
  // `all` in type as well as in having a list.
  Json none{{"@type", "chatAvailableReactionsSome"}, {"reactions", Json::array()}, {"max_reaction_count", 11}};
  Json all{{"@type", "chatAvailableReactionsAll"}, {"max_reaction_count", 11}};
  // Nine emoji, all free, so the server's list is longer than the seven the row shows and the cut
  // can be seen.
  std::vector<std::pair<std::string, bool>> nine;
  QStringList nineShown;
  for (const char* e : {"😀", "😃", "😄", "😁", "😆", "😅", "🤣", "😂", "🙂"}) {
    nine.emplace_back(e, false);
    nineShown.append(QString::fromUtf8(e));
  }
  // A chat whose reactions are restricted to none takes none.
  {
    MenuWindow w;
    // A copy of the scripted chat is edited and decoded, so chatTakesReactions is tried on its own
    // and the account's chat stays as it was.
    Json chat = *w.home.chat(w.chat);
    chat["available_reactions"] = none;
    EXPECT_FALSE(chatTakesReactions(*decodeAs<td_api::Chat>(chat)));
    chat["available_reactions"] = all;
    EXPECT_TRUE(chatTakesReactions(*decodeAs<td_api::Chat>(chat)));
  }
  for (const Case& c : {Case{"all, server list failing", all, Json(), fallbackReactions().mid(0, 7)},
                        Case{"all, server list", all, availableReactions(nine), nineShown.mid(0, 7)}}) {
    SCOPED_TRACE(c.name);
    MenuWindow w;
    if (c.server.is_null()) {
      w.td.standIn().on("getMessageAvailableReactions").fail(400, "MESSAGE_NOT_FOUND");
    } else {
      w.td.standIn().on("getMessageAvailableReactions").answer(c.server);
    }
    // The properties are answered here so that the reaction request is the only thing that differs
    // between the two passes.
    w.properties(serverId(1), messageProperties({{"can_be_replied", true}}));
    w.history.messages[w.chat] = {si::message({.id = serverId(1),
                                               .chatId = w.chat,
                                               .senderUserId = w.person(0),
                                               .date = localTime(10, 9, 0),
                                               .text = "hello"})};
    w.installHistory();
    w.screen = w.openScreen(w.chat);
    // After the screen has opened and before the menu is asked for. The update reaches the
    // account's chat, which the menu then goes by.
    w.setReactions(c.chatReactions);
    MessageMenu* menu = w.menuOf(w.screen->history().messages().back());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->reactions(), c.shown);
    EXPECT_EQ(menu->reactionRow() != nullptr, !c.shown.isEmpty());
    menu->choose(QString());
    w.settle(1);
  }
}

// The menu stays inside the window wherever it opens.
TEST(MessageMenuShown, ThePlaceStaysInsideTheWindow) {
  // The window doesn't start at the origin, so a placement that took positions as relative to the
  // window would fail. It covers x 100 to 579 and y 50 to 849.
  const QRect window(100, 50, 480, 800);
  const QSize size(260, 500);
  // Four points near the corners and one in the middle. From (570, 60) a width of 260 would reach
  // x 829, past 579, so the menu must move left. From (300, 400) the width fits, ending at 559,
  // but the height of 500 would end at 899, past 849, so it must move up.
  for (const QPoint at : {QPoint(110, 60), QPoint(570, 60), QPoint(110, 840), QPoint(570, 840), QPoint(300, 400)}) {
    const QPoint placed = MessageMenu::placeInside(at, size, window);
    EXPECT_TRUE(window.contains(QRect(placed, size))) << at.x() << "," << at.y();
  }
  // Room to the right and below: it opens at the pointer.
  EXPECT_EQ(MessageMenu::placeInside(QPoint(110, 60), size, window), QPoint(110, 60));
}

// Reactions: the chosen one is taken back, any other is added.
TEST(MessageActionsRun, AReactionTogglesTheAccountsChoice) {
  for (const bool chosen : {true, false}) {
    SCOPED_TRACE(chosen ? "chosen" : "another chosen");
    MenuWindow w;
    Json m = si::message(
        {.id = serverId(1), .chatId = w.chat, .senderUserId = w.person(0), .date = localTime(10, 9, 0), .text = "hi"});
    // Of the two reactions exactly one is chosen in each pass. In the second pass it is the heart,
    // so choosing the thumb is an addition although the account already has a choice.
    m["interaction_info"] = reactionsOf({{"👍", chosen}, {"❤", !chosen}});
    // Both requests can be answered in both passes, so a wrong one is recorded and counted instead
    // of failing on the way.
    w.td.standIn().on("addMessageReaction").answer({{"@type", "ok"}});
    w.td.standIn().on("removeMessageReaction").answer({{"@type", "ok"}});
    MessageMenu* menu = w.openMenu({m});
    ASSERT_NE(menu, nullptr);
    menu->choose(QStringLiteral("react:👍"));
    w.settle(2);
    const auto added = w.td.standIn().requests(0, "addMessageReaction");
    const auto removed = w.td.standIn().requests(0, "removeMessageReaction");
    // One request in all: adding the thumb doesn't send a removal of the heart along with it.
    ASSERT_EQ(added.size() + removed.size(), 1u);
    const auto& sent = chosen ? removed : added;
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].request["reaction_type"].value("emoji", ""), "👍");
    EXPECT_EQ(int64Of(sent[0].request["message_id"]), serverId(1));
  }
}

// Retry sends a failed message again once TDLib allows it: after the wait TDLib names when the
// message is asked for afresh (the time left of it), and once however often it is tapped
// meanwhile.
TEST(MessageActionsRun, RetryWaitsWhatTdlibSaysAndSendsOnce) {
  MenuWindow w;
  Json failed = si::message(
      {.id = serverId(1), .chatId = w.chat, .senderUserId = w.person(0), .isOutgoing = true, .text = "qayta"});
  failed["sending_state"] = failedState(true, 25);
  // By the tap, five seconds of the wait are left (each settling below moves the clock 100 ms).
  Json now = failed;
  // The message the menu was opened on still says 25 seconds. Only a wait taken from the fresh
  // copy ends within the little more than five seconds this test lets pass, so the resend below
  // shows which of the two was used.
  now["sending_state"]["retry_after"] = 5.0;
  MessageMenu* menu = w.openMenu({failed});
  ASSERT_NE(menu, nullptr);
  w.td.standIn().on("getMessageLocally").answer(now);
  w.td.standIn().on("resendMessages").answer(si::messages({}));
  menu->choose(QStringLiteral("retry"));
  w.settle(2);
  // The menu closes with a choice, so the second tap needs a menu of its own. It comes while the
  // first retry is still waiting and must not start another.
  MessageMenu* again = w.menuOf(w.screen->history().messages().back());
  ASSERT_NE(again, nullptr);
  again->choose(QStringLiteral("retry"));
  w.settle(2);
  // These 4000 ms and the settlings since the first tap must together stay under the 5 seconds, or
  // the check that nothing was sent would run too late. More settlings above would need a smaller
  // step here.
  w.td.clock.advance(std::chrono::milliseconds(4000));
  w.settle(2);
  EXPECT_TRUE(w.td.standIn().requests(0, "resendMessages").empty()) << "resent before TDLib allows it";
  // Another second takes the clock past the 5 seconds counted from the first tap.
  w.td.clock.advance(std::chrono::milliseconds(1000));
  w.settle(2);
  const auto resent = w.td.standIn().requests(0, "resendMessages");
  // Two taps, one request. A second retry that had waited by itself would have made it two.
  ASSERT_EQ(resent.size(), 1u);
  EXPECT_EQ(resent[0].request["message_ids"], Json::array({serverId(1)}));
  // Once that resend has ended, another may go.
  MessageMenu* third = w.menuOf(w.screen->history().messages().back());
  ASSERT_NE(third, nullptr);
  Json ready = failed;
  // No wait is left this time, so the resend goes out in the settling after the tap, without the
  // clock being advanced. The total of 2 counts the first resend too.
  ready["sending_state"] = failedState(true, 0);
  w.td.standIn().on("getMessageLocally").answer(ready);
  third->choose(QStringLiteral("retry"));
  w.settle(2);
  EXPECT_EQ(w.td.standIn().requests(0, "resendMessages").size(), 2u);
}

// A share service that records what it was handed.
struct RecordingShare final : ShareService {
  QStringList texts;
  void shareText(QWidget*, const QString& text) override { texts.append(text); }
  // Paths join the same list as texts, so the size checked below also notices a file being shared.
  void shareFile(QWidget*, const QString& path) override { texts.append(path); }
};

// Copying or sharing a login code is refused with the warning; other texts go out.
TEST(MessageActionsRun, LoginCodesAreNeitherCopiedNorShared) {
  for (const char* key : {"copy", "share"}) {
    for (const bool code : {true, false}) {
      SCOPED_TRACE(std::string(key) + (code ? " a login code" : " a text"));
      MenuWindow w;
      RecordingShare share;
      w.scope->services().handoff.share = &share;
      // The text is the same in every pass. What makes it a login code is the sender, with the
      // service chat it comes in, so an ordinary person's message with these words may still be
      // copied and shared.
      const std::int64_t chat = code ? fixtures::HomeAccount::serviceChatId : w.chat;
      w.history.messages[chat] = {si::message({.id = serverId(1),
                                               .chatId = chat,
                                               .senderUserId = code ? ChatScreen::kLoginCodeSender : w.person(0),
                                               .date = localTime(10, 9, 0),
                                               .text = "Login code: 12345"})};
      w.installHistory();
      ChatScreen* screen = w.openScreen(chat);
      // The clipboard belongs to the whole program and outlives the window. Without this reset,
      // the text copied in the second pass would still be there in the passes that share and would
      // count as copied.
      QGuiApplication::clipboard()->setText(QStringLiteral("before"));
      // The action is run directly, with no menu opened, so the refusal is shown to be part of the
      // action and not only of what the menu offers.
      auto running =
          screen->actions()->runAction(QString::fromLatin1(key), screen->history().messages().back(), nullptr);
      w.settle(2);
      const bool copied = QGuiApplication::clipboard()->text() == QStringLiteral("Login code: 12345");
      EXPECT_EQ(copied, !code && std::string(key) == "copy");
      EXPECT_EQ(share.texts.size(), !code && std::string(key) == "share" ? 1 : 0);
      EXPECT_EQ(w.shows(stringsOf(screen).t(u"link_risk_login_code")), code);
    }
  }
}

// "translate" asks once and shows the text under the message's own key; a second time hides it
// without a request. The same id in another chat or another account shows nothing.
TEST(MessageActionsRun, TranslateShowsThenHidesUnderItsOwnKey) {
  MenuWindow w;
  // A second chat of the same kind, in which the same message id is looked up. It only has to
  // exist; no message is put in it.
  const std::int64_t other = w.pickChat("chatTypeBasicGroup", 1);
  w.td.standIn()
      .on("translateMessageText")
      .answer({{"@type", "formattedText"}, {"text", "salom"}, {"entities", Json::array()}});
  w.history.messages[w.chat] = {si::message({.id = serverId(1),
                                             .chatId = w.chat,
                                             .senderUserId = w.person(0),
                                             .date = localTime(10, 9, 0),
                                             .text = "hello"})};
  w.installHistory();
  ChatScreen* screen = w.openScreen(w.chat);
  const auto message = screen->history().messages().back();
  auto first = screen->actions()->runAction(QStringLiteral("translate"), message, nullptr);
  w.settle(2);
  const auto shown = [&](std::int64_t chat) {
    // The key read here has a chat and a message id but no account, while the store's own keys
    // begin with the account's slot. A result therefore also shows which account the provider
    // looked under.
    return w.container->read(translationProvider(MessageKey{chat, serverId(1)}));
  };
  EXPECT_EQ(shown(w.chat), std::optional<QString>(QStringLiteral("salom")));
  EXPECT_EQ(shown(other), std::nullopt);
  // Another account's message of the same chat and id.
  w.container->notifier(translationsProvider)
      .set({w.account->slot() + 1, other, serverId(1)}, QStringLiteral("boshqa"));
  EXPECT_EQ(shown(other), std::nullopt);
  auto second = screen->actions()->runAction(QStringLiteral("translate"), message, nullptr);
  w.settle(2);
  EXPECT_EQ(shown(w.chat), std::nullopt);
  // Still the one request of the first run: hiding only drops the stored text.
  EXPECT_EQ(w.td.standIn().requests(0, "translateMessageText").size(), 1u);
}

// The store keeps the 500 most recently set translations.
TEST(Translations, TheOldestGoPastFiveHundred) {
  ProviderContainer container;
  TranslationsNotifier& store = container.notifier(translationsProvider);
  // One more than the store holds, so the last `set` drops the entry set first: 1 goes, 2 to 501
  // stay.
  for (std::int64_t id = 1; id <= 501; ++id) store.set({1, 10, id}, QString::number(id));
  EXPECT_EQ(store.state().size(), TranslationsNotifier::kCapacity);
  EXPECT_FALSE(store.has({1, 10, 1}));
  EXPECT_TRUE(store.has({1, 10, 2}));
  // Set again, an entry counts as new.
  store.set({1, 10, 2}, QStringLiteral("again"));
  // Entry 2 was renewed just before, which leaves 3 as the oldest. The store is full again, so
  // adding 600 drops 3 and not 2.
  store.set({1, 10, 600}, QStringLiteral("new"));
  EXPECT_TRUE(store.has({1, 10, 2}));
  EXPECT_FALSE(store.has({1, 10, 3}));
  // Setting no text removes the entry, which is how a translation is hidden.
  store.set({1, 10, 2}, std::nullopt);
  EXPECT_FALSE(store.has({1, 10, 2}));
}

// A failed download is shown and does not claim the download started.
TEST(MessageActionsRun, ADownloadThatFailsSaysSo) {
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "fails" : "starts");
    MenuWindow w;
    // The request is sent in both passes, so only its answer can decide what the user is told.
    if (fails) {
      w.td.standIn().on("addFileToDownloads").fail(400, "FILE_NOT_FOUND");
    } else {
      w.td.standIn().on("addFileToDownloads").answer(fileOf(32, "song.mp3"));
    }
    w.history.messages[w.chat] = {si::message({.id = serverId(1),
                                               .chatId = w.chat,
                                               .senderUserId = w.person(0),
                                               .date = localTime(10, 9, 0),
                                               .content = audioWith(32, "song.mp3", "audio/mpeg")})};
    w.installHistory();
    ChatScreen* screen = w.openScreen(w.chat);
    auto running =
        screen->actions()->runAction(QStringLiteral("download"), screen->history().messages().back(), nullptr);
    w.settle(2);
    ASSERT_EQ(w.td.standIn().requests(0, "addFileToDownloads").size(), 1u);
    const QString started = stringsOf(screen).t(u"download_started");
    // Either way some text must be shown: the started message when the request succeeds, another
    // one when it fails. The check after this one rules out a failure that passes in silence.
    EXPECT_EQ(w.snacks->currentText() == started, !fails);
    EXPECT_FALSE(w.snacks->currentText().isEmpty());
  }
}

// "delete" from the viewer asks the properties afresh; when they cannot be had, the dialog
// deletes for the user only, with no choice.
TEST(MessageActionsRun, DeleteFromTheViewerWithoutProperties) {
  MenuWindow w;
  // A null value here stands for properties that cannot be had, unlike an object that allows
  // nothing.
  w.properties(serverId(1), Json());
  w.td.standIn().on("deleteMessages").answer({{"@type", "ok"}});
  w.history.messages[w.chat] = {si::message({.id = serverId(1),
                                             .chatId = w.chat,
                                             .senderUserId = w.home.myId(),
                                             .date = localTime(10, 9, 0),
                                             .isOutgoing = true,
                                             .text = "mine"})};
  w.installHistory();
  ChatScreen* screen = w.openScreen(w.chat);
  // The action goes through the scope found from the window, the way a page other than the chat
  // screen reaches it, and not through the screen's own actions.
  MessageActionScope* scope = MessageActionScope::of(w.window.get());
  ASSERT_NE(scope, nullptr);
  auto running = scope->run(QStringLiteral("delete"), screen->history().messages().back());
  w.settle(2);
  auto* dialog = w.route<DeleteMessagesDialog>();
  ASSERT_NE(dialog, nullptr);
  // Without properties nothing says the message may be deleted for others, so the dialog has no
  // control for it, although the message is the user's own.
  EXPECT_EQ(dialog->alsoForOthers(), nullptr);
  ActionWindow::press(dialog, "confirm");
  w.settle(2);
  const auto sent = w.td.standIn().requests(0, "deleteMessages");
  ASSERT_EQ(sent.size(), 1u);
  // The default is true, so a request that left `revoke` out fails here as well. It has to say
  // false itself.
  EXPECT_FALSE(sent[0].request.value("revoke", true));
}

// The picked file goes out as a video by its type or its name, else as a photo.
TEST(MessageActionsRun, ReplacedMediaIsAVideoByTypeOrName) {
  struct Case {
    PickedMedia picked;
    bool video;
  };
  // Either sign is enough. "clip.MOV" has no type and an ending in capitals; "no-name" has only
  // its type; "clip.webm" counts by its name although its type says nothing about video. With
  // neither sign, as for "picture.heic", the file is a photo.
  for (const Case& c : {Case{{QStringLiteral("/tmp/clip.MOV"), QString()}, true},
                        Case{{QStringLiteral("/tmp/picture.heic"), QString()}, false},
                        Case{{QStringLiteral("/tmp/no-name"), QStringLiteral("video/quicktime")}, true},
                        Case{{QStringLiteral("/tmp/clip.webm"), QStringLiteral("application/octet-stream")}, true},
                        Case{{QStringLiteral("/tmp/photo.jpg"), QStringLiteral("image/jpeg")}, false}}) {
    SCOPED_TRACE(c.picked.path.toStdString());
    EXPECT_EQ(isVideoFile(c.picked), c.video);
  }
  // The table above tries the decision alone. This part runs the whole action, to see that the
  // decision picks the content sent to TDLib.
  for (const bool video : {true, false}) {
    MenuWindow w;
    const PickedMedia picked{video ? QStringLiteral("/tmp/clip.MOV") : QStringLiteral("/tmp/picture.heic"), QString()};
    // Takes the place of the system's file picker, so the action gets the file at once with no
    // dialog. The file is captured by value, as the hook may run after this line.
    w.scope->services().handoff.pickMedia = [picked]() -> QCoro::Task<std::optional<PickedMedia>> { co_return picked; };
    // The answer has to be a message, so one is made with the chat and message ids of the request,
    // which keeps it about the message that was edited.
    w.td.standIn().handle("editMessageMedia", [](int, const Json& r) -> std::optional<Json> {
      return si::message(
          {.id = int64Of(r["message_id"]), .chatId = int64Of(r["chat_id"]), .senderUserId = 1, .text = "x"});
    });
    w.history.messages[w.chat] = {si::message({.id = serverId(1),
                                               .chatId = w.chat,
                                               .senderUserId = w.home.myId(),
                                               .date = localTime(10, 9, 0),
                                               .isOutgoing = true,
                                               .content = photoWith("the caption", false)})};
    w.installHistory();
    ChatScreen* screen = w.openScreen(w.chat);
    auto running =
        screen->actions()->runAction(QStringLiteral("replace_media"), screen->history().messages().back(), nullptr);
    w.settle(2);
    const auto sent = w.td.standIn().requests(0, "editMessageMedia");
    ASSERT_EQ(sent.size(), 1u);
    const Json& content = sent[0].request["input_message_content"];
    EXPECT_EQ(content.value("@type", ""), video ? "inputMessageVideo" : "inputMessagePhoto");
    // The old caption has to travel with the new media: TDLib takes the content as a whole, so a
    // request without the caption would remove it.
    EXPECT_EQ(content["caption"].value("text", ""), "the caption");
  }
}

}  // namespace
}  // namespace norvel::testing

namespace norvel::testing {
namespace {

// The menu of a message that offers nearly everything, in every language and brightness, drawn
// to build/.../message_action_pictures for a person to look at; and placed at each corner of a
// narrow and a wide window, where it stays whole inside the window.
TEST(MessageMenuPictures, EveryEntryInEachLanguageAndBrightnessAndAtEachCorner) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("message_action_pictures"));
  // Set before the first renderPng, which is handed only the name of a picture and no folder.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
      MenuWindow w;
      // The theme is given to the scope and applied to the window as well, and the language is
      // set, all before the menu opens, so that the menu is built with them.
      const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
      w.scope->setTheme(theme);
      w.scope->setStrings(Strings(QString::fromLatin1(language)));
      applyTheme(theme, w.window.get());
      // Every property listed is granted, so the menu is about as long as it gets and its size is
      // a hard case for the corners below.
      w.td.standIn()
          .on("getMessageProperties")
          .answer(messageProperties({{"can_be_replied", true},
                                     {"can_be_copied", true},
                                     {"can_be_forwarded", true},
                                     {"can_be_deleted_only_for_self", true},
                                     {"can_be_deleted_for_all_users", true},
                                     {"can_be_edited", true},
                                     {"can_be_pinned", true},
                                     {"can_get_read_date", true},
                                     {"can_be_saved", true}}));
      MessageMenu* menu = w.openMenu({si::message({.id = serverId(1),
                                                   .chatId = w.chat,
                                                   .senderUserId = w.person(0),
                                                   .date = localTime(10, 9, 0),
                                                   .text = "hello there"})});
      ASSERT_NE(menu, nullptr);
      // The language and brightness are part of the name, so the six pictures don't overwrite each
      // other: the dark one in Uzbek is message_menu_uz_dark.
      const QString name = QStringLiteral("message_menu_%1_%2")
                               .arg(QString::fromLatin1(language),
                                    brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"));
      const QImage picture = renderPng(menu, menu->size(), name);
      ASSERT_FALSE(picture.isNull());
      EXPECT_LE(menu->width(), MessageMenu::kMaxWidth);
      for (const QSize window : {QSize(480, 800), QSize(1280, 800)}) {
        // The same offset from the origin as in the placement test. The corners of a QRect lie
        // inside it, so for the narrow window the bottom right one is (579, 849), where the menu
        // must move both left and up.
        const QRect area(QPoint(100, 50), window);
        for (const QPoint corner : {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
          // Placed with the size the menu really has in this language, which varies with the
          // length of the labels, and not with a fixed size.
          const QRect placed(MessageMenu::placeInside(corner, menu->size(), area), menu->size());
          EXPECT_TRUE(area.contains(placed)) << name.toStdString() << " at " << corner.x() << "," << corner.y();
        }
      }
      menu->choose(QString());
      w.settle(1);
    }
  }
}

}  // namespace
}  // namespace norvel::testing
