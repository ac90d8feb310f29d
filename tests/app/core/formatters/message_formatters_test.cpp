/*
 * Checks the wording that the formatters give for chats, messages and chat actions, character for
 * character, mostly in English. The formatters ask about users and chats through FakeAccount,
 * which answers from maps that a test fills or changes before the call. Small builder functions
 * make the TDLib objects, so a case spells out just the fields that matter to it. In the tables an
 * expected nullopt means that the formatter must decline the input, which differs from giving an
 * empty text.
 */
#include "app/core/formatters/message_formatters.h"

#include "app/core/async/clock.h"
#include "app/core/formatters/account_lookup.h"
#include "formatter_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace norvel::testing {
namespace {

using namespace td_api;

constexpr std::int64_t kMe = 1;
constexpr std::int64_t kAnn = 2;
constexpr std::int64_t kBob = 3;
// Left out of the account's users throughout, so looking it up gives null. kGone is the other
// special case: it is cached, but as a deleted user.
constexpr std::int64_t kUncached = 4;
constexpr std::int64_t kGone = 5;

// A signed-in account of a few cached users and chats, with the lookups the account itself
// gives over its caches.
class FakeAccount final : public AccountLookup {
 public:
  // Tests write to these maps directly. A missing key stands for something the account does not
  // know, and the lookups below turn it into null, zero or an empty list instead of failing.
  std::map<std::int64_t, User::Ptr> users;
  std::map<std::int64_t, Chat::Ptr> chats;
  std::map<std::int64_t, std::int64_t> memberCounts;  // by chat id
  std::map<std::int64_t, std::int64_t> onlineCounts;
  std::map<std::int64_t, std::vector<CurrentChatAction>> actions;

