#include "app/core/formatters/value_formatters.h"
#include "app/features/home/album_thumbnails.h"
#include "app/features/home/chat_list_model.h"
#include "app/features/home/chat_list_view.h"
#include "app/features/home/chat_tile_delegate.h"
#include "app/features/home/home_destinations.h"
#include "app/features/home/home_list_window.h"
#include "app/features/home/open_chat.h"
#include "app/features/home/tile_content.h"
#include "app/routes/chat.h"
#include "app/routes/home.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/destinations.h"
#include "app/widgets/theme_style.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// Ids shared by the builders and the checks. The users, the two supergroups, the channel and the
// basic group are introduced to the account by `TileWorld`, so a chat pointing at one of them can
// be resolved to a name or a verification mark. `kSecret` and `kFolder` appear just inside chat
// JSON and list keys.
constexpr std::int64_t kUser = 9'100'001;
constexpr std::int64_t kOtherUser = 9'100'002;
constexpr std::int64_t kNamelessUser = 9'100'003;
constexpr std::int64_t kSupergroup = 9'200'001;
constexpr std::int64_t kVerifiedSupergroup = 9'200'002;
constexpr std::int64_t kChannel = 9'200'003;
constexpr std::int64_t kBasicGroup = 9'300'001;
constexpr std::int64_t kSecret = 9'400'001;
constexpr std::int64_t kFolder = 7;

// An order above every chat of the fixture (its pinned chats included): the row stands first.
std::int64_t topOrder(std::int64_t i) { return (std::int64_t{2'110'000'000} << 32) - i; }

// Makes a solid red JPEG and returns it as base64, the form in which bytes travel in the JSON. The
// colour matters: the paint tests find the thumbnail by looking for pixels with red above 150 and
// green below 90, and a flat 200/40/40 fill stays well within that after lossy compression.
std::string jpegBase64(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 40));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 80);
  return bytes.toBase64().toStdString();
}

// The width and height are fixed at 8 whatever the data holds, so a corrupt payload still arrives
// with a plausible description and can be rejected only by decoding it.
Json minithumbnail(const std::string& data) {
  return {{"@type", "minithumbnail"}, {"width", 8}, {"height", 8}, {"data", data}};
}

