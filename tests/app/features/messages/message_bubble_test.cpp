#include "app/features/messages/message_bubble.h"

#include "app/core/theme.h"
#include "app/widgets/shaped_line_cache.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace norvel::message_bubble_test {
namespace {

using Entities = std::vector<std::shared_ptr<const td_api::TextEntity>>;

std::shared_ptr<td_api::FormattedText> formatted(const QString& text, Entities entities = {}) {
  return std::make_shared<td_api::FormattedText>(text.toStdString(), std::move(entities));
}

std::shared_ptr<const td_api::MessageContent> textContent(const QString& text, Entities entities = {}) {
  auto c = std::make_shared<td_api::MessageText>();
  c->text = formatted(text, std::move(entities));
  return c;
}

std::shared_ptr<td_api::Message> message(std::int64_t id, const QString& text, std::int64_t sender = 2) {
  auto m = std::make_shared<td_api::Message>();
  m->id = id;
  m->chatId = -100;
  m->date = 1'700'000'000;
  m->senderId = std::make_shared<td_api::MessageSenderUser>(sender);
  m->content = textContent(text);
  return m;
}

std::shared_ptr<td_api::Chat> group() {
  auto c = std::make_shared<td_api::Chat>();
  c->id = -100;
  c->type = std::make_shared<td_api::ChatTypeBasicGroup>(100);
  return c;
}

std::shared_ptr<td_api::Chat> channel() {
  auto c = std::make_shared<td_api::Chat>();
  c->id = -100;
  auto type = std::make_shared<td_api::ChatTypeSupergroup>();
  type->isChannel = true;
  c->type = type;
  return c;
}

std::shared_ptr<const td_api::TextEntity> entity(int offset, int length,
                                                 std::shared_ptr<const td_api::TextEntityType> type) {
  return std::make_shared<td_api::TextEntity>(offset, length, std::move(type));
}

Theme themeAt(double scale, Brightness brightness = Brightness::Light) {
  Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
  theme.textScale = scale;
  return theme;
}

struct Language {
  const char* code;
  const char* edited;
  const char* deleted;
  const char* words;
};
const Language kLanguages[] = {
    {"uz", "tahrirlangan", "o'chirilgan", "Salom, bugun kechqurun uchrashamizmi? Men poyezdda ketaman"},
    {"ru", "изменено", "удалено", "Привет, встречаемся сегодня вечером? Я поеду на поезде"},
    {"en", "edited", "deleted", "Hi, are we meeting tonight? I will take the train"},
    {"he", "edited", "deleted", "שלום, האם אנחנו נפגשים הערב? אני אסע ברכבת"},
};

BubbleInputs inputsFor(std::shared_ptr<const td_api::Message> m, std::shared_ptr<const td_api::Chat> chat,
                       const Language& language, double screen, double scale) {
  BubbleInputs in;
  in.message = std::move(m);
  in.chat = std::move(chat);
  in.screenWidth = screen;
  in.textScale = scale;
  in.footer.time = QStringLiteral("23:59");
  in.footer.edited = QString::fromUtf8(language.edited);
  in.footer.deletedLabel = QString::fromUtf8(language.deleted);
  return in;
}

// Every glyph box of every line of a laid-out text, in the bubble's row.
std::vector<QRectF> glyphBoxes(const MessageBubble& bubble) {
  std::vector<QRectF> boxes;
  const FormattedTextLayout* text = bubble.text();
  if (text == nullptr) return boxes;
  const QTextLayout& layout = text->textLayout();
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    if (line.naturalTextWidth() <= 0) continue;
    boxes.emplace_back(
        QRectF(line.x(), line.y(), line.naturalTextWidth(), line.height()).translated(bubble.textOrigin()));
  }
  return boxes;
}

