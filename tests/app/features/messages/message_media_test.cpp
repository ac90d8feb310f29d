/*
 * Builds TDLib messages in memory and checks what the message view code makes of them: sizes,
 * album arrangement, blocked files, amounts and fallbacks. Small builders fill in just the fields
 * a test depends on; the finished message then goes, with a context and a theme, into a media
 * view, an album grid or a bubble layout. The tests read back the kind, the verdict and the
 * rectangles, and downcast the inner view where its concrete type matters. Nothing mutable is
 * shared between tests, so they can run in any order.
 */
#include "app/features/messages/message_media.h"

#include "app/core/theme.h"
#include "app/features/messages/blocked_file_view.h"
#include "app/features/messages/message_bubble.h"
#include "app/features/messages/photo_view.h"
#include "tdlib_ex/td_api.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace norvel {
namespace {

// The same id serves as the sender of own messages and as the user in the context, which is how a
// test makes a file the user's own.
constexpr std::int64_t kMe = 1;
constexpr std::int64_t kPeer = 2;

// Takes no arguments, so separate calls give equal themes and the tile test can compare pixels
// across them.
Theme lightTheme() { return buildTheme(Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false); }

std::shared_ptr<td_api::File> file(std::int32_t id) {
  auto f = std::make_shared<td_api::File>();
  f->id = id;
  f->local = std::make_shared<td_api::LocalFile>();
  return f;
}

// Without an explicit file id the width doubles as one, so the sizes of one photo have different
// files: 320 and 1280 in photoMessage. Two photos from that helper do share their file ids.
std::shared_ptr<td_api::PhotoSize> photoSize(std::int64_t width, std::int64_t height, std::int32_t fileId = 0) {
  auto size = std::make_shared<td_api::PhotoSize>();
  size->type = "x";
  size->width = width;
  size->height = height;
  size->photo = file(fileId != 0 ? fileId : static_cast<std::int32_t>(width));
  return size;
}

// The outgoing flag is derived from the sender, so the two cannot disagree: kMe gives an outgoing
// message, the default kPeer an incoming one.
std::shared_ptr<td_api::Message> messageWith(std::int64_t id, std::shared_ptr<const td_api::MessageContent> content,
                                             std::int64_t sender = kPeer) {
  auto m = std::make_shared<td_api::Message>();
  m->id = id;
  m->chatId = 50;
  m->date = 1'700'000'000;
  m->isOutgoing = sender == kMe;
  m->senderId = std::make_shared<td_api::MessageSenderUser>(sender);
  m->content = std::move(content);
  return m;
}

std::shared_ptr<td_api::Message> photoMessage(std::int64_t id, bool spoiler = false) {
  auto photo = std::make_shared<td_api::Photo>();
  photo->sizes = {photoSize(320, 240), photoSize(1280, 960)};
  auto content = std::make_shared<td_api::MessagePhoto>();
  content->photo = photo;
  // An empty caption object rather than a null pointer, so the message has a caption without text.
  content->caption = std::make_shared<td_api::FormattedText>();
  content->hasSpoiler = spoiler;
  return messageWith(id, content);
}

std::shared_ptr<td_api::Message> videoMessage(std::int64_t id, const std::string& name, std::int64_t sender = kPeer) {
  auto video = std::make_shared<td_api::Video>();
  video->width = 640;
  video->height = 360;
  video->duration = 42;
  video->fileName = name;
  video->mimeType = "video/mp4";
  // Ids from 900 here and from 700 for documents keep the files apart: message 5 gets file 905,
  // document 6 gets file 706.
  video->video = file(900 + static_cast<std::int32_t>(id));
  auto content = std::make_shared<td_api::MessageVideo>();
  content->video = video;
  content->caption = std::make_shared<td_api::FormattedText>();
  return messageWith(id, content, sender);
}

std::shared_ptr<td_api::Message> documentMessage(std::int64_t id, const std::string& name) {
  auto document = std::make_shared<td_api::Document>();
  document->fileName = name;
  // The MIME type stays the same whatever the name, as it does for videos, so a verdict that
  // differs between two such messages comes from the name or the sender.
  document->mimeType = "application/pdf";
  document->document = file(700 + static_cast<std::int32_t>(id));
  auto content = std::make_shared<td_api::MessageDocument>();
  content->document = document;
  content->caption = std::make_shared<td_api::FormattedText>();
  return messageWith(id, content);
}

// The guard keeps its default settings and no table of content views is set; a test that needs
// either changed edits its own copy.
MediaContext context() { return MediaContext{Strings(QStringLiteral("en")), FileGuardSettings{}, kMe}; }

TEST(MessageMedia, FitKeepsProportionsWithinTheHeightCapAndTheMinimums) {
  // 1280x960 in a room of 480 scales by 0.375 to 480x360. 960x1280 would become 480x640, so the
  // 380 height cap decides and the width follows: 380 * 0.75 = 285. Raising a side to its minimum
  // gives up the proportions: 100x1000 at 380 high would be 38 wide and becomes 120.
  const struct {
    double w, h, room;
    QSizeF expected;
  } cases[] = {
      {1280, 960, 480, {480, 360}}, {960, 1280, 480, {285, 380}},
      {100, 1000, 480, {120, 380}},                             // width raised to the minimum
      {4000, 100, 480, {480, 80}},                              // height raised to the minimum
      {0, 600, 480, {480, 360}},                                // a zero side: the room and three quarters of it
      {800, 0, 300, {300, 225}},    {300, 200, 90, {120, 80}},  // a narrow room: the minimums win over it
  };
  for (const auto& c : cases) {
    const QSizeF got = fitMediaSize(c.w, c.h, c.room);
    EXPECT_NEAR(got.width(), c.expected.width(), 0.5) << c.w << "x" << c.h << " in " << c.room;
    EXPECT_NEAR(got.height(), c.expected.height(), 0.5) << c.w << "x" << c.h << " in " << c.room;
  }
}

TEST(MessageMedia, BestPhotoSizeIsTheNarrowestWideEnoughElseTheWidest) {
  td_api::Photo photo;
  // Out of order on purpose: the choice is by width, not by position.
  photo.sizes = {photoSize(1280, 960), photoSize(90, 67), photoSize(800, 600), photoSize(320, 240)};
  // Target 321 passes over 320 by a single pixel and takes 800; 2560 is wider than every size, so
  // the widest, 1280, is taken.
  const struct {
    std::int64_t target;
    std::int64_t width;
  } cases[] = {{800, 800}, {2560, 1280}, {600, 800}, {1, 90}, {321, 800}};
  for (const auto& c : cases) {
    const auto best = bestPhotoSize(photo, c.target);
    ASSERT_NE(best, nullptr) << c.target;
    EXPECT_EQ(best->width, c.width) << c.target;
  }
  // A photo without sizes gives null, so a caller has to check the result before using it.
  EXPECT_EQ(bestPhotoSize(td_api::Photo{}, 800), nullptr);
}

// A remainder of one never leaves a lone last tile: 7 is 3, 2, 2 and not 3, 3, 1. Three is the
// exception to rows of three, with one large tile above two.
TEST(MessageMedia, AlbumRowsTakeThreesAndTwoTwosAtTheEnd) {
  const struct {
    int count;
    std::vector<int> rows;
  } cases[] = {{1, {1}},    {2, {2}},       {3, {1, 2}},    {4, {2, 2}},    {5, {3, 2}},
               {6, {3, 3}}, {7, {3, 2, 2}}, {8, {3, 3, 2}}, {9, {3, 3, 3}}, {10, {3, 3, 2, 2}}};
  for (const auto& c : cases) EXPECT_EQ(albumRows(c.count), c.rows) << c.count;
}

TEST(MessageMedia, AlbumGridCellsShareTheWidthWithTwoPixelGaps) {
  std::vector<std::shared_ptr<const td_api::Message>> album;
  for (int i = 1; i <= 3; ++i) album.push_back(photoMessage(i));
  const AlbumGrid grid(album, 400, context(), lightTheme());
  ASSERT_FALSE(grid.column());
  ASSERT_EQ(grid.cells().size(), 3u);
  // Three photos make rows of one and two. The first is 0.66 * 400 = 264 high, so the second
  // starts at 266; its cells are (400 - 2) / 2 = 199 wide, the right one starting at 199 + 2 =
  // 201. The total height is 264 + 2 + 200 = 466.
  EXPECT_EQ(grid.cells()[0].rect, QRectF(0, 0, 400, 0.66 * 400));
  EXPECT_EQ(grid.cells()[1].rect, QRectF(0, 0.66 * 400 + 2, 199, 200));
  EXPECT_EQ(grid.cells()[2].rect, QRectF(201, 0.66 * 400 + 2, 199, 200));
  EXPECT_DOUBLE_EQ(grid.size().height(), 0.66 * 400 + 2 + 200);  // no gap after the last row
}

TEST(MessageMedia, AnAlbumWithADocumentIsAColumnOfMediaViews) {
  const std::vector<std::shared_ptr<const td_api::Message>> album{photoMessage(1), documentMessage(2, "report.pdf")};
  const AlbumGrid grid(album, 400, context(), lightTheme());
  ASSERT_TRUE(grid.column());
  ASSERT_EQ(grid.cells().size(), 2u);
  // One document changes the cells of the whole album: the photo too is held as a MessageMedia,
  // where a grid holds an AlbumTile. A cell of another type would give null here, and the
  // assertions stop the test before it is dereferenced.
  const auto* first = dynamic_cast<const MessageMedia*>(grid.cells()[0].view.get());
  const auto* second = dynamic_cast<const MessageMedia*>(grid.cells()[1].view.get());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->kind(), MessageMedia::Kind::Photo);
  EXPECT_NE(second->kind(), MessageMedia::Kind::Photo);
  // Stacked with 4 pixels under each.
  EXPECT_DOUBLE_EQ(grid.cells()[1].rect.top(), grid.cells()[0].rect.height() + 4);
}

