#include "app/widgets/sticker_thumb.h"

#include "app/core/tdlib/td_client.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/td_image.h"
#include "tdlib_ex/td_api.h"
#include "views_account.h"
#include "widget_fixture.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvel::testing {
namespace {

namespace si = stand_in;

// A path element as a plain value. The defaulted comparison is exact on the doubles, with no
// tolerance, so expected coordinates must be precisely what the parser computes.
struct Element {
  QPainterPath::ElementType type;
  double x;
  double y;
  friend bool operator==(const Element&, const Element&) = default;
};

// Flattens a path into its stored elements, so a test sees every point and its kind, including the
// line that closing a subpath adds.
std::vector<Element> elementsOf(const QPainterPath& path) {
  std::vector<Element> out;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    out.push_back({e.type, e.x, e.y});
  }
  return out;
}

// Qt stores a cubic as three elements: the first control point as Curve, then the second control
// point and the end point, both as Data.
constexpr auto Move = QPainterPath::MoveToElement;
constexpr auto Line = QPainterPath::LineToElement;
constexpr auto Curve = QPainterPath::CurveToElement;
constexpr auto Data = QPainterPath::CurveToDataElement;

// All three pairs of a relative curve count from the point where the curve starts: after M10 10,
// "c0 10 10 10 10 0" gives (10, 20), (20, 20) and (20, 10). In the last row the points add up to
// 1e127, then 2e127; the next would be 1.1e128, which is refused, while the two before it are
// kept.
TEST(SvgPath, CommandsAbsoluteAndRelative) {
  const struct {
    const char* text;
    std::vector<Element> expected;
  } cases[] = {
      {"M10 20L30 40", {{Move, 10, 20}, {Line, 30, 40}}},
      // Pairs after a move draw lines, relative after a relative move.
      {"m10 20 5 5", {{Move, 10, 20}, {Line, 15, 25}}},
      {"M10 10c0 10 10 10 10 0", {{Move, 10, 10}, {Curve, 10, 20}, {Data, 20, 20}, {Data, 20, 10}}},
      // After a close the current point is the subpath's start again.
      {"M10 10L20 10L20 20z m5 5L30 30",
       {{Move, 10, 10}, {Line, 20, 10}, {Line, 20, 20}, {Line, 10, 10}, {Move, 15, 15}, {Line, 30, 30}}},
      // Commas, plus signs and exponents; an upper-case exponent letter is no part of a number.
      {"M1e2,-.5 L+3,4", {{Move, 100, -0.5}, {Line, 3, 4}}},
      // Numbers of an unknown command go to the current one.
      {"M0 0H5 6", {{Move, 0, 0}, {Line, 5, 6}}},
      {"", {}},
      // Running out of numbers ends the path where it stands.
      {"M10", {}},
      {"M1 2L3", {{Move, 1, 2}}},
      // A stray number after a close is no command: the text ends there, even when a command
      // follows, and it does not loop.
      {"M1 2L3 4z 5 6", {{Move, 1, 2}, {Line, 3, 4}, {Line, 1, 2}}},
      {"M0 0L1 1Z 5 5", {{Move, 0, 0}, {Line, 1, 1}, {Line, 0, 0}}},
      {"M1 2L3 4z 5 6 L7 8", {{Move, 1, 2}, {Line, 3, 4}, {Line, 1, 2}}},
      // A number beyond any double, or beyond what a path holds, ends the text before it; so
      // does a relative point that adds up past that.
      {"M1e999 0", {}},
      {"M1 2L1e999 5L6 7", {{Move, 1, 2}}},
      {"M1e200 0", {}},
      {"m1e127 0 1e127 0 9e127 0", {{Move, 1e127, 0}, {Line, 2e127, 0}}},
  };
  // The path text is printed with a failure to tell which row broke, and the remaining rows still
  // run.
  for (const auto& c : cases) {
    EXPECT_EQ(elementsOf(parseSvgPath(c.text)), c.expected) << c.text;
  }
}