// Pass `nullptr` as `thumb` for a photo without a minithumbnail. The size list is left empty, so
// the minithumbnail is the one picture source a row can get from this message.
Json photoContent(const std::string& caption, Json thumb) {
  return {{"@type", "messagePhoto"},
          {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", thumb}, {"sizes", Json::array()}}},
          {"caption", si::formattedText(caption)},
          {"show_caption_above_media", false},
          {"has_spoiler", false},
          {"is_secret", false}};
}

// Builds a complete supergroup object; the tests vary just the id, the channel flag and the
// verification.
Json supergroupJson(std::int64_t id, bool channel, bool verified) {
  // An unverified group carries a null status rather than an object with `is_verified` false, so
  // reading the mark has to cope with the absent object.
  Json verification = nullptr;
  if (verified) {
    verification = {{"@type", "verificationStatus"},
                    {"is_verified", true},
                    {"is_scam", false},
                    {"is_fake", false},
                    {"bot_verification_icon_custom_emoji_id", "0"}};
  }
  return {{"@type", "supergroup"},
          {"id", id},
          {"usernames", nullptr},
          {"date", 1'600'000'000},
          {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}},
          {"member_count", 10},
          {"boost_level", 0},
          {"has_automatic_translation", false},
          {"has_linked_chat", false},
          {"has_location", false},
          {"sign_messages", false},
          {"show_message_sender", false},
          {"join_to_send_messages", false},
          {"join_by_request", false},
          {"is_slow_mode_enabled", false},
          {"is_channel", channel},
          {"is_broadcast_group", false},
          {"is_forum", false},
          {"is_direct_messages_group", false},
          {"is_administered_direct_messages_group", false},
          {"verification_status", verification},
          {"has_direct_messages_group", false},
          {"has_forum_tabs", false},
          {"restriction_info", nullptr},
          {"paid_message_star_count", 0},
          {"active_story_state", nullptr}};
}

// The home fixture's account with a few chats of its own kinds known to it.
struct TileWorld {
  HomeListWindow w;
  std::int64_t nextChat = 8'800'000;

  explicit TileWorld(std::function<void()> script = {}) : w({}, std::move(script)) {
    auto apply = [this](const Json& update) { test::StandInAccounts::apply(*w.account, update); };
    // `kUser` is the one user given a verification status; the verified-user row and the Arabic
    // title row rely on it.
    Json verifiedUser = si::user({.id = kUser, .firstName = "Ann Marie", .lastName = "Lee"});
    verifiedUser["verification_status"] = {{"@type", "verificationStatus"},
                                           {"is_verified", true},
                                           {"is_scam", false},
                                           {"is_fake", false},
                                           {"bot_verification_icon_custom_emoji_id", "0"}};
    apply(si::updateUser(verifiedUser));
    apply(si::updateUser(si::user({.id = kOtherUser, .firstName = "Bob", .lastName = "Stone"})));
    // Both name parts are empty on purpose: the sender label of a group row has to disappear for
    // this user instead of leaving a bare colon.
    apply(si::updateUser(si::user({.id = kNamelessUser, .firstName = "", .lastName = ""})));
    apply({{"@type", "updateSupergroup"}, {"supergroup", supergroupJson(kSupergroup, false, false)}});
    apply({{"@type", "updateSupergroup"}, {"supergroup", supergroupJson(kVerifiedSupergroup, false, true)}});
    apply({{"@type", "updateSupergroup"}, {"supergroup", supergroupJson(kChannel, true, false)}});
    apply({{"@type", "updateBasicGroup"},
           {"basic_group",
            {{"@type", "basicGroup"},
             {"id", kBasicGroup},
             {"member_count", 3},
             {"status", {{"@type", "chatMemberStatusMember"}, {"member_until_date", 0}}},
             {"is_active", true},
             {"upgraded_to_supergroup_id", 0}}}});
    // Lets the updates be taken in before a test adds chats that depend on them.
    w.settle(1);
  }

  // Gives every chat a fresh id and an order that falls as ids rise, so chats made earlier stand
  // higher. Braced initialisers run left to right, so the increment in `.id` happens before
  // `.order` reads the counter: the first chat gets id 8'800'001 and `topOrder(1)`, the second
  // 8'800'002 and `topOrder(2)`.
  Json chat(Json type, std::string title = "Tile") {
    return si::chat(
        {.id = ++nextChat, .type = std::move(type), .title = std::move(title), .order = topOrder(nextChat % 100'000)});
  }
  Json privateChat() { return chat(si::chatTypePrivate(kOtherUser), "Bob Stone"); }
  Json groupChat() { return chat(si::chatTypeSupergroup(kSupergroup, false), "Team"); }
  // Completes a partly filled message for a chat. The chat id is copied from the JSON, so a test
  // that replaces the chat's id has to do so before calling this.
  Json lastMessage(const Json& chat, si::MessageSpec message) {
    message.chatId = chat.value("id", std::int64_t{0});
    // Server message ids are multiples of 2^20, so the default 5 << 20 (5'242'880) looks like an
    // ordinary sent message. Zero counts as "not given".
    if (message.id == 0) message.id = 5 << 20;
    // The other user becomes the sender only if neither a user nor a chat was named. Setting
    // `senderChatId` is how the channel cases keep the post free of a user.
    if (message.senderUserId == 0 && message.senderChatId == 0) message.senderUserId = kOtherUser;
    return si::message(message);
  }
  // Sends the chat through the normal new-chat update and hands back what the account stored, so
  // the tests read parsed state and not their own JSON. The lookup result is dereferenced
  // directly: the update must have produced a chat under that id.
  const td_api::Chat& put(const Json& chat) {
    test::StandInAccounts::apply(*w.account, si::updateNewChat(chat));
    return *w.account->chats.value(chat.value("id", std::int64_t{0}));
  }
  // Puts the chat and computes its row in one step. Calling it again with the same JSON puts the
  // chat again, which the typing and story tests do. The window's manual clock is passed in, so
  // times and expiring actions follow the test and not the wall clock.
  TileContent content(const Json& chat, TileContext context = {}) {
    return tileContent(put(chat), *w.account, Strings(QStringLiteral("en")), w.td.clock, context);
  }
};

TEST(ChatTile, LineBreaksBecomeSpacesAndLongTextsAreCut) {
  struct Case {
    QString in;
    QString out;
  } cases[] = {
      {QStringLiteral("a\nb"), QStringLiteral("a b")},
      {QStringLiteral("a\r\nb"), QStringLiteral("a b")},
      {QStringLiteral("a\rb"), QStringLiteral("a b")},
      {QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), QStringLiteral("a b")},
      {QStringLiteral("a") + QChar(0x2029) + QStringLiteral("b\n\nc"), QStringLiteral("a b  c")},
  };
  // A carriage return followed by a line feed becomes one space, while two separate line feeds
  // become two: "b\n\nc" reads "b  c". Runs of spaces are not collapsed.
  for (const Case& c : cases) EXPECT_EQ(oneLineText(c.in), c.out) << c.in.toStdString();
  // The cut text has exactly `kMaxLineText` units, so nothing such as an ellipsis is added on top
  // of the limit.
  EXPECT_EQ(oneLineText(QString(5000, QLatin1Char('x'))).size(), kMaxLineText);
  // A cut never leaves half of a surrogate pair.
  const QString emoji = QString(kMaxLineText - 1, QLatin1Char('x')) + QStringLiteral("😀");
  // The emoji takes two UTF-16 units, so the input is `kMaxLineText` + 1 long and a plain cut at
  // the limit would fall between them. The whole emoji has to go, which leaves one unit less than
  // the limit.
  const QString cut = oneLineText(emoji);
  EXPECT_EQ(cut.size(), kMaxLineText - 1);
  EXPECT_FALSE(cut.back().isHighSurrogate());
}

// The kept time texts read exactly as a fresh format of each date does, whichever date of a
// minute came first, across days and years, a language change and the clock's next minute.
TEST(ChatTile, KeptTimeTextsReadAsAFreshFormat) {
  // The start is 30 seconds into a minute, so the dates below can fall on both sides of a minute's
  // edge.
  ManualClock clock(QDateTime(QDate(2026, 3, 18), QTime(12, 0, 30)).toMSecsSinceEpoch());
  const std::int64_t now = clock.wallMs() / 1000;
  // Chosen around edges: `now - 30` is 12:00:00, the first second of the current minute, and `now
  // - 31` is 11:59:59 in the one before. The last entry is 00:00:01 of the same day. The others
  // reach back days and into the previous year, and one lies three days ahead.
  const std::int64_t dates[] = {now - 1,          now - 30,           now - 31,         now - 59,
                                now - 3600 + 59,  now - 3600,         now - 86'400,     now - 86'400 * 3 + 1,
                                now - 86'400 * 8, now - 86'400 * 400, now + 86'400 * 3, now - 12 * 3600 - 29};
  // One object serves both languages and all rounds, so a text kept from an earlier round would
  // show up as a mismatch if it were reused wrongly.
  ChatTimeTexts kept;
  for (const QString& language : {QStringLiteral("en"), QStringLiteral("ru")}) {
    for (int round = 0; round < 2; ++round) {
      for (const std::int64_t date : dates) {
        // The expected value is formatted anew for each comparison, so the test holds for whatever
        // wording the formatter picks and checks nothing but agreement.
        EXPECT_EQ(kept.text(date, language, clock), formatChatTime(date, language, clock))
            << date << " " << language.toStdString() << " round " << round;
      }
      // Rounds start at 12:00:30, 12:01:10, 12:01:50 and 12:02:30. The minute changes between the
      // two rounds of a language, while the switch from "en" to "ru" stays within 12:01, so there
      // the language is what must make the kept texts stale.
      clock.advance(std::chrono::seconds(40));
    }
  }
}

// What each kind of row shows, worked out without painting.
TEST(ChatTile, TheContentOfEachRowState) {
  // All cases share this world. They do not disturb one another because each builds a chat under
  // its own id.
  TileWorld t;
  const std::string thumb = jpegBase64({8, 8});
  struct Case {
    const char* name;
    std::function<Json(TileWorld&)> chat;
    std::function<void(const TileContent&)> check;
    // Null means no particular list was given, and the row is then judged by its place in the main
    // list. It stands last so that cases without a folder can leave it out.
    const td_api::ChatList* list = nullptr;
  };
  // Owns the list object that one case points to through `folder.get()`, so it has to outlive the
  // case table.
  const auto folder = chatListFromKey("folder:" + std::to_string(kFolder));
  // Mutes a chat on its own. `use_default_mute_for` has to be switched off too, since with it on
  // the value for the whole kind of chat applies and `mute_for` is disregarded. The duration is
  // the largest 32-bit signed number.
  auto muted = [](Json chat) {
    chat["notification_settings"]["use_default_mute_for"] = false;
    chat["notification_settings"]["mute_for"] = 2147483647;
    return chat;
  };
  // Takes the chat by value and returns the changed copy, so calls can be nested as in
  // `muted(withLast(...))`.
  auto withLast = [](TileWorld& w, Json chat, si::MessageSpec message) {
    chat["last_message"] = w.lastMessage(chat, message);
    return chat;
  };
  const Case cases[] = {
      {"marked unread, nothing unread",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(), {.text = "hi"});
         // The unread count stays at zero, so the badge has nothing to count and is expected as a
         // pill with an empty label.
         c["is_marked_as_unread"] = true;
         return c;
       },
       [](const TileContent& c) {
         ASSERT_EQ(c.badges.size(), 1u);
         EXPECT_EQ(c.badges[0], (TileBadge{QString(), TileInk::UnreadBadge}));
         EXPECT_EQ(c.timeInk, TileInk::Primary);
       }},
      {"marked unread and muted",
       [&](TileWorld& w) {
         Json c = muted(withLast(w, w.privateChat(), {.text = "hi"}));
         // The same mark on a muted chat: the badge remains, but both it and the time lose their
         // accent colours.
         c["is_marked_as_unread"] = true;
         return c;
       },
       [](const TileContent& c) {
         ASSERT_EQ(c.badges.size(), 1u);
         EXPECT_EQ(c.badges[0].ink, TileInk::MutedBadge);
         EXPECT_EQ(c.timeInk, TileInk::Hint);
       }},
      {"muted, 12 unread, a mention",
       [&](TileWorld& w) {
         Json c = muted(withLast(w, w.groupChat(), {.text = "hi"}));
         c["unread_count"] = 12;
         // The mention badge comes before the counter and keeps the primary ink although the chat
         // is muted; just the counter and the time are toned down.
         c["unread_mention_count"] = 1;
         return c;
       },
       [](const TileContent& c) {
         ASSERT_EQ(c.badges.size(), 2u);
         EXPECT_EQ(c.badges[0], (TileBadge{QStringLiteral("@"), TileInk::Primary}));
         EXPECT_EQ(c.badges[1], (TileBadge{QStringLiteral("12"), TileInk::MutedBadge}));
         EXPECT_EQ(c.timeInk, TileInk::Hint);
         EXPECT_TRUE(c.muted);
       }},
      {"every counter, a million unread",
       [&](TileWorld& w) {
         Json c = withLast(w, w.groupChat(), {.text = "hi"});
         // Fixes the order of the badges: mention, reaction, poll vote, unread. The count is
         // shortened to one decimal, so 1'500'000 reads "1.5M".
         c["unread_count"] = 1'500'000;
         c["unread_mention_count"] = 2;
         c["unread_reaction_count"] = 1;
         c["unread_poll_vote_count"] = 1;
         return c;
       },
       [](const TileContent& c) {
         ASSERT_EQ(c.badges.size(), 4u);
         EXPECT_EQ(c.badges[1], (TileBadge{QStringLiteral("❤"), TileInk::RedAccent}));
         EXPECT_EQ(c.badges[2], (TileBadge{QStringLiteral("📊"), TileInk::Tertiary}));
         EXPECT_EQ(c.badges[3], (TileBadge{QStringLiteral("1.5M"), TileInk::UnreadBadge}));
         EXPECT_EQ(c.timeInk, TileInk::Primary);
       }},
      {"pinned with unread",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(), {.text = "hi"});
         // The pin and the counter compete for the same place, and the counter wins: `pinned` is
         // reported false here although the position says otherwise.
         c["positions"][0]["is_pinned"] = true;
         c["unread_count"] = 3;
         return c;
       },
       [](const TileContent& c) {
         EXPECT_FALSE(c.pinned);
         ASSERT_EQ(c.badges.size(), 1u);
         EXPECT_EQ(c.badges[0].label, QStringLiteral("3"));
       }},
      {"pinned, nothing unread",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(), {.text = "hi"});
         c["positions"][0]["is_pinned"] = true;
         return c;
       },
       [](const TileContent& c) {
         EXPECT_TRUE(c.pinned);
         // With nothing unread the pin may show, and it is a flag of its own, not an entry among
         // the badges.
         EXPECT_TRUE(c.badges.empty());
       }},
      {"pinned only in a folder, in the main list",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(), {.text = "hi"});
         // Pinning belongs to a position in one list. The chat's first position stays unpinned and
         // the folder gets a second, pinned one, so the answer depends on the list being shown.
         c["positions"].push_back(si::chatPosition(si::chatListFolder(kFolder), 5, true));
         return c;
       },
       [](const TileContent& c) { EXPECT_FALSE(c.pinned); }},
      {"pinned only in a folder, in that folder",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(), {.text = "hi"});
         // The same chat as in the case before, but the context now names the folder, so the
         // second position is the one that decides.
         c["positions"].push_back(si::chatPosition(si::chatListFolder(kFolder), 5, true));
         return c;
       },
       [](const TileContent& c) { EXPECT_TRUE(c.pinned); }, folder.get()},
      {"Saved Messages, outgoing last",
       [&](TileWorld& w) {
         Json c = w.chat(si::chatTypePrivate(w.w.home.myId()), "Me");
         // A chat with oneself has the user's own id. It is set before `lastMessage` runs because
         // that copies the chat id into the message. No tick is expected, as there is no peer who
         // could read the note.
         c["id"] = w.w.home.myId();
         c["last_message"] = w.lastMessage(c, {.senderUserId = w.w.home.myId(), .isOutgoing = true, .text = "note"});
         return c;
       },
       [](const TileContent& c) { EXPECT_EQ(c.tick, TileTick::None); }},
      {"outgoing, read by the peer",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(),
                           {.id = 100, .senderUserId = w.w.home.myId(), .isOutgoing = true, .text = "x"});
         // The last read id equals the message's id, so the comparison has to include equality:
         // 100 is read up to 100.
         c["last_read_outbox_message_id"] = 100;
         return c;
       },
       [](const TileContent& c) { EXPECT_EQ(c.tick, TileTick::Read); }},
      {"outgoing, not read yet",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(),
                           {.id = 101, .senderUserId = w.w.home.myId(), .isOutgoing = true, .text = "x"});
         // One past the read mark: 101 is greater than 100, so the message counts as sent but
         // unread.
         c["last_read_outbox_message_id"] = 100;
         return c;
       },
       [](const TileContent& c) { EXPECT_EQ(c.tick, TileTick::Sent); }},
      {"outgoing, failed",
       [&](TileWorld& w) {
         // The failed sending state decides the tick; the read mark is not set in this case.
         return withLast(w, w.privateChat(),
                         {.senderUserId = w.w.home.myId(),
                          .isOutgoing = true,
                          .text = "x",
                          .sendingState = {{"@type", "messageSendingStateFailed"},
                                           {"error", {{"@type", "error"}, {"code", 400}, {"message", "X"}}},
                                           {"can_retry", true},
                                           {"need_another_sender", false},
                                           {"need_another_reply_quote", false},
                                           {"need_drop_reply", false},
                                           {"required_paid_message_star_count", 0},
                                           {"retry_after", 0}}});
       },
       [](const TileContent& c) { EXPECT_EQ(c.tick, TileTick::Failed); }},
      {"a group: the sender's first name",
       [&](TileWorld& w) { return withLast(w, w.groupChat(), {.text = "line one\nline two"}); },
       [](const TileContent& c) {
         EXPECT_EQ(c.label, QStringLiteral("Bob: "));
         EXPECT_EQ(c.labelInk, TileInk::SenderLabel);
         EXPECT_EQ(c.text, QStringLiteral("line one line two"));
         EXPECT_EQ(c.kindIcon, Icon::Group);
       }},
      {"a group, outgoing: you",
       [&](TileWorld& w) {
         return withLast(w, w.groupChat(), {.senderUserId = w.w.home.myId(), .isOutgoing = true, .text = "x"});
       },
       [](const TileContent& c) { EXPECT_EQ(c.label, QStringLiteral("You: ")); }},
      {"a group, a sender without a name",
       [&](TileWorld& w) { return withLast(w, w.groupChat(), {.senderUserId = kNamelessUser, .text = "x"}); },
       [](const TileContent& c) { EXPECT_TRUE(c.label.isEmpty()); }},
      {"a group, a service line",
       [&](TileWorld& w) {
         // A service line speaks of the event itself, so it has a text but no sender label, even
         // in a group.
         return withLast(w, w.groupChat(),
                         {.content = {{"@type", "messageChatAddMembers"}, {"member_user_ids", {kOtherUser}}}});
       },
       [](const TileContent& c) {
         EXPECT_TRUE(c.label.isEmpty());
         EXPECT_FALSE(c.text.isEmpty());
       }},
      {"a channel",
       [&](TileWorld& w) {
         // `senderChatId` is set so that `lastMessage` does not fill in a user. The campaign icon
         // follows from the channel flag of the chat type.
         return withLast(w, w.chat(si::chatTypeSupergroup(kChannel, true), "News"),
                         {.senderChatId = 1, .isChannelPost = true, .text = "post"});
       },
       [](const TileContent& c) {
         EXPECT_TRUE(c.label.isEmpty());
         EXPECT_EQ(c.kindIcon, Icon::Campaign);
       }},
      {"a private chat", [&](TileWorld& w) { return withLast(w, w.privateChat(), {.text = "x"}); },
       [](const TileContent& c) {
         EXPECT_TRUE(c.label.isEmpty());
         EXPECT_FALSE(c.kindIcon.has_value());
       }},
      {"a secret chat",
       [&](TileWorld& w) {
         // Built from raw JSON with the same peer and title as the private chat, so the lock and
         // its green ink can come from nothing but the chat type.
         return withLast(
             w,
             w.chat({{"@type", "chatTypeSecret"}, {"secret_chat_id", kSecret}, {"user_id", kOtherUser}}, "Bob Stone"),
             {.text = "x"});
       },
       [](const TileContent& c) {
         EXPECT_TRUE(c.label.isEmpty());
         EXPECT_EQ(c.kindIcon, Icon::Lock);
         EXPECT_EQ(c.kindInk, TileInk::SecretGreen);
       }},
      {"a text draft",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(), {.text = "last"});
         // The draft takes precedence over the last message "last". Its text goes through the same
         // line folding: "to do\r\nlater" becomes "to do later" with a single space.
         c["draft_message"] = {{"@type", "draftMessage"},
                               {"reply_to", nullptr},
                               {"date", 1},
                               {"content",
                                {{"@type", "draftMessageContentText"},
                                 {"text", si::formattedText("to do\r\nlater")},
                                 {"link_preview_options", nullptr}}},
                               {"effect_id", "0"},
                               {"suggested_post_info", nullptr}};
         return c;
       },
       [](const TileContent& c) {
         EXPECT_EQ(c.line, TileLine::Draft);
         EXPECT_EQ(c.label, QStringLiteral("Draft: "));
         EXPECT_EQ(c.labelInk, TileInk::Error);
         EXPECT_EQ(c.text, QStringLiteral("to do later"));
       }},
      {"an empty text draft",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(), {.text = "last"});
         // An empty draft counts as no draft, so the row falls back to the last message and does
         // not show "Draft: " with nothing after it.
         c["draft_message"] = {{"@type", "draftMessage"},
                               {"reply_to", nullptr},
                               {"date", 1},
                               {"content",
                                {{"@type", "draftMessageContentText"},
                                 {"text", si::formattedText("")},
                                 {"link_preview_options", nullptr}}},
                               {"effect_id", "0"},
                               {"suggested_post_info", nullptr}};
         return c;
       },
       [](const TileContent& c) {
         EXPECT_EQ(c.line, TileLine::Message);
         EXPECT_EQ(c.text, QStringLiteral("last"));
       }},
      {"a draft that is not text",
       [&](TileWorld& w) {
         Json c = withLast(w, w.privateChat(), {.text = "last"});
         // A recorded video note has no text to show as a draft, so this row too keeps its message
         // line.
         c["draft_message"] = {{"@type", "draftMessage"},
                               {"reply_to", nullptr},
                               {"date", 1},
                               {"content",
                                {{"@type", "draftMessageContentVideoNote"},
                                 {"path", "/tmp/x"},
                                 {"duration", 3},
                                 {"length", 240},
                                 {"is_view_once", false}}},
                               {"effect_id", "0"},
                               {"suggested_post_info", nullptr}};
         return c;
       },
       [](const TileContent& c) { EXPECT_EQ(c.line, TileLine::Message); }},
      {"a draft of thousands of characters",
       [&](TileWorld& w) {
         Json c = w.privateChat();
         // There is no last message here, so the draft alone fills the row. Its 20'000 characters
         // have to be cut before they reach text layout.
         c["draft_message"] = {{"@type", "draftMessage"},
                               {"reply_to", nullptr},
                               {"date", 1},
                               {"content",
                                {{"@type", "draftMessageContentText"},
                                 {"text", si::formattedText(std::string(20'000, 'y'))},
                                 {"link_preview_options", nullptr}}},
                               {"effect_id", "0"},
                               {"suggested_post_info", nullptr}};
         return c;
       },
       [](const TileContent& c) { EXPECT_EQ(c.text.size(), kMaxLineText); }},
      {"a photo with a minithumbnail",
       [&](TileWorld& w) {
         // With a picture available the caption stands alone. The next case shows the counterpart:
         // without a minithumbnail an emoji takes the picture's place before the caption. A single
         // photo has no album key.
         return withLast(w, w.privateChat(), {.content = photoContent("Holiday", minithumbnail(thumb))});
       },
       [](const TileContent& c) {
         EXPECT_EQ(c.thumbnails.size(), 1u);
         EXPECT_EQ(c.text, QStringLiteral("Holiday"));
         EXPECT_FALSE(c.album.has_value());
       }},
      {"a photo without a minithumbnail",
       [&](TileWorld& w) { return withLast(w, w.privateChat(), {.content = photoContent("Holiday", nullptr)}); },
       [](const TileContent& c) {
         EXPECT_TRUE(c.thumbnails.empty());
         EXPECT_EQ(c.text, QStringLiteral("🖼 Holiday"));
       }},
      {"a verified user", [&](TileWorld& w) { return w.chat(si::chatTypePrivate(kUser), "Ann"); },
       [](const TileContent& c) { EXPECT_TRUE(c.verified); }},
      {"a verified supergroup",
       [&](TileWorld& w) { return w.chat(si::chatTypeSupergroup(kVerifiedSupergroup, false), "Club"); },
       [](const TileContent& c) { EXPECT_TRUE(c.verified); }},
      {"neither verified", [&](TileWorld& w) { return w.groupChat(); },
       [](const TileContent& c) { EXPECT_FALSE(c.verified); }},
      {"no last message, no draft", [&](TileWorld& w) { return w.privateChat(); },
       [](const TileContent& c) {
         // `Empty` is a state of its own, with neither a time nor a tick, as there is no message
         // to take them from.
         EXPECT_EQ(c.line, TileLine::Empty);
         EXPECT_TRUE(c.time.isEmpty());
         EXPECT_EQ(c.tick, TileTick::None);
       }},
  };
  // The checks run inside lambdas, where a failed `ASSERT_` leaves just that lambda. The remaining
  // cases still run, and the trace tells which case a failure belongs to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileContext context;
    context.list = c.list;
    // The chat is built at this point and not in the table, so ids are handed out in the order of
    // the cases.
    c.check(t.content(c.chat(t), context));
  }
}

