/*
 * Checks the text functions behind the composer: cutting a long text into pieces, carrying
 * formatting over an edit, finding a first link and telling a video path by its ending. Most tests
 * walk a table of inputs and expected results, and name the failing row in the trace. For
 * carryEntities, small helpers build the entities that go in, and the result is flattened into
 * spans that gtest can compare and print.
 */
#include "app/features/composer/composer_text.h"

#include "app/core/link_safety.h"
#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/td_api.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace norvel {
namespace {

QString repeat(QChar c, int n) { return QString(n, c); }

std::vector<qsizetype> lengths(const QStringList& pieces) {
  std::vector<qsizetype> out;
  for (const QString& piece : pieces) out.push_back(piece.size());
  return out;
}

// Where a long text is cut: at the limit when nothing better exists, never between the halves
// of a surrogate pair or inside a flag, after a line break first, else after white space.
TEST(SplitMessageText, CutsAtTheBestPlaceInTheWindow) {
  const QString smile = QString::fromUtf8("\U0001F600");
  const QString flag = QString::fromUtf8("\U0001F1FA\U0001F1FF");
  struct Case {
    const char* name;
    QString text;
    std::vector<qsizetype> pieces;
  };
  // In the surrogate row the limit falls inside the emoji that starts at 4095, so the cut moves
  // back and 2 + 10 units remain. In the flag row 4096 lies between two whole surrogate pairs, but
  // cutting there would still break the flag. In the line break row a cut after the space would
  // give a fuller first piece of 2102, yet the break at 101 wins. The last row takes the later
  // space: 3000 + 1 + 1000 + 1 = 4002.
  const std::vector<Case> cases = {
      {"exactly the limit", repeat('a', 4096), {4096}},
      {"one over", repeat('a', 4097), {4096, 1}},
      {"high surrogate at the limit", repeat('a', 4095) + smile + repeat('b', 10), {4095, 12}},
      {"flag across the limit", repeat('a', 4094) + flag + QStringLiteral("b"), {4094, 5}},
      {"line break before white space",
       repeat('a', 100) + QStringLiteral("\n") + repeat('b', 2000) + QStringLiteral(" ") + repeat('c', 2000),
       {101, 4001}},
      {"last white space",
       repeat('a', 3000) + QStringLiteral(" ") + repeat('b', 1000) + QStringLiteral(" ") + repeat('c', 2000),
       {4002, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList pieces = splitMessageText(c.text);
    EXPECT_EQ(lengths(pieces), c.pieces);
    // Joined without a separator the pieces give the text back, so white space at a cut stays in
    // its piece.
    EXPECT_EQ(pieces.join(QString()), c.text);
  }
}

TEST(SplitMessageText, BlankPiecesAreLeftOut) {
  EXPECT_TRUE(splitMessageText(QString()).isEmpty());
  EXPECT_TRUE(splitMessageText(QStringLiteral("   \n ")).isEmpty());
  // After "a\n" 4202 units are left, more than one piece can hold, so two pieces in all mean that
  // a blank stretch between them was dropped.
  const QString text = QStringLiteral("a\n") + repeat(' ', 4200) + QStringLiteral("\nb");
  const QStringList pieces = splitMessageText(text);
  ASSERT_EQ(pieces.size(), 2);
  EXPECT_EQ(pieces[0], QStringLiteral("a\n"));
  EXPECT_TRUE(pieces[1].endsWith(QStringLiteral("\nb")));
}

// A long text of mixed scripts, emoji and few spaces: every piece fits, none ends inside a
// surrogate pair, and together they are the text.
TEST(SplitMessageText, MixedTextKeepsEveryCharacterWhole) {
  const QStringList parts = {
      QStringLiteral("salom"),         QString::fromUtf8("привет"),
      QString::fromUtf8("مرحبا"),      QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
      QString::fromUtf8("\U0001F600"), QString::fromUtf8("\U0001F1FA\U0001F1FF"),
      QString::fromUtf8("e\u0301")};
  // The fixed seed gives the same text on each run, so a failure can be repeated.
  QRandomGenerator random(31);
  QString text;
  while (text.size() < 20'000) {
    text += parts[random.bounded(parts.size())];
    if (random.bounded(200) == 0) text += QLatin1Char(' ');
  }
  const QStringList pieces = splitMessageText(text, 4096);
  EXPECT_EQ(pieces.join(QString()), text);
  for (const QString& piece : pieces) {
    EXPECT_LE(piece.size(), 4096);
    // back() and front() need a piece that is not empty.
    EXPECT_FALSE(piece.back().isHighSurrogate());
    EXPECT_FALSE(piece.front().isLowSurrogate());
  }
}

using td_api::FormattedText;
using td_api::TextEntity;

// Offset and length count UTF-16 units although FormattedText takes UTF-8: the emoji after "hi "
// is four bytes there, but its entity is 3 and 2.
std::shared_ptr<const TextEntity> entity(int offset, int length, std::shared_ptr<const td_api::TextEntityType> type) {
  return std::make_shared<TextEntity>(offset, length, std::move(type));
}
std::shared_ptr<const td_api::TextEntityType> underlineType() {
  return std::make_shared<td_api::TextEntityTypeUnderline>();
}
std::shared_ptr<const td_api::TextEntityType> boldType() { return std::make_shared<td_api::TextEntityTypeBold>(); }

// A flat copy of an entity that compares by value. It keeps only the name of the type, so fields
// such as the language of a code block need a check of their own.
struct Span {
  std::string type;
  std::int64_t offset;
  std::int64_t length;
  friend bool operator==(const Span&, const Span&) = default;
};
// gtest finds this through the namespace of Span and prints a failed comparison as
// "textEntityTypeBold@4+3".
std::ostream& operator<<(std::ostream& out, const Span& s) {
  return out << s.type << "@" << s.offset << "+" << s.length;
}

std::vector<Span> spans(const FormattedText& text) {
  std::vector<Span> out;
  for (const auto& e : text.entities) out.push_back({std::string(e->type->classInfo().typeName), e->offset, e->length});
  return out;
}

// What an edit keeps of the formatting the Markdown form could not show.
TEST(CarryEntities, MarkerlessFormattingFollowsTheEdit) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::shared_ptr<const TextEntity>> entities;
    std::string after;
    std::vector<std::shared_ptr<const TextEntity>> parsed;  // what the new Markdown gave
    std::vector<Span> expected;
  };
  // An edit inside a span resizes it (helo to hello, 4 to 5), and one before it shifts it ("I "
  // adds 2). Bold on its own has a Markdown marker, so its absence from parsed means that the user
  // took it out. Inside italic it returns, but stays at length 3 when an f is typed right after
  // it. A plain Pre gives way to the old PreCode.
  const std::vector<Case> cases = {
      {"typo fixed inside",
       "say helo now",
       {entity(4, 4, underlineType())},
       "say hello now",
       {},
       {{"textEntityTypeUnderline", 4, 5}}},
      {"text added before",
       "say helo now",
       {entity(4, 4, underlineType())},
       "I say helo now",
       {},
       {{"textEntityTypeUnderline", 6, 4}}},
      {"word deleted", "say helo now", {entity(4, 4, underlineType())}, "say now", {}, {}},
      {"word replaced",
       "abc XYZ def",
       {entity(4, 3, underlineType())},
       "abc Q def",
       {},
       {{"textEntityTypeUnderline", 4, 1}}},
      {"custom emoji shifts",
       "hi \xF0\x9F\x98\x80 there",
       {entity(3, 2, std::make_shared<td_api::TextEntityTypeCustomEmoji>(5))},
       "hello \xF0\x9F\x98\x80 there",
       {},
       {{"textEntityTypeCustomEmoji", 6, 2}}},
      {"bold removed by the user stays removed", "abc def", {entity(0, 3, boldType())}, "abc def", {}, {}},
      {"bold inside italic comes back, not over what is typed after it",
       "abc def",
       {entity(0, 7, std::make_shared<td_api::TextEntityTypeItalic>()), entity(4, 3, boldType())},
       "abc deff",
       {entity(0, 8, std::make_shared<td_api::TextEntityTypeItalic>())},
       {{"textEntityTypeItalic", 0, 8}, {"textEntityTypeBold", 4, 3}}},
      {"code block keeps its language",
       "x = 1",
       {entity(0, 5, std::make_shared<td_api::TextEntityTypePreCode>("python"))},
       "x = 2",
       {entity(0, 5, std::make_shared<td_api::TextEntityTypePre>())},
       {{"textEntityTypePreCode", 0, 5}}},
      {"links are found again, not carried",
       "see x.org",
       {entity(4, 5, std::make_shared<td_api::TextEntityTypeUrl>())},
       "see y.org",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FormattedText original(c.before, c.entities);
    auto edited = std::make_shared<FormattedText>(c.after, c.parsed);
    const auto result = carryEntities(original, edited);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text, c.after);
    EXPECT_EQ(spans(*result), c.expected);
  }
  const FormattedText code("x = 1", {entity(0, 5, std::make_shared<td_api::TextEntityTypePreCode>("python"))});
  const auto kept =
      carryEntities(code, std::make_shared<FormattedText>(
                              "x = 2", std::vector{entity(0, 5, std::make_shared<td_api::TextEntityTypePre>())}));
  // at() throws if no entity was kept, and the static_cast relies on the first one being a
  // PreCode, as the table row with this input expects.
  EXPECT_EQ(static_cast<const td_api::TextEntityTypePreCode&>(*kept->entities.at(0)->type).language, "python");
}

TEST(FirstLink, FindsTheFirstLinkOfEachKind) {
  const QString host = networkShortLinkHosts().value(0);
  struct Case {
    QString text;
    std::optional<QString> link;
  };
  // The earliest link wins and comes back as typed, with no scheme added and its case kept.
  // Without a scheme, a leading www or a listed short link host is enough, but a bare example.com
  // is not.
  const std::vector<Case> cases = {
      {QStringLiteral("see https://x.org/a and http://y.org"), QStringLiteral("https://x.org/a")},
      {QStringLiteral("go to WWW.Example.com now"), QStringLiteral("WWW.Example.com")},
      {QStringLiteral("join ") + host + QStringLiteral("/chan"), host + QStringLiteral("/chan")},
      {QStringLiteral("http:// alone"), std::nullopt},
      {QStringLiteral("plain text, example.com"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(firstLink(c.text), c.link);
  }
}

TEST(IsVideoPath, ByTheEndOfTheNameInAnyCase) {
  for (const char* video : {"CLIP.MOV", "/a/b.mp4", "x.MkV", "y.webm", "z.3GP"})
    EXPECT_TRUE(isVideoPath(video)) << video;
  // A video ending in the middle does not count, nor does a name that merely starts with one, as
  // movie does.
  for (const char* photo : {"clip.gif", "a.jpg", "b.mp4.txt", "movie", "c.avi"})
    EXPECT_FALSE(isVideoPath(photo)) << photo;
}

}  // namespace
}  // namespace norvel