  // The chat with oneself is an ordinary private chat whose partner is kMe. A secret chat does not
  // count, whoever is in it.
  bool isSavedMessages(const Chat& chat) const override {
    const auto* type = dynamic_cast<const ChatTypePrivate*>(chat.type.get());
    return type && type->userId == kMe;
  }
  User::Ptr privateUser(const Chat& chat) const override {
    // Stays 0 for groups and channels. No test caches a user 0, so the lookup at the end gives
    // null for them, the same as for a partner who is not cached.
    std::int64_t id = 0;
    if (const auto* p = dynamic_cast<const ChatTypePrivate*>(chat.type.get())) id = p->userId;
    if (const auto* s = dynamic_cast<const ChatTypeSecret*>(chat.type.get())) id = s->userId;
    return user(id);
  }
  // A chat without an entry gives 0, so a caller cannot tell an unknown count from an empty chat.
  // The subtitle test relies on this for its "0 members" case.
  std::int64_t memberCount(const Chat& chat) const override {
    const auto it = memberCounts.find(chat.id);
    return it == memberCounts.end() ? 0 : it->second;
  }
  // A user goes through userName, so a deleted account gets its label here too, while a chat is
  // named by its title. A null sender fails both casts and gives an empty name, as does a user or
  // chat that is not cached.
  QString senderName(const MessageSender* sender) const override {
    if (const auto* u = dynamic_cast<const MessageSenderUser*>(sender)) return userName(u->userId);
    if (const auto* c = dynamic_cast<const MessageSenderChat*>(sender)) {
      const Chat::Ptr found = chat(c->chatId);
      return found ? QString::fromStdString(found->title) : QString();
    }
    return QString();
  }
  QString userName(std::int64_t userId) const override {
    const User::Ptr u = user(userId);
    if (!u) return QString();
    // Has to come before the name is put together: kGone has no first or last name and would
    // otherwise come out as an empty text.
    if (dynamic_cast<const UserTypeDeleted*>(u->type.get())) return QStringLiteral("Deleted Account");
    // Trimming removes the joining space when a part is missing: "Bob" with no last name is first
    // "Bob " and then "Bob".
    return QString::fromStdString(u->firstName + " " + u->lastName).trimmed();
  }
  Chat::Ptr chat(std::int64_t chatId) const override {
    const auto it = chats.find(chatId);
    return it == chats.end() ? nullptr : it->second;
  }
  User::Ptr user(std::int64_t userId) const override {
    const auto it = users.find(userId);
    return it == users.end() ? nullptr : it->second;
  }
  std::int64_t onlineMemberCount(std::int64_t chatId) const override {
    const auto it = onlineCounts.find(chatId);
    return it == onlineCounts.end() ? 0 : it->second;
  }
  std::vector<CurrentChatAction> chatActions(std::int64_t chatId) const override {
    const auto it = actions.find(chatId);
    return it == actions.end() ? std::vector<CurrentChatAction>{} : it->second;
  }
};

// A null type or status is replaced by a regular user seen recently, so formatters find a real
// object there. The lambda may move out of the parameters because make calls it once, before
// person returns.
User::Ptr person(std::int64_t id, std::string first, std::string last = {}, UserType::Ptr type = nullptr,
                 UserStatus::Ptr status = nullptr) {
  return make<User>([&](User& u) {
    u.id = id;
    u.firstName = std::move(first);
    u.lastName = std::move(last);
    u.type = type ? std::move(type) : make<UserTypeRegular>();
    u.status = status ? std::move(status) : make<UserStatusRecently>();
  });
}

// The client data goes in as raw text, valid JSON or not, so that tests can also give the
// formatters broken input.
Chat::Ptr chat(std::int64_t id, ChatType::Ptr type, std::string title = {}, std::string clientData = {}) {
  return make<Chat>([&](Chat& c) {
    c.id = id;
    c.type = std::move(type);
    c.title = std::move(title);
    c.clientData = std::move(clientData);
  });
}

ChatType::Ptr privateWith(std::int64_t userId) {
  return make<ChatTypePrivate>([&](ChatTypePrivate& t) { t.userId = userId; });
}
ChatType::Ptr secretWith(std::int64_t userId) {
  return make<ChatTypeSecret>([&](ChatTypeSecret& t) { t.userId = userId; });
}
// Channels and supergroups share one TDLib type and differ in this flag. It decides between
// subscribers and members in the subtitle, and between the two wordings for a newly created chat.
ChatType::Ptr supergroup(bool channel) {
  return make<ChatTypeSupergroup>([&](ChatTypeSupergroup& t) { t.isChannel = channel; });
}
ChatType::Ptr basicGroup() { return make<ChatTypeBasicGroup>(); }

MessageSender::Ptr byUser(std::int64_t id) {
  return make<MessageSenderUser>([&](MessageSenderUser& s) { s.userId = id; });
}
MessageSender::Ptr byChat(std::int64_t id) {
  return make<MessageSenderChat>([&](MessageSenderChat& s) { s.chatId = id; });
}

// By default Ann Lee writes in chat 100, the basic group. Cases pass another sender or chat id
// where the wording depends on it, as it does for the creation of a channel.
Message::Ptr message(MessageContent::Ptr content, MessageSender::Ptr sender = byUser(kAnn), std::int64_t chatId = 100) {
  return make<Message>([&](Message& m) {
    m.chatId = chatId;
    m.senderId = std::move(sender);
    m.content = std::move(content);
  });
}

class Formatters : public ::testing::Test {
 protected:
  // GoogleTest builds a fresh fixture for each test, so a test may change the account without
  // affecting the others.
  Formatters() {
    account.users = {{kMe, person(kMe, "Me")},
                     {kAnn, person(kAnn, "Ann", "Lee")},
                     {kBob, person(kBob, "Bob")},
                     {kGone, person(kGone, "", "", make<UserTypeDeleted>())}};
    // One basic group, one channel and one supergroup. Service texts find the chat here through
    // the message's chatId, while the title, subtitle and action tests pass their own Chat
    // objects, which need no entry in this map.
    account.chats = {{100, chat(100, basicGroup(), "Team")},
                     {200, chat(200, supergroup(true), "News")},
                     {300, chat(300, supergroup(false), "Club")}};
  }

  FakeAccount account;
  Strings en = texts("en");
};

// A name counts if the client data is a JSON object whose "name" is a string that is not blank
// once trimmed. A number, an array, a bare string or broken JSON gives nullopt, not an error, so
// the caller can fall back to the title.
TEST_F(Formatters, LocalChatNameIsTheTrimmedNameOfTheClientData) {
  struct Case {
    const char* clientData;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"not json", std::nullopt},
      {"{\"name\": \"  Mum  \", \"other\": 1}", QStringLiteral("Mum")},
      {"{\"name\": \"   \"}", std::nullopt},
      {"{\"name\": 5}", std::nullopt},
      {"{\"other\": \"x\"}", std::nullopt},
      {"[\"name\"]", std::nullopt},
      {"\"name\"", std::nullopt},
      {"{\"name\": \"Ёжик 🦔\"}", QString::fromUtf8("Ёжик 🦔")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localChatName(*chat(1, privateWith(kAnn), "Ann", c.clientData)), c.expected) << c.clientData;
  }
}