TEST(ChatTile, StoryRingsFollowTheFeed) {
  TileWorld t;
  const Json chat = t.privateChat();
  const std::int64_t id = chat.value("id", std::int64_t{0});
  // Builds the active stories of the one chat under test. A story counts as unread when its id is
  // above `max_read_story_id`: with 5 read, {4, 5} is seen and {5, 6} is not.
  auto entry = [&](Json list, std::int64_t maxRead, std::vector<std::int64_t> ids) {
    Json stories = Json::array();
    for (auto storyId : ids) {
      stories.push_back({{"@type", "storyInfo"},
                         {"story_id", storyId},
                         {"date", 1},
                         {"is_for_close_friends", false},
                         {"is_live", false}});
    }
    return td_api::ChatActiveStories::fromJson({{"@type", "chatActiveStories"},
                                                {"chat_id", id},
                                                {"list", list},
                                                {"order", 1},
                                                {"can_be_archived", true},
                                                {"max_read_story_id", maxRead},
                                                {"stories", stories}});
  };
  struct Case {
    const char* name;
    std::vector<std::shared_ptr<const td_api::ChatActiveStories>> feed;
    TileRing ring;
  } cases[] = {
      {"none", {}, TileRing::None},
      {"all read", {entry({{"@type", "storyListMain"}}, 5, {4, 5})}, TileRing::Seen},
      {"one unread", {entry({{"@type", "storyListMain"}}, 5, {5, 6})}, TileRing::Unseen},
      {"archived list only", {entry({{"@type", "storyListArchive"}}, 0, {6})}, TileRing::None},
  };
  // The archived case has an unread story (6 above 0) and still expects no ring, so the list a
  // story belongs to is checked as well as its read state.
  for (const Case& c : cases) {
    TileContext context;
    // The context holds a pointer to the feed, not a copy; the case table keeps the feed alive
    // during the call.
    context.stories = &c.feed;
    EXPECT_EQ(t.content(chat, context).ring, c.ring) << c.name;
  }
}