// A name reordered by a direction control is blocked whatever its extension, and its card shows
// the control instead of obeying it.
TEST(MessageMedia, ANameWithADirectionControlIsBlockedAndShownInItsOwnOrder) {
  // U+202E is the right-to-left override: obeyed, it would show this name as "invoicepotksed.pdf".
  // The escape takes exactly four hex digits, so the f after it belongs to the name.
  const MessageMedia media(documentMessage(6, "invoice\u202Efdp.desktop"), 400, context(), lightTheme());
  ASSERT_EQ(media.kind(), MessageMedia::Kind::Blocked);
  // The extension is read in stored order, after the last dot, and not as the name would look on
  // screen.
  EXPECT_EQ(media.verdict(), (FileVerdict{"disguised", "desktop"}));
  const auto* card = dynamic_cast<const BlockedFileView*>(media.view());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->name(), "invoice<U+202E>fdp.desktop");
}

TEST(MessageMedia, ABlockedFileIsACardAloneAndACompactTileInAnAlbum) {
  const auto incoming = videoMessage(5, "setup.mp4.exe");
  const MessageMedia alone(incoming, 400, context(), lightTheme());
  EXPECT_EQ(alone.kind(), MessageMedia::Kind::Blocked);
  ASSERT_TRUE(alone.verdict().has_value());
  const auto* card = dynamic_cast<const BlockedFileView*>(alone.view());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->title(), "File blocked");
  EXPECT_EQ(card->name(), "setup.mp4.exe");
  // The expected text is looked up through the verdict's own kind, so this checks that card and
  // verdict agree without fixing which kind it is.
  EXPECT_EQ(card->kindText(),
            Strings(QStringLiteral("en")).t(QString(QStringLiteral("file_guard_kind_") + alone.verdict()->kind)));

  const std::vector<std::shared_ptr<const td_api::Message>> album{photoMessage(4), incoming};
  const AlbumGrid grid(album, 400, context(), lightTheme());
  ASSERT_EQ(grid.cells().size(), 2u);
  // A blocked video still counts as a tile and does not turn the album into a column as a document
  // does.
  const auto* tile = dynamic_cast<const AlbumTile*>(grid.cells()[1].view.get());
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->blocked());
  EXPECT_FALSE(dynamic_cast<const AlbumTile*>(grid.cells()[0].view.get())->blocked());
  // The tile draws the blocked card with the interface language's title.
  const QRectF box(QPointF(), grid.cells()[1].rect.size());
  // Each call paints on a new white image of the cell's size, so two results differ only by what
  // was painted. The painter is ended before the image is returned, since it must not outlive its
  // device.
  const auto drawn = [&](const std::function<void(QPainter&)>& paint) {
    QImage image(box.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
  };
  const QImage shown = drawn([&](QPainter& p) { tile->paint(p, box, nullptr, lightTheme()); });
  EXPECT_EQ(shown, drawn([&](QPainter& p) { paintBlockedTile(p, box, QStringLiteral("File blocked"), lightTheme()); }));
  // Shows that the title reaches the pixels; otherwise the equality above would hold even for a
  // tile that dropped it.
  EXPECT_NE(shown, drawn([&](QPainter& p) { paintBlockedTile(p, box, QString(), lightTheme()); }));

  // The same file sent by the user is the user's own: no card.
  const MessageMedia own(videoMessage(6, "setup.mp4.exe", kMe), 400, context(), lightTheme());
  EXPECT_NE(own.kind(), MessageMedia::Kind::Blocked);
  // With the guard off nothing is blocked.
  MediaContext off = context();
  off.fileGuard.enabled = false;
  EXPECT_NE(MessageMedia(incoming, 400, off, lightTheme()).kind(), MessageMedia::Kind::Blocked);
}

