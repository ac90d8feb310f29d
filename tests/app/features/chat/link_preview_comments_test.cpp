#include "app/core/theme.h"
#include "app/features/chat/bubble_probe.h"
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/messages/comments_bar.h"
#include "app/features/messages/link_preview_card.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/messages/phone_chat_buttons.h"
#include "app/routes/links.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace norvel::testing {
namespace {

// ---- contents -----------------------------------------------------------------------------------

Json photoJson(int width, int height, int fileId = 61'000) {
  // Stays empty when the width is 0, which gives a photo object with no picture to load. A zero
  // height still yields a size entry, so photoJson(800, 0) is a photo of unknown proportions, not
  // a missing one.
  Json sizes = Json::array();
  if (width > 0) {
    sizes.push_back({{"@type", "photoSize"},
                     {"type", "x"},
                     {"photo", si::file({.id = fileId, .size = 40'000})},
                     {"width", width},
                     {"height", height},
                     {"progressive_sizes", Json::array()}});
  }
  return {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", sizes}};
}

// The defaults describe an article with texts, no photo and no instant view, so a test sets just
// the fields it is about.
struct PreviewShape {
  std::string site = "Example";
  std::string title = "A title";
  std::string description = "What the page says.";
  Json type = {{"@type", "linkPreviewTypeArticle"}, {"photo", nullptr}};
  bool large = false;
  // Sent as instant_view_version. With 0 a tap on the card goes to the link; the instant view test
  // uses 2 to get the button and the page.
  int instantView = 0;
};

// The large flag feeds both has_large_media and show_large_media, so a shape either can and does
// ask for the large picture or does neither. The URL is fixed, and the click tests compare against
// it.
Json previewJson(const PreviewShape& s) {
  return {{"@type", "linkPreview"},
          {"url", "https://example.org/page"},
          {"display_url", "example.org/page"},
          {"site_name", s.site},
          {"title", s.title},
          {"description", si::formattedText(s.description)},
          {"author", ""},
          {"type", s.type},
          {"has_large_media", s.large},
          {"show_large_media", s.large},
          {"show_media_above_description", false},
          {"skip_confirmation", false},
          {"show_above_text", false},
          {"instant_view_version", s.instantView}};
}

Json textWithPreview(const PreviewShape& s) {
  return {{"@type", "messageText"},
          {"text", si::formattedText("Read https://example.org/page")},
          {"link_preview", previewJson(s)},
          {"link_preview_options", nullptr}};
}

// The last two ids decide the unread dot together with the count: lastRead 5 and last 9 with one
// comment is unread, 9 and 9 is read, and 5 and 9 with a count of 0 shows no dot.
Json replyInfoJson(std::int64_t count, std::vector<std::int64_t> repliers, std::int64_t lastRead, std::int64_t last) {
  Json senders = Json::array();
  for (const std::int64_t id : repliers) senders.push_back(si::messageSenderUser(id));
  return {{"@type", "messageReplyInfo"},      {"reply_count", count},
          {"recent_replier_ids", senders},    {"last_read_inbox_message_id", lastRead},
          {"last_read_outbox_message_id", 0}, {"last_message_id", last}};
}

// The decoded preview of a shape, for the card's own checks.
std::shared_ptr<const td_api::LinkPreview> previewOf(const PreviewShape& s) {
  return td_api::LinkPreview::fromJson(previewJson(s));
}

const Theme& lightTheme() {
  // Built at the first call and shared by the later ones, so the returned reference stays valid
  // for the rest of the run.
  static const Theme theme = buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
  return theme;
}

// ---- the window ---------------------------------------------------------------------------------

struct PostsWindow : ChatWindow {
  SnackBarHost* snacks = nullptr;
  // URLs that reached the system handoff, in order. They are recorded here instead of being
  // opened, so a test can tell the external route from an in-app page.
  std::vector<QUrl> launched;
  std::int64_t channel = 0;
  std::int64_t saved = 0;
  // Goes up by one with each post or note, whichever chat it lands in, so messages added later
  // carry later dates.
  int minute = 0;

  // Route overrides have to come in here because the base class takes them at construction.
  // English strings are set explicitly since the tests compare labels word for word; a test for
  // another language replaces them before open().
  explicit PostsWindow(std::vector<Override> extra = {}) : ChatWindow(std::move(extra)) {
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    scope->setStrings(Strings(QStringLiteral("en")));
    // The lambda keeps this, so the window object must stay where it was built. Returning true
    // reports the URL as taken.
    scope->services().handoff.launch = [this](const QUrl& url) {
      launched.push_back(url);
      return true;
    };
    channel = pickChannel();
    saved = home.savedMessagesChatId();
  }
  std::int64_t post(Json content, Json replyInfo = nullptr) {
    // The number comes from the chat's current message count, so the first post in an empty
    // history uses 1 and the second 2. Removing messages in between would hand out an id twice.
    const std::int64_t id = serverId(static_cast<std::int64_t>(history.messages[channel].size()) + 1);
    Json message = si::message({.id = id,
                                .chatId = channel,
                                .senderChatId = channel,
                                .date = localTime(10, 9, minute++),
                                .isChannelPost = true});
    message["content"] = std::move(content);
    // Without reply info the message keeps whatever si::message() gave it. With it, the whole
    // interaction info is replaced, since the comments bar reads its count and repliers from the
    // nested reply_info.
    if (!replyInfo.is_null()) {
      message["interaction_info"] = {{"@type", "messageInteractionInfo"},
                                     {"view_count", 10},
                                     {"forward_count", 0},
                                     {"reply_info", std::move(replyInfo)},
                                     {"reactions", nullptr}};
    }
    history.messages[channel].push_back(message);
    return id;
  }
  // Adds an outgoing text by the account itself to Saved Messages, the chat the phone number tests
  // open. Ids are counted per chat, just as in post().
  std::int64_t note(const std::string& text) {
    const std::int64_t id = serverId(static_cast<std::int64_t>(history.messages[saved].size()) + 1);
    history.messages[saved].push_back(si::message({.id = id,
                                                   .chatId = saved,
                                                   .senderUserId = home.myId(),
                                                   .date = localTime(10, 9, minute++),
                                                   .isOutgoing = true,
                                                   .text = text}));
    return id;
  }
  ChatScreen* open(std::int64_t chatId) {
    // Must come before the screen is created, so that its first loads find the messages. The tall
    // viewport leaves room for the few short messages, whose positions are later used as click
    // targets, and settling lets the loads finish.
    installHistory();
    ChatScreen* screen = openScreen(chatId, {480, 1600});
    settle(4);
    return screen;
  }
  int asked(const std::string& type) const { return static_cast<int>(td.standIn().requests(0, type).size()); }
};

// The bubble of a message as the list shows it, and where its row starts in the viewport.
std::pair<const MessageBubble*, QPointF> bubbleOf(ChatScreen* screen, std::int64_t messageId) {
  // Row positions are read right below, so any pending layout has to be done first; otherwise
  // visualRect() could describe an older arrangement.
  screen->list()->layoutNow();
  const int row = screen->model()->rowOfMessage(messageId);
  if (row < 0) return {nullptr, {}};
  const QModelIndex index = screen->model()->index(row);
  const QRect rect = screen->list()->visualRect(index);
  // The bubble is requested at the row's own width, so its section rectangles match what is drawn.
  const MessageBubble* bubble = delegateOf(screen)->bubbleOf(index, rect.width(), screen->list());
  if (bubble == nullptr) return {nullptr, {}};
  // The bubble sits at the bottom of its row, and whatever else the row holds is above it. With a
  // row at 100 of height 90 and a bubble of height 60, the bubble starts at 100 + 90 - 60 = 130.
  return {bubble, QPointF(rect.left(), rect.top() + rect.height() - bubble->height())};
}

// Where a section of a message's bubble lies in the viewport.
QRectF sectionOf(ChatScreen* screen, std::int64_t messageId, BubbleSection section) {
  // Section rectangles are relative to the bubble, so they are shifted by its place in the
  // viewport. A message without a bubble gives an empty rectangle, which is why several tests
  // assert on emptiness before they click.
  const auto [bubble, top] = bubbleOf(screen, messageId);
  if (bubble == nullptr) return {};
  return bubble->sectionRect(section).translated(top);
}

// The answer to getMessageThread: threadId is the id of the post, and root becomes the one message
// the thread starts from. A null replyInfo leaves the thread without a count of its own.
Json threadInfo(std::int64_t chatId, std::int64_t threadId, Json replyInfo, Json root) {
  return {{"@type", "messageThreadInfo"},  {"chat_id", chatId},
          {"message_thread_id", threadId}, {"reply_info", std::move(replyInfo)},
          {"unread_message_count", 0},     {"messages", Json::array({root})},
          {"draft_message", nullptr}};
}

// ---- link preview card --------------------------------------------------------------------------

TEST(LinkPreviewCard, ATapAnywhereOnACardWithAnInstantViewOpensTheInstantViewNotTheLink) {
  // Shared between the test and the lambda, so the builder writes to the vector checked below even
  // after the override has been copied into the window.
  auto pages = std::make_shared<std::vector<routes::links::InstantView>>();
  const auto instantView = [pages](const RouteRequest<routes::links::InstantView>& request) -> QWidget* {
    pages->push_back(request.route);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("instant_view_page"));
    return page;
  };
  PostsWindow w({overrideRoute<routes::links::InstantView>(instantView)});
  PreviewShape shape;
  shape.site = "Telegraph";
  shape.instantView = 2;
  const std::int64_t id = w.post(textWithPreview(shape));
  ChatScreen* screen = w.open(w.channel);
  const QRectF card = sectionOf(screen, id, BubbleSection::LinkPreview);
  ASSERT_FALSE(card.isEmpty());
  // The card's own rectangles start at the section's corner, so the clicks below add the section's
  // top left to the position of the card or button.
  const auto [bubble, top] = bubbleOf(screen, id);
  ASSERT_NE(bubble->linkPreview(), nullptr);
  EXPECT_FALSE(bubble->linkPreview()->button().isEmpty());

  // On its texts, and on its button.
  clickAt(screen, card.topLeft() + bubble->linkPreview()->card().topLeft() + QPointF(20, 10));
  w.settle(3);
  ASSERT_EQ(pages->size(), 1u);
  EXPECT_EQ(pages->at(0).url, QStringLiteral("https://example.org/page"));
  EXPECT_EQ(pages->at(0).siteName, QStringLiteral("Telegraph"));
  EXPECT_EQ(w.navigator->top()->objectName(), QStringLiteral("instant_view_page"));
  // The page has to go before the second click, which is meant for the chat screen underneath.
  Navigator::close(w.navigator->top());
  w.settle(2);
  clickAt(screen, card.topLeft() + bubble->linkPreview()->button().center());
  w.settle(3);
  EXPECT_EQ(pages->size(), 2u);
  // Neither the link lookup nor the system handoff was touched, so both taps went to the instant
  // view alone.
  EXPECT_EQ(w.asked("getInternalLinkType"), 0);
  EXPECT_TRUE(w.launched.empty());
}

TEST(LinkPreviewCard, WithoutAnInstantViewATapOpensTheLinkThroughTheRouter) {
  PostsWindow w;
  // The router first asks TDLib whether the link is an internal one. A failing answer makes it
  // pass the URL on to the system, which lands in launched.
  w.td.standIn().on("getInternalLinkType").fail(404, "Not Found");
  const std::int64_t id = w.post(textWithPreview({}));
  ChatScreen* screen = w.open(w.channel);
  const QRectF card = sectionOf(screen, id, BubbleSection::LinkPreview);
  ASSERT_FALSE(card.isEmpty());
  clickAt(screen, card.center());
  w.settle(4);
  EXPECT_EQ(w.asked("getInternalLinkType"), 1);
  ASSERT_EQ(w.launched.size(), 1u);
  EXPECT_EQ(w.launched[0].toString(), QStringLiteral("https://example.org/page"));
}

// Which previews show a picture, where, and in what proportions.
TEST(LinkPreviewCard, PicturesByKindSizeAndProportions) {
  struct Case {
    const char* name;
    Json type;
    bool large;
    bool picture;
    // Whether the card ends up large, with its picture under the texts. This can be false although
    // large is true, when there is no picture to show.
    bool below;
    double aspect;  // of a large picture
  };
  const Json withSizes = photoJson(320, 240);
  // The last three cases pin the proportions of large pictures. 100 by 1000 would be 0.1 and is
  // raised to 0.6, 3000 by 1000 would be 3 and is lowered to 2.2, and a height of 0, which cannot
  // be divided by, falls back to 16:9.
  const std::vector<Case> cases = {
      {"article", {{"@type", "linkPreviewTypeArticle"}, {"photo", withSizes}}, false, true, false, 0},
      {"app", {{"@type", "linkPreviewTypeApp"}, {"photo", withSizes}, {"min_api_version", 0}}, false, true, false, 0},
      {"player",
       {{"@type", "linkPreviewTypeEmbeddedVideoPlayer"},
        {"url", "https://v.example/e"},
        {"thumbnail", withSizes},
        {"duration", 10},
        {"width", 640},
        {"height", 360}},
       false,
       true,
       false,
       0},
      {"photo without sizes",
       {{"@type", "linkPreviewTypePhoto"}, {"photo", photoJson(0, 0)}, {"author", ""}},
       true,
       false,
       false,
       0},
      {"a kind without a photo", {{"@type", "linkPreviewTypeUnsupported"}}, true, false, false, 0},
      {"tall",
       {{"@type", "linkPreviewTypePhoto"}, {"photo", photoJson(100, 1000)}, {"author", ""}},
       true,
       true,
       true,
       0.6},
      {"wide",
       {{"@type", "linkPreviewTypePhoto"}, {"photo", photoJson(3000, 1000)}, {"author", ""}},
       true,
       true,
       true,
       2.2},
      {"no height",
       {{"@type", "linkPreviewTypePhoto"}, {"photo", photoJson(800, 0)}, {"author", ""}},
       true,
       true,
       true,
       16.0 / 9.0},
  };
  for (const Case& c : cases) {
    PreviewShape shape;
    shape.type = c.type;
    shape.large = c.large;
    auto preview = previewOf(shape);
    ASSERT_NE(preview, nullptr) << c.name;
    LinkPreviewCard card(preview, Qt::black, QStringLiteral("INSTANT VIEW"), lightTheme());
    // The picture, the text lines and the card's rectangle are read after this call, which places
    // them for the given width.
    card.layout(360);
    EXPECT_EQ(!card.picture().isEmpty(), c.picture) << c.name;
    EXPECT_EQ(card.large(), c.below) << c.name;
    // The texts stand in full either way.
    EXPECT_EQ(card.titleLines(), QStringList{"A title"}) << c.name;
    // A small picture is a fixed square level with the first texts, whatever the photo's
    // proportions, so the aspect column is left at 0 for these cases.
    if (c.picture && !c.below) {
      EXPECT_EQ(card.picture().size(), QSizeF(LinkPreviewCard::kSmallSide, LinkPreviewCard::kSmallSide)) << c.name;
      EXPECT_LT(card.picture().top(), card.card().top() + 20) << c.name;
    }
    // A large picture starts below the texts and ends 8 short of the card's right edge, which
    // shows that it fills the width and that the limits on proportions act on its height.
    if (c.below) {
      EXPECT_NEAR(card.picture().width() / card.picture().height(), c.aspect, 0.01) << c.name;
      EXPECT_GT(card.picture().top(), card.card().top() + 20) << c.name;
      EXPECT_DOUBLE_EQ(card.picture().right(), card.card().right() - 8) << c.name;
    }
  }
}

// Empty texts take no line, long ones are cut at their line limits with an ellipsis.
TEST(LinkPreviewCard, EmptyTextsLeaveNoLinesAndLongOnesAreCut) {
  PreviewShape empty;
  empty.site = "";
  empty.title = "";
  empty.description = "";
  LinkPreviewCard bare(previewOf(empty), Qt::black, QString(), lightTheme());
  bare.layout(360);
  EXPECT_TRUE(bare.siteLines().isEmpty());
  EXPECT_TRUE(bare.titleLines().isEmpty());
  EXPECT_TRUE(bare.descriptionLines().isEmpty());

  // Copied from the empty shape so that the site and description stay blank. The height limit
  // below, under two title lines plus 12, would be broken if a blank text still took a line.
  PreviewShape titleOnly = empty;
  titleOnly.title = "Only a title";
  LinkPreviewCard one(previewOf(titleOnly), Qt::black, QString(), lightTheme());
  one.layout(360);
  EXPECT_EQ(one.titleLines(), QStringList{"Only a title"});
  // The card is the title's line and its paddings: no room for the missing lines.
  EXPECT_LT(one.card().height(), 2 * QFontMetricsF(lightTheme().font(14, 600)).height() + 12);

  PreviewShape wordy;
  // 107 characters with few places to break, so wrapping has to cope with words that take up much
  // of a line as well as with the line limit.
  wordy.title = std::string(40, 'a') + " " + std::string(30, 'b') + " " + std::string(30, 'c') + " tail";
  wordy.description = "word ";
  // Each pass doubles the text, so 8 passes turn one word into 256, or 1,280 characters, far more
  // than the description may show.
  for (int i = 0; i < 8; ++i) wordy.description += wordy.description;
  LinkPreviewCard cut(previewOf(wordy), Qt::black, QString(), lightTheme());
  cut.layout(300);
  // Asserted rather than expected, because last() below needs a list that is not empty.
  ASSERT_EQ(cut.titleLines().size(), LinkPreviewCard::kTitleLines);
  EXPECT_TRUE(cut.titleLines().last().endsWith(QChar(0x2026)));
  ASSERT_EQ(cut.descriptionLines().size(), LinkPreviewCard::kDescriptionLines);
  EXPECT_TRUE(cut.descriptionLines().last().endsWith(QChar(0x2026)));
}

// ---- comments bar -------------------------------------------------------------------------------

TEST(CommentsBar, LabelAndUnreadDot) {
  PostsWindow w;
  // The last message is newer than the last one read, yet a post with no comments must show no dot
  // and must invite the reader to write instead of showing a count.
  const std::int64_t none = w.post(si::messageText("no comments"), replyInfoJson(0, {}, 5, 9));
  const std::int64_t unread = w.post(si::messageText("one unread"), replyInfoJson(1, {w.person(0)}, 5, 9));
  const std::int64_t read = w.post(si::messageText("all read"), replyInfoJson(3, {w.person(0), w.person(1)}, 9, 9));
  // Covers two limits at once: the count gets a thousands separator, and four recent repliers are
  // cut to three avatars.
  const std::int64_t many =
      w.post(si::messageText("many"), replyInfoJson(1200, {w.person(0), w.person(1), w.person(2), w.person(3)}, 9, 9));
  ChatScreen* screen = w.open(w.channel);
  struct Case {
    std::int64_t id;
    const char* label;
    bool dot;
    int avatars;
  };
  for (const Case& c : {Case{none, "Leave a comment", false, 0}, Case{unread, "1 comment", true, 1},
                        Case{read, "3 comments", false, 2}, Case{many, "1,200 comments", false, 3}}) {
    const auto [bubble, top] = bubbleOf(screen, c.id);
    ASSERT_NE(bubble, nullptr);
    ASSERT_NE(bubble->commentsBar(), nullptr) << c.label;
    EXPECT_EQ(bubble->commentsBar()->label(), QString::fromUtf8(c.label));
    EXPECT_EQ(bubble->commentsBar()->unread(), c.dot) << c.label;
    EXPECT_EQ(bubble->commentsBar()->avatars(), c.avatars) << c.label;
  }
}

TEST(CommentsBar, ATapOpensTheThreadTitledByItsCountInTheInterfaceLanguage) {
  PostsWindow w;
  // Replaces the English set by the constructor, before the screen is built, so that the thread's
  // title is formed by the Russian plural rules.
  w.scope->setStrings(Strings(QStringLiteral("ru")));
  const std::int64_t id = w.post(si::messageText("post"), replyInfoJson(2, {w.person(0)}, 0, 9));
  ChatScreen* screen = w.open(w.channel);
  // The post itself, the last message added to the channel, serves as the thread's root and is
  // expected back in the target's rootMessages.
  const Json root = w.history.messages[w.channel].back();
  // Thread info without reply information: "0 comments".
  w.td.standIn().on("getMessageThread").answer(threadInfo(w.channel, id, nullptr, root));
  clickAt(screen, sectionOf(screen, id, BubbleSection::CommentsBar).center());
  w.settle(4);
  ASSERT_EQ(w.asked("getMessageThread"), 1);
  auto* thread = dynamic_cast<ChatScreen*>(w.navigator->top());
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(thread, screen);
  EXPECT_EQ(thread->chatId(), ChatId(w.channel));
  EXPECT_EQ(thread->target().messageThreadId, std::optional<std::int64_t>(id));
  // The post says 2 comments but the title says 0, so the title is taken from the thread info that
  // came back, not from the bar that was tapped.
  EXPECT_EQ(thread->target().title, std::optional<QString>(QStringLiteral("0 комментариев")));
  ASSERT_EQ(thread->target().rootMessages.size(), 1u);
  EXPECT_EQ(thread->target().rootMessages[0]->id, id);
}

TEST(CommentsBar, AThreadThatCannotBeFetchedShowsTheErrorAndOpensNothing) {
  PostsWindow w;
  const std::int64_t id = w.post(si::messageText("post"), replyInfoJson(2, {}, 0, 9));
  ChatScreen* screen = w.open(w.channel);
  w.td.standIn().on("getMessageThread").fail(400, "MESSAGE_ID_INVALID");
  clickAt(screen, sectionOf(screen, id, BubbleSection::CommentsBar).center());
  w.settle(4);
  EXPECT_EQ(w.asked("getMessageThread"), 1);
  // The failure has to be visible as a snack bar text, while the chat stays on top because no
  // thread screen was pushed.
  EXPECT_FALSE(w.snacks->currentText().isEmpty());
  EXPECT_EQ(w.navigator->top(), screen);
}

// ---- phone chat buttons -------------------------------------------------------------------------

// The users the stand-in finds by number, and how often each number was asked.
struct PhoneBook {
  // Keyed by the full number in digits, without a plus sign or spaces, as it appears in the
  // request.
  std::map<std::string, Json> users;
  std::map<std::string, std::vector<std::pair<int, std::string>>> failures;  // in order, then the user
  // Counts each request for a number, including those answered with an error, so tests can tell a
  // remembered answer from a repeated question.
  std::map<std::string, int> asked;

  // The handler keeps this, so the book must stay in place while requests can arrive. Entries are
  // looked up per request and may be added after installing.
  void install(si::TdStandIn& standIn) {
    standIn.handle("searchUserByPhoneNumber", [this](int, const Json& request) -> std::optional<Json> {
      const std::string number = request.value("phone_number", "");
      // Takes the count before raising it, so n is the index of this request. With one failure
      // listed, request 0 gets that error and request 1 goes on to the users.
      const int n = asked[number]++;
      auto& failing = failures[number];
      if (n < static_cast<int>(failing.size()))
        return si::error(failing[static_cast<std::size_t>(n)].first, failing[static_cast<std::size_t>(n)].second);
      const auto found = users.find(number);
      // A number that is in neither map gets the 404 that stands for no such user.
      if (found == users.end()) return si::error(404, "Not Found");
      return found->second;
    });
  }
};

std::vector<QString> labelsOf(ChatScreen* screen, std::int64_t id) {
  const auto [bubble, top] = bubbleOf(screen, id);
  std::vector<QString> labels;
  // A missing bubble and a bubble without phone buttons both give an empty list, so an empty
  // result alone does not say which it was.
  if (bubble == nullptr || bubble->phoneButtons() == nullptr) return labels;
  for (const PhoneChatButton& button : bubble->phoneButtons()->buttons()) labels.push_back(button.label);
  return labels;
}

TEST(PhoneChatButtons, AtMostThreeKnownUsersAndNeverTheAccountItself) {
  PostsWindow w;
  PhoneBook book;
  const std::int64_t a = w.person(0);
  const std::int64_t b = w.person(1);
  const std::int64_t c = w.person(2);
  const std::int64_t d = w.person(3);
  // The note writes these numbers without a country code, as in 90 111 11 11, so matching the keys
  // also shows that 998 is put in front before the lookup.
  book.users["998901111111"] = si::user({.id = a, .firstName = "A"});
  book.users["998902222222"] = si::user({.id = b, .firstName = "B"});
  book.users["998903333333"] = si::user({.id = c, .firstName = "C"});
  book.users["998904444444"] = si::user({.id = d, .firstName = "D"});
  // Makes the account's own number resolve to the account, a successful lookup that still must not
  // produce a button.
  book.users["998905555555"] = w.home.script().me;
  book.install(w.td.standIn());
  const std::int64_t four = w.note("90 111 11 11, 90 222 22 22, 90 333 33 33, 90 444 44 44");
  const std::int64_t own = w.note("me: +998 90 555 55 55");
  ChatScreen* screen = w.open(w.saved);
  w.settle(4);
  // The expected names come from the account, as the labels do, rather than from the first names
  // in the phone book's answers.
  const auto name = [&](std::int64_t id) { return QString::fromStdString(w.account->userName(UserId(id))); };
  EXPECT_EQ(labelsOf(screen, four), (std::vector<QString>{"Send message · " + name(a), "Send message · " + name(b),
                                                          "Send message · " + name(c)}));
  // Uses count() because operator[] would insert an entry. The fourth number was not even looked
  // up once three users had been found.
  EXPECT_EQ(book.asked.count("998904444444"), 0u);
  EXPECT_TRUE(labelsOf(screen, own).empty());
  // The own number was looked up, so the missing button comes from recognising the account and not
  // from skipping the number.
  EXPECT_EQ(book.asked["998905555555"], 1);
}

TEST(PhoneChatButtons, AUserWithoutANameShowsTheActionAloneAndATapOpensTheChat) {
  PostsWindow w;
  PhoneBook book;
  Json nameless = si::user({.id = 4'200'001, .firstName = "", .lastName = ""});
  // Announces the user before the chat opens, so the account knows them and knows that the name is
  // empty. The label must then drop the separator along with the name.
  w.td.standIn().push(w.td.standIn().stats().lastClientId, si::updateUser(nameless));
  book.users["998901234567"] = nameless;
  book.install(w.td.standIn());
  const std::int64_t id = w.note("+998 90 123 45 67");
  ChatScreen* screen = w.open(w.saved);
  w.settle(4);
  ASSERT_EQ(labelsOf(screen, id), std::vector<QString>{"Send message"});

  std::vector<std::int64_t> opened;
  Json chat = si::chat({.id = 4'200'001, .type = si::chatTypePrivate(4'200'001), .title = ""});
  w.td.standIn().on("createPrivateChat").answer(chat);
  const QRectF buttons = sectionOf(screen, id, BubbleSection::PhoneButtons);
  ASSERT_FALSE(buttons.isEmpty());
  // With a single button in the section, the section's centre lies on that button.
  clickAt(screen, buttons.center());
  w.settle(4);
  ASSERT_EQ(w.asked("createPrivateChat"), 1);
  EXPECT_EQ(w.td.standIn().lastRequest("createPrivateChat")->request.value("user_id", std::int64_t{0}), 4'200'001);
  EXPECT_NE(w.navigator->top(), screen);
}

// A flood wait or a network failure is not the number's answer for good: the next drawing a
// minute later asks again and the button appears; TDLib's 400 and 404 stand.
TEST(PhoneChatButtons, PassingFailuresAreAskedAgainAfterAMinuteAndLastingOnesNever) {
  PostsWindow w;
  PhoneBook book;
  book.users["998901234567"] = si::user({.id = w.person(0), .firstName = "A"});
  book.users["998917654321"] = si::user({.id = w.person(1), .firstName = "B"});
  book.failures["998901234567"] = {{429, "Too Many Requests: retry after 30"}};
  book.failures["998917654321"] = {{400, "PHONE_NUMBER_INVALID"}};
  book.install(w.td.standIn());
  // Three numbers with three outcomes: the first fails once with 429 and then finds a user, the
  // second gets 400, and the third is unknown to the book and gets 404.
  const std::int64_t id = w.note("+998 90 123 45 67 and +998 91 765 43 21, 90 000 00 00");
  ChatScreen* screen = w.open(w.saved);
  w.settle(4);
  EXPECT_TRUE(labelsOf(screen, id).empty());
  EXPECT_EQ(book.asked["998901234567"], 1);

  // Drawn again within the minute: not asked.
  w.td.clock.advance(std::chrono::seconds(30));
  screen->list()->viewport()->repaint();
  w.settle(4);
  EXPECT_EQ(book.asked["998901234567"], 1);
  EXPECT_TRUE(labelsOf(screen, id).empty());

  // Together with the 30 seconds above this makes 61 since the first request, just past the minute
  // after which a passing failure may be retried.
  w.td.clock.advance(std::chrono::seconds(31));
  screen->list()->viewport()->repaint();
  w.settle(4);
  // The repaint before this one sends the question again; this one draws the note once the answer
  // has arrived.
  screen->list()->viewport()->repaint();
  w.settle(2);
  EXPECT_EQ(book.asked["998901234567"], 2);
  // One button, for the first number, since the other two still have their lasting errors.
  EXPECT_EQ(labelsOf(screen, id).size(), 1u);

  // The lasting answers are never asked again, however often the note is drawn.
  for (int i = 0; i < 3; ++i) {
    // Two minutes is longer than the retry delay, so each pass would ask again if these answers
    // were treated as passing.
    w.td.clock.advance(std::chrono::minutes(2));
    screen->list()->viewport()->repaint();
    w.settle(2);
  }
  EXPECT_EQ(book.asked["998917654321"], 1);
  EXPECT_EQ(book.asked["998900000000"], 1);
  // Still 2: a found user is remembered too, and later drawings do not repeat the lookup.
  EXPECT_EQ(book.asked["998901234567"], 2);
}

}  // namespace
}  // namespace norvel::testing