// A chat action hides the draft until it runs out on the account's clock.
TEST(ChatTile, SomeoneTypingHidesTheDraftUntilTheActionExpires) {
  TileWorld t;
  Json chat = t.groupChat();
  chat["draft_message"] = {
      {"@type", "draftMessage"},
      {"reply_to", nullptr},
      {"date", 1},
      {"content",
       {{"@type", "draftMessageContentText"}, {"text", si::formattedText("mine")}, {"link_preview_options", nullptr}}},
      {"effect_id", "0"},
      {"suggested_post_info", nullptr}};
  // The chat has to be known to the account before an action in it is reported.
  t.put(chat);
  const std::int64_t id = chat.value("id", std::int64_t{0});
  test::StandInAccounts::apply(*t.w.account, {{"@type", "updateChatAction"},
                                              {"chat_id", id},
                                              {"topic_id", nullptr},
                                              {"sender_id", si::messageSenderUser(kOtherUser)},
                                              {"action", {{"@type", "chatActionTyping"}}}});
  // This puts the same chat again. The typing action survives that, since it is not part of the
  // chat's JSON.
  const TileContent typing = t.content(chat);
  EXPECT_EQ(typing.line, TileLine::Action);
  EXPECT_EQ(typing.textInk, TileInk::Primary);
  // The "Draft: " label has to vanish together with the draft's text; otherwise it would stand
  // before the typing line.
  EXPECT_TRUE(typing.label.isEmpty());
  // No cancelling update is sent. Six seconds on the manual clock are enough for the action to
  // lapse, and settling lets the expiry take effect before the row is computed again.
  t.w.td.clock.advance(std::chrono::seconds(6));
  t.w.settle(1);
  const TileContent after = t.content(chat);
  EXPECT_EQ(after.line, TileLine::Draft);
  EXPECT_EQ(after.text, QStringLiteral("mine"));
}