TEST(MessageMedia, ABlockedFileMakesAPlainBubbleSectionNotEdgeToEdgeMedia) {
  BubbleInputs in;
  in.message = videoMessage(5, "setup.mp4.exe");
  in.screenWidth = 480;
  in.myId = kMe;
  // The layout is built from the inputs as they are now, so the swapped message below needs a
  // second layout. Both messages have id 5 and differ in the file name alone.
  const BubbleLayout blocked(in);
  EXPECT_TRUE(blocked.mediaBlocked());
  EXPECT_FALSE(blocked.visual());
  EXPECT_FALSE(blocked.mediaClipped());
  in.message = videoMessage(5, "holiday.mp4");
  const BubbleLayout video(in);
  EXPECT_FALSE(video.mediaBlocked());
  EXPECT_TRUE(video.visual());
}

TEST(MessageMedia, InvoiceAmountsUseTheCurrencysOwnDecimals) {
  // Amounts come in the currency's smallest unit, and its number of decimals places the point:
  // 1500 is 1.500 in KWD with three, and 500 stays 500 in JPY with none. Short amounts are padded,
  // 5 becoming 0.05, and a minus sign stays in front.
  const struct {
    std::int64_t amount;
    const char* currency;
    const char* text;
  } cases[] = {
      {150000, "UZS", "1500.00 UZS"},
      {1999, "USD", "19.99 USD"},
      {50, "XTR", "50 \u2B50"},
      {1500, "KWD", "1.500 KWD"},
      {500, "JPY", "500 JPY"},
      {5, "USD", "0.05 USD"},
      {-1999, "USD", "-19.99 USD"},
      {1999, "usd", "1999 usd"},  // not a currency code: the amount as it came
      {1999, "US1", "1999 US1"},
      // ISO 4217's minor units, not ICU's display digits.
      {1000, "AFN", "10.00 AFN"},
      {1000, "YER", "10.00 YER"},
      {1000, "IQD", "1.000 IQD"},
      {1000, "KRW", "1000 KRW"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatInvoiceAmount(c.amount, QString::fromUtf8(c.currency)), QString::fromUtf8(c.text)) << c.currency;
  }
}

