// The chat's session against the stand-in (TDLib's short pages, offsets that include the
// starting message): shared by the views of one chat and released with the last of them; its
// reply, edit and selection rules; the gallery of an open chat starting from what the chat
// loaded; and the table of message actions.
#include "app/features/chat/chat_session.h"

#include "app/features/chat/message_actions_window.h"
#include "app/features/chat/viewers/media_gallery.h"
#include "app/state/actions/text_conversion.h"
#include "support/log_capture.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace norvel::testing::chat_session_test {
namespace {

ChatSessionKey keyOf(std::int64_t chatId) { return ChatSessionKey{ChatId(chatId), std::nullopt, std::nullopt}; }

// A session of the window's container held the way a view holds it, its first page loaded.
struct HeldSession {
  ProviderContainer::Subscription hold;
  std::shared_ptr<ChatSession> session;
  QCoro::Task<void> opening;

  HeldSession(ChatWindow& w, std::int64_t chatId)
      : hold(w.container->listen(chatSessionProvider(keyOf(chatId)),
                                 [](const std::shared_ptr<ChatSession>&, const std::shared_ptr<ChatSession>&) {})),
        session(w.container->read(chatSessionProvider(keyOf(chatId)))),
        opening(session->open()) {
    w.settle(3);
  }
  ChatHistory::MessagePtr message(std::int64_t id) const {
    for (const auto& m : session->history().messages()) {
      if (m->id == id) return m;
    }
    return nullptr;
  }
};

// How often each of the session's signals came.
struct Signals {
  int reply = 0;
  int edit = 0;
  int selection = 0;
  explicit Signals(ChatSession& session, QObject* context) {
    QObject::connect(&session, &ChatSession::replyChanged, context, [this] { ++reply; });
    QObject::connect(&session, &ChatSession::editChanged, context, [this] { ++edit; });
    QObject::connect(&session, &ChatSession::selectionChanged, context, [this] { ++selection; });
  }
};

// Two views of one chat share its session: the second opens nothing and asks for no page, a
// selection made in one shows in the other, and the session (with the chat in TDLib) goes only
// when the last view is gone, whichever goes first.
TEST(ChatSession, TheViewsOfAChatShareItAndTheLastToGoReleasesIt) {
  for (const bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "the first view goes first" : "the second view goes first");
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 10);
    w.history.pageCap = 4;
    w.installHistory();
    auto first = std::make_unique<ChatScreen>(*w.container, ChatId(chat), std::nullopt);
    w.settle();
    const std::size_t pages = w.historyRequests(chat).size();
    ASSERT_GT(pages, 0u);
    auto second = std::make_unique<ChatScreen>(*w.container, ChatId(chat), std::nullopt);
    w.settle();
    EXPECT_EQ(&first->session(), &second->session());
    EXPECT_EQ(w.requestCount("openChat", chat), 1);
    EXPECT_EQ(w.historyRequests(chat).size(), pages) << "the second view asked for a page again";
    EXPECT_EQ(second->history().messages().size(), first->history().messages().size());

    first->toggleSelected(MessageId(serverId(10)));
    EXPECT_TRUE(second->selecting());
    EXPECT_FALSE(second->selectionBar()->isHidden());
    EXPECT_TRUE(second->chatBar()->isHidden());
    second->clearSelection();
    EXPECT_FALSE(first->selecting());
    EXPECT_TRUE(first->selectionBar()->isHidden());

    (firstGoesFirst ? first : second).reset();
    w.settle();
    EXPECT_TRUE(w.container->exists(chatSessionProvider(keyOf(chat))));
    EXPECT_EQ(w.requestCount("closeChat", chat), 0);
    (firstGoesFirst ? second : first).reset();
    w.settle();
    EXPECT_FALSE(w.container->exists(chatSessionProvider(keyOf(chat))));
    EXPECT_EQ(w.requestCount("closeChat", chat), 1);
  }
}

