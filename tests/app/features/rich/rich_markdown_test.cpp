// The Markdown conversions of rich messages: the block and text tables, the escaping that keeps
// a shown text what it was, and what the send path sends.
#include "app/features/rich/rich_markdown.h"

#include "app/state/actions/text_conversion.h"
#include "fixtures/instant_view_article.h"
#include "fixtures/rich_messages.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

using fixtures::paragraphBlock;
using fixtures::richPlain;
using fixtures::richTexts;
using fixtures::richWrap;
using stand_in::Json;

// A block that cannot be parsed is reported with its JSON and still added as null, so positions
// stay aligned with the input. ASSERT_NE is not possible here, as it returns without a value.
std::vector<std::shared_ptr<const td_api::PageBlock>> blocksOf(const std::vector<Json>& json) {
  std::vector<std::shared_ptr<const td_api::PageBlock>> out;
  for (const Json& b : json) {
    auto block = td_api::PageBlock::fromJson(b);
    EXPECT_NE(block, nullptr) << b.dump();
    out.push_back(std::move(block));
  }
  return out;
}

// The type is set last and wins over an "@type" already among the fields. Without fields the block
// holds its type alone.
Json block(const std::string& type, Json fields = Json::object()) {
  fields["@type"] = type;
  return fields;
}

// The item's text becomes its single paragraph. The label is fixed at "1.", so a conversion that
// wrote labels would show it in the checklist case.
Json listItem(Json text, bool checkbox, bool checked) {
  return {{"label", "1."},
          {"blocks", {paragraphBlock(std::move(text))}},
          {"has_checkbox", checkbox},
          {"is_checked", checked},
          {"value", 0},
          {"type", ""},
          {"@type", "pageBlockListItem"}};
}