TEST_F(Formatters, ChatTitleFollowsItsRulesInOrder) {
  struct Case {
    const char* name;
    Chat::Ptr chat;
    const char* expected;
  };
  // Several rows meet two rules at once to fix which one wins. The chat with oneself ignores the
  // local name "Notes", and a deleted partner hides "Gone". After those the local name beats the
  // title, so "Sis" is shown and not "Ann Lee". A partner who is not cached is not taken for a
  // deleted one, so "Carl" stays. An empty title ends as "Deleted Account", even for a group.
  const Case cases[] = {
      {"saved messages", chat(1, privateWith(kMe), "Me", "{\"name\":\"Notes\"}"), "Saved Messages"},
      {"private chat of a deleted user", chat(2, privateWith(kGone), "Old", "{\"name\":\"Gone\"}"), "Deleted Account"},
      {"secret chat of a deleted user", chat(3, secretWith(kGone), "Old"), "Deleted Account"},
      {"local name", chat(4, privateWith(kAnn), "Ann Lee", "{\"name\":\"Sis\"}"), "Sis"},
      {"client data that is not JSON", chat(5, privateWith(kAnn), "Ann Lee", "{name"), "Ann Lee"},
      {"client data without a name", chat(6, privateWith(kAnn), "Ann Lee", "{\"name\":\" \"}"), "Ann Lee"},
      {"user not cached", chat(7, privateWith(kUncached), "Carl"), "Carl"},
      {"group", chat(8, basicGroup(), "Team"), "Team"},
      {"empty title", chat(9, supergroup(false), ""), "Deleted Account"},
  };
  for (const Case& c : cases) EXPECT_EQ(chatTitle(*c.chat, account, en), QString::fromUtf8(c.expected)) << c.name;
}

TEST_F(Formatters, ChatSubtitleShowsPresenceOrMembers) {
  ManualClock clock;
  // Replaces the fixture's Bob, who was seen recently. A last-week status holds no time of its
  // own, so the expected text does not depend on what the clock reads.
  account.users[kBob] = person(kBob, "Bob", "", nullptr, make<UserStatusLastWeek>());
  // The numbers sit on the edges of the wording: 1 for the singular, 1500 for the thousands
  // separator, and 21 for the Russian plural below. Chat 303 is missing on purpose and reads as 0.
  account.memberCounts = {{200, 1}, {201, 1500}, {300, 21}, {301, 1}, {302, 5}};
  // The online part appears for 2 but not for 1 or 0, so chat 300 gives "21 members, 2 online" and
  // chat 301 plain "1 member".
  account.onlineCounts = {{300, 2}, {301, 1}, {302, 0}};
  struct Case {
    const char* name;
    Chat::Ptr chat;
    const char* expected;
  };
  const Case cases[] = {
      {"saved messages", chat(1, privateWith(kMe)), ""},
      {"private chat", chat(2, privateWith(kBob)), "last seen within a week"},
      {"secret chat", chat(3, secretWith(kBob)), "last seen within a week"},
      {"private chat of a user not cached", chat(4, privateWith(kUncached)), ""},
      {"channel of one", chat(200, supergroup(true)), "1 subscriber"},
      {"channel", chat(201, supergroup(true)), "1,500 subscribers"},
      {"two online", chat(300, supergroup(false)), "21 members, 2 online"},
      {"one online", chat(301, supergroup(false)), "1 member"},
      {"online count unknown", chat(302, basicGroup()), "5 members"},
      {"member count unknown", chat(303, basicGroup()), "0 members"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chatSubtitle(*c.chat, account, en, clock), QString::fromUtf8(c.expected)) << c.name;
  }
  // In Russian a number that ends in 1, other than 11, takes the singular noun, so 21 goes with
  // "участник". The online part comes out in English with this table.
  EXPECT_EQ(chatSubtitle(*chat(300, supergroup(false)), account, texts("ru"), clock), u"21 участник, 2 online");
}