// A topic is a session of its own: its screen does not share the whole chat's.
TEST(ChatSession, ATopicIsASessionOfItsOwn) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 5);
  w.installHistory();
  auto whole = std::make_unique<ChatScreen>(*w.container, ChatId(chat), std::nullopt);
  auto topic =
      std::make_unique<ChatScreen>(*w.container, ChatId(chat), std::nullopt, ChatScreen::Target{.forumTopicId = 7});
  w.settle();
  EXPECT_NE(&whole->session(), &topic->session());
  EXPECT_EQ(topic->session().key().forumTopicId, std::optional<std::int64_t>(7));
}

// The topic a session's messages go to comes from its key: a thread before a forum topic,
// nothing for the whole chat.
TEST(ChatSession, ItsTopicIsTheThreadElseTheForumTopicOfItsKey) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> forumTopicId;
    std::optional<std::int64_t> threadId;
    std::optional<std::int64_t> forumWanted;
    std::optional<std::int64_t> threadWanted;
  };
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeSupergroup");
  w.installHistory();
  for (const Case& c :
       {Case{"whole chat", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        Case{"forum topic", 7, std::nullopt, 7, std::nullopt}, Case{"thread", std::nullopt, 8, std::nullopt, 8},
        Case{"both: the thread", 9, 8, std::nullopt, 8}}) {
    SCOPED_TRACE(c.name);
    const ChatSession session(w.account, ChatSessionKey{ChatId(chat), c.forumTopicId, c.threadId}, false);
    const auto* forum = dynamic_cast<const td_api::MessageTopicForum*>(session.topic().get());
    const auto* inThread = dynamic_cast<const td_api::MessageTopicThread*>(session.topic().get());
    EXPECT_EQ(forum ? std::optional(forum->forumTopicId) : std::nullopt, c.forumWanted);
    EXPECT_EQ(inThread ? std::optional(inThread->messageThreadId) : std::nullopt, c.threadWanted);
    if (!c.forumWanted && !c.threadWanted) {
      EXPECT_EQ(session.topic(), nullptr);
    }
  }
}

// Quotes are kept by message and by session: a sent reply leaves the quote for the next reply
// to that message, another message or another chat's session has none, and a plain reply
// drops it.
TEST(ChatSession, ReplyQuotesAreKeptByMessageInTheirOwnSession) {
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  const std::int64_t other = w.pickChat("chatTypePrivate");
  ASSERT_NE(other, chat);
  w.fill(chat, 3);
  w.fill(other, 3);
  w.installHistory();
  HeldSession held(w, chat);
  HeldSession otherHeld(w, other);
  ChatSession& session = *held.session;
  const auto one = held.message(serverId(1));
  ASSERT_TRUE(one);
  const auto quote = std::make_shared<td_api::InputTextQuote>(plainText("part"), 3);
  session.setReplyQuote(MessageId(serverId(1)), quote);
  session.startReply(one);
  ASSERT_TRUE(session.replyTarget());
  EXPECT_EQ(session.replyTarget()->messageId, serverId(1));
  EXPECT_EQ(session.replyTarget()->quote, quote);
  // The composer sends and clears the reply; the next reply to the message quotes again.
  session.setReplyTo(nullptr);
  EXPECT_FALSE(session.replyTarget());
  session.setReplyTo(one);
  EXPECT_EQ(session.replyTarget()->quote, quote);
  EXPECT_EQ(session.replyQuote(MessageId(serverId(2))), nullptr);
  EXPECT_EQ(otherHeld.session->replyQuote(MessageId(serverId(1))), nullptr) << "another chat's session";
  session.dropReplyQuote(MessageId(serverId(1)));
  EXPECT_EQ(session.replyTarget()->quote, nullptr);
}