TEST(MessageMedia, ErrorCodesWithoutATextReadAsWords) {
  const Strings en(QStringLiteral("en"));
  EXPECT_EQ(errorTextFromCode(en, QStringLiteral("CHANNEL_PRIVATE")), "CHANNEL PRIVATE");
  EXPECT_EQ(errorTextFromCode(en, QStringLiteral("GENERIC")), "GENERIC");
  // A code with a text of its own gives that text.
  EXPECT_EQ(errorTextFromCode(en, QStringLiteral("FLOOD_WAIT")), en.error(u"FLOOD_WAIT"));
  // Proves that FLOOD_WAIT has a text of its own; if it fell back to the generic one, the
  // comparison above would pass without showing anything.
  EXPECT_NE(en.error(u"FLOOD_WAIT"), en.error(u"GENERIC"));
}

// The kinds that features above the messages draw come from the bubble's table: a kind without a
// maker there, or whose maker makes nothing, shows its preview line; a kind has one maker.
TEST(MessageMedia, ContentViewsComeFromTheTableOfTheContext) {
  const auto message = messageWith(1, std::make_shared<td_api::MessageGroupCall>());
  struct Drawn final : MediaView {
    // The size is set at construction because the surrounding media reports it as its own, which
    // the 10x20 check below relies on.
    Drawn() { size_ = QSizeF(10, 20); }
    void paint(QPainter&, const QRectF&, MediaHost*, const Theme&) const override {}
  };
  int made = 0;
  auto views = std::make_shared<ContentViews>();
  views->add(td_api::MessageGroupCall::ID,
             [&made](const std::shared_ptr<const td_api::Message>& m, double, const MediaContext&,
                     const Theme&) -> std::unique_ptr<MediaView> {
               // Counted before the maker decides, so a declined message counts as well: one drawn
               // and one declined make the final 2.
               ++made;
               if (m->id == 2) return nullptr;
               return std::make_unique<Drawn>();
             });
  // A second maker for the same id throws even when it is empty, and the first stays registered,
  // as the drawn view below shows.
  EXPECT_THROW(views->add(td_api::MessageGroupCall::ID, {}), std::logic_error);
  EXPECT_EQ(views->find(td_api::MessageRichMessage::ID), nullptr);

  MediaContext withViews = context();
  withViews.contentViews = views;
  const MessageMedia without(message, 300, context(), lightTheme());
  EXPECT_EQ(without.kind(), MessageMedia::Kind::Interim);
  EXPECT_EQ(made, 0);
  const MessageMedia drawn(message, 300, withViews, lightTheme());
  EXPECT_EQ(drawn.kind(), MessageMedia::Kind::Other);
  EXPECT_EQ(drawn.size(), QSizeF(10, 20));
  // A copy that differs only in its id, the value on which the maker returns null.
  auto second = std::make_shared<td_api::Message>(*message);
  second->id = 2;
  const MessageMedia declined(second, 300, withViews, lightTheme());
  EXPECT_EQ(declined.kind(), MessageMedia::Kind::Interim);
  EXPECT_EQ(made, 2);
}