// Decoding is asynchronous: the first request for a key returns a null picture and starts the
// work, and a later request for the same key gets the result. A rejected picture therefore looks
// like one that is still pending, which is why the test waits for the pool before it asks again.
TEST(ChatTile, MinithumbnailsOverTheSizeLimitOrCorruptDoNotDecode) {
  AvatarPictures pictures(16);
  struct Case {
    const char* name;
    QByteArray data;
    bool decodes;
  } cases[] = {
      {"an 8 px JPEG", QByteArray::fromStdString(jpegBase64({8, 8})), true},
      {"declared 200 x 200", QByteArray::fromStdString(jpegBase64({200, 200})), false},
      {"not a picture", QByteArrayLiteral("bm90IGEgcGljdHVyZQ=="), false},
      {"a cut JPEG", QByteArray::fromStdString(jpegBase64({8, 8})).left(24), false},
  };
  for (const Case& c : cases) {
    // Each case has its own key, so a picture decoded for one cannot answer for another.
    const QString key = QString::fromLatin1(c.name);
    // Null is expected even for the good JPEG, since a paint must not wait for a decode.
    EXPECT_TRUE(pictures.minithumbnail(key, c.data, 18, 1.0, 3).isNull());
    // Two steps are needed: the pool has to finish its work, and then the event loop has to run so
    // that the result reaches the cache on this thread.
    AvatarPictures::pool().waitForDone();
    spinEvents(3);
    EXPECT_EQ(!pictures.minithumbnail(key, c.data, 18, 1.0, 3).isNull(), c.decodes) << c.name;
  }
}

// ---- the painted list -----------------------------------------------------------------------------

struct PaintedList {
  // The world is a member declared before the view pointer. The view is made by the window and not
  // deleted here.
  TileWorld t;
  ChatListView* view = nullptr;
  std::vector<std::int64_t> ids;

