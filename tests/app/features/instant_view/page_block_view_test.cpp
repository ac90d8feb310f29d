/*
 * Checks single blocks and rich texts without a window. JSON in TDLib's form is decoded into
 * td_api objects, laid out by PageBlockView at a chosen width, and the geometry is read back as
 * texts, boxes, icons, media, tap areas, scrollers and children placed relative to their block.
 * Laid does these steps in one go and keeps the environment, so that a case can lay the same block
 * out again after a scroll or a toggle. actionAt turns a point in the block into what a tap there
 * would do. Rich texts alone go through spanOf, which gives styled runs and links with no layout.
 */
#include "app/features/instant_view/page_block_view.h"

#include "app/core/theme.h"
#include "app/features/instant_view/rich_text_span.h"
#include "fixtures/instant_view_article.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <set>

namespace norvel::testing {
namespace {

using fixtures::paragraphBlock;
using fixtures::richPlain;
using fixtures::richTexts;
using fixtures::richWrap;
using stand_in::Json;

// The cast is checked at run time, so JSON of another type gives null, which Laid reports as a
// failed expectation.
std::shared_ptr<const td_api::PageBlock> decode(Json json) {
  return std::dynamic_pointer_cast<const td_api::PageBlock>(td_api::ConvertExtensions::toTdObject(json));
}

// The @type must name a rich text, because spanOf hands the result on without looking at it.
std::shared_ptr<const td_api::RichText> decodeText(Json json) {
  return std::dynamic_pointer_cast<const td_api::RichText>(td_api::ConvertExtensions::toTdObject(json));
}

// The decoder picks the class by @type, which is set last and so replaces one already among the
// fields. The default is an empty object, enough for blocks that carry no data.
Json block(const std::string& type, Json fields = Json::object()) {
  fields["@type"] = type;
  return fields;
}

// Built on first use and kept until the program ends, because PageEnv holds only a pointer to the
// theme.
const Theme& lightTheme() {
  static const Theme theme = buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
  return theme;
}

// One block laid out at `width` on a page of the given direction.
struct Laid {
  std::unique_ptr<PageBlockView> view;
  // Kept beside the view so that a case can call layout again with the same theme and direction.
  PageEnv env;
  Laid(Json json, double width = 400, bool rightToLeft = false) {
    auto decoded = decode(std::move(json));
    // An ASSERT returns from the function and cannot stand in a constructor, so a failed decode is
    // reported here and construction goes on.
    EXPECT_NE(decoded, nullptr);
    view = std::make_unique<PageBlockView>(decoded);
    env.theme = &lightTheme();
    env.rightToLeft = rightToLeft;
    view->layout(env, width, 1);
  }
  // Lets a case read the view through the arrow while the dot still reaches Laid itself, as in
  // table->layout(table.env, 300, 2).
  PageBlockView* operator->() const { return view.get(); }
};

// Both spans are 1, so the number of cells in a row is also the number of columns it fills.
Json cell(const std::string& text) {
  return {{"text", richPlain(text)},
          {"is_header", false},
          {"colspan", 1},
          {"rowspan", 1},
          {"align", {{"@type", "pageBlockHorizontalAlignmentLeft"}}},
          {"valign", {{"@type", "pageBlockVerticalAlignmentTop"}}},
          {"@type", "pageBlockTableCell"}};
}

// The label and the two check box flags are set apart from each other, so one helper can make
// every kind of lead the list case needs.
Json listItem(const std::string& label, bool checkbox, bool checked, const std::string& text) {
  return {{"label", label},
          {"blocks", {paragraphBlock(richPlain(text))}},
          {"has_checkbox", checkbox},
          {"is_checked", checked},
          {"value", 0},
          {"type", ""},
          {"@type", "pageBlockListItem"}};
}

// The runs of a rich text drawn in the body style.
RichSpan spanOf(Json text, SpanStyle style = SpanStyle{.size = 16}) {
  // Blue is given as the link colour only, which lets a case tell a link's run by its colour. The
  // decoded text is gone when this statement ends, so the span must not point into it.
  return richTextSpan(decodeText(std::move(text)).get(), style, SpanColours{QColor(Qt::blue)});
}

// Rows of three, one and two cells become three rows of three, with null where a cell is missing
// at the end.
TEST(PageBlockView, SquareRowsPadEveryRowToTheLongest) {
  Laid table(block("pageBlockTable",
                   {{"caption", nullptr},
                    {"cells", {{cell("a1"), cell("a2"), cell("a3")}, {cell("b1")}, {cell("c1"), cell("c2")}}},
                    {"is_bordered", false},
                    {"is_striped", false},
                    {"is_compact", false}}));
  // The static cast holds because the block was made as a pageBlockTable just above.
  const auto& source = static_cast<const td_api::PageBlockTable&>(*table->block());
  const auto rows = PageBlockView::squareRows(source.cells);
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 3u);
  EXPECT_EQ(rows[1][0], source.cells[1][0]);  // no cell moves
  EXPECT_EQ(rows[1][1], nullptr);
  EXPECT_EQ(rows[2][2], nullptr);
  // Without rows there is no longest one to pad to, so the result is empty as well.
  EXPECT_TRUE(PageBlockView::squareRows({}).empty());