si::Json point(double x, double y) { return {{"@type", "point"}, {"x", x}, {"y", y}}; }

// The commands carry no start point, so it comes from the last one: the line ends at (0, 0), and
// that is where the curve begins. The contour is then already closed and gains no further line,
// which leaves five elements. The second contour has no commands and adds nothing, not even a
// move.
TEST(VectorOutline, EachContourStartsWhereItsLastCommandEndsAndIsClosed) {
  const si::Json json = {{"@type", "outline"},
                         {"paths",
                          {{{"@type", "closedVectorPath"},
                            {"commands",
                             {{{"@type", "vectorPathCommandCubicBezierCurve"},
                               {"start_control_point", point(0, 10)},
                               {"end_control_point", point(10, 10)},
                               {"end_point", point(10, 0)}},
                              {{"@type", "vectorPathCommandLine"}, {"end_point", point(0, 0)}}}}},
                           {{"@type", "closedVectorPath"}, {"commands", si::Json::array()}}}}};
  const auto outline = td_api::Outline::fromJson(json);
  ASSERT_TRUE(outline);
  const QPainterPath path = outlinePath(*outline);
  EXPECT_EQ(elementsOf(path),
            (std::vector<Element>{{Move, 0, 0}, {Curve, 0, 10}, {Data, 10, 10}, {Data, 10, 0}, {Line, 0, 0}}));
  // With winding fill, overlapping contours that run the same way stay filled where they overlap;
  // the odd-even rule would cut a hole there.
  EXPECT_EQ(path.fillRule(), Qt::WindingFill);
}