// Top-level blocks are separated by a blank line, while paragraphs inside a block quote follow
// each other on single "> " lines. A subheader and a section heading of size 2 both give "##", and
// a pull quote loses its credit. Blocks without a Markdown form, such as the table and the anchor
// here, add neither text nor a separator, so the two together give an empty string.
TEST(RichMarkdown, BlocksAreWrittenByTheirTable) {
  // Underline has no mark, so its text is written bare between its neighbours. Parentheses in a
  // link address become %28 and %29, because a plain ")" would end the link early.
  struct Case {
    const char* name;
    std::vector<Json> blocks;
    const char* markdown;
  } cases[] = {
      {"title, plain and bold, divider",
       {block("pageBlockTitle", {{"title", richPlain("Trip")}}),
        paragraphBlock(richTexts({richPlain("Go "), richWrap("richTextBold", richPlain("now"))})),
        block("pageBlockDivider")},
       "# Trip\n\nGo **now**\n\n---"},
      {"headings and quotes",
       {block("pageBlockSubheader", {{"subheader", richPlain("Sub")}}),
        block("pageBlockSectionHeading", {{"text", richPlain("Sec")}, {"size", 2}}),
        block("pageBlockPullQuote", {{"text", richPlain("Said")}, {"credit", richPlain("dropped")}})},
       "## Sub\n\n## Sec\n\n> Said"},
      {"checklist, the label dropped",
       {block("pageBlockList", {{"items",
                                 {listItem(richPlain("done"), true, true), listItem(richPlain("todo"), true, false),
                                  listItem(richPlain("plain"), false, false)}}})},
       "- [x] done\n- [ ] todo\n- plain"},
      {"block quote of two paragraphs",
       {block("pageBlockBlockQuote",
              {{"blocks", {paragraphBlock(richPlain("one")), paragraphBlock(richPlain("two"))}}, {"credit", nullptr}})},
       "> one\n> two"},
      {"only a table and a divider's neighbours that give nothing",
       {block("pageBlockTable", {{"caption", nullptr},
                                 {"cells", Json::array()},
                                 {"is_bordered", false},
                                 {"is_striped", false},
                                 {"is_compact", false}}),
        block("pageBlockAnchor", {{"name", "top"}})},
       ""},
      {"styles and a link whose address holds a parenthesis",
       {paragraphBlock(
           richTexts({richWrap("richTextItalic", richPlain("i")), richWrap("richTextStrikethrough", richPlain("s")),
                      richWrap("richTextSpoiler", richPlain("p")), richWrap("richTextFixed", richPlain("f")),
                      richWrap("richTextUnderline", richPlain("u")),
                      richWrap("richTextUrl", richPlain("wiki"),
                               {{"url", "https://en.wikipedia.org/wiki/Bukhara_(city)"}, {"is_cached", false}})}))},
       "__i__~~s~~||p||`f`u[wiki](https://en.wikipedia.org/wiki/Bukhara_%28city%29)"},
      // Marks in the text itself are escaped, so that they stay text; code keeps its text as it is.
      {"marks in the text",
       {paragraphBlock(richPlain("a*b_c [x](y) #1 > 2 - 3 ~|` \\")),
        block("pageBlockPreformatted", {{"text", richPlain("x = a*b_c")}, {"language", "py"}})},
       "a\\*b\\_c \\[x\\]\\(y\\) \\#1 \\> 2 \\- 3 \\~\\|\\` \\\\\n\n```py\nx = a*b_c\n```"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Converting to std::string makes this a comparison of contents; the expected side is a plain
    // character pointer.
    EXPECT_EQ(richToMarkdown(blocksOf(c.blocks)).toStdString(), c.markdown);
  }
}

TEST(RichMarkdown, TheInputFromTextIsMarkdownWithoutMedia) {
  // The empty text must also give a full input object and not null. The second text holds real
  // marks and a lone "*", and both have to arrive unescaped, since this text is meant as Markdown
  // already.
  for (const char* text : {"", "# Title\n\n**bold** a*b"}) {
    const auto input = richInputFromText(QString::fromUtf8(text));
    ASSERT_NE(input, nullptr);
    const Json json = input->toJson();
    EXPECT_EQ(json["source"]["@type"], "richMessageSourceMarkdown");
    EXPECT_EQ(json["source"]["text"], text);
    EXPECT_EQ(json["source"]["media"], Json::array());
    EXPECT_EQ(json["is_rtl"], false);
    EXPECT_EQ(json["detect_automatic_blocks"], true);
  }
}

// The send path sends the shown blocks themselves when each has an input form, so a "*" or "_"
// of the text cannot turn into formatting; with a block that has none (a photo) the escaped
// Markdown goes, which reads back as the same text.
TEST(RichMarkdown, TheSendPathSendsTheShownTextUnchanged) {
  // The parsed message is a temporary that ends with the statement using it, while the content
  // made from it is read later. What richSendContent returns must therefore not refer back to the
  // message.
  const auto rich = [](std::vector<Json> blocks, bool rtl) {
    return td_api::RichMessage::fromJson(fixtures::richMessage(std::move(blocks), rtl, true));
  };
  // Right-to-left is switched on here so that the check of is_rtl below sees a value carried over
  // from the message.
  const auto asBlocks = richSendContent(*rich({paragraphBlock(richPlain("a*b_c"))}, true));
  ASSERT_NE(asBlocks, nullptr);
  Json sent = asBlocks->toJson();
  EXPECT_EQ(sent["@type"], "inputMessageRichMessage");
  EXPECT_EQ(sent["clear_draft"], true);
  EXPECT_EQ(sent["message"]["source"]["@type"], "richMessageSourceBlocks");
  EXPECT_EQ(sent["message"]["is_rtl"], true);
  // This refers into sent, so it must not be read once sent is assigned again for the article.
  const Json& paragraph = sent["message"]["source"]["blocks"][0];
  EXPECT_EQ(paragraph["@type"], "inputPageBlockParagraph");
  EXPECT_EQ(paragraph["text"]["text"], "a*b_c");

  // The whole article maps (title aside, which has no input form): nested lists and quotes too.
  std::vector<Json> article = fixtures::richArticleBlocks(false);
  // A title left in place would send the whole article as Markdown. Removing it shifts the rest,
  // so blocks[0] below is the article's second block.
  article.erase(article.begin());
  sent = richSendContent(*rich(article, false))->toJson();
  ASSERT_EQ(sent["message"]["source"]["@type"], "richMessageSourceBlocks");
  const Json& blocks = sent["message"]["source"]["blocks"];
  // Equal counts mean that no block was dropped or merged on the way, which the checks by position
  // rely on.
  ASSERT_EQ(blocks.size(), article.size());
  EXPECT_EQ(blocks[1]["@type"], "inputPageBlockList");
  EXPECT_EQ(blocks[1]["items"][0]["is_checked"], true);
  // The second child of a nested block is checked, so the conversion has to go below the top level
  // and past the first child.
  EXPECT_EQ(blocks[2]["blocks"][1]["@type"], "inputPageBlockParagraph");
  EXPECT_EQ(blocks[4]["@type"], "inputPageBlockDivider");
  // Encoded input blocks decode to equal objects (what TDLib reads is what was built).
  const auto again = td_api::InputMessageRichMessage::fromJson(sent);
  ASSERT_NE(again, nullptr);
  // Comparing the encoded forms covers the nested fields too: one lost in decoding would be
  // missing from the second encoding.
  EXPECT_EQ(again->toJson(), sent);

  const Json photo =
      block("pageBlockPhoto", {{"photo", nullptr}, {"caption", nullptr}, {"url", ""}, {"has_spoiler", false}});
  // One block without an input form moves the entire message to Markdown, including the paragraph
  // that could have been sent as a block.
  sent = richSendContent(
             *rich({block("pageBlockTitle", {{"title", richPlain("T_1")}}), paragraphBlock(richPlain("a*b_c")), photo},
                   false))
             ->toJson();
  EXPECT_EQ(sent["message"]["source"]["@type"], "richMessageSourceMarkdown");
  // The title becomes "# T\_1" and the paragraph "a\*b\_c" after a blank line. The photo adds
  // nothing, not even a trailing separator.
  EXPECT_EQ(sent["message"]["source"]["text"], "# T\\_1\n\na\\*b\\_c");
}

TEST(RichMarkdown, EscapingIsUndoneByRemovingTheBackslashes) {
  // The second text is a backslash and a star. It becomes three backslashes and a star, which
  // reads back correctly only because the backslash itself is escaped as well.
  for (const char* text : {"a*b_c", "\\*", "(1) [2] #3", "- x > y", "plain", "~~|`"}) {
    const QString escaped = escapeMarkdown(QString::fromUtf8(text));
    QString read;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
      if (escaped[i] == u'\\') {
        // An escaping backslash must have a character after it. Stopping here keeps the read below
        // from going past the end.
        ASSERT_LT(i + 1, escaped.size()) << text;
        // Skipping to the next character takes it as plain text even if it is a backslash, so a
        // pair gives one backslash and does not start a new escape.
        ++i;
      }
      read += escaped[i];
    }
    EXPECT_EQ(read, QString::fromUtf8(text));
  }
}

}  // namespace
}  // namespace norvel::testing