  // 3 columns of lines in every row, around the table and between all cells (is_bordered is
  // false and still every line shows): 4 horizontal lines and 4 vertical ones of the full height.
  int across = 0;
  int down = 0;
  double gridHeight = 0;
  // A line is a box one pixel thick and longer than that the other way; the second condition keeps
  // a 1 by 1 box out of both counts. The tallest upright line is remembered for the check below.
  for (const auto& box : table->boxes()) {
    if (box.rect.height() == 1 && box.rect.width() > 1) ++across;
    if (box.rect.width() == 1 && box.rect.height() > 1) {
      ++down;
      gridHeight = std::max(gridHeight, box.rect.height());
    }
  }
  EXPECT_EQ(across, 4);
  EXPECT_EQ(down, 4);
  // A second pass, as the full height is known only after the first. An upright line that stopped
  // beside a row of padded cells would fail here.
  for (const auto& box : table->boxes()) {
    if (box.rect.width() == 1) {
      EXPECT_DOUBLE_EQ(box.rect.height(), gridHeight);
    }
  }
  // Six texts, each in its own column, none wrapped.
  ASSERT_EQ(table->texts().size(), 6u);
  for (const auto& text : table->texts()) EXPECT_EQ(text.paragraph.lineCount(), 1);
  EXPECT_LT(table->texts()[0].at.x(), table->texts()[1].at.x());
  // Texts come row by row: a1, a2 and a3 have the indexes 0 to 2, which makes index 3 the b1 cell.
  // Padded cells add no text.
  EXPECT_DOUBLE_EQ(table->texts()[0].at.x(), table->texts()[3].at.x());  // b1 under a1
}

// The headings are together wider than the 360 of the block, so the table keeps its natural width
// in contentWidth and shows a 360 wide part of it. scrollSideways moves that part and tells
// whether the offset changed.
TEST(PageBlockView, AWideTableScrollsSidewaysInsteadOfWrapping) {
  std::vector<Json> row;
  for (int c = 0; c < 6; ++c) row.push_back(cell("a long heading of column " + std::to_string(c)));
  Laid table(block("pageBlockTable", {{"caption", richPlain("Timetable")},
                                      {"cells", {row, row}},
                                      {"is_bordered", true},
                                      {"is_striped", false},
                                      {"is_compact", false}}),
             360);
  ASSERT_EQ(table->scrollers().size(), 1u);
  const auto& scroller = table->scrollers()[0];
  EXPECT_GT(scroller.contentWidth, 360);
  EXPECT_DOUBLE_EQ(scroller.viewport.width(), 360);
  // The scroller to move is found by the point, so it has to lie inside the viewport.
  const QPointF inside = scroller.viewport.center();
  EXPECT_FALSE(table->scrollSideways(inside, -50));  // already at the start
  // The step goes far past the end: the offset stops at the limit and the call still counts as a
  // move.
  EXPECT_TRUE(table->scrollSideways(inside, 10'000));
  EXPECT_DOUBLE_EQ(table->scrollOffset(0), scroller.contentWidth - 360);  // up to the end, no further
  // The offset survives a layout at another width while it still scrolls.
  table->layout(table.env, 300, 2);
  // The upper limit is now contentWidth less 300. The next check rules out a layout that keeps
  // within the limit by going back to 0.
  EXPECT_LE(table->scrollOffset(0), table->scrollers()[0].contentWidth - 300);
  EXPECT_GT(table->scrollOffset(0), 0);
}

// A check box comes first, then a label, and the bullet is left for items that have neither.
TEST(PageBlockView, ListLeadsWithTheCheckBoxTheLabelOrABullet) {
  Laid list(block("pageBlockList", {{"items",
                                     {listItem("", true, false, "open"), listItem("", true, true, "ticked"),
                                      listItem("", false, false, "bullet"), listItem("3.", false, false, "label")}}}));
  // Check boxes are drawn as icons, labels and bullets as texts, so the four items split into two
  // icons and two texts.
  ASSERT_EQ(list->icons().size(), 2u);
  EXPECT_EQ(list->icons()[0].glyph, PageBlockView::kCheckBoxBlankGlyph);  // unticked: an empty box, no label
  EXPECT_EQ(list->icons()[1].glyph, PageBlockView::kCheckBoxGlyph);
  EXPECT_EQ(list->icons()[0].rect.width(), 18);
  QStringList leads;
  for (const auto& text : list->texts()) leads << text.paragraph.span().text;
  EXPECT_EQ(leads, (QStringList{QStringLiteral("•"), QStringLiteral("3.")}));
  // The contents stand beside the 28 wide leading column.
  ASSERT_EQ(list->children().size(), 4u);
  for (const auto& child : list->children()) EXPECT_DOUBLE_EQ(child.at.x(), 28);
  // Right to left the leading column is on the right and the contents start at the left edge.
  Laid rtl(block("pageBlockList", {{"items", {listItem("", false, false, "x")}}}), 400, true);
  EXPECT_DOUBLE_EQ(rtl->children()[0].at.x(), 0);
  // 400 less 28 is 372, so the bullet starts inside the rightmost 28 pixels.
  EXPECT_GE(rtl->texts()[0].at.x(), 400 - 28);
}

TEST(PageBlockView, MediaBoxesKeepThePhotoShapeAndVideosGetSixteenByNine) {
  // A portrait file of 1080 by 1920 with a shape of its own of 0.5625, which makes it plain that
  // the box does not take its shape from the video.
  const Json video = {{"duration", 10},
                      {"width", 1080},
                      {"height", 1920},
                      {"file_name", "v.mp4"},
                      {"mime_type", "video/mp4"},
                      {"has_stickers", false},
                      {"supports_streaming", true},
                      {"minithumbnail", nullptr},
                      {"thumbnail", nullptr},
                      {"video", stand_in::file({.id = 5, .size = 10})},
                      {"@type", "video"}};
  // aspect is width divided by height, and tap is the kind of action expected in the middle of the
  // box.
  struct Case {
    const char* name;
    Json block;
    double aspect;
    bool play;
    PageAction::Kind tap;
  } cases[] = {
      {"a portrait video still gets 16:9, the play icon and the player",
       block("pageBlockVideo", {{"video", video},
                                {"caption", nullptr},
                                {"need_autoplay", false},
                                {"is_looped", false},
                                {"has_spoiler", false}}),
       16.0 / 9.0, true, PageAction::Kind::OpenVideo},
      {"a photo keeps the shape of the size picked for 800",
       block("pageBlockPhoto",
             {{"photo", fixtures::photoJson(6, 1600, 800)}, {"caption", nullptr}, {"url", ""}, {"has_spoiler", false}}),
       2.0, false, PageAction::Kind::OpenPhoto},
      {"a photo without sizes is a 16:9 box that does not react",
       block("pageBlockPhoto",
             {{"photo",
               {{"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array()}, {"@type", "photo"}}},
              {"caption", {{"text", richPlain("c")}, {"credit", nullptr}, {"@type", "pageBlockCaption"}}},
              {"url", ""},
              {"has_spoiler", false}}),
       16.0 / 9.0, false, PageAction::Kind::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid(c.block, 320);
    ASSERT_EQ(laid->media().size(), 1u);
    const auto& media = laid->media()[0];
    // At a width of 320 the expected heights are 180 for 16:9 and 160 for the 1600 by 800 photo.
    // The ratio is compared with some room, in case the height is rounded.
    EXPECT_NEAR(media.rect.width() / media.rect.height(), c.aspect, 0.01);
    EXPECT_DOUBLE_EQ(media.rect.width(), 320);
    EXPECT_EQ(media.play, c.play);
    const PageAction tap = laid->actionAt(media.rect.center());
    EXPECT_EQ(tap.kind, c.tap);
    if (c.tap == PageAction::Kind::OpenVideo) {
      // 5 is the id given to the video's file above, so the action carries the file that is to be
      // played.
      EXPECT_EQ(tap.file->id, 5);
    }
  }
  // The photo's caption sits under its box.
  Laid captioned(cases[2].block, 320);
  ASSERT_EQ(captioned->texts().size(), 1u);
  EXPECT_GE(captioned->texts()[0].at.y(), captioned->media()[0].rect.bottom() + 6);
}

TEST(PageBlockView, MapsShowFiveDecimalsAndLinkTheShortestNumbers) {
  // No size and no caption, so the coordinates are the only data that differ between the cases.
  const auto mapBlock = [](double lat, double lon) {
    return block(
        "pageBlockMap",
        {{"location", {{"latitude", lat}, {"longitude", lon}, {"horizontal_accuracy", 0.0}, {"@type", "location"}}},
         {"zoom", 15},
         {"width", 0},
         {"height", 0},
         {"caption", nullptr}});
  };
  // title is what the reader sees, mlat and mlon what the link carries. 39.654810000000005 is
  // shown rounded to 39.65481, while the link keeps all 17 digits, since fewer would read back as
  // another number. 10.5 goes the other way: padded to 10.50000 in the title, left short in the
  // link.
  struct Case {
    double lat, lon;
    const char* title;
    const char* mlat;
    const char* mlon;
  } cases[] = {{10.5, 20.25, "10.50000, 20.25000", "10.5", "20.25"},
               {0.1, -73.9857, "0.10000, -73.98570", "0.1", "-73.9857"},
               {39.654810000000005, 66.97597, "39.65481, 66.97597", "39.654810000000005", "66.97597"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Laid map(mapBlock(c.lat, c.lon));
    ASSERT_FALSE(map->texts().empty());
    EXPECT_EQ(map->texts()[0].paragraph.span().text, QString::fromLatin1(c.title));
    const PageAction tap = map->actionAt(map->hits()[0].rect.center());
    ASSERT_EQ(tap.kind, PageAction::Kind::OpenLink);
    const QUrl link(tap.address);
    EXPECT_EQ(link.scheme(), QStringLiteral("https"));
    EXPECT_EQ(link.path(), QStringLiteral("/"));
    // The query is compared as a whole, so a further parameter or another order fails as well.
    EXPECT_EQ(link.query(), QStringLiteral("mlat=%1&mlon=%2").arg(QLatin1String(c.mlat), QLatin1String(c.mlon)));
    EXPECT_EQ(QUrlQuery(link).queryItemValue(QStringLiteral("mlat")).toDouble(), c.lat);  // reads back exactly
  }
}

// The title's size is 26, and 26 times 0.75 gives the 19.5 expected of the subscript. Only the
// size changes; the weight of 700 is carried over from the title.
TEST(PageBlockView, SubscriptInATitleIsThreeQuartersOfItsSize) {
  Laid title(block("pageBlockTitle",
                   {{"title", richTexts({richPlain("CO"), richWrap("richTextSubscript", richPlain("2"))})}}));
  ASSERT_EQ(title->texts().size(), 1u);
  const RichSpan& span = title->texts()[0].paragraph.span();
  ASSERT_EQ(span.runs.size(), 2u);
  EXPECT_EQ(span.runs[0].style.size, 26);
  EXPECT_EQ(span.runs[0].style.weight, 700);
  EXPECT_EQ(span.runs[1].style.size, 19.5);
  EXPECT_EQ(span.runs[1].style.weight, 700);  // the rest of the title's style stays
  // The laid-out font follows the run: 19.5 logical pixels.
  const auto formats = title->texts()[0].paragraph.textLayout()->formats();
  // One format for each run, in the same order, so index 1 is the subscript.
  ASSERT_EQ(formats.size(), 2);
  // This 0.75 is not the subscript's factor but the step from pixels to points, 72 to the inch
  // against 96: 19.5 pixels are 14.625 points.
  EXPECT_DOUBLE_EQ(formats[1].format.font().pointSizeF(), 19.5 * 0.75);
  // Without a size of its own the base is 16.
  EXPECT_EQ(spanOf(richWrap("richTextSuperscript", richPlain("x")), SpanStyle{}).runs[0].style.size, 12);
}

// Kinds with a null address give their text and no link at all, and anchors and formulas give an
// empty text. Only the web address, the phone number and the e-mail address become links here.
TEST(RichTextSpan, EveryKindShowsTheTextAUserReadsThere) {
  struct Case {
    const char* name;
    Json text;
    const char* shown;
    const char* address;  // of the one link, or null for none
  } cases[] = {
      {"hashtag", richWrap("richTextHashtag", richPlain("#Samarkand"), {{"hashtag", "#Samarkand"}}), "#Samarkand",
       nullptr},
      {"mention", richWrap("richTextMention", richPlain("@guide"), {{"username", "guide"}}), "@guide", nullptr},
      {"mention name", richWrap("richTextMentionName", richPlain("Anvar"), {{"user_id", 7}}), "Anvar", nullptr},
      {"cashtag", richWrap("richTextCashtag", richPlain("$UZS"), {{"cashtag", "$UZS"}}), "$UZS", nullptr},
      {"bot command", richWrap("richTextBotCommand", richPlain("/start"), {{"bot_command", "/start"}}), "/start",
       nullptr},
      {"bank card", richWrap("richTextBankCardNumber", richPlain("4111 1111"), {{"bank_card_number", "41111111"}}),
       "4111 1111", nullptr},
      {"date", richWrap("richTextDateTime", richPlain("16 Dec"), {{"unix_time", 1}, {"formatting_type", nullptr}}),
       "16 Dec", nullptr},
      {"TON address", richWrap("richTextTonAddress", richPlain("UQAb"), {{"address", "UQAb"}}), "UQAb", nullptr},
      {"reference link", richWrap("richTextReferenceLink", richPlain("[1]"), {{"reference_name", "1"}, {"url", ""}}),
       "[1]", nullptr},
      {"custom emoji: its fallback",
       {{"custom_emoji_id", "5"}, {"alternative_text", "🕌"}, {"@type", "richTextCustomEmoji"}},
       "🕌",
       nullptr},
      {"spoiler: shown plainly", richWrap("richTextSpoiler", richPlain("secret")), "secret", nullptr},
      {"anchor: nothing", {{"name", "a"}, {"@type", "richTextAnchor"}}, "", nullptr},
      {"formula: nothing", {{"expression", "x^2"}, {"@type", "richTextMathematicalExpression"}}, "", nullptr},
      {"url", richWrap("richTextUrl", richPlain("site"), {{"url", "https://site.uz/"}, {"is_cached", false}}), "site",
       "https://site.uz/"},
      {"phone: a tel address of the number alone",
       richWrap("richTextPhoneNumber", richPlain("call"), {{"phone_number", "+998 71?x=1#frag"}}), "call",
       "tel:+998%2071%3Fx=1%23frag"},
      {"e-mail: a mailto address of the address alone",
       richWrap("richTextEmailAddress", richPlain("mail"), {{"email_address", "a@b.uz?cc=evil@x.uz"}}), "mail",
       "mailto:a@b.uz%3Fcc=evil@x.uz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RichSpan span = spanOf(c.text);
    // Read as UTF-8 because the custom emoji's fallback is not plain ASCII.
    EXPECT_EQ(span.text, QString::fromUtf8(c.shown));
    if (c.address == nullptr) {
      EXPECT_TRUE(span.links.empty());
    } else {
      ASSERT_EQ(span.links.size(), 1u);
      EXPECT_EQ(span.links[0].address, QString::fromLatin1(c.address));
      // The question mark is written as %3F and the hash as %23, so the whole phone number or
      // e-mail address stays in the path. Left as it is, the text after the question mark would be
      // read as a cc field of the mail.
      EXPECT_EQ(QUrl(span.links[0].address).query(), QString());  // nothing of the text became a query
      // The link keeps its visible text, which the screen passes to the router together with the
      // address.
      EXPECT_EQ(span.links[0].shownText, QString::fromUtf8(c.shown));
    }
  }
}

// Styles are nested both ways round: a link inside bold, and italic inside a link. Each pair has
// to melt into a single run that carries both.
TEST(RichTextSpan, StylesNestAndLinksTakeTheLinkColour) {
  const RichSpan span =
      spanOf(richTexts({richWrap("richTextBold", richWrap("richTextUrl", richPlain("bold link"),
                                                          {{"url", "https://a.uz"}, {"is_cached", false}})),
                        richWrap("richTextUrl", richWrap("richTextItalic", richPlain(" italic link")),
                                 {{"url", "https://b.uz"}, {"is_cached", false}}),
                        richPlain(" plain"),
                        richWrap("richTextAnchorLink", richPlain(" anchor"), {{"anchor_name", "x"}, {"url", ""}})}));
  // Four elements give four runs, as a nested wrap adds to the style of its run and starts no new
  // one.
  ASSERT_EQ(span.runs.size(), 4u);
  EXPECT_EQ(span.runs[0].style.weight, 700);
  EXPECT_EQ(span.runs[0].style.colour, QColor(Qt::blue));
  EXPECT_TRUE(span.runs[1].style.italic);
  EXPECT_EQ(span.runs[1].style.colour, QColor(Qt::blue));
  EXPECT_NE(span.runs[2].style.colour, QColor(Qt::blue));  // the elements of richTexts keep the given style
  EXPECT_EQ(span.runs[3].style.colour, QColor(Qt::blue));  // an anchor link looks like a link...
  // The anchor link is counted among the links although it leads nowhere, so there are three and
  // not two.
  ASSERT_EQ(span.links.size(), 3u);
  EXPECT_FALSE(span.links[2].tappable());  // ...and does nothing
}

// The same Hebrew quote is laid out on a page of each direction. Only the text changes sides; the
// border and the indent of the contents stay where they are.
TEST(PageBlockView, RightToLeftQuoteStartsFromTheRightWithItsBorderLeft) {
  const Json quote =
      block("pageBlockBlockQuote", {{"blocks", {paragraphBlock(richPlain("שלום עולם"))}}, {"credit", nullptr}});
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    Laid laid(quote, 400, rtl);
    ASSERT_EQ(laid->boxes().size(), 1u);
    EXPECT_DOUBLE_EQ(laid->boxes()[0].rect.left(), 0);  // the border stays left
    EXPECT_DOUBLE_EQ(laid->boxes()[0].rect.width(), 3);
    ASSERT_EQ(laid->children().size(), 1u);
    // The contents start at 12 in both directions, which leaves 9 pixels after the border of 3.
    EXPECT_DOUBLE_EQ(laid->children()[0].at.x(), 12);
    const PageBlockView& paragraph = *laid->children()[0].view;
    ASSERT_EQ(paragraph.texts().size(), 1u);
    const QTextLine line = paragraph.texts()[0].paragraph.textLayout()->lineAt(0);
    // The paragraph gets the 388 pixels beside the indent, and its lines are measured from its own
    // left edge, not from the quote's.
    const double inner = 400 - 12;
    if (rtl) {
      // naturalTextRect covers just the glyphs, so its edge tells where the text really stands;
      // the rectangle of the line itself spans the full width in either direction.
      EXPECT_NEAR(line.naturalTextRect().right(), inner, 1);  // from the right
    } else {
      // Hebrew text still stands at the left here: the side is decided by the page, not by the
      // script.
      EXPECT_NEAR(line.naturalTextRect().left(), 0, 1);
    }
  }
}

// is_open gives only the first state. After that the view keeps its own, which a tap switches and
// a new layout leaves alone.
TEST(PageBlockView, DetailsStartAsTheyComeAndKeepAToggle) {
  const auto details = [](bool open) {
    return block("pageBlockDetails",
                 {{"header", richPlain("More")}, {"blocks", {paragraphBlock(richPlain("inside"))}}, {"is_open", open}});
  };
  Laid closed(details(false));
  EXPECT_EQ(closed->shownTexts(), QStringList{QStringLiteral("More")});
  const PageAction tap = closed->actionAt(closed->hits()[0].rect.center());
  ASSERT_EQ(tap.kind, PageAction::Kind::Toggle);
  // The action carries the block it belongs to, so whoever handles the tap can switch it without
  // looking it up.
  tap.details->toggle();
  // Read after the toggle and still the closed height, because toggling lays nothing out. The
  // growth shows after the next layout.
  const double before = closed->height();
  closed->layout(closed.env, 400, 1);
  // The decoded block still says is_open is false, so this also shows that a layout does not go
  // back to it.
  EXPECT_EQ(closed->shownTexts(), (QStringList{QStringLiteral("More"), QStringLiteral("inside")}));
  EXPECT_GT(closed->height(), before);
  Laid open(details(true));
  EXPECT_TRUE(open->expanded());
  EXPECT_EQ(open->shownTexts().size(), 2);
}

// The divider is here as the counterpart: it has no text either, yet it must take room, while the
// other two must come out at exactly 0.
TEST(PageBlockView, BlocksThePageCannotShowTakeNoRoom) {
  for (const char* type : {"pageBlockAnchor", "pageBlockUnsupported", "pageBlockDivider"}) {
    SCOPED_TRACE(type);
    Json json = block(type);
    // The anchor gets its name field; the other two are built from the type alone.
    if (std::string(type) == "pageBlockAnchor") json["name"] = "a";
    Laid laid(json);
    if (std::string(type) == "pageBlockDivider") {
      EXPECT_GT(laid->height(), 28);  // 14 above and below its line
    } else {
      EXPECT_EQ(laid->height(), 0);
    }
  }
  // An embedded block with no address, poster or caption offers nothing to read and nothing to
  // tap.
  Laid empty(block("pageBlockEmbedded", {{"url", ""},
                                         {"html", ""},
                                         {"poster_photo", nullptr},
                                         {"width", 0},
                                         {"height", 0},
                                         {"caption", nullptr},
                                         {"is_full_width", false},
                                         {"allow_scrolling", false}}));
  EXPECT_TRUE(empty->texts().empty());
  EXPECT_TRUE(empty->hits().empty());
}

TEST(PageBlockView, ChatLinksAndEmbeddedPagesOpenTheirAddresses) {
  struct Case {
    const char* name;
    Json block;
    const char* shown;
    const char* address;
  } cases[] = {
      {"chat link",
       block("pageBlockChatLink",
             {{"title", "Travellers"}, {"photo", nullptr}, {"accent_color_id", 0}, {"username", "samarkand_travel"}}),
       "@samarkand_travel", "https://t.me/samarkand_travel"},
      {"chat link without a username",
       block("pageBlockChatLink", {{"title", "T"}, {"photo", nullptr}, {"accent_color_id", 0}, {"username", ""}}), "@",
       "https://t.me/"},
      {"embedded page",
       block("pageBlockEmbedded", {{"url", "https://www.youtube.com/watch?v=1"},
                                   {"html", ""},
                                   {"poster_photo", nullptr},
                                   {"width", 0},
                                   {"height", 0},
                                   {"caption", nullptr},
                                   {"is_full_width", false},
                                   {"allow_scrolling", false}}),
       "www.youtube.com", "https://www.youtube.com/watch?v=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Laid laid(c.block);
    EXPECT_TRUE(laid->shownTexts().contains(QString::fromLatin1(c.shown)));
    // Stops the case here, since back() must not be called on an empty list.
    ASSERT_FALSE(laid->hits().empty());
    const PageAction tap = laid->actionAt(laid->hits().back().rect.center());
    EXPECT_EQ(tap.kind, PageAction::Kind::OpenLink);
    EXPECT_EQ(tap.address, QString::fromLatin1(c.address));
  }
  // Text without a host comes back whole, so the label does not end up empty.
  EXPECT_EQ(embeddedHostLabel(QStringLiteral("not an address")), QStringLiteral("not an address"));
}

TEST(PageBlockView, RelatedArticlesOpenAnInstantViewWithTheirTitleAsItCame) {
  Laid related(block("pageBlockRelatedArticles", {{"header", richPlain("Read also")},
                                                  {"articles",
                                                   {{{"url", "https://telegra.ph/Khiva"},
                                                     {"title", ""},
                                                     {"description", ""},
                                                     {"photo", nullptr},
                                                     {"author", ""},
                                                     {"publish_date", 0},
                                                     {"@type", "pageBlockRelatedArticle"}}}}}));
  EXPECT_TRUE(related->shownTexts().contains(QStringLiteral("https://telegra.ph/Khiva")));  // the url stands in
  // The header has no tap area of its own, so the first area is already the article.
  const PageAction tap = related->actionAt(related->hits()[0].rect.center());
  ASSERT_EQ(tap.kind, PageAction::Kind::OpenInstantView);
  EXPECT_EQ(tap.address, QStringLiteral("https://telegra.ph/Khiva"));
  // The address stands in for the title on the page only. The action keeps the title empty, which
  // lets the screen it opens fall back to the host.
  EXPECT_TRUE(tap.title.isEmpty());
}

// Every block of the fixture article lays out at both widths, within the width (but for what
// scrolls sideways).
TEST(PageBlockView, TheFixtureArticleLaysOutInsideItsWidth) {
  const auto page = std::dynamic_pointer_cast<const td_api::WebPageInstantView>(
      td_api::ConvertExtensions::toTdObject(fixtures::instantViewArticle("")));
  ASSERT_NE(page, nullptr);
  std::set<std::int32_t> kinds;
  for (const auto& b : page->blocks) kinds.insert(b->getId());
  // Guards the fixture: the loop below covers only the kinds found in the article, and one that
  // dropped out of it would go unnoticed without this count. The set counts a kind once, however
  // many blocks have it.
  EXPECT_EQ(kinds.size(), 36u);  // every kind of block
  PageEnv env;
  env.theme = &lightTheme();
  for (const auto& b : page->blocks) {
    // One view is laid out at both widths in turn, so anything left over from the narrow layout
    // would show in the wide one.
    PageBlockView view(b);
    for (const double width : {328.0, 1248.0}) {
      view.layout(env, width, width == 328 ? 1 : 2);
      for (const auto& text : view.texts()) {
        // An index of 0 or more names the scroller the text moves with, and such a text may be
        // wider than the page. A negative one means it stands still.
        if (text.scroller >= 0) continue;
        // One pixel of room, as widths of text are fractions.
        EXPECT_LE(text.at.x() + text.paragraph.naturalWidth(), width + 1) << text.paragraph.span().text.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
