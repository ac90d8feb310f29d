/*
 * Checks the conversions between typed text, TDLib's formatted text, Markdown and packed waveforms
 * against literal expected values. Small helpers build entities for the inputs and flatten parsed
 * entities into one string, so a whole result compares in a single line. The table-driven tests
 * walk local case arrays and print the input when a case fails. The tests share a fixture that
 * stops them early when the path to the TDLib library is not set.
 */
#include "app/state/actions/text_conversion.h"

#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace norvel {
namespace {

using Entities = std::vector<std::shared_ptr<const td_api::TextEntity>>;

std::shared_ptr<const td_api::TextEntity> entity(std::int64_t offset, std::int64_t length,
                                                 std::shared_ptr<const td_api::TextEntityType> type) {
  return std::make_shared<td_api::TextEntity>(offset, length, std::move(type));
}

// Returns the base pointer whatever T is, so entities of different types can stand in one braced
// list.
template <typename T, typename... A>
std::shared_ptr<const td_api::TextEntityType> kind(A&&... args) {
  return std::make_shared<T>(std::forward<A>(args)...);
}

// "type@offset+length" for each entity, in order.
std::string describe(const td_api::FormattedText& text) {
  // Type name and range go into the string, but not a type's own fields: the URL behind a
  // textEntityTypeTextUrl is not part of the comparison.
  std::string out;
  for (const auto& e : text.entities) {
    if (!out.empty()) out += " ";
    out += std::string(e->type->getConstructor()) + "@" + std::to_string(e->offset) + "+" + std::to_string(e->length);
  }
  return out;
}

class TextConversionTest : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp makes GoogleTest skip the test body, so an unset or empty variable
  // gives one clear failure per test instead of misleading mismatches.
  void SetUp() override {
    const char* path = std::getenv("TDJSON_PATH");
    ASSERT_TRUE(path && *path) << "these tests need the real TDLib";
  }
};