// The text file passes the guard although its helper labels it as a PDF, so it reaches the
// document row and not the blocked card.
TEST(MessageMedia, EveryKindGetsItsViewAPreviewLineOrNothing) {
  auto dice = std::make_shared<td_api::MessageDice>();
  dice->emoji = "🎲";
  auto location = std::make_shared<td_api::MessageLocation>();
  location->location = std::make_shared<td_api::Location>();
  auto pin = std::make_shared<td_api::MessagePinMessage>();
  const struct {
    std::shared_ptr<td_api::Message> message;
    MessageMedia::Kind kind;
  } cases[] = {
      {photoMessage(1), MessageMedia::Kind::Photo},
      {messageWith(2, dice), MessageMedia::Kind::Emoji},
      {messageWith(3, location), MessageMedia::Kind::Other},         // the map view
      {documentMessage(4, "notes.txt"), MessageMedia::Kind::Other},  // the document row
      {messageWith(5, pin), MessageMedia::Kind::Empty},
  };
  for (const auto& c : cases) {
    const MessageMedia media(c.message, 400, context(), lightTheme());
    EXPECT_EQ(media.kind(), c.kind) << c.message->id;
    // Checked in both directions: a message that draws nothing takes no space, and each of the
    // other kinds has a size that is not empty.
    EXPECT_EQ(media.size().isEmpty(), c.kind == MessageMedia::Kind::Empty) << c.message->id;
  }
}

}  // namespace
}  // namespace norvel