// The thumbnail's file id is always one above the sticker's, 71 beside 70, so a test can tell from
// the id which file was picked. A null thumbnailFormat leaves the thumbnail null.
si::Json sticker(const char* format, const char* thumbnailFormat, std::int32_t fileId = 70) {
  si::Json json = {{"@type", "sticker"},
                   {"id", "7"},
                   {"set_id", "0"},
                   {"width", 512},
                   {"height", 512},
                   {"emoji", "\xF0\x9F\x98\x80"},
                   {"format", {{"@type", format}}},
                   {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
                   {"thumbnail", nullptr},
                   {"sticker", si::file({.id = fileId})}};
  if (thumbnailFormat != nullptr) {
    json["thumbnail"] = {{"@type", "thumbnail"},
                         {"format", {{"@type", thumbnailFormat}}},
                         {"width", 128},
                         {"height", 128},
                         {"file", si::file({.id = fileId + 1})}};
  }
  return json;
}

// A failed parse is reported with its JSON, but the function still returns, with a null pointer.
// Callers dereference the result at once, so JSON passed here must parse.
std::shared_ptr<const td_api::Sticker> stickerOf(const si::Json& json) {
  auto parsed = td_api::Sticker::fromJson(json);
  EXPECT_TRUE(parsed) << json.dump();
  return parsed;
}

// A webp sticker is a still image, so its own file wins even over a thumbnail. For the animated
// formats only a webp or jpeg thumbnail will do; a thumbnail that is itself tgs or webm counts as
// none.
TEST(StickerThumbFile, WebpShowsItselfAnimatedOnesAStillThumbnailOrNothing) {
  const struct {
    const char* format;
    const char* thumbnail;
    int fileId;  // 70 the sticker, 71 its thumbnail, 0 none
  } cases[] = {
      {"stickerFormatWebp", "thumbnailFormatJpeg", 70},
      {"stickerFormatWebp", nullptr, 70},
      {"stickerFormatTgs", "thumbnailFormatWebp", 71},
      {"stickerFormatWebm", "thumbnailFormatJpeg", 71},
      {"stickerFormatTgs", "thumbnailFormatTgs", 0},
      {"stickerFormatWebm", "thumbnailFormatWebm", 0},
      {"stickerFormatTgs", nullptr, 0},
  };
  for (const auto& c : cases) {
    const auto s = stickerOf(sticker(c.format, c.thumbnail));
    // No file at all is a valid result and is compared as 0, an id the table uses for nothing
    // else.
    const auto file = stickerThumbFile(*s);
    EXPECT_EQ(file ? file->id : 0, c.fileId) << c.format << " " << (c.thumbnail ? c.thumbnail : "none");
  }
}

// With no layout to bound it the thumbnail takes 64 × 64. The refused request leaves no path to
// draw, yet the outline widget exists and follows the size.
TEST(StickerThumb, WithoutAStillPictureTheOutlineFillsTheShorterSide) {
  ViewsAccount f;
  f.window->show();
  f.td.standIn().on("getStickerOutlineSvgPath").fail(400, "STICKER_INVALID");
  StickerThumb unbounded(*f.container, stickerOf(sticker("stickerFormatTgs", "thumbnailFormatTgs")), f.window.get());
  unbounded.show();
  EXPECT_EQ(unbounded.size(), QSize(64, 64));
  ASSERT_TRUE(unbounded.outline());
  EXPECT_EQ(unbounded.outline()->size(), QSize(64, 64));
  EXPECT_EQ(unbounded.picture(), nullptr);
  // The side is the smaller of 40 and 300, and the square is centred in the rest: (300 - 40) / 2
  // puts it 130 down.
  unbounded.resize(40, 300);
  EXPECT_EQ(unbounded.outline()->size(), QSize(40, 40));
  EXPECT_EQ(unbounded.outline()->pos(), QPoint(0, 130));

  StickerThumb webp(*f.container, stickerOf(sticker("stickerFormatWebp", nullptr)), f.window.get());
  webp.show();
  ASSERT_TRUE(webp.picture());
  EXPECT_EQ(webp.outline(), nullptr);
  // Unlike the outline, the picture widget gets the whole 80 × 50 area and is not cut to a square.
  webp.resize(80, 50);
  EXPECT_EQ(webp.picture()->size(), QSize(80, 50));
}

// In a column 40 wide with room to grow the thumbnail is 40 × 40; a still thumbnail of an
// animated sticker is drawn, never the animated file.
TEST(StickerThumb, TakesTheWidthOfItsColumnAsItsSide) {
  ViewsAccount f;
  f.td.standIn().on("getStickerOutlineSvgPath").fail(400, "STICKER_INVALID");
  // Declared after the fixture, so it is destroyed first and leaves its parent window before that
  // window goes.
  QWidget column(f.window.get());
  auto* layout = new QVBoxLayout(&column);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* thumb = new StickerThumb(*f.container, stickerOf(sticker("stickerFormatTgs", nullptr)), &column);
  layout->addWidget(thumb);
  // The stretch takes up the remaining 360 of the column's 400, so the thumbnail's height is the
  // one it asks for and not the whole column.
  layout->addStretch(1);
  column.setFixedSize(40, 400);
  // A layout lays its widgets out once it is shown in a shown window.
  f.window->show();
  column.show();
  spinEvents();
  EXPECT_EQ(thumb->size(), QSize(40, 40));
  ASSERT_TRUE(thumb->outline());
  EXPECT_EQ(thumb->outline()->size(), QSize(40, 40));

  // Never shown or resized: the choice between picture and outline is already made when the
  // constructor returns.
  StickerThumb still(*f.container, stickerOf(sticker("stickerFormatTgs", "thumbnailFormatWebp")), f.window.get());
  ASSERT_TRUE(still.picture());
  EXPECT_EQ(still.outline(), nullptr);
}

// Both placeholders use file 90 at different sides, and one answer must serve both. The path text
// gives four elements: the move, two lines and the line that closes it.
TEST(StickerOutline, OneRequestPerFileAndTheEmojiUntilAnOutlineArrives) {
  ViewsAccount f;
  const auto s = stickerOf(sticker("stickerFormatTgs", nullptr, 90));
  f.td.standIn().on("getStickerOutlineSvgPath").answer({{"@type", "text"}, {"text", "M0 0L512 0L512 512z"}});
  StickerOutlinePlaceholder first(*f.container, s, 100, true, f.window.get());
  StickerOutlinePlaceholder second(*f.container, s, 40, true, f.window.get());
  // Checked before any event runs: even with an answer prepared, a new placeholder has no path yet
  // and offers the emoji.
  EXPECT_TRUE(first.path().isEmpty());
  EXPECT_EQ(first.emoji(), QString::fromUtf8("\xF0\x9F\x98\x80"));
  test::StandInAccounts::settle();
  spinEvents();
  const auto sent = f.td.standIn().requests(f.account->client().clientId(), "getStickerOutlineSvgPath");
  // Stops the test here on a wrong count, since the lines below index the first request.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["sticker_file_id"], 90);
  EXPECT_EQ(sent[0].request["for_animated_emoji"], false);
  EXPECT_EQ(first.path().elementCount(), 4);
  EXPECT_EQ(second.path().elementCount(), 4);
  EXPECT_EQ(first.size(), QSize(100, 100));
}

// The empty answer is a text object, the kind the SVG request receives, so the vector request is
// tried with a refusal alone.
TEST(StickerOutline, ARefusalOrAnEmptyTextLeavesTheEmoji) {
  const struct {
    bool fail;
    bool svg;
  } cases[] = {{true, true}, {false, true}, {true, false}};
  for (const auto& c : cases) {
    // A new account for each row keeps the prepared answers and the request count of one row out
    // of the next.
    ViewsAccount f;
    const char* request = c.svg ? "getStickerOutlineSvgPath" : "getStickerOutline";
    if (c.fail) {
      f.td.standIn().on(request).fail(400, "STICKER_INVALID");
    } else {
      f.td.standIn().on(request).answer({{"@type", "text"}, {"text", ""}});
    }
    StickerOutlinePlaceholder placeholder(*f.container, stickerOf(sticker("stickerFormatTgs", nullptr)), 50, c.svg,
                                          f.window.get());
    test::StandInAccounts::settle();
    spinEvents();
    // Exactly one request also means that a refusal is not followed by a second try or by the
    // other kind of request under the same name.
    EXPECT_EQ(f.td.standIn().requests(f.account->client().clientId(), request).size(), 1u) << request;
    EXPECT_TRUE(placeholder.path().isEmpty()) << request;
    EXPECT_FALSE(placeholder.emoji().isEmpty());
  }
}

// The contour starts at its last end point, (100, 5), runs to (5, 5) and back, so the path is not
// empty though it encloses no area.
TEST(StickerOutline, TheVectorOutlineIsAskedWithoutTheSvgFlag) {
  ViewsAccount f;
  f.td.standIn()
      .on("getStickerOutline")
      .answer({{"@type", "outline"},
               {"paths",
                si::Json::array(
                    {{{"@type", "closedVectorPath"},
                      {"commands",
                       si::Json::array({{{"@type", "vectorPathCommandLine"}, {"end_point", point(5, 5)}},
                                        {{"@type", "vectorPathCommandLine"}, {"end_point", point(100, 5)}}})}}})}});
  StickerOutlinePlaceholder placeholder(*f.container, stickerOf(sticker("stickerFormatTgs", nullptr, 33)), 64, false,
                                        f.window.get());
  test::StandInAccounts::settle();
  spinEvents();
  // The flag selects one request or the other; the vector form must not send the SVG one as well.
  EXPECT_EQ(f.td.standIn().requests(f.account->client().clientId(), "getStickerOutlineSvgPath").size(), 0u);
  const auto sent = f.td.standIn().requests(f.account->client().clientId(), "getStickerOutline");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request["sticker_file_id"], 33);
  EXPECT_FALSE(placeholder.path().isEmpty());
}

}  // namespace
}  // namespace norvel::testing