  // `script` sets the stand-in's rules of the test (before the account starts).
  explicit PaintedList(const std::vector<Json>& chats, std::function<void()> script = {}, QSize size = {480, 800})
      : t(std::move(script)) {
    // The chats go in before the list is shown, so they belong to its first layout. The ids are
    // kept in the order given.
    for (const Json& chat : chats) {
      test::StandInAccounts::apply(*t.w.account, si::updateNewChat(chat));
      ids.push_back(chat.value("id", std::int64_t{0}));
    }
    // Theme and strings are fixed before the list is built, which gives the painted tests the same
    // colours and wording on each run. A test that wants others sets them afterwards.
    const Theme theme = buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
    t.w.scope->setTheme(theme);
    t.w.scope->setStrings(Strings(QStringLiteral("en")));
    applyTheme(theme, t.w.window.get());
    view = t.w.showList(QStringLiteral("main"), false, size);
    // Settles without a count, in contrast to the single steps elsewhere, so that the rows and
    // whatever they request once they stand still are done before a test looks.
    t.w.settle();
  }
  // The rect is in viewport coordinates, the same ones that `render` grabs, so it can index the
  // image directly. It is worked out per call and so follows scrolling and new layouts.
  QRect rowRect(std::int64_t chatId) const {
    return view->list()->visualRect(view->model()->index(view->model()->rowOf(chatId)));
  }
  // Waits and settles twice because painting is what starts a decode: the first round delivers
  // pictures already asked for and repaints, the second picks up those that this repaint asked
  // for. The fixed pixel format lets images be compared pixel by pixel.
  QImage render() {
    AvatarPictures::pool().waitForDone();
    t.w.settle(2);
    AvatarPictures::pool().waitForDone();
    t.w.settle(2);
    return view->list()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

// A right-to-left override in a title stays inside the title: the time and the counters are
// drawn where they are for a plain title, and a corrupt thumbnail just leaves no picture.
TEST(ChatTilePaint, AnOverridingTitleOrACorruptThumbnailMovesNothingElse) {
  // Makes rows that agree in everything but title and thumbnail: same peer, message, counters and
  // date. The order comes from the last digits of the id, 1, 2 and 3, so the rows stand in that
  // sequence.
  auto make = [&](std::int64_t id, const std::string& title, Json thumb) {
    Json c = si::chat({.id = id,
                       .type = si::chatTypePrivate(kOtherUser),
                       .title = title,
                       .order = topOrder(id % 1000),
                       .unreadCount = 7});
    c["last_message"] = si::message(
        {.id = 1 << 20, .chatId = id, .senderUserId = kOtherUser, .content = photoContent("Holiday", thumb)});
    c["unread_mention_count"] = 1;
    return c;
  };
  const std::string corrupt = QByteArrayLiteral("not a jpeg at all").toBase64().toStdString();
  // The three bytes are U+202E, the right-to-left override, in UTF-8. The literal is split after
  // them because the "e" of "evil" is a hex digit and would otherwise be read as part of the
  // escape.
  PaintedList list({make(8'700'001, "evil title", nullptr),
                    make(8'700'002,
                         "\xE2\x80\xAE"
                         "evil title",
                         nullptr),
                    make(8'700'003, "evil title", minithumbnail(corrupt))});
  const QImage image = list.render();
  const QRect plain = list.rowRect(8'700'001);
  const QRect overriding = list.rowRect(8'700'002);
  const QRect broken = list.rowRect(8'700'003);
  // An invalid rect would make the copies below empty, and comparing them would prove nothing, so
  // the test stops here in that case.
  ASSERT_TRUE(plain.isValid() && overriding.isValid() && broken.isValid());
  // The right third of each row (time, tick, badges) is the same picture.
  const int from = plain.width() * 2 / 3;
  // Cuts the same strip out of each row relative to the row's own corner. For a row 480 wide it
  // starts at 320 and covers the last 160 pixels.
  auto rightPart = [&](const QRect& row) {
    return image.copy(row.left() + from, row.top(), row.width() - from, row.height());
  };
  // Not a single pixel may differ: a shift of the time or a badge by one pixel would already
  // count.
  EXPECT_EQ(differingPixels(rightPart(plain), rightPart(overriding)), 0);
  EXPECT_EQ(differingPixels(rightPart(plain), rightPart(broken)), 0);
  // The override changes the title's own pixels, nothing to the right of the title.
  EXPECT_GT(differingPixels(image.copy(plain.left() + 70, plain.top(), 150, 30),
                            image.copy(overriding.left() + 70, overriding.top(), 150, 30)),
            0);
  // No picture where the thumbnail would stand: the start of the text line is the row's
  // background or text, never the thumbnail's red.
  const int textLeft = broken.left() + 70;
  // Walks one scan line through the 18 pixels that a thumbnail would cover, with the same red test
  // that the drawing test uses to find one.
  for (int x = textLeft; x < textLeft + 18; ++x) {
    const QColor pixel = image.pixelColor(x, broken.top() + 44);
    EXPECT_FALSE(pixel.red() > 150 && pixel.green() < 90) << x;
  }
}

// A live change of the text size lays the rows out again in the new size: the title of a row
// reaches further right once the theme's text scale grows, with no other change to the rows.
TEST(ChatTilePaint, ALiveTextScaleChangeWidensTheTitles) {
  const std::int64_t id = 8'700'020;
  // The chat has no last message, so its row has little beside the title that could be mistaken
  // for it.
  PaintedList list(std::vector<Json>{
      si::chat({.id = id, .type = si::chatTypePrivate(kOtherUser), .title = "Bob Stone", .order = topOrder(0)})});
  // Returns the rightmost column where the title has ink, or -1 if there is none. The background
  // colour is sampled near the row's top right corner. The search covers the upper half of the
  // row, from 70, right of the avatar, up to 300, which leaves out the far right.
  auto titleEnd = [&](const QImage& image) {
    const QRect row = list.rowRect(id);
    const QRgb back = image.pixel(row.right() - 2, row.top() + 2);
    int end = -1;
    for (int y = row.top() + 4; y < row.center().y(); ++y) {
      for (int x = row.left() + 70; x < row.left() + 300; ++x) {
        if (image.pixel(x, y) != back) end = std::max(end, x);
      }
    }
    return end;
  };
  const int before = titleEnd(list.render());
  // Same brightness and seed as the theme `PaintedList` set, so the text scale is the one
  // difference.
  Theme larger = buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
  larger.textScale = 1.4;
  // The theme goes to the scope and to the window, as when the list was built, and the update asks
  // for a new paint. The chats are not touched.
  list.t.w.scope->setTheme(larger);
  applyTheme(larger, list.t.w.window.get());
  list.view->list()->viewport()->update();
  const int after = titleEnd(list.render());
  // Guards the comparison: a title that was never found gives -1, and any later title would then
  // pass as wider.
  ASSERT_GT(before, 0);
  // Ten pixels of margin keep small differences in glyph edges from passing as a larger text.
  EXPECT_GT(after, before + 10);
}

TEST(ChatTilePaint, ADecodedThumbnailIsDrawnBeforeTheCaptionOncePerMessage) {
  const std::int64_t id = 8'700'010;
  Json c = si::chat({.id = id, .type = si::chatTypePrivate(kOtherUser), .title = "Pics", .order = topOrder(0)});
  c["last_message"] = si::message({.id = 1 << 20,
                                   .chatId = id,
                                   .senderUserId = kOtherUser,
                                   .content = photoContent("Holiday", minithumbnail(jpegBase64({8, 8})))});
  PaintedList list(std::vector<Json>{c});
  const QImage image = list.render();
  const QRect row = list.rowRect(id);
  // Counts thumbnail-coloured pixels in the 22 columns where the text line begins, from 30 below
  // the row's top so that the title is skipped.
  int red = 0;
  for (int y = row.top() + 30; y < row.bottom(); ++y) {
    for (int x = row.left() + 70; x < row.left() + 92; ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.red() > 150 && pixel.green() < 90) ++red;
    }
  }
  // An 18 by 18 picture has 324 pixels, and more than 162 of them have to be red. Half is enough
  // to prove the picture is there while leaving room for edge pixels blended with the background.
  EXPECT_GT(red, 18 * 18 / 2);
  // Further frames reuse the picture.
  const int decoded = list.view->delegate()->avatarPictures().decodesStarted();
  list.render();
  list.view->list()->viewport()->repaint();
  EXPECT_EQ(list.view->delegate()->avatarPictures().decodesStarted(), decoded);
}

// Every row state in one list, in each language and brightness, at the narrow pane widths, for
// a person to look at: long titles keep their marks, "1.5M" fits its badge, an Arabic title
// runs right to left, the muted and unread badges differ, the divider starts under the text.
TEST(ChatTilePaint, EveryRowStateInEachLanguageBrightnessAndWidth) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("home_pictures"));
  // The directory is set before the first `renderPng` call below.
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  const std::string thumb = jpegBase64({8, 8});
  // Builds the row JSON from a given world, which supplies ids and the user's own id. The rows
  // come back as plain values, so another world can load them.
  auto rows = [&](TileWorld& t) {
    std::vector<Json> list;
    // Appends a row and completes it: its order comes from its place in the list, so the rows show
    // in the order they are added, and it gets a last message if it has none. The chat is taken by
    // value, so later changes have to be made to `list.back()`.
    auto add = [&](Json c, si::MessageSpec last = {.text = "See you at the station at nine"}) {
      // Orders are 64-bit numbers, which the JSON carries as strings. The first row gets
      // `topOrder(0)`, the highest.
      c["positions"][0]["order"] = std::to_string(topOrder(static_cast<std::int64_t>(list.size())));
      if (c["last_message"].is_null()) c["last_message"] = t.lastMessage(c, last);
      list.push_back(c);
    };
    Json marked = t.privateChat();
    marked["is_marked_as_unread"] = true;
    add(marked);
    // The long title competes with two badges and the time for the width; the badges must keep
    // their place while the title is cut.
    Json muted = t.chat(si::chatTypeSupergroup(kSupergroup, false),
                        "A very long group title that surely does not fit in one line");
    muted["notification_settings"]["use_default_mute_for"] = false;
    muted["notification_settings"]["mute_for"] = 2147483647;
    muted["unread_count"] = 12;
    muted["unread_mention_count"] = 1;
    add(muted);
    Json rich = t.chat(si::chatTypeSupergroup(kVerifiedSupergroup, false), "Verified club with a long long name");
    rich["unread_count"] = 1'500'000;
    rich["unread_reaction_count"] = 1;
    rich["unread_poll_vote_count"] = 1;
    add(rich, {.content = photoContent("Holiday", minithumbnail(thumb)), .mediaAlbumId = 0});
    Json pinned = t.privateChat();
    pinned["positions"][0]["is_pinned"] = true;
    add(pinned, {.senderUserId = t.w.home.myId(), .isOutgoing = true, .text = "Read by the peer"});
    // The message got the default id 5 << 20 in `lastMessage`, so the same value marks it as read
    // by the peer. It is set on the stored row because `add` worked on a copy.
    list.back()["last_read_outbox_message_id"] = 5 << 20;
    add(t.chat(si::chatTypeSupergroup(kChannel, true), "News channel"),
        {.senderChatId = 1, .isChannelPost = true, .text = "Breaking"});
    add(t.chat({{"@type", "chatTypeSecret"}, {"secret_chat_id", kSecret}, {"user_id", kOtherUser}}, "Bob Stone"),
        {.content = photoContent("Holiday", nullptr)});
    // The line break in the draft checks that a draft, too, is painted on one line.
    Json drafted = t.groupChat();
    drafted["draft_message"] = {{"@type", "draftMessage"},
                                {"reply_to", nullptr},
                                {"date", 1},
                                {"content",
                                 {{"@type", "draftMessageContentText"},
                                  {"text", si::formattedText("Don't forget\nthe tickets")},
                                  {"link_preview_options", nullptr}}},
                                {"effect_id", "0"},
                                {"suggested_post_info", nullptr}};
    add(drafted);
    // An Arabic title on the verified user, so the mark has to be placed next to text that runs
    // from right to left.
    add(t.chat(si::chatTypePrivate(kUser),
               "\xD8\xB9\xD8\xA8\xD8\xAF \xD8\xA7\xD9\x84\xD9\x84\xD9\x87 "
               "\xD8\xA7\xD9\x84\xD8\xB7\xD9\x88\xD9\x8A\xD9\x84 \xD8\xA7\xD9\x84\xD8\xA7\xD8\xB3\xD9\x85 "
               "\xD8\xAC\xD8\xAF\xD8\xA7 \xD8\xAC\xD8\xAF\xD8\xA7"),
        {.text = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"});
    // A message still being sent, a state the content test above does not cover.
    add(t.groupChat(), {.senderUserId = t.w.home.myId(),
                        .isOutgoing = true,
                        .text = "Pending one",
                        .sendingState = {{"@type", "messageSendingStatePending"}, {"sending_id", 1}}});
    add(t.chat(si::chatTypePrivate(kOtherUser),
               "\xE2\x80\xAE"
               "Override title"),
        {.text = "plain text"});
    return list;
  };
  // Three languages, two brightnesses and two widths give twelve pictures.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
      for (const int width : {360, 480}) {
        // This world just produces the JSON; the list loads the chats into a world of its own.
        TileWorld maker;
        std::vector<Json> chats = rows(maker);
        PaintedList list(chats, {}, {width, 720});
        // Replaces the light theme and the English strings that `PaintedList` starts with, so each
        // combination also passes through a live change of both.
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        list.t.w.scope->setTheme(theme);
        list.t.w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, list.t.w.window.get());
        const QString tone = brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The name tells the combination, for example "tile_states_uz_light_360". Language and
        // tone are filled in by one call and the width by the next.
        const QImage image =
            renderPng(list.t.w.window.get(), {width, 720},
                      QStringLiteral("tile_states_%1_%2_%3").arg(QString::fromLatin1(language), tone).arg(width));
        ASSERT_FALSE(image.isNull());
        // The comparison is "at least" because the home fixture brings chats of its own to the
        // same list.
        EXPECT_GE(list.view->model()->rowCount(), static_cast<int>(chats.size()));
      }
    }
  }
}