// Whatever the language, text scale, screen, marks and effect emoji, the footer in the text's
// last line covers no glyph of the text, stays inside the bubble, and the bubble keeps its
// width limits. Right-to-left text, whose lines end at the left, is in the table too.
TEST(MessageBubble, TheFooterNeverCoversTextAndStaysInsideTheBubble) {
  struct Marks {
    bool outgoing, edited, deleted, history, pinned, effect;
    std::int64_t views;
  };
  const Marks marks[] = {
      {false, false, false, false, false, false, 0},     {true, true, false, false, false, false, 0},
      {true, true, false, true, true, true, 0},          {false, true, true, true, false, false, 0},
      {false, false, false, false, true, false, 15'300},
  };
  int checked = 0;
  for (const Language& language : kLanguages) {
    for (const double screen : {480.0, 1280.0}) {
      for (const double scale : {0.85, 1.0, 1.2}) {
        const Theme theme = themeAt(scale);
        for (const Marks& mark : marks) {
          const QString words = QString::fromUtf8(language.words);
          const QStringList parts = words.split(QLatin1Char(' '));
          // Every length from one word to the whole sentence twice: the last line ends anywhere.
          for (int n = 1; n <= 2 * parts.size(); ++n) {
            QStringList taken;
            for (int i = 0; i < n; ++i) taken.append(parts.at(i % parts.size()));
            auto m = message(7, taken.join(QLatin1Char(' ')));
            m->isOutgoing = mark.outgoing;
            if (mark.edited) m->editDate = m->date + 9;
            m->isPinned = mark.pinned;
            if (mark.effect) m->effectId = 5;
            const bool inChannel = mark.views > 0;
            if (inChannel) {
              m->isChannelPost = true;
              auto info = std::make_shared<td_api::MessageInteractionInfo>();
              info->viewCount = mark.views;
              m->interactionInfo = info;
            }
            BubbleInputs in = inputsFor(m, inChannel ? channel() : group(), language, screen, scale);
            in.marks = {mark.deleted, mark.history};
            if (mark.effect) in.footer.effectEmoji = QStringLiteral("\U0001F389");
            const MessageBubble bubble(in, {}, theme, screen);
            SCOPED_TRACE(std::string(language.code) + " screen " + std::to_string(screen) + " scale " +
                         std::to_string(scale) + " words " + std::to_string(n));
            ASSERT_TRUE(bubble.layout().textWithFooter());
            const QRectF footer = bubble.footerRect();
            ASSERT_FALSE(footer.isEmpty());
            for (const QRectF& glyphs : glyphBoxes(bubble)) {
              EXPECT_FALSE(glyphs.intersects(footer)) << "text " << glyphs.x() << "+" << glyphs.width() << " footer "
                                                      << footer.x() << "+" << footer.width();
            }
            EXPECT_GE(footer.left(), bubble.frame().left());
            EXPECT_LE(footer.right(), bubble.frame().right() + 0.01);
            EXPECT_LE(footer.bottom(), bubble.frame().bottom() + 0.01);
            EXPECT_GE(bubble.frame().width(), BubbleLayout::kMinWidth);
            EXPECT_LE(bubble.frame().width(), bubble.layout().maxWidth() + 0.01);
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 0);
}

// A run of three messages of one sender in a group: the name on the first only, the avatar and
// the tail corner on the last only, and every bubble of the run starts at the same x (the
// avatar column is kept). Outgoing runs have their tail at the bottom right.
TEST(MessageBubble, ARunOfOneSenderHasTheNameFirstAndTheAvatarAndTailLast) {
  const Theme theme = themeAt(1.0);
  const Language& en = kLanguages[2];
  std::vector<double> lefts;
  for (int i = 0; i < 3; ++i) {
    BubbleInputs in = inputsFor(message(10 + i, QStringLiteral("line")), group(), en, 800, 1.0);
    in.showSender = i == 0;
    in.isLastInGroup = i == 2;
    const MessageBubble bubble(in, {.senderName = QStringLiteral("Ann")}, theme, 800);
    EXPECT_EQ(!bubble.sectionRect(BubbleSection::SenderName).isEmpty(), i == 0) << i;
    EXPECT_EQ(!bubble.avatarRect().isEmpty(), i == 2) << i;
    const BubbleCorners corners = bubble.layout().corners();
    EXPECT_EQ(corners.bottomLeft < corners.bottomRight, i == 2) << i;
    lefts.push_back(bubble.frame().left());
    if (i == 2) {
      // The avatar sits in its column, its bottom on the bubble's.
      EXPECT_LT(bubble.avatarRect().right(), bubble.frame().left());
      EXPECT_DOUBLE_EQ(bubble.avatarRect().bottom(), bubble.frame().bottom());
    }
  }
  EXPECT_DOUBLE_EQ(lefts[0], lefts[1]);
  EXPECT_DOUBLE_EQ(lefts[1], lefts[2]);

  auto own = message(20, QStringLiteral("mine"));
  own->isOutgoing = true;
  BubbleInputs in = inputsFor(own, group(), en, 800, 1.0);
  in.isLastInGroup = true;
  const MessageBubble bubble(in, {}, theme, 800);
  EXPECT_LT(bubble.layout().corners().bottomRight, bubble.layout().corners().bottomLeft);
  EXPECT_NEAR(bubble.frame().right(), 800 - 8, 0.01);
  EXPECT_TRUE(bubble.avatarRect().isEmpty());
}

// A channel's post opening a run shows its author's signature as the name line; TDLib gives
// posts without one an empty signature, which shows no line (not an empty one).
TEST(MessageBubble, AChannelPostShowsItsSignatureAndNoEmptyLine) {
  const Theme theme = themeAt(1.0);
  for (const auto& [signature, line] :
       {std::pair{std::optional<std::string>("Editor"), true}, std::pair{std::optional<std::string>(""), false},
        std::pair{std::optional<std::string>(), false}}) {
    auto post = message(70, QStringLiteral("post"));
    post->isChannelPost = true;
    post->authorSignature = signature;
    BubbleInputs in = inputsFor(post, channel(), kLanguages[2], 800, 1.0);
    in.showSender = true;
    const MessageBubble bubble(in, {.senderName = QString::fromStdString(signature.value_or(""))}, theme, 800);
    EXPECT_EQ(bubble.layout().has(BubbleSection::SenderName), line) << signature.value_or("none");
  }
}

std::shared_ptr<td_api::MessageReaction> reaction(std::shared_ptr<const td_api::ReactionType> type, int count,
                                                  bool chosen) {
  auto r = std::make_shared<td_api::MessageReaction>();
  r->type = std::move(type);
  r->totalCount = count;
  r->isChosen = chosen;
  return r;
}

// Reaction chips: custom emoji are left out, paid and emoji chips keep the list's order and
// wrap inside the bubble without overlapping, and a point on a chip is that chip's.
TEST(MessageBubble, ReactionChipsWrapInsideTheBubbleAndATapFindsItsChip) {
  const Theme theme = themeAt(1.2);
  auto m = message(30, QStringLiteral("ok"));
  auto reactions = std::make_shared<td_api::MessageReactions>();
  reactions->reactions.push_back(reaction(std::make_shared<td_api::ReactionTypePaid>(), 1200, false));
  for (const char* emoji : {"👍", "❤", "🔥", "🎉", "😁", "👏"}) {
    reactions->reactions.push_back(reaction(std::make_shared<td_api::ReactionTypeEmoji>(emoji), 3, emoji[0] == '\xE2'));
  }
  reactions->reactions.push_back(reaction(std::make_shared<td_api::ReactionTypeCustomEmoji>(99), 5, false));
  auto info = std::make_shared<td_api::MessageInteractionInfo>();
  info->reactions = reactions;
  m->interactionInfo = info;
  for (const double screen : {300.0, 1280.0}) {
    const MessageBubble bubble(inputsFor(m, group(), kLanguages[2], screen, 1.2), {}, theme, screen);
    const auto& chips = bubble.reactions();
    ASSERT_EQ(chips.size(), 7u);
    EXPECT_EQ(chips[0].kind, ReactionChip::Kind::Paid);
    EXPECT_EQ(chips[0].text, QStringLiteral("\u2B50 1.2K"));
    EXPECT_EQ(chips[2].text, QStringLiteral("❤ 3"));
    EXPECT_TRUE(chips[2].chosen);
    std::set<double> lines;
    for (std::size_t i = 0; i < chips.size(); ++i) {
      lines.insert(chips[i].rect.top());
      EXPECT_TRUE(bubble.frame().contains(chips[i].rect)) << i;
      for (std::size_t j = i + 1; j < chips.size(); ++j)
        EXPECT_FALSE(chips[i].rect.intersects(chips[j].rect)) << i << j;
      const MessageBubble::Hit hit = bubble.hitAt(chips[i].rect.center());
      EXPECT_EQ(hit.kind, MessageBubble::Hit::Kind::Reaction);
      EXPECT_EQ(hit.reaction, static_cast<int>(i));
    }
    // The narrow screen wraps the chips, the wide one does not.
    EXPECT_EQ(lines.size() > 1, screen < 500) << screen;
  }

  // Only custom emoji: no chip, and the line keeps its insets.
  auto custom = message(31, QStringLiteral("ok"));
  auto only = std::make_shared<td_api::MessageReactions>();
  only->reactions.push_back(reaction(std::make_shared<td_api::ReactionTypeCustomEmoji>(99), 5, false));
  auto onlyInfo = std::make_shared<td_api::MessageInteractionInfo>();
  onlyInfo->reactions = only;
  custom->interactionInfo = onlyInfo;
  const MessageBubble bubble(inputsFor(custom, group(), kLanguages[2], 800, 1.0), {}, theme, 800);
  EXPECT_TRUE(bubble.reactions().empty());
  EXPECT_TRUE(bubble.layout().has(BubbleSection::Reactions));
}

// What a point lands on: the reply header, a link of the text, the reveal button of a hidden
// risky text, the row elsewhere.
TEST(MessageBubble, APointFindsTheReplyHeaderALinkOrTheRevealButton) {
  const Theme theme = themeAt(1.0);
  auto m = message(40, QString(), 3);
  auto content = std::make_shared<td_api::MessageText>();
  content->text = formatted(QStringLiteral("see https://example.org now"),
                            {entity(4, 19, std::make_shared<td_api::TextEntityTypeUrl>())});
  m->content = content;
  auto reply = std::make_shared<td_api::MessageReplyToMessage>();
  reply->chatId = -100;
  reply->messageId = 12;
  m->replyTo = reply;
  const BubbleTexts texts{.replyName = QStringLiteral("Bob"), .replyText = QStringLiteral("earlier")};
  const MessageBubble bubble(inputsFor(m, group(), kLanguages[2], 800, 1.0), texts, theme, 800);
  EXPECT_EQ(bubble.hitAt(bubble.sectionRect(BubbleSection::ReplyHeader).center()).kind,
            MessageBubble::Hit::Kind::ReplyHeader);
  const FormattedTextLayout* text = bubble.text();
  ASSERT_NE(text, nullptr);
  const TextSpan* url = nullptr;
  for (const TextSpan& span : text->spans()) {
    if (span.kind == TextSpanKind::Url) url = &span;
  }
  ASSERT_NE(url, nullptr);
  const QRectF rect = text->spanRects(*url).front().translated(bubble.textOrigin());
  const MessageBubble::Hit onLink = bubble.hitAt(rect.center());
  ASSERT_EQ(onLink.kind, MessageBubble::Hit::Kind::Span);
  EXPECT_EQ(onLink.span->text, QStringLiteral("https://example.org"));
  // The first word is plain text: the row's.
  EXPECT_EQ(bubble.hitAt(bubble.textOrigin() + QPointF(3, 5)).kind, MessageBubble::Hit::Kind::Row);

  // A dangerous link with the policy hiding such messages: the folded text and its button.
  auto risky = message(41, QStringLiteral("bank.com"));
  auto riskyContent = std::make_shared<td_api::MessageText>();
  riskyContent->text =
      formatted(QStringLiteral("bank.com"),
                {entity(0, 8, std::make_shared<td_api::TextEntityTypeTextUrl>("http://evil.example"))});
  risky->content = riskyContent;
  BubbleInputs in = inputsFor(risky, group(), kLanguages[2], 800, 1.0);
  in.policy.hideMessages = true;
  const MessageBubble hidden(in, {.hiddenNote = QStringLiteral("hidden"), .showMessage = QStringLiteral("show")}, theme,
                             800);
  ASSERT_TRUE(hidden.layout().hidden());
  EXPECT_EQ(hidden.text(), nullptr);
  const QRectF folded = hidden.sectionRect(BubbleSection::FoldedText);
  ASSERT_FALSE(folded.isEmpty());
  EXPECT_EQ(hidden.hitAt(QPointF(folded.left() + 4, folded.bottom() - 4)).kind, MessageBubble::Hit::Kind::Reveal);
  // Its footer has a row of its own, below the folded text.
  EXPECT_GE(hidden.footerRect().top(), folded.bottom());
}

// With a translation the text loses its inline footer, the translation box comes under it and
// the footer takes a row of its own below both.
TEST(MessageBubble, ATranslationGoesUnderTheTextAndTheFooterBelowIt) {
  const Theme theme = themeAt(1.0);
  auto m = message(50, QStringLiteral("Salom"));
  BubbleInputs in = inputsFor(m, group(), kLanguages[0], 800, 1.0);
  in.hasTranslation = true;
  const MessageBubble bubble(in, {.translation = formatted(QStringLiteral("Hello"))}, theme, 800);
  ASSERT_NE(bubble.translation(), nullptr);
  const QRectF text = bubble.sectionRect(BubbleSection::Text);
  const QRectF translation = bubble.sectionRect(BubbleSection::Translation);
  EXPECT_GT(translation.top(), text.top());
  EXPECT_GE(bubble.footerRect().top(), translation.bottom());
  EXPECT_EQ(bubble.translation()->baseFont().italic(), true);
  EXPECT_EQ(bubble.text()->inputs().trailingGap, 0);
}

// Painting draws the bubble's fill in its box and its footer; a dark theme paints other pixels.
TEST(MessageBubble, PaintsItsFrameInTheThemesColours) {
  auto m = message(60, QStringLiteral("paint me"));
  m->isOutgoing = true;
  auto chat = group();
  QImage pictures[2];
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    const Theme theme = themeAt(1.0, brightness);
    BubbleInputs in = inputsFor(m, chat, kLanguages[2], 480, 1.0);
    in.isLastInGroup = true;
    const MessageBubble bubble(in, {}, theme, 480);
    QImage image(480, static_cast<int>(bubble.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bubble.paint(painter, {}, chat.get(), theme);
    painter.end();
    EXPECT_EQ(image.pixelColor(bubble.frame().topLeft().toPoint() + QPoint(30, 3)).rgb(),
              chatColors(theme).outgoingBubble.rgb());
    EXPECT_EQ(image.pixelColor(QPoint(2, 2)).alpha(), 0);
    // The shadow shows as a line under the bubble, and not beside it.
    const QRect frame = bubble.frame().toAlignedRect();
    EXPECT_GT(image.pixelColor(QPoint(frame.center().x(), frame.bottom() + 1)).alpha(), 0);
    EXPECT_EQ(image.pixelColor(QPoint(frame.right() + 2, frame.center().y())).alpha(), 0);
    pictures[brightness == Brightness::Dark ? 1 : 0] = image;
  }
  EXPECT_NE(pictures[0], pictures[1]);
}

// The text of an idle chip reads on its bubble, the chip's own tint composed over it, in both
// themes and for accents from pale to deep; where the primary colour already reads it stays.
TEST(MessageBubble, AnIdleReactionChipReadsOnEveryBubble) {
  const auto over = [](const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + below.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + below.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + below.blueF() * (1 - a)));
  };
  ReactionChip idle;
  idle.text = QStringLiteral("\u2764 2");
  for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
    for (const QRgb accent : {0xFF2A7FD4u, 0xFF0B7A75u, 0xFFE0A030u, 0xFF7B3FE4u, 0xFF1B1F3Bu}) {
      const Theme theme = buildTheme(brightness, QColor::fromRgba(accent), QString(), false);
      const ChatColors& colours = chatColors(theme);
      for (const QColor& bubble : {colours.outgoingBubble, colours.incomingBubble}) {
        SCOPED_TRACE(testing::Message() << (brightness == Brightness::Dark ? "dark " : "light ") << std::hex << accent
                                        << " on " << bubble.name().toStdString());
        const ChipColours chip = reactionChipColours(idle, theme, bubble);
        EXPECT_GE(contrastRatio(chip.text, over(chip.fill, bubble)), 3.0);
        if (contrastRatio(theme.scheme.primary, over(withOpacity(theme.scheme.primary, 0.14), bubble)) >= 3.0) {
          EXPECT_EQ(chip.text, theme.scheme.primary);
        }
      }
    }
  }
  // A chosen chip is the primary colour with its own text colour, as everywhere.
  ReactionChip chosen = idle;
  chosen.chosen = true;
  const Theme dark = themeAt(1.0, Brightness::Dark);
  const ChipColours chip = reactionChipColours(chosen, dark, chatColors(dark).outgoingBubble);
  EXPECT_EQ(chip.fill, dark.scheme.primary);
  EXPECT_EQ(chip.text, dark.scheme.onPrimary);
}

// The bubbles' own lines (names, headers, footers, reaction labels) are measured and shaped once
// for all bubbles. A bubble whose text, reaction count, names, time, look or text size changed
// paints as it does when nothing was shaped before it, and not as the bubble before the change.
TEST(MessageBubble, AChangedBubblePaintsAsIfNothingWasShapedBefore) {
  struct Look {
    BubbleInputs inputs;
    BubbleTexts texts;
    Theme theme;
  };
  const auto base = [] {
    auto m = message(70, QStringLiteral("Ertaga soat beshda uchrashamizmi?"));
    m->editDate = m->date + 60;
    auto reactions = std::make_shared<td_api::MessageReactions>();
    reactions->reactions.push_back(reaction(std::make_shared<td_api::ReactionTypeEmoji>("👍"), 3, true));
    reactions->reactions.push_back(reaction(std::make_shared<td_api::ReactionTypeEmoji>("❤"), 12, false));
    auto info = std::make_shared<td_api::MessageInteractionInfo>();
    info->reactions = reactions;
    m->interactionInfo = info;
    auto reply = std::make_shared<td_api::MessageReplyToMessage>();
    reply->chatId = -100;
    reply->messageId = 12;
    m->replyTo = reply;
    Look look{inputsFor(m, group(), kLanguages[0], 480, 1.0), {}, themeAt(1.0)};
    look.inputs.showSender = true;
    look.inputs.isLastInGroup = true;
    look.texts.senderName = QStringLiteral("Dilnoza");
    look.texts.replyName = QStringLiteral("Bob");
    look.texts.replyText = QStringLiteral("the message before this one");
    return look;
  };
  // A copy of the message with `change` made to it, as TDLib's updates hand a new object.
  const auto edited = [](Look& look, const std::function<void(td_api::Message&)>& change) {
    auto m = std::make_shared<td_api::Message>(*look.inputs.message);
    change(*m);
    look.inputs.message = m;
  };
  const auto counted = [&](Look& look, int count) {
    edited(look, [count](td_api::Message& m) {
      auto info = std::make_shared<td_api::MessageInteractionInfo>(*m.interactionInfo);
      auto reactions = std::make_shared<td_api::MessageReactions>(*info->reactions);
      reactions->reactions[0] = reaction(std::make_shared<td_api::ReactionTypeEmoji>("👍"), count, true);
      info->reactions = reactions;
      m.interactionInfo = info;
    });
  };
  // The text with a custom emoji whose fallback is `fallback`, after "Ertaga ".
  const auto withEmoji = [&](Look& look, const QString& fallback) {
    edited(look, [&](td_api::Message& m) {
      auto content = std::make_shared<td_api::MessageText>();
      content->text = formatted(QStringLiteral("Ertaga ") + fallback + QStringLiteral(" soat beshda"),
                                {std::make_shared<td_api::TextEntity>(
                                    7, fallback.size(), std::make_shared<td_api::TextEntityTypeCustomEmoji>(5))});
      m.content = content;
    });
  };
  const QString longName = QStringLiteral("Dilnoza Abdurahmonova-Karimova of the evening classes, second group");
  struct Case {
    const char* name;
    std::function<void(Look&)> before;  // the first look, from the base
    std::function<void(Look&)> after;   // the change, from the first look
  };
  const Case cases[] = {
      {"an edited text", [](Look&) {},
       [&](Look& look) {
         edited(look, [](td_api::Message& m) {
           auto content = std::make_shared<td_api::MessageText>();
           content->text = formatted(QStringLiteral("Ertaga soat oltida uchrashamizmi?"));
           m.content = content;
           m.editDate += 60;
         });
       }},
      {"a changed reaction count", [](Look&) {}, [&](Look& look) { counted(look, 40); }},
      {"another reaction", [](Look&) {},
       [&](Look& look) {
         edited(look, [](td_api::Message& m) {
           auto info = std::make_shared<td_api::MessageInteractionInfo>(*m.interactionInfo);
           auto reactions = std::make_shared<td_api::MessageReactions>(*info->reactions);
           reactions->reactions[0] = reaction(std::make_shared<td_api::ReactionTypeEmoji>("🔥"), 3, true);
           info->reactions = reactions;
           m.interactionInfo = info;
         });
       }},
      {"a renamed sender", [](Look&) {}, [](Look& look) { look.texts.senderName = QStringLiteral("Dilnoza K."); }},
      {"another elided name", [&](Look& look) { look.texts.senderName = longName; },
       [&](Look& look) { look.texts.senderName = QStringLiteral("Dilshod") + longName.mid(7); }},
      {"another reply", [](Look&) {}, [](Look& look) { look.texts.replyText = QStringLiteral("an edited quote"); }},
      {"another time", [](Look&) {}, [](Look& look) { look.inputs.footer.time = QStringLiteral("00:01"); }},
      {"the dark theme", [](Look&) {}, [](Look& look) { look.theme = themeAt(1.0, Brightness::Dark); }},
      {"another custom emoji fallback", [&](Look& look) { withEmoji(look, QStringLiteral("\u2b50")); },
       [&](Look& look) { withEmoji(look, QStringLiteral("\u2764")); }},
      {"a text symbol fallback under the dark theme", [&](Look& look) { withEmoji(look, QStringLiteral("\u2764")); },
       [](Look& look) { look.theme = themeAt(1.0, Brightness::Dark); }},
      {"a custom emoji fallback at a larger text size", [&](Look& look) { withEmoji(look, QStringLiteral("\u2b50")); },
       [](Look& look) {
         look.theme = themeAt(1.25);
         look.inputs.textScale = 1.25;
       }},
      {"a larger text size", [](Look&) {},
       [](Look& look) {
         look.theme = themeAt(1.25);
         look.inputs.textScale = 1.25;
       }},
  };
  const auto paint = [](const Look& look) {
    const MessageBubble bubble(look.inputs, look.texts, look.theme, 480);
    QImage image(480, static_cast<int>(std::ceil(bubble.height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    bubble.paint(painter, {}, look.inputs.chat.get(), look.theme);
    painter.end();
    return image;
  };
  ShapedLineCache& lines = ShapedLineCache::forUiThread();
  for (const Case& c : cases) {
    Look first = base();
    c.before(first);
    Look second = first;
    c.after(second);
    lines.clear();
    const QImage before = paint(first);
    const QImage changed = paint(second);
    lines.clear();
    const QImage fresh = paint(second);
    EXPECT_NE(changed, before) << c.name;
    EXPECT_EQ(changed, fresh) << c.name;
  }
  // The same bubble built again finds every line it measures and paints.
  lines.clear();
  paint(base());
  const qsizetype known = lines.size();
  const qsizetype pictures = lines.pictureCount();
  EXPECT_GT(known, 0);
  EXPECT_GT(pictures, 0);
  paint(base());
  EXPECT_EQ(lines.size(), known);
  EXPECT_EQ(lines.pictureCount(), pictures);
}

}  // namespace
}  // namespace norvel::message_bubble_test