// Works for content types that have a caption field, and leaves the rest of the object at its
// defaults. A photo or video made this way has no media attached, so the formatters must cope with
// that.
template <class T>
MessageContent::Ptr withCaption(std::string caption) {
  return make<T>([&](T& c) { c.caption = formatted(std::move(caption)); });
}

TEST_F(Formatters, ContentPreviewOfEveryKind) {
  // The audio object is present even when both texts are empty, so the "🎵 Audio" row tests empty
  // fields and not a missing object. The dash appears when performer and title are both there.
  const auto audio = [](std::string performer, std::string title) {
    return make<MessageAudio>([&](MessageAudio& c) {
      c.audio = make<Audio>([&](Audio& a) {
        a.performer = std::move(performer);
        a.title = std::move(title);
      });
    });
  };
  // A duration of 0 leaves out the brackets, as for the missed call, while 75 seconds become
  // "(1:15)".
  const auto call = [](bool video, std::int64_t seconds) {
    return make<MessageCall>([&](MessageCall& c) {
      c.isVideo = video;
      c.duration = seconds;
    });
  };
  const auto groupCall = [](bool video) {
    return make<MessageGroupCall>([&](MessageGroupCall& c) { c.isVideo = video; });
  };
  const auto plain = [](std::string text) {
    return make<RichTextPlain>([&](RichTextPlain& t) { t.text = std::move(text); });
  };
  // The preview takes the first title, paragraph or header that has text. In the first rich case
  // the divider and the empty title are passed over, the paragraph wins and "Later" is not
  // reached. In the second the subheader is passed over in favour of the header. With no text at
  // all, the icon and its space remain.
  const auto rich = [](std::vector<PageBlock::Ptr> blocks) {
    return make<MessageRichMessage>([&](MessageRichMessage& c) {
      c.message = make<RichMessage>([&](RichMessage& m) { m.blocks = std::move(blocks); });
    });
  };
  // Formatting is unwrapped at each depth, and the link gives its label. Struck-out text is
  // dropped, so "Big ", "news", " gone" and "!" join to "Big news!".
  const RichText::Ptr nested = make<RichTexts>([&](RichTexts& t) {
    t.texts = {make<RichTextBold>([&](RichTextBold& b) { b.text = plain("Big "); }),
               make<RichTextUrl>([&](RichTextUrl& u) {
                 u.text = make<RichTextItalic>([&](RichTextItalic& i) { i.text = plain("news"); });
               }),
               make<RichTextStrikethrough>([&](RichTextStrikethrough& s) { s.text = plain(" gone"); }),
               make<RichTextUnderline>([&](RichTextUnderline& u) { u.text = plain("!"); })};
  });

  struct Case {
    const char* name;
    MessageContent::Ptr content;
    std::optional<const char*> expected;
  };
  // Message text is passed on as it stands, with outer spaces and braces, but a caption is trimmed
  // and a blank one counts as missing. A document prefers its caption, then its file name, then
  // "File". A voice note of 65 seconds reads "1:05".
  const Case cases[] = {
      {"text as is", make<MessageText>([](MessageText& c) { c.text = formatted("  hi {n}  "); }), "  hi {n}  "},
      {"animated emoji", make<MessageAnimatedEmoji>([](MessageAnimatedEmoji& c) { c.emoji = "❤️"; }), "❤️"},
      {"dice", make<MessageDice>([](MessageDice& c) { c.emoji = "🎲"; }), "🎲"},
      {"voice note", make<MessageVoiceNote>([](MessageVoiceNote& c) {
         c.voiceNote = make<VoiceNote>([](VoiceNote& v) { v.duration = 65; });
       }),
       "🎤 Voice message 1:05"},
      {"video note", make<MessageVideoNote>(), "⏺ Video message"},
      {"video with a caption", withCaption<MessageVideo>("  Look  "), "🎬 Look"},
      {"video without a caption", make<MessageVideo>(), "🎬 Video"},
      {"photo with a blank caption", withCaption<MessagePhoto>("   "), "🖼 Photo"},
      {"photo with a caption", withCaption<MessagePhoto>("Sea"), "🖼 Sea"},
      {"document with its name", make<MessageDocument>([](MessageDocument& c) {
         c.document = make<Document>([](Document& d) { d.fileName = "report.pdf"; });
       }),
       "📎 report.pdf"},
      {"document without caption or name", make<MessageDocument>(), "📎 File"},
      {"document with a caption", withCaption<MessageDocument>("Q3"), "📎 Q3"},
      {"audio with performer and title", audio("Queen", "Bohemian Rhapsody"), "🎵 Queen — Bohemian Rhapsody"},
      {"audio with a performer alone", audio("Queen", ""), "🎵 Queen"},
      {"audio with a title alone", audio("", "Intro"), "🎵 Intro"},
      {"audio without either", audio("", ""), "🎵 Audio"},
      {"animation", make<MessageAnimation>(), "🎞 GIF"},
      {"animation with a caption", withCaption<MessageAnimation>("lol"), "🎞 lol"},
      {"sticker",
       make<MessageSticker>([](MessageSticker& c) { c.sticker = make<Sticker>([](Sticker& s) { s.emoji = "😀"; }); }),
       "😀 Sticker"},
      {"story", make<MessageStory>(), "Story"},
      {"venue",
       make<MessageVenue>([](MessageVenue& c) { c.venue = make<Venue>([](Venue& v) { v.title = "Chorsu"; }); }),
       "📍 Chorsu"},
      {"location", make<MessageLocation>(), "📍 Location"},
      {"live location", make<MessageLiveLocation>(), "📍 Location"},
      {"poll",
       make<MessagePoll>([](MessagePoll& c) { c.poll = make<Poll>([](Poll& p) { p.question = formatted("Tea?"); }); }),
       "📊 Tea?"},
      {"invoice", make<MessageInvoice>([](MessageInvoice& c) {
         c.productInfo = make<ProductInfo>([](ProductInfo& p) { p.title = "Hat"; });
       }),
       "🧾 Hat"},
      {"game", make<MessageGame>([](MessageGame& c) { c.game = make<Game>([](Game& g) { g.title = "Chess"; }); }),
       "🎮 Chess"},
      {"contact", make<MessageContact>([](MessageContact& c) {
         c.contact = make<Contact>([](Contact& p) {
           p.firstName = "Ann";
           p.lastName = "Lee";
         });
       }),
       "👤 Ann Lee"},
      {"contact without a last name", make<MessageContact>([](MessageContact& c) {
         c.contact = make<Contact>([](Contact& p) { p.firstName = "Ann"; });
       }),
       "👤 Ann"},
      {"checklist", make<MessageChecklist>([](MessageChecklist& c) {
         c.list = make<Checklist>([](Checklist& l) { l.title = formatted("Trip"); });
       }),
       "☑️ Trip"},
      {"missed voice call", call(false, 0), "📞 Voice call"},
      {"video call of 75 s", call(true, 75), "📞 Video call (1:15)"},
      {"group call", groupCall(false), "👥 Group call"},
      {"group video call", groupCall(true), "📹 Group call"},
      {"rich message",
       rich({make<PageBlockDivider>(), make<PageBlockTitle>([&](PageBlockTitle& b) { b.title = plain(""); }),
             make<PageBlockParagraph>([&](PageBlockParagraph& b) { b.text = nested; }),
             make<PageBlockHeader>([&](PageBlockHeader& b) { b.header = plain("Later"); })}),
       "📰 Big news!"},
      {"rich message header",
       rich({make<PageBlockSubheader>([&](PageBlockSubheader& b) { b.subheader = plain("no"); }),
             make<PageBlockHeader>([&](PageBlockHeader& b) { b.header = plain("Head"); })}),
       "📰 Head"},
      {"rich message without text", rich({make<PageBlockDivider>()}), "📰 "},
      {"service kind", make<MessagePinMessage>(), std::nullopt},
      {"other kind", make<MessageForumTopicCreated>(), std::nullopt},
      {"no content", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // The content pointer is null in the last row, so contentPreview must accept null and answer
    // nullopt.
    const std::optional<QString> preview = contentPreview(c.content.get(), en);
    if (c.expected) {
      EXPECT_EQ(preview, QString::fromUtf8(*c.expected)) << c.name;
    } else {
      EXPECT_EQ(preview, std::nullopt) << c.name;
    }
  }
}

TEST_F(Formatters, ServiceTextOfEveryServiceKind) {
  // The default sender is Ann. A list of just her own id means that she joined, but with Bob
  // beside her it reads as adding both. An id that is not cached has an empty name and is left
  // out, so Bob and kUncached give "added Bob".
  const auto ids = [](std::vector<std::int64_t> users) {
    return make<MessageChatAddMembers>([&](MessageChatAddMembers& c) { c.memberUserIds = std::move(users); });
  };
  // The wording depends on who was removed: the sender's own id means leaving, another id means
  // removal by the sender.
  const auto removed = [](std::int64_t user) {
    return make<MessageChatDeleteMember>([&](MessageChatDeleteMember& c) { c.userId = user; });
  };
  // The request id matters when protection was on and stays on: with request 55 the text says that
  // turning it off was declined, and with 0 it says that protection was turned on. When the value
  // does change, the new value decides, with or without a request.
  const auto toggled = [](bool before, bool after, std::int64_t request) {
    return make<MessageChatHasProtectedContentToggled>([&](MessageChatHasProtectedContentToggled& c) {
      c.oldHasProtectedContent = before;
      c.newHasProtectedContent = after;
      c.requestMessageId = request;
    });
  };
  struct Case {
    const char* name;
    Message::Ptr message;
    std::optional<const char*> expected;
  };
  // Whether a created supergroup is a channel is not in the message, so it comes from the cached
  // chat. Id 200 gives "Channel created" with no name, while 300 and the unknown 999 both get the
  // group wording. An actor who is not cached leaves an empty name, hence the space before "pinned
  // a message". The text of a custom action is passed on untouched, "{actor}" included.
  const Case cases[] = {
      {"basic group created",
       message(make<MessageBasicGroupChatCreate>([](MessageBasicGroupChatCreate& c) { c.title = "Team"; })),
       "Ann Lee created the group “Team”"},
      {"channel created",
       message(make<MessageSupergroupChatCreate>([](MessageSupergroupChatCreate& c) { c.title = "News"; }), byChat(200),
               200),
       "Channel created"},
      {"supergroup created",
       message(make<MessageSupergroupChatCreate>([](MessageSupergroupChatCreate& c) { c.title = "Club"; }),
               byUser(kAnn), 300),
       "Ann Lee created the group “Club”"},
      {"supergroup of a chat not cached",
       message(make<MessageSupergroupChatCreate>([](MessageSupergroupChatCreate& c) { c.title = "New"; }), byUser(kAnn),
               999),
       "Ann Lee created the group “New”"},
      {"title changed", message(make<MessageChatChangeTitle>([](MessageChatChangeTitle& c) { c.title = "Crew"; })),
       "Ann Lee renamed the group to “Crew”"},
      {"photo changed", message(make<MessageChatChangePhoto>()), "Ann Lee updated the photo"},
      {"photo removed", message(make<MessageChatDeletePhoto>()), "Ann Lee removed the photo"},
      {"added oneself", message(ids({kAnn})), "Ann Lee joined the group"},
      {"added two, one not cached", message(ids({kBob, kUncached})), "Ann Lee added Bob"},
      {"added two", message(ids({kBob, kMe})), "Ann Lee added Bob, Me"},
      {"added oneself and another", message(ids({kAnn, kBob})), "Ann Lee added Ann Lee, Bob"},
      {"joined by link", message(make<MessageChatJoinByLink>()), "Ann Lee joined via invite link"},
      {"joined by request", message(make<MessageChatJoinByRequest>()), "Ann Lee joined the group"},
      {"left", message(removed(kAnn)), "Ann Lee left the group"},
      {"removed another", message(removed(kBob)), "Ann Lee removed Bob"},
      {"upgraded to", message(make<MessageChatUpgradeTo>()), "The group was upgraded to a supergroup"},
      {"upgraded from", message(make<MessageChatUpgradeFrom>()), "The group was upgraded to a supergroup"},
      {"pinned", message(make<MessagePinMessage>()), "Ann Lee pinned a message"},
      {"screenshot", message(make<MessageScreenshotTaken>()), "Ann Lee took a screenshot"},
      {"auto-delete on", message(make<MessageChatSetMessageAutoDeleteTime>([](MessageChatSetMessageAutoDeleteTime& c) {
         c.messageAutoDeleteTime = 86400;
       })),
       "Ann Lee enabled auto-delete"},
      {"auto-delete off", message(make<MessageChatSetMessageAutoDeleteTime>()), "Ann Lee disabled auto-delete"},
      {"protection request declined", message(toggled(true, true, 55)),
       "Ann Lee declined to turn off content protection"},
      {"protection on", message(toggled(false, true, 0)), "Ann Lee turned on content protection"},
      {"protection off after a request", message(toggled(true, false, 55)), "Ann Lee turned off content protection"},
      {"protection unchanged without a request", message(toggled(true, true, 0)),
       "Ann Lee turned on content protection"},
      {"protection request", message(make<MessageChatHasProtectedContentDisableRequested>()),
       "Ann Lee asked to turn off content protection"},
      {"protection request expired",
       message(make<MessageChatHasProtectedContentDisableRequested>(
           [](MessageChatHasProtectedContentDisableRequested& c) { c.isExpired = true; })),
       "Ann Lee's request to turn off content protection expired"},
      {"joined Telegram", message(make<MessageContactRegistered>()), "Ann Lee joined Telegram"},
      {"premium gift", message(make<MessageGiftedPremium>()), "Telegram Premium gift"},
      {"payment", message(make<MessagePaymentSuccessful>()), "Payment completed"},
      {"gift", message(make<MessageGift>([](MessageGift& c) {
         // Built without make so that the object can still be changed; it becomes const when
         // assigned to the message. The row after this one leaves the gift null, which reads as 0
         // stars.
         auto gift = std::make_shared<Gift>();
         gift->starCount = 50;
         c.gift = gift;
       })),
       "Gift from Ann Lee: 50 ⭐"},
      {"gift of no known price", message(make<MessageGift>()), "Gift from Ann Lee: 0 ⭐"},
      {"custom action",
       message(make<MessageCustomServiceAction>([](MessageCustomServiceAction& c) { c.text = "Bot {actor} did it"; })),
       "Bot {actor} did it"},
      {"chat sender", message(make<MessagePinMessage>(), byChat(100)), "Team pinned a message"},
      {"sender not cached", message(make<MessagePinMessage>(), byUser(kUncached)), " pinned a message"},
      {"not a service kind", message(make<MessageText>()), std::nullopt},
      {"no content", message(nullptr), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<QString> text = serviceMessageText(*c.message, account, en);
    if (c.expected) {
      EXPECT_EQ(text, QString::fromUtf8(*c.expected)) << c.name;
      // isServiceMessage has to agree with serviceMessageText in each row: true where there is a
      // text, false where there is none. A message without content belongs to the second group.
      EXPECT_TRUE(isServiceMessage(*c.message)) << c.name;
    } else {
      EXPECT_EQ(text, std::nullopt) << c.name;
      EXPECT_FALSE(isServiceMessage(*c.message)) << c.name;
    }
  }
}

TEST_F(Formatters, AUserNameThatLooksLikeAPlaceholderIsShownAsItStands) {
  // The names are chosen to break step-by-step filling. Replacing {actor} first would give
  // "{users} added {users}", and replacing {users} next would give "{actor} added {actor}". Both
  // must therefore be filled in one pass that does not look at inserted text again.
  account.users[kAnn] = person(kAnn, "{users}");
  account.users[kBob] = person(kBob, "{actor}");
  const auto added = make<MessageChatAddMembers>([](MessageChatAddMembers& c) { c.memberUserIds = {kBob}; });
  EXPECT_EQ(serviceMessageText(*message(added), account, en), u"{users} added {actor}");
}

TEST_F(Formatters, MessageTextIsTheTextOrTheCaption) {
  struct Case {
    const char* name;
    MessageContent::Ptr content;
    const char* expected;
  };
  // Unlike the preview, the caption keeps its outer spaces, so " p " comes back unchanged. Content
  // with no text or caption, and even null content, gives an empty string and not nullopt.
  const Case cases[] = {
      {"text", make<MessageText>([](MessageText& c) { c.text = formatted("hello"); }), "hello"},
      {"voice note", withCaption<MessageVoiceNote>("v"), "v"},
      {"video", withCaption<MessageVideo>("vi"), "vi"},
      {"photo", withCaption<MessagePhoto>(" p "), " p "},
      {"document", withCaption<MessageDocument>("d"), "d"},
      {"audio", withCaption<MessageAudio>("a"), "a"},
      {"animation", withCaption<MessageAnimation>("g"), "g"},
      {"photo without caption", make<MessagePhoto>(), ""},
      {"poll", make<MessagePoll>(), ""},
      {"service", make<MessagePinMessage>(), ""},
      {"no content", nullptr, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(messageText(*message(c.content)), QString::fromUtf8(c.expected)) << c.name;
}

TEST_F(Formatters, MessagePreviewFallsBackToTheServiceTextThenToUnsupported) {
  // The three outcomes come in order: the content preview, then the service text, then the notice
  // that the type is unsupported. A new forum topic has neither of the first two, and a message
  // without content ends at the same notice.
  EXPECT_EQ(messagePreview(*message(withCaption<MessagePhoto>("Sea")), account, en), u"🖼 Sea");
  EXPECT_EQ(messagePreview(*message(make<MessageScreenshotTaken>()), account, en), u"Ann Lee took a screenshot");
  const auto topic = message(make<MessageForumTopicCreated>());
  EXPECT_EQ(messagePreview(*topic, account, en), u"This message type is not supported yet");
  EXPECT_FALSE(isServiceMessage(*topic));
  EXPECT_EQ(messagePreview(*message(nullptr), account, en), u"This message type is not supported yet");
}

TEST_F(Formatters, ChatActionTextNamesTheActionAndWhoActs) {
  const auto action = [](std::int64_t sender, ChatAction::Ptr what) {
    return CurrentChatAction{sender, std::move(what)};
  };
  struct Case {
    const char* name;
    Chat::Ptr chat;
    std::vector<CurrentChatAction> actions;
    std::optional<const char*> expected;
  };
  // A group shows the first name alone, "Ann" and not "Ann Lee", and a private or secret chat
  // shows no name. Recording a video reads the same as sending one, and an action without wording
  // of its own reads as typing. Two senders in a group give a count and "typing", whatever they
  // do, while a private chat shows the first action in the list, here the photo.
  const Case cases[] = {
      {"nobody acts", chat(10, basicGroup()), {}, std::nullopt},
      {"private chat typing", chat(11, privateWith(kAnn)), {action(kAnn, make<ChatActionTyping>())}, "typing…"},
      {"secret chat recording",
       chat(12, secretWith(kAnn)),
       {action(kAnn, make<ChatActionRecordingVoiceNote>())},
       "recording voice…"},
      {"group upload of a video",
       chat(13, basicGroup()),
       {action(kAnn, make<ChatActionUploadingVideo>())},
       "Ann sending video…"},
      {"recording a video",
       chat(14, supergroup(false)),
       {action(kBob, make<ChatActionRecordingVideo>())},
       "Bob sending video…"},
      {"photo", chat(15, basicGroup()), {action(kAnn, make<ChatActionUploadingPhoto>())}, "Ann sending photo…"},
      {"document", chat(16, basicGroup()), {action(kAnn, make<ChatActionUploadingDocument>())}, "Ann sending file…"},
      {"sticker", chat(17, basicGroup()), {action(kAnn, make<ChatActionChoosingSticker>())}, "Ann choosing a sticker…"},
      {"other action", chat(18, basicGroup()), {action(kAnn, make<ChatActionChoosingLocation>())}, "Ann typing…"},
      {"sender not cached", chat(19, basicGroup()), {action(kUncached, make<ChatActionTyping>())}, " typing…"},
      {"two senders",
       chat(20, basicGroup()),
       {action(kAnn, make<ChatActionUploadingVideo>()), action(kBob, make<ChatActionTyping>())},
       "2 people are typing…"},
      {"two in a private chat",
       chat(21, privateWith(kAnn)),
       {action(kAnn, make<ChatActionUploadingPhoto>()), action(kBob, make<ChatActionTyping>())},
       "sending photo…"},
  };
  for (const Case& c : cases) {
    // The formatter finds the actions by chat id, so they must be stored before the call. Rows use
    // ids 10 to 21, one each, so earlier entries do not leak into later rows. The "nobody acts"
    // row stores an empty list, which must give nullopt.
    account.actions[c.chat->id] = c.actions;
    const std::optional<QString> text = chatActionText(*c.chat, account, en);
    if (c.expected) {
      EXPECT_EQ(text, QString::fromUtf8(*c.expected)) << c.name;
    } else {
      EXPECT_EQ(text, std::nullopt) << c.name;
    }
  }
}

}  // namespace
}  // namespace norvel::testing