// The mention, reaction and poll labels read on their pills in both themes and with every
// accent: white where it reads (the light theme's badges), the fill's dark "on" colour where the
// fill is light (the dark theme's pink reaction and light-blue mention badges). The unread and
// muted badges keep their white label.
TEST(ChatTilePaint, CounterLabelsReadOnTheirPills) {
  // Two brightnesses, three accents and three inks make 18 pairs of label and fill. The unread and
  // muted inks are left out of the contrast check and compared with plain white at the end.
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    for (const QColor seed : {QColor::fromRgb(0x2A7FD4), QColor::fromRgb(0xE0457B), QColor::fromRgb(0x3FAE5A)}) {
      const Theme theme = buildTheme(brightness, seed, QString(), false);
      for (const TileInk ink : {TileInk::Primary, TileInk::RedAccent, TileInk::Tertiary}) {
        // Both colours come from the same static functions of the delegate, so the check needs
        // neither a window nor any painting.
        const QColor fill = ChatTileDelegate::inkOf(ink, theme);
        const QColor label = ChatTileDelegate::badgeLabelOf(ink, theme);
        EXPECT_GE(contrastRatio(label, fill), ChatTileDelegate::kBadgeContrast)
            << (brightness == Brightness::Dark ? "dark " : "light ") << seed.name().toStdString() << " ink "
            << static_cast<int>(ink);
      }
    }
  }
  // The contrast check alone would also accept a dark label on the light theme's badge, so white
  // is asked for by name here.
  const Theme light = buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
  EXPECT_EQ(ChatTileDelegate::badgeLabelOf(TileInk::RedAccent, light), QColor(Qt::white)) << "white where it reads";
  const Theme dark = buildTheme(Brightness::Dark, QColor::fromRgb(0x2A7FD4), QString(), false);
  EXPECT_EQ(ChatTileDelegate::badgeLabelOf(TileInk::MutedBadge, dark), QColor(Qt::white));
  EXPECT_EQ(ChatTileDelegate::badgeLabelOf(TileInk::UnreadBadge, dark), QColor(Qt::white));
}

// ---- album thumbnails -----------------------------------------------------------------------------

Json albumPhoto(std::int64_t chatId, std::int64_t messageId, std::int64_t albumId, const std::string& thumb) {
  // A photo with an empty caption that belongs to the given album. An album id of 0 means the
  // message stands alone, which the album test uses for a neighbour that must not be counted.
  Json m = si::message({.id = messageId,
                        .chatId = chatId,
                        .senderUserId = kOtherUser,
                        .content = photoContent("", minithumbnail(thumb)),
                        .mediaAlbumId = albumId});
  return m;
}

TEST(ChatTileAlbums, TheOwnThumbnailUntilTheNetworkAnswersThenUpToThree) {
  const std::int64_t id = 8'700'020;
  const std::int64_t album = 77;
  const std::string thumb = jpegBase64({8, 8});
  // The local history knows just the newest message. The remote answer has four photos of the
  // album, 50 down to 47, and then one outside it, so the result shows both the filter and the
  // limit of three.
  std::vector<Json> local{albumPhoto(id, 50 << 20, album, thumb)};
  std::vector<Json> remote{albumPhoto(id, 50 << 20, album, thumb), albumPhoto(id, 49 << 20, album, thumb),
                           albumPhoto(id, 48 << 20, album, thumb), albumPhoto(id, 47 << 20, album, thumb),
                           albumPhoto(id, 46 << 20, 0, thumb)};
  Json c = si::chat({.id = id, .type = si::chatTypePrivate(kOtherUser), .title = "Album", .order = topOrder(0)});
  c["last_message"] = local[0];
  PaintedList list(std::vector<Json>{c}, [&] {
    auto& td = test::StandInAccounts::standIn();
    // Returning no value makes this handler step aside, so that the rules set below decide the
    // answer.
    td.handle("getChatHistory",
              [](int, const Json&) -> std::optional<Json> { return std::nullopt; });  // the rules answer
    td.on("getChatHistory").where({{"chat_id", id}, {"only_local", true}}).answer(si::messages(local));
    // The network request is held open, which gives the test time to look at the row in between;
    // it is answered by hand further down.
    td.on("getChatHistory").where({{"chat_id", id}, {"only_local", false}}).hold();
  });
  ChatTileDelegate& delegate = *list.view->delegate();
  TileContext context;
  context.albums = &delegate.albums();
  // Reads the chat from the account without putting it again, so the album state gathered by the
  // painted list is not disturbed. The context points at the delegate's own album store.
  auto content = [&] {
    return tileContent(*list.t.w.account->chats.value(id), *list.t.w.account, Strings(QStringLiteral("en")),
                       list.t.w.td.clock, context);
  };
  // Filtered by chat, because rows of the fixture may send history requests as well.
  auto requestsOfChat = [&] {
    std::vector<si::RecordedRequest> mine;
    for (const auto& r : list.t.w.td.standIn().requests(0, "getChatHistory")) {
      if (r.request.value("chat_id", std::int64_t{0}) == id) mine.push_back(r);
    }
    return mine;
  };
  // The list came up and stayed still: the local lookup found 1, so the network was asked.
  const auto requests = requestsOfChat();
  // The later checks index this vector, so a wrong number of requests has to stop the test.
  ASSERT_EQ(requests.size(), 2u);
  // The fallback given to `value` is the opposite of what is expected, here and for the second
  // request, so a request that lacks the field fails as well.
  EXPECT_EQ(requests[0].request.value("only_local", false), true);
  EXPECT_EQ(requests[0].request.value("limit", 0), AlbumThumbnails::kHistoryLimit);
  // The search starts at the chat's last message, the one the row shows.
  EXPECT_EQ(requests[0].request.value("from_message_id", std::int64_t{0}), std::int64_t{50 << 20});
  EXPECT_EQ(requests[1].request.value("only_local", true), false);
  // Until the network answers: the message's own thumbnail.
  const TileContent before = content();
  ASSERT_TRUE(before.album.has_value());
  EXPECT_EQ(before.thumbnails.size(), 1u);
  // Answers exactly the held network request. Settling then lets the album store take the messages
  // in before the row is computed again.
  list.t.w.td.standIn().reply(requests[1], si::messages(remote));
  list.t.w.settle();
  // Three of the four album photos are used; the fourth is beyond the limit and the fifth message
  // is in no album.
  EXPECT_EQ(content().thumbnails.size(), 3u);
  // Repaints ask nothing more for the same key.
  const int sent = delegate.albums().requestsSent();
  list.view->list()->viewport()->repaint();
  list.t.w.td.clock.advance(AlbumThumbnails::kSettleDelay * 2);
  list.t.w.settle();
  EXPECT_EQ(requestsOfChat().size(), 2u);
  EXPECT_EQ(delegate.albums().requestsSent(), sent);
}

TEST(ChatTileAlbums, AFailedLookupKeepsTheOwnThumbnailAndAFlingAsksNothing) {
  const std::int64_t album = 78;
  const std::string thumb = jpegBase64({8, 8});
  std::vector<Json> chats;
  // Forty rows are more than fit on the screen, so scrolling brings in albums that have not been
  // looked up. The album id is the same in all, but each belongs to another chat.
  for (int i = 0; i < 40; ++i) {
    const std::int64_t id = 8'701'000 + i;
    Json c = si::chat({.id = id,
                       .type = si::chatTypePrivate(kOtherUser),
                       .title = "Album " + std::to_string(i),
                       .order = topOrder(i)});
    c["last_message"] = albumPhoto(id, 50 << 20, album, thumb);
    chats.push_back(c);
  }
  // All history requests fail, local ones included, so a row can show nothing but the thumbnail of
  // its own message.
  PaintedList list(chats, [] {
    auto& td = test::StandInAccounts::standIn();
    td.handle("getChatHistory", [](int, const Json&) -> std::optional<Json> { return std::nullopt; });
    td.on("getChatHistory").fail(500, "Internal");
  });
  ChatTileDelegate& delegate = *list.view->delegate();
  // The rows in sight when the list came up asked once it was still.
  const int atStart = delegate.albums().requestsSent();
  const std::size_t sentAtStart = list.t.w.td.standIn().requests(0, "getChatHistory").size();
  QScrollBar* bar = list.view->list()->verticalScrollBar();
  // A fling: a frame every 16 ms, never still for 150 ms.
  for (int frame = 0; frame < 40; ++frame) {
    // Each frame scrolls, paints, then moves time by 16 ms. The 40 frames take 640 ms in total,
    // far more than the settle delay, so the wait must start over with each movement and not run
    // from the first one.
    bar->setValue(bar->value() + 40);
    list.view->list()->viewport()->repaint();
    list.t.w.td.clock.advance(std::chrono::milliseconds(16));
  }
  EXPECT_EQ(delegate.albums().requestsSent(), atStart);
  EXPECT_EQ(list.t.w.td.standIn().requests(0, "getChatHistory").size(), sentAtStart);
  // Still: only the rows in sight ask, once each; the failure leaves their own thumbnail.
  list.t.w.td.clock.advance(AlbumThumbnails::kSettleDelay);
  list.t.w.settle();
  // The number of whole rows that fit, plus two for rows cut off at the top and the bottom.
  const int shownRows = list.view->list()->viewport()->height() / ChatListView::kRowHeight + 2;
  // The lower bound shows that lookups do resume after the fling; the upper one shows that the
  // rows merely passed on the way were not asked for.
  EXPECT_GT(delegate.albums().requestsSent(), atStart);
  EXPECT_LE(delegate.albums().requestsSent() - atStart, shownRows);
  // Finds the chat now at the top by a point just inside the viewport, since the scroll position
  // decides which one that is.
  const std::int64_t topId = list.view->model()->rowAt(list.view->list()->indexAt(QPoint(10, 10)).row()).id.value();
  TileContext context;
  context.albums = &delegate.albums();
  const TileContent top = tileContent(*list.t.w.account->chats.value(topId), *list.t.w.account,
                                      Strings(QStringLiteral("en")), list.t.w.td.clock, context);
  // The failure must not cost the row its picture: one thumbnail stays, taken from the message
  // itself.
  EXPECT_EQ(top.thumbnails.size(), 1u);
}