// Starting a reply ends an edit and starting an edit ends a reply, as the message menu does;
// each target set alone (the composer's bars) leaves the other. Setting what is there already
// says nothing.
TEST(ChatSession, ReplyAndEditTargets) {
  enum class Step { StartReply, StartEdit, SetReply, SetEdit };
  struct Case {
    const char* name;
    Step first;
    Step second;
    bool reply;  // the reply target is message 1 at the end
    bool edit;   // the edit target is message 2 at the end
  };
  for (const Case& c : {Case{"an edit after a reply", Step::StartReply, Step::StartEdit, false, true},
                        Case{"a reply after an edit", Step::StartEdit, Step::StartReply, true, false},
                        Case{"both set alone", Step::SetReply, Step::SetEdit, true, true}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 3);
    w.installHistory();
    HeldSession held(w, chat);
    ChatSession& session = *held.session;
    const auto one = held.message(serverId(1));
    const auto two = held.message(serverId(2));
    ASSERT_TRUE(one && two);
    QObject context;
    Signals signals(session, &context);
    const auto run = [&](Step step) {
      switch (step) {
        case Step::StartReply:
          session.startReply(one);
          break;
        case Step::StartEdit:
          session.startEdit(two);
          break;
        case Step::SetReply:
          session.setReplyTo(one);
          break;
        case Step::SetEdit:
          session.setEditing(two);
          break;
      }
    };
    run(c.first);
    run(c.second);
    EXPECT_EQ(session.replyTo(), c.reply ? one : nullptr);
    EXPECT_EQ(session.editing(), c.edit ? two : nullptr);
    const int reply = signals.reply;
    const int edit = signals.edit;
    EXPECT_GE(reply, 1);
    EXPECT_GE(edit, 1);
    session.setReplyTo(session.replyTo());
    session.setEditing(session.editing());
    EXPECT_EQ(signals.reply, reply);
    EXPECT_EQ(signals.edit, edit);
  }
}

// Escape ends one thing at a time, the first there is: the selection, else the edit, else the
// reply; with none of them it ends nothing and answers false (the chat closes).
TEST(ChatSession, EscapeEndsTheSelectionThenTheEditThenTheReply) {
  struct Case {
    const char* name;
    bool selection, edit, reply;                          // before
    bool escaped, selectionAfter, editAfter, replyAfter;  // after one Escape
  };
  for (const Case& c : {Case{"all three", true, true, true, true, false, true, true},
                        Case{"a selection over a reply", true, false, true, true, false, false, true},
                        Case{"an edit and a reply", false, true, true, true, false, false, true},
                        Case{"an edit", false, true, false, true, false, false, false},
                        Case{"a reply", false, false, true, true, false, false, false},
                        Case{"nothing", false, false, false, false, false, false, false}}) {
    SCOPED_TRACE(c.name);
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 3);
    w.installHistory();
    HeldSession held(w, chat);
    ChatSession& session = *held.session;
    const auto one = held.message(serverId(1));
    const auto two = held.message(serverId(2));
    ASSERT_TRUE(one && two);
    if (c.selection) session.toggleSelected(MessageId(serverId(3)));
    if (c.edit) session.setEditing(two);
    if (c.reply) session.setReplyTo(one);
    EXPECT_EQ(session.escapable(), c.escaped);
    QObject context;
    Signals signals(session, &context);
    EXPECT_EQ(session.escape(), c.escaped);
    EXPECT_EQ(session.selecting(), c.selectionAfter);
    EXPECT_EQ(session.editing(), c.editAfter ? two : nullptr);
    EXPECT_EQ(session.replyTo(), c.replyAfter ? one : nullptr);
    // One change, one signal.
    EXPECT_EQ(signals.selection + signals.edit + signals.reply, c.escaped ? 1 : 0);
  }
}

