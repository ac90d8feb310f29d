/*
 * Checks what a message bubble consists of and how much room it takes, without drawing one. The
 * helpers build TDLib objects by hand and put them into a BubbleInputs with plain defaults; a test
 * changes the fields it cares about, then builds a BubbleLayout and reads its sections, corners,
 * insets and flags. Section lists are compared whole, so a section too many or in the wrong place
 * fails as well. The footer tests go further and measure real fonts, to show that the room
 * reserved at the end of a text is enough.
 */
#include "app/features/messages/bubble_layout.h"

#include "app/widgets/formatted_text_view.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <limits>

namespace norvel {
namespace {

using Entities = std::vector<std::shared_ptr<const td_api::TextEntity>>;

// The text becomes UTF-8 here, while the offsets and lengths of TDLib's entities count UTF-16
// units; for plain ASCII text the two agree.
std::shared_ptr<const td_api::FormattedText> formatted(const QString& text, Entities entities = {}) {
  return std::make_shared<td_api::FormattedText>(text.toStdString(), std::move(entities));
}

// The date is fixed, so a test marks a message as edited by setting an edit date some seconds
// after it. The content may be null if the test fills it in before the layout is built.
std::shared_ptr<td_api::Message> message(std::int64_t id, std::shared_ptr<const td_api::MessageContent> content) {
  auto m = std::make_shared<td_api::Message>();
  m->id = id;
  m->chatId = -100;
  m->date = 1'700'000'000;
  m->senderId = std::make_shared<td_api::MessageSenderUser>(2);
  m->content = std::move(content);
  return m;
}

std::shared_ptr<const td_api::MessageContent> textContent(const QString& text, Entities entities = {}) {
  auto c = std::make_shared<td_api::MessageText>();
  c->text = formatted(text, std::move(entities));
  return c;
}

std::shared_ptr<const td_api::MessageContent> photo(const QString& caption = {}) {
  auto c = std::make_shared<td_api::MessagePhoto>();
  c->caption = formatted(caption);
  return c;
}

std::shared_ptr<const td_api::MessageContent> sticker() { return std::make_shared<td_api::MessageSticker>(); }

std::shared_ptr<td_api::Chat> chatOf(std::shared_ptr<const td_api::ChatType> type, std::int64_t id = -100) {
  auto c = std::make_shared<td_api::Chat>();
  c->id = id;
  c->type = std::move(type);
  return c;
}
std::shared_ptr<td_api::Chat> group() { return chatOf(std::make_shared<td_api::ChatTypeBasicGroup>(100)); }
std::shared_ptr<td_api::Chat> channel() {
  auto type = std::make_shared<td_api::ChatTypeSupergroup>();
  type->supergroupId = 7;
  type->isChannel = true;
  return chatOf(type);
}
// In TDLib a private chat has the id of its user, so one argument gives both.
std::shared_ptr<td_api::Chat> privateChat(std::int64_t userId) {
  return chatOf(std::make_shared<td_api::ChatTypePrivate>(userId), userId);
}

// The footer's words and time are fixed texts, so the layout depends on neither the clock nor the
// language of the machine.
BubbleInputs inputs(std::shared_ptr<const td_api::Message> m, std::shared_ptr<const td_api::Chat> c) {
  BubbleInputs in;
  in.message = std::move(m);
  in.chat = std::move(c);
  in.screenWidth = 800;
  in.footer.time = QStringLiteral("12:30");
  in.footer.edited = QStringLiteral("edited");
  in.footer.deletedLabel = QStringLiteral("deleted");
  return in;
}

std::shared_ptr<const td_api::MessageReplyTo> replyTo(std::int64_t id) {
  auto r = std::make_shared<td_api::MessageReplyToMessage>();
  r->chatId = -100;
  r->messageId = id;
  return r;
}

TEST(BubbleLayout, TheWidthLimitFollowsTheScreen) {
  // The limit is 78 percent of a narrow screen (400 gives 312, 600 gives 468) and 60 percent of a
  // wider one (700 gives 420), with 480 as the value at 1000. It does not simply grow with the
  // screen: at 700 it is smaller than at 600. A width of 0 gives 0.
  for (const auto& [screen, limit] :
       std::vector<std::pair<double, double>>{{1000, 480}, {700, 420}, {600, 468}, {400, 312}, {0, 0}}) {
    EXPECT_DOUBLE_EQ(bubbleMaxWidth(screen), limit) << screen;
    auto in = inputs(message(1, textContent(QStringLiteral("hi"))), group());
    in.screenWidth = screen;
    EXPECT_DOUBLE_EQ(BubbleLayout(in).maxWidth(), limit) << screen;
  }
}

TEST(BubbleLayout, AnOwnChannelPostIsDrawnAsIncomingWithoutStatusAndWithItsCommentsBar) {
  auto post = message(5, textContent(QStringLiteral("news")));
  // The post is marked as outgoing, yet the layout must treat it as incoming: being a channel post
  // counts for more than who sent it.
  post->isOutgoing = true;
  post->isChannelPost = true;
  auto info = std::make_shared<td_api::MessageInteractionInfo>();
  info->viewCount = 10;
  // The reply info holds no count; that it is there at all is enough for the comments bar.
  info->replyInfo = std::make_shared<td_api::MessageReplyInfo>();
  post->interactionInfo = info;
  const BubbleLayout layout(inputs(post, channel()));
  EXPECT_FALSE(layout.outgoing());
  EXPECT_TRUE(layout.channel());
  EXPECT_FALSE(layout.showsStatus());
  EXPECT_TRUE(layout.has(BubbleSection::CommentsBar));
  // The post is still marked as a channel post here, so it is the kind of chat that decides.
  EXPECT_FALSE(layout.avatarColumn());
  // The same reply info in a group gives no comments bar.
  EXPECT_FALSE(BubbleLayout(inputs(post, group())).has(BubbleSection::CommentsBar));
}

TEST(BubbleLayout, AStickerWithAReplyInAGroupHasTheReplyAboveAndTheFooterBelowAndNoName) {
  auto m = message(6, sticker());
  m->replyTo = replyTo(3);
  auto in = inputs(m, group());
  // The name is asked for and must still be missing, because a sticker stands without a bubble
  // that could hold it.
  in.showSender = true;
  const BubbleLayout layout(in);
  EXPECT_TRUE(layout.bare());
  EXPECT_EQ(layout.sections(),
            (std::vector<BubbleSection>{BubbleSection::ReplyHeader, BubbleSection::Media, BubbleSection::FooterBelow}));
}

TEST(BubbleLayout, APhotoAloneIsRoundWithItsFooterOverItAndWithACaptionSquareBelow) {
  struct Case {
    const char* caption;
    bool withReply;
    bool clipped;
    double bottom;
    bool footerOnMedia;
    std::vector<BubbleSection> sections;
  };
  const std::vector<Case> cases{
      {"", false, true, 18, true, {BubbleSection::Media}},
      {"a caption", false, true, 0, false, {BubbleSection::Media, BubbleSection::Text}},
      {"", true, false, 0, true, {BubbleSection::ReplyHeader, BubbleSection::Media}},
  };
  for (const Case& c : cases) {
    auto m = message(7, photo(QString::fromUtf8(c.caption)));
    if (c.withReply) m->replyTo = replyTo(2);
    const BubbleLayout layout(inputs(m, privateChat(2)));
    EXPECT_TRUE(layout.visual());
    EXPECT_EQ(layout.mediaClipped(), c.clipped) << c.caption;
    // With a reply header above it the photo is not clipped, so there are no corners worth
    // comparing.
    if (c.clipped) {
      EXPECT_EQ(layout.mediaCorners(), (BubbleCorners{18, 18, c.bottom, c.bottom})) << c.caption;
    }
    EXPECT_EQ(layout.footerOnMedia(), c.footerOnMedia) << c.caption;
    EXPECT_EQ(layout.sections(), c.sections) << c.caption;
    // No insets: the photo reaches the edges of the bubble, and for that reason it needs the
    // bubble's corners.
    EXPECT_EQ(layout.insets(BubbleSection::Media), BubbleInsets{}) << c.caption;
  }
  // The last of a run has the tail's small corner: the photo under it has the same one.
  BubbleInputs last = inputs(message(7, photo(QString())), privateChat(2));
  // The message is incoming, so its tail is at the bottom left, where the radius falls from 18 to
  // 18 / 3.5, about 5.1.
  last.isLastInGroup = true;
  const BubbleLayout tail(last);
  EXPECT_EQ(tail.mediaCorners().bottomLeft, tail.corners().bottomLeft);
  EXPECT_EQ(tail.mediaCorners().bottomRight, tail.corners().bottomRight);
  EXPECT_LT(tail.corners().bottomLeft, 18);
}

TEST(BubbleLayout, ADangerousLinkShowsTheChipAndFoldsTheTextOnlyWhileHidden) {
  const QString text = QStringLiteral("log in at bank.com please");
  // Offset 10 skips "log in at " and length 8 covers "bank.com": the visible text names one host
  // while the address leads to another.
  Entities entities{std::make_shared<td_api::TextEntity>(
      10, 8, std::make_shared<td_api::TextEntityTypeTextUrl>("https://evil.example/login"))};
  struct Case {
    bool hideMessages;
    bool revealed;
    std::vector<BubbleSection> sections;
  };
  // Text that is shown carries the footer on its last line, so no footer section is listed. Folded
  // text has no such line, and the footer gets a row of its own. The chip stays in all three
  // cases, also after the reader has revealed the text.
  const std::vector<Case> cases{
      {false, false, {BubbleSection::RiskChip, BubbleSection::Text}},
      {true, false, {BubbleSection::RiskChip, BubbleSection::FoldedText, BubbleSection::FooterRow}},
      {true, true, {BubbleSection::RiskChip, BubbleSection::Text}},
  };
  for (const Case& c : cases) {
    auto in = inputs(message(8, textContent(text, entities)), privateChat(2));
    in.policy.hideMessages = c.hideMessages;
    in.revealed = c.revealed;
    const BubbleLayout layout(in);
    EXPECT_TRUE(layout.risky());
    EXPECT_EQ(layout.hidden(), c.hideMessages && !c.revealed);
    EXPECT_EQ(layout.sections(), c.sections) << c.hideMessages << c.revealed;
  }
  // The same text pointing where it says is not risky.
  Entities honest{std::make_shared<td_api::TextEntity>(
      10, 8, std::make_shared<td_api::TextEntityTypeTextUrl>("https://bank.com/"))};
  EXPECT_FALSE(BubbleLayout(inputs(message(9, textContent(text, honest)), privateChat(2))).risky());
}

TEST(BubbleLayout, AnAlbumShowsTheFirstCaptionThatIsNotEmptyUnderTheGrid) {
  auto first = message(10, photo());
  auto second = message(11, photo(QStringLiteral("the second")));
  auto third = message(12, photo(QStringLiteral("the third")));
  // The layout is given the third message, which has a caption of its own, so the expected text
  // can only come from going through the album in order.
  auto in = inputs(third, privateChat(2));
  in.album = {first, second, third};
  const BubbleLayout layout(in);
  ASSERT_NE(layout.text(), nullptr);
  EXPECT_EQ(layout.text()->text, "the second");
  EXPECT_EQ(layout.sections(), (std::vector<BubbleSection>{BubbleSection::Media, BubbleSection::Text}));
}

TEST(BubbleLayout, ATranslationMovesTheFooterToItsOwnRow) {
  auto in = inputs(message(13, textContent(QStringLiteral("salom"))), privateChat(2));
  EXPECT_TRUE(BubbleLayout(in).textWithFooter());
  // With a translation below it, the original text is no longer the last thing in the bubble, so
  // its last line cannot carry the footer.
  in.hasTranslation = true;
  const BubbleLayout translated(in);
  EXPECT_FALSE(translated.textWithFooter());
  EXPECT_EQ(translated.sections(),
            (std::vector<BubbleSection>{BubbleSection::Text, BubbleSection::Translation, BubbleSection::FooterRow}));
  EXPECT_EQ(translated.insets(BubbleSection::Text), (BubbleInsets{10, 6, 10, 0}));
}

TEST(BubbleLayout, TheStatusIsDoubleInSavedMessagesAndElsewhereFromTheReadMark) {
  auto m = message(20, textContent(QStringLiteral("note")));
  m->isOutgoing = true;
  auto saved = privateChat(1);
  auto other = privateChat(2);
  struct Case {
    const td_api::Chat* chat;
    bool savedMessages;
    std::int64_t readMark;
    FooterStatus status;
  };
  // The message has id 20 and the read mark counts inclusively: 19 leaves it sent, while 20 and 25
  // make it read. In saved messages the mark plays no part, and 0 still gives read.
  for (const Case c :
       {Case{saved.get(), true, 0, FooterStatus::Read}, Case{other.get(), false, 19, FooterStatus::Sent},
        Case{other.get(), false, 20, FooterStatus::Read}, Case{other.get(), false, 25, FooterStatus::Read}}) {
    // Each case works on a copy, so setting the read mark leaves the shared chat as it was.
    auto chat = std::make_shared<td_api::Chat>(*c.chat);
    chat->lastReadOutboxMessageId = c.readMark;
    EXPECT_EQ(footerStatus(*m, *chat, c.savedMessages), c.status) << c.readMark;
  }
  // A sending state comes before all else: the failed message is in saved messages, where it would
  // otherwise count as read.
  auto failed = std::make_shared<td_api::Message>(*m);
  failed->sendingState = std::make_shared<td_api::MessageSendingStateFailed>();
  EXPECT_EQ(footerStatus(*failed, *saved, true), FooterStatus::Failed);
  auto pending = std::make_shared<td_api::Message>(*m);
  pending->sendingState = std::make_shared<td_api::MessageSendingStatePending>();
  EXPECT_EQ(footerStatus(*pending, *other, false), FooterStatus::Pending);
}

TEST(BubbleLayout, TheFooterReservesItsFixedRoomAtLeast) {
  struct Case {
    std::int64_t views;
    bool edited;
    FooterMarks marks;
    double atLeast;
  };
  // The room does not grow with the number itself: 1500 views reserve 92, and ten times as many
  // only 85. The last case has no views, but an edit and both marks, and adds up to 188.
  for (const Case c :
       {Case{1500, false, {}, 92}, Case{15300, false, {}, 85}, Case{0, true, {true, true}, 40 + 52 + 82 + 14}}) {
    auto post = message(30, textContent(QStringLiteral("post")));
    post->isChannelPost = true;
    if (c.edited) post->editDate = post->date + 60;
    auto info = std::make_shared<td_api::MessageInteractionInfo>();
    info->viewCount = c.views;
    post->interactionInfo = info;
    EXPECT_DOUBLE_EQ(footerBaseWidth(*post, c.marks, true), c.atLeast);
    auto in = inputs(post, channel());
    in.marks = c.marks;
    // The layout may reserve more than the base width when its measured texts need it, but not
    // less.
    EXPECT_GE(BubbleLayout(in).footerWidth(), c.atLeast);
  }
}

// The footer, drawn right-aligned at the end of the text's last line as a bubble draws it, never
// covers a glyph of that line, whatever the language's word for "edited" and the effect emoji.
TEST(BubbleLayout, TheFooterNeverCoversTheLastWord) {
  struct Language {
    const char* edited;
    const char* word;
  };
  // The words for "edited" differ much in length and script, so a reserve that fits only one
  // language would fail here.
  for (const Language language :
       {Language{"tahrirlangan", "so'z"}, Language{"изменено", "слово"}, Language{"edited", "word"}}) {
    for (const double scale : {0.85, 1.0, 1.2}) {
      for (const bool effect : {false, true}) {
        // The content stays null until the loop below sets it; every round replaces it with a text
        // that is one word longer.
        auto m = message(40, nullptr);
        m->isOutgoing = true;
        m->editDate = m->date + 5;
        if (effect) m->effectId = 77;
        QString text;
        // From 1 to 39 words the last line ends at many different places in the 260 px, among them
        // those where the footer only just fits or only just does not.
        for (int words = 1; words < 40; ++words) {
          text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromUtf8(language.word);
          m->content = textContent(text);
          auto in = inputs(m, privateChat(2));
          in.footer.edited = QString::fromUtf8(language.edited);
          in.footer.effectEmoji = effect ? QStringLiteral("\U0001F389") : QString();
          in.textScale = scale;
          const BubbleLayout bubble(in);
          FormattedTextLayout::Inputs textInputs = FormattedTextLayout::inputsOf(bubble.text().get());
          textInputs.style.size = 15.5;
          textInputs.textScale = scale;
          // The gap is what the text layout keeps free after the last word; it takes its size from
          // the bubble under test, while the footer is measured separately below.
          textInputs.trailingGap = bubble.footerWidth();
          FormattedTextLayout laid(textInputs);
          const double width = 260;
          laid.layout(width);
          // When the gap has moved to a line of its own there is no word beside the footer, so
          // there is nothing to compare.
          if (laid.gapOnOwnLine()) continue;
          // The footer's row: "edited", the time, the status icon and the effect emoji.
          QFont font;
          // Font sizes follow the text scale: at scale 1 this is 8.625 points, at 1.2 it is 10.35.
          font.setPointSizeF(11.5 * scale * 0.75);
          QFont emojiFont;
          emojiFont.setPointSizeF(12 * scale * 0.75);
          // The status icon and its space are plain lengths rather than text, so they are scaled
          // by hand: 18 at scale 1, 21.6 at 1.2.
          const double footer =
              QFontMetricsF(font).horizontalAdvance(in.footer.edited + QStringLiteral(" ")) +
              QFontMetricsF(font).horizontalAdvance(in.footer.time) + (3 + 15) * scale +
              (effect ? QFontMetricsF(emojiFont).horizontalAdvance(in.footer.effectEmoji) + 3 * scale : 0);
          const QTextLine last = laid.textLayout().lineAt(laid.lineCount() - 1);
          // A right-aligned footer starts at width - footer; one 100 px wide would begin at 160,
          // so the last line may reach 160 and no further.
          EXPECT_LE(last.naturalTextWidth(), width - footer)
              << language.edited << " scale " << scale << " words " << words << (effect ? " with effect" : "");
        }
      }
    }
  }
}

TEST(BubbleLayout, CornersRowsAndNames) {
  struct Case {
    bool outgoing;
    bool last;
    BubbleCorners corners;
    bool avatarColumn;
    bool avatar;
    BubbleInsets row;
  };
  const double r = 18;
  // The third corner is the bottom right and the fourth the bottom left, so the small radius is at
  // the left for incoming messages and at the right for outgoing ones. An incoming message inside
  // a run keeps the avatar column without an avatar, so it stays in line with the last one.
  for (const Case& c : {Case{false, true, {r, r, r, r / 3.5}, true, true, {6, 2, 8, 4}},
                        Case{false, false, {r, r, r, r}, true, false, {6, 1, 8, 1}},
                        Case{true, true, {r, r, r / 3.5, r}, false, false, {8, 2, 8, 4}}}) {
    auto m = message(50, textContent(QStringLiteral("hi")));
    m->isOutgoing = c.outgoing;
    auto in = inputs(m, group());
    in.isLastInGroup = c.last;
    in.showSender = true;
    const BubbleLayout layout(in);
    EXPECT_EQ(layout.corners(), c.corners);
    EXPECT_EQ(layout.avatarColumn(), c.avatarColumn);
    EXPECT_EQ(layout.showsAvatar(), c.avatar);
    EXPECT_EQ(layout.rowInsets(), c.row);
    // The name is asked for in every case, so only the direction can leave it out.
    EXPECT_EQ(layout.has(BubbleSection::SenderName), !c.outgoing);
  }
  // A chat sending in a group keeps the column but shows no user's avatar.
  auto asChat = message(51, textContent(QStringLiteral("hi")));
  // The smallest 64-bit number has no positive counterpart in 64 bits: a colour index that simply
  // negated the id would overflow.
  asChat->senderId = std::make_shared<td_api::MessageSenderChat>(std::numeric_limits<std::int64_t>::min());
  auto in = inputs(asChat, group());
  in.isLastInGroup = true;
  const BubbleLayout layout(in);
  EXPECT_TRUE(layout.avatarColumn());
  EXPECT_FALSE(layout.showsAvatar());
  // Every 64-bit id has a colour of the table, the most negative one included.
  EXPECT_TRUE(layout.senderNameColour().isValid());
  // 2^3 is 8, which leaves 1 when divided by 7, so 2^63 = (2^3)^21 leaves 1 as well and picks the
  // same colour as id 1.
  EXPECT_EQ(layout.senderNameColour(), senderNameColour(1));  // 2^63 mod 7
}

}  // namespace
}  // namespace norvel