// ---- input ----------------------------------------------------------------------------------------

// What a row opened: the route's name, its chat and, for the menu, its list.
struct Opened {
  // Chat 0 and an empty list key mean "not set".
  struct Call {
    QString name;
    qint64 chat = 0;
    QString listKey;
  };
  // Grows by one with each page opened, so the tests check both the number of entries and the
  // newest one.
  std::vector<Call> calls;
  // Registers a page for `Route` that records the request and shows an empty widget. The lambda
  // keeps a pointer to this object, so the object has to outlive the table's use.
  template <typename Route>
  void page(DestinationTable& table) {
    table.add<Route>([this](const RouteRequest<Route>& request) -> QWidget* {
      Call call{QString::fromLatin1(Route::kName), request.route.chat.value(), {}};
      // Just some routes carry a list key. The `requires` test is settled at compile time, so the
      // same template also serves routes without that member.
      if constexpr (requires { request.route.listKey; }) call.listKey = request.route.listKey;
      calls.push_back(call);
      // The widget is created without a parent and handed over to the caller of the builder.
      return new QWidget;
    });
  }
};

TEST(ChatTileInput, TapsLongPressesRightClicksAndTheMenuKey) {
  // Made before the window, so both outlive it: pages may be opened for as long as the window
  // exists.
  auto opened = std::make_shared<Opened>();
  auto table = std::make_shared<DestinationTable>();
  const QString chatScreen = QString::fromLatin1(routes::chat::Screen::kName);
  // A tap on a chat may lead to one of three routes: the chat, its topics or its direct topics.
  // All are registered, so the test does not depend on which kind of chat the fixture has in a
  // given row.
  opened->page<routes::home::ChatActions>(*table);
  opened->page<routes::home::ChatInfo>(*table);
  opened->page<routes::chat::Screen>(*table);
  opened->page<routes::chat::Topics>(*table);
  opened->page<routes::chat::DirectTopics>(*table);
  auto last = [opened] { return opened->calls.empty() ? QString() : opened->calls.back().name; };
  // Decided by exclusion: whatever is neither the menu nor the profile counts as the chat. With no
  // calls at all this would also be true, so the number of calls is checked first each time.
  auto openedChat = [&] { return last() != routes::home::ChatActions::kName && last() != routes::home::ChatInfo::kName; };
  HomeListWindow w({}, {},
                   {destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
  ChatListView* view = w.showList(QStringLiteral("main"));
  w.settle();
  // Rows 1, 2 and 3 are used below, so at least four are needed.
  ASSERT_GT(view->model()->rowCount(), 3);
  QWidget* viewport = view->list()->viewport();
  // Rect and id are both taken from row 1, so the checks compare with the chat that was really
  // under the pointer.
  const QRect row = view->list()->visualRect(view->model()->index(1));
  const std::int64_t chatId = view->model()->rowAt(1).id.value();
  const QPoint middle = row.center();
  const QPoint avatar = ChatTileDelegate::avatarRect(row).center().toPoint();

  // A press held 500 ms opens the menu; letting go then opens nothing.
  QTest::mousePress(viewport, Qt::LeftButton, {}, middle);
  // The row is marked as pressed at once, before it is known whether this becomes a tap or a long
  // press.
  EXPECT_EQ(view->delegate()->pressed().value(), chatId);
  // Stops one millisecond short of the limit. The next step reaches exactly 500 ms, which fixes
  // the threshold from both sides.
  w.td.clock.advance(std::chrono::milliseconds(499));
  EXPECT_TRUE(opened->calls.empty());
  w.td.clock.advance(std::chrono::milliseconds(1));
  w.settle(1);
  // The release comes after the menu has opened. A count of one below shows that it was not taken
  // as a tap as well.
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, middle);
  w.settle(1);
  ASSERT_EQ(opened->calls.size(), 1u);
  EXPECT_EQ(opened->calls[0].name, routes::home::ChatActions::kName);
  EXPECT_EQ(opened->calls[0].chat, chatId);
  EXPECT_EQ(opened->calls[0].listKey, QStringLiteral("main"));
  // The highlight has to be cleared too, although the press did not end in a tap.
  EXPECT_EQ(view->delegate()->pressed().value(), 0);

  // A right click and the menu key.
  QContextMenuEvent mouseMenu(QContextMenuEvent::Mouse, middle, viewport->mapToGlobal(middle));
  QCoreApplication::sendEvent(viewport, &mouseMenu);
  w.settle(1);
  // The keyboard event carries the position (-1, -1), which lies on no row, so the menu has to
  // take its chat from the current index. Row 2 is chosen to differ from the row clicked before.
  view->list()->setCurrentIndex(view->model()->index(2));
  QContextMenuEvent keyMenu(QContextMenuEvent::Keyboard, QPoint(-1, -1), viewport->mapToGlobal(QPoint(-1, -1)));
  QCoreApplication::sendEvent(viewport, &keyMenu);
  w.settle(1);
  // Two more calls: the right click is judged by its position and gives row 1, the key by the
  // current index and gives row 2.
  ASSERT_EQ(opened->calls.size(), 3u);
  EXPECT_EQ(opened->calls[1].chat, chatId);
  EXPECT_EQ(opened->calls[2].chat, view->model()->rowAt(2).id.value());

  // The avatar: the row's tap while the setting is off, the profile while it is on.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, avatar);
  w.settle();
  ASSERT_EQ(opened->calls.size(), 4u);
  // With the setting off, the avatar is just a part of the row and the chat opens.
  EXPECT_TRUE(openedChat());
  EXPECT_EQ(opened->calls[3].chat, chatId);
  // Changed while the list is on screen: the next click has to follow the new value without the
  // list being rebuilt by the test.
  w.container->notifier(settingsProvider).setAvatarOpensProfile(true);
  w.settle(1);
  // Another row is used, so the recorded chat id cannot be left over from the click before.
  const QRect row3 = view->list()->visualRect(view->model()->index(3));
  QTest::mouseClick(viewport, Qt::LeftButton, {}, ChatTileDelegate::avatarRect(row3).center().toPoint());
  w.settle(1);
  ASSERT_EQ(opened->calls.size(), 5u);
  EXPECT_EQ(last(), routes::home::ChatInfo::kName);
  EXPECT_EQ(opened->calls[4].chat, view->model()->rowAt(3).id.value());
  // A tap on the text still opens the chat.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, row3.center());
  w.settle();
  ASSERT_EQ(opened->calls.size(), 6u);
  // With the setting still on, a click outside the avatar must lead to the chat, so the hit area
  // is limited to the avatar's rect.
  EXPECT_TRUE(openedChat());
  // Each row tells a screen reader its title.
  const QString spoken = view->model()->index(3).data(Qt::AccessibleTextRole).toString();
  EXPECT_TRUE(spoken.startsWith(view->model()->index(3).data(Qt::DisplayRole).toString().left(3)))
      << spoken.toStdString();
}

}  // namespace
}  // namespace norvel::testing