// A message TDLib deletes for good leaves the selection and ends an edit of it; a deletion that
// is not permanent (a message moved out of the cache) changes neither.
TEST(ChatSession, ADeletedMessageLeavesTheSelectionAndEndsItsEdit) {
  for (const bool permanent : {true, false}) {
    SCOPED_TRACE(permanent ? "deleted for good" : "dropped from the cache");
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 3);
    w.installHistory();
    HeldSession held(w, chat);
    ChatSession& session = *held.session;
    session.toggleSelected(MessageId(serverId(1)));
    session.toggleSelected(MessageId(serverId(2)));
    session.setReplyTo(held.message(serverId(2)));
    session.startEdit(held.message(serverId(2)));
    ASSERT_NE(session.editing(), nullptr);
    QObject context;
    Signals signals(session, &context);
    test::StandInAccounts::apply(*w.account, {{"@type", "updateDeleteMessages"},
                                              {"chat_id", chat},
                                              {"message_ids", Json::array({serverId(2)})},
                                              {"is_permanent", permanent},
                                              {"from_cache", !permanent}});
    w.settle(1);
    const std::set<MessageId> expected = permanent
                                             ? std::set<MessageId>{MessageId(serverId(1))}
                                             : std::set<MessageId>{MessageId(serverId(1)), MessageId(serverId(2))};
    EXPECT_EQ(session.selection(), expected);
    EXPECT_EQ(signals.selection, permanent ? 1 : 0);
    EXPECT_EQ(session.editing() == nullptr, permanent);
    EXPECT_EQ(signals.edit, permanent ? 1 : 0);
  }
}

Json galleryPhoto(int n) {
  Json size = {{"@type", "photoSize"}, {"type", "y"},   {"photo", si::file({.id = 2000 + n, .size = 90000})},
               {"width", 1280},        {"height", 853}, {"progressive_sizes", Json::array()}};
  return {{"@type", "messagePhoto"},
          {"photo",
           {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array({size})}}},
          {"video", nullptr},
          {"caption", si::formattedText("")},
          {"show_caption_above_media", false},
          {"has_spoiler", false},
          {"is_secret", false}};
}

// The gallery of a chat a view holds open starts from the photos the chat loaded, before its
// own search answers, and asks for no page of the history; without an open chat it has only
// the photo it was opened on until the search answers.
TEST(ChatSession, TheGalleryOfAnOpenChatStartsFromItsLoadedMessages) {
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open ? "the chat is open" : "no chat open");
    ChatWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    auto& list = w.history.messages[chat];
    for (int n = 1; n <= 6; ++n) {
      si::MessageSpec fields{
          .id = serverId(n), .chatId = chat, .senderUserId = w.person(0), .date = localTime(10, 9, n)};
      if (n % 2 == 0) {
        fields.content = galleryPhoto(n);
      } else {
        fields.text = "text " + std::to_string(n);
      }
      list.push_back(si::message(fields));
    }
    w.installHistory();
    // The gallery's search never answers: what it shows comes from the session.
    w.td.standIn().on("searchChatMessages").hold();
    w.td.standIn().on("getChatMessagePosition").hold();
    std::unique_ptr<ChatScreen> screen;
    if (open) {
      screen = std::make_unique<ChatScreen>(*w.container, ChatId(chat), std::nullopt);
      w.settle();
      ASSERT_EQ(screen->history().messages().size(), 6u);
    }
    const std::size_t pages = w.historyRequests(chat).size();
    auto gallery = std::make_unique<MediaGalleryScreen>(*w.container, td_api::Message::fromJson(list[3]),
                                                        MediaGalleryScreen::ChatAction{});
    std::vector<std::int64_t> ids;
    for (const auto& item : gallery->items()) ids.push_back(item->id);
    const std::vector<std::int64_t> expected = open ? std::vector<std::int64_t>{serverId(2), serverId(4), serverId(6)}
                                                    : std::vector<std::int64_t>{serverId(4)};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(gallery->current()->id, serverId(4));
    w.settle();
    EXPECT_EQ(w.historyRequests(chat).size(), pages);
    EXPECT_EQ(w.td.standIn().requests(0, "searchChatMessages").size(), 1u);
    // The gallery keeps the session while it is open, and lets it go with the chat.
    screen.reset();
    w.settle();
    EXPECT_EQ(w.container->exists(chatSessionProvider(keyOf(chat))), open);
    gallery.reset();
    w.settle();
    EXPECT_FALSE(w.container->exists(chatSessionProvider(keyOf(chat))));
  }
}