TEST_F(TextConversionTest, TypedTextIsParsedAsHtmlThenMarkdownElsePlain) {
  struct Case {
    std::string typed;
    std::string text;
    std::string entities;
  };
  // Expected offsets count in the text left after the markers are removed: in "bold and it" the
  // italic starts at 9. In the half-open HTML case "<b>open " stays as 8 literal characters, so
  // the Markdown bold lands at 8 with length 8.
  const Case cases[] = {
      {"plain words, 2*3 and snake_case", "plain words, 2*3 and snake_case", ""},
      {"<b>bold</b> and <i>it</i>", "bold and it", "textEntityTypeBold@0+4 textEntityTypeItalic@9+2"},
      {"<a href=\"https://example.org\">x</a>", "x", "textEntityTypeTextUrl@0+1"},
      // HTML wins; Markdown markers inside stay as typed.
      {"<b>a</b> **b**", "a **b**", "textEntityTypeBold@0+1"},
      {"**bold** __it__", "bold it", "textEntityTypeBold@0+4 textEntityTypeItalic@5+2"},
      {"`code` and [link](https://example.org)", "code and link", "textEntityTypeCode@0+4 textEntityTypeTextUrl@9+4"},
      // Tags of other names and upper-case tags are plain characters.
      {"<B>no</B> <br> <span>x</span>", "<B>no</B> <br> <span>x</span>", ""},
      // An unpaired tag is rejected by TDLib and, without Markdown, sent as typed.
      {"<b>open only", "<b>open only", ""},
      // Rejected HTML goes on to Markdown.
      {"<b>open **and bold**", "<b>open and bold", "textEntityTypeBold@8+8"},
      {"[] (x) and [a] (b)", "[] (x) and [a] (b)", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = formattedText(c.typed);
    EXPECT_EQ(parsed->text, c.text) << c.typed;
    EXPECT_EQ(describe(*parsed), c.entities) << c.typed;
  }
}

TEST_F(TextConversionTest, PlainTextKeepsEveryCharacter) {
  const auto plain = plainText("  <b>x</b> **y** ");
  EXPECT_EQ(plain->text, "  <b>x</b> **y** ");
  EXPECT_TRUE(plain->entities.empty());
}

TEST_F(TextConversionTest, MarkdownIsWrittenAroundKnownEntitiesInUtf16Units) {
  struct Case {
    std::string text;
    Entities entities;
    std::string markdown;
  };
  // Entities may come in any order and are written by offset, as the "s c p q" row shows. One
  // nested in another already written is dropped, a type without a Markdown marker leaves its text
  // bare, and a zero length still writes both markers. For the cut row, -3+5 ends at 2, giving
  // "ab", and 2+90 stops at 3, giving "c".
  const Case cases[] = {
      {"bold it",
       {entity(0, 4, kind<td_api::TextEntityTypeBold>()), entity(5, 2, kind<td_api::TextEntityTypeItalic>())},
       "**bold** __it__"},
      // Offsets count UTF-16 units: the emoji takes two.
      {"\xF0\x9F\x98\x80 x ~y~",
       {entity(5, 3, kind<td_api::TextEntityTypeStrikethrough>())},
       "\xF0\x9F\x98\x80 x ~~~y~~~"},
      {"s c p q",
       {entity(6, 1, kind<td_api::TextEntityTypePreCode>("cpp")), entity(0, 1, kind<td_api::TextEntityTypeSpoiler>()),
        entity(2, 1, kind<td_api::TextEntityTypeCode>()), entity(4, 1, kind<td_api::TextEntityTypePre>())},
       "||s|| `c` ```p``` ```q```"},
      {"link Ann",
       {entity(0, 4, kind<td_api::TextEntityTypeTextUrl>("https://e.org")),
        entity(5, 3, kind<td_api::TextEntityTypeMentionName>(42))},
       "[link](https://e.org) [Ann](tg://user?id=42)"},
      // Of two entities over the same text only the first in the list is written.
      {"both",
       {entity(0, 4, kind<td_api::TextEntityTypeItalic>()), entity(0, 4, kind<td_api::TextEntityTypeBold>())},
       "__both__"},
      {"outer inner",
       {entity(0, 11, kind<td_api::TextEntityTypeBold>()), entity(6, 5, kind<td_api::TextEntityTypeCode>())},
       "**outer inner**"},
      {"ab", {entity(1, 0, kind<td_api::TextEntityTypeBold>())}, "a****b"},
      {"u q e",
       {entity(0, 1, kind<td_api::TextEntityTypeUnderline>()), entity(2, 1, kind<td_api::TextEntityTypeBlockQuote>()),
        entity(4, 1, kind<td_api::TextEntityTypeCustomEmoji>(5))},
       "u q e"},
      // Entities reaching outside the text are cut to it.
      {"abc",
       {entity(-3, 5, kind<td_api::TextEntityTypeBold>()), entity(2, 90, kind<td_api::TextEntityTypeItalic>())},
       "**ab**__c__"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toMarkdown(td_api::FormattedText(c.text, c.entities)), c.markdown) << c.text;
  }
}

// Unlike toMarkdown, which cuts an entity reaching past the end, markdownOf gives up the
// formatting altogether for such a range.
TEST_F(TextConversionTest, TdlibWritesMarkdownAndFindsLinks) {
  const td_api::FormattedText bold("bold", {entity(0, 4, kind<td_api::TextEntityTypeBold>())});
  EXPECT_EQ(markdownOf(bold), "**bold**");
  // Offsets TDLib cannot use make it answer with an error: the bare text comes back.
  const td_api::FormattedText broken("ab", {entity(1, 40, kind<td_api::TextEntityTypeBold>())});
  EXPECT_EQ(markdownOf(broken), "ab");

  const auto links = linkified("see https://example.org and @someone");
  EXPECT_EQ(links->text, "see https://example.org and @someone");
  // "see " takes 4 units and the URL 19, ending at 23; " and " takes 5 more, so the mention starts
  // at 28.
  EXPECT_EQ(describe(*links), "textEntityTypeUrl@4+19 textEntityTypeMention@28+8");
  EXPECT_TRUE(linkified("nothing here")->entities.empty());
}

TEST_F(TextConversionTest, PrefixMatchesAreIndexesIntoTheList) {
  const std::vector<std::string> names{"Anna Berg", "Bert Anders", "Carl"};
  // Matching ignores case and looks at the start of each word, not just of the whole text: "an"
  // finds index 1 through "Anders".
  EXPECT_EQ(prefixMatches(names, "an"), (std::set<std::int64_t>{0, 1}));
  EXPECT_EQ(prefixMatches(names, "ca"), (std::set<std::int64_t>{2}));
  EXPECT_EQ(prefixMatches(names, "zz"), (std::set<std::int64_t>{}));
  EXPECT_EQ(prefixMatches(names, ""), (std::set<std::int64_t>{0, 1, 2})) << "an empty query matches every text";
}

TEST_F(TextConversionTest, WaveformsPackFiveBitsFromTheLowEnd) {
  const std::vector<std::int64_t> samples{31, 0, 31};
  // Sample 0 fills bits 0-4, sample 1 bits 5-9 and sample 2 bits 10-14. The first byte is
  // therefore 31, and the last sample sits in bits 2-6 of the second: 31 * 4 = 124.
  EXPECT_EQ(encodeWaveform(samples), "H3w=") << "bytes 31 and 124";
  EXPECT_EQ(encodeWaveform({}), "");
  const std::vector<std::int64_t> clamped{-5, 99};
  // Samples are clamped to 0-31 before packing. Two samples take 10 bits, hence two bytes, and 16
  // bits hold three whole samples, so decoding adds a trailing zero.
  EXPECT_EQ(decodeWaveform(encodeWaveform(clamped)), (std::vector<std::int64_t>{0, 31, 0}));
  // 25 bits round up to four bytes, and 32 bits hold six whole samples; the encoded form does not
  // carry the original count.
  const std::vector<std::int64_t> five{1, 2, 3, 4, 5};
  EXPECT_EQ(decodeWaveform(encodeWaveform(five)), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 0}))
      << "four bytes decode to six samples";
  EXPECT_TRUE(decodeWaveform("").empty());
}

}  // namespace
}  // namespace norvel