// Each key of the table runs its handler on the message (what it changes in the session or
// asks TDLib); a key without a handler changes nothing, asks nothing and says why in the log.
TEST(MessageActionTable, EachKeyRunsItsHandlerAndAnUnknownKeyDoesNothing) {
  struct Case {
    const char* key;
    const char* request;  // the TDLib request the handler sends, or null
    std::function<bool(ChatSession&, const ChatHistory::MessagePtr&)> done;
  };
  const auto replies = [](ChatSession& s, const ChatHistory::MessagePtr& m) {
    return s.replyTo() == m && s.editing() == nullptr;
  };
  const auto edits = [](ChatSession& s, const ChatHistory::MessagePtr& m) {
    return s.editing() == m && s.replyTo() == nullptr;
  };
  const auto selects = [](ChatSession& s, const ChatHistory::MessagePtr& m) {
    return s.selection() == std::set<MessageId>{MessageId(m->id)};
  };
  const auto unchanged = [](ChatSession& s, const ChatHistory::MessagePtr&) {
    return s.replyTo() == nullptr && s.editing() == nullptr && !s.selecting();
  };
  for (const Case& c : {Case{"reply", nullptr, replies}, Case{"edit", nullptr, edits}, Case{"select", nullptr, selects},
                        Case{"react:👍", "addMessageReaction", unchanged}, Case{"retry", "resendMessages", unchanged},
                        Case{"pin", "pinChatMessage", unchanged}, Case{"link", "getMessageLink", unchanged},
                        Case{"no_such_action", nullptr, unchanged}, Case{"react", nullptr, unchanged}}) {
    SCOPED_TRACE(c.key);
    ActionWindow w;
    const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
    w.fill(chat, 2);
    w.installHistory();
    const std::vector<std::string> handled{"addMessageReaction", "removeMessageReaction", "resendMessages",
                                           "pinChatMessage",     "unpinChatMessage",      "getMessageLink"};
    for (const std::string& type : handled) w.td.standIn().on(type).hold();
    // The requests of the table's handlers, by type.
    const auto sent = [&] {
      std::multiset<std::string> out;
      for (const std::string& type : handled) {
        for (std::size_t i = 0; i < w.td.standIn().requests(0, type).size(); ++i) out.insert(type);
      }
      return out;
    };
    ChatScreen* screen = w.openScreen(chat);
    ChatSession& session = screen->session();
    const ChatHistory::MessagePtr target = screen->history().messages().front();
    const ChatHistory::MessagePtr other = screen->history().messages().back();
    ASSERT_NE(target, other);
    // The opposite target first, so that ending it shows.
    if (std::string(c.key) == "reply") session.setEditing(other);
    if (std::string(c.key) == "edit") session.setReplyTo(other);
    ASSERT_TRUE(sent().empty());
    test::LogCapture log;
    auto running = screen->actions()->runAction(QString::fromUtf8(c.key), target, nullptr);
    w.settle(2);
    EXPECT_TRUE(c.done(session, target));
    EXPECT_EQ(sent(), c.request != nullptr ? std::multiset<std::string>{c.request} : std::multiset<std::string>{});
    EXPECT_EQ(MessageActions::hasAction(QString::fromUtf8(c.key)), std::string(c.key) != "no_such_action");
    if (std::string(c.key) == "no_such_action") {
      EXPECT_TRUE(log.contains("has no handler"));
    }
  }
}

// The viewer's keys run through the same table: "show_in_chat" jumps to the message without
// asking for its properties.
TEST(MessageActionTable, TheViewerShowsTheMessageInTheChat) {
  ActionWindow w;
  const std::int64_t chat = w.pickChat("chatTypeBasicGroup");
  w.fill(chat, 400);
  w.installHistory();
  ChatScreen* screen = w.openScreen(chat);
  ASSERT_LT(screen->history().indexOf(serverId(3)), 0);
  auto message = td_api::Message::fromJson(w.history.messages[chat][2]);
  auto running = screen->actions()->runFromViewer(QStringLiteral("show_in_chat"), message);
  w.settle(6);
  EXPECT_GE(screen->history().indexOf(serverId(3)), 0);
  EXPECT_EQ(screen->highlightId(), std::optional<MessageId>(serverId(3)));
  EXPECT_TRUE(w.td.standIn().requests(0, "getMessageProperties").empty());
}

}  // namespace
}  // namespace norvel::testing::chat_session_test
