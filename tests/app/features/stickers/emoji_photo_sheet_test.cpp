/*
 * Runs the emoji photo sheet, the background emoji sheet and the photo source chooser against
 * scripted TDLib answers. PhotoWindow scripts the requests, a test spawns a chooser coroutine on
 * its page, and settle() lets the sheet open or a click take effect before the next look. Choices
 * are judged by the requests recorded under sent(); where a chooser's return value matters, into()
 * stores it in an Outcome the test can read. The stickers from defaultEmoji() yield three cells,
 * with the ids 101, 102 and 103, and the checks by index count on that order.
 */
#include "app/features/stickers/emoji_photo_sheet.h"

#include "app/core/async/task_helpers.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/sheet_option_row.h"
#include "app/widgets/widget_search.h"
#include "stickers_window.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Takes stickerJson's object and overwrites its full type, which is where the custom emoji id
// lives. The id goes in as a string, the form TDLib's JSON uses for 64-bit integers: 101 becomes
// "101".
Json customEmojiSticker(std::int64_t customEmojiId, std::int32_t fileId, const std::string& emoji) {
  Json sticker = stickerJson(fileId, fileId, "stickerFormatTgs", emoji);
  sticker["full_type"] = {{"@type", "stickerFullTypeCustomEmoji"},
                          {"custom_emoji_id", std::to_string(customEmojiId)},
                          {"needs_repainting", false}};
  return sticker;
}

// Three custom emoji, one with the id 0 and one regular sticker among them.
Json defaultEmoji() {
  return {{"@type", "stickers"},
          {"stickers",
           Json::array({customEmojiSticker(101, 1, "\xF0\x9F\x98\x80"), stickerJson(9, 9),
                        customEmojiSticker(0, 2, "\xF0\x9F\x98\x8E"), customEmojiSticker(102, 3, "\xF0\x9F\x90\xB1"),
                        customEmojiSticker(103, 4, "\xF0\x9F\x8C\xB5")})}};
}

// What a finished chooser gave, once it is done.
template <typename T>
struct Outcome {
  // Needed beside the value: an optional starts as nullopt, which is also what a dismissal gives,
  // so this flag alone tells a finished chooser from one still waiting.
  bool done = false;
  T value{};
};
// Awaits the task and keeps its result for a test body that is no coroutine itself. Both
// parameters are taken by value, so the coroutine frame holds the task and a share of the outcome
// while it is suspended.
template <typename T>
QCoro::Task<void> into(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> out) {
  // The value is stored before the flag is set, so a test that sees done can read it; if the task
  // throws, done stays false.
  out->value = co_await task;
  out->done = true;
}

// The colour of a cell's circle, read off its picture beside the emoji.
QRgb circleColour(QAbstractButton* cell) {
  const QImage picture = cell->grab().toImage();
  // Half the width and four pixels down lies on the circle but clear of the emoji. The mask drops
  // the alpha byte, so the result compares with a plain 0xRRGGBB number.
  return picture.pixel(picture.width() / 2, 4) & 0xFFFFFF;
}

// The answers are in place before a chooser can run. A test that needs another one sets it again
// under the same request name before it spawns the chooser.
struct PhotoWindow : StickersWindow {
  explicit PhotoWindow(QSize size = {480, 800}) : StickersWindow(size) {
    standIn().on("getDefaultProfilePhotoCustomEmojiStickers").answer(defaultEmoji());
    standIn().on("getDefaultChatPhotoCustomEmojiStickers").answer(defaultEmoji());
    standIn().on("getDefaultBackgroundCustomEmojiStickers").answer(defaultEmoji());
    standIn().on("setProfilePhoto").answer(si::ok());
    standIn().on("setChatPhoto").answer(si::ok());
  }
  // Null when the top widget is of another type, so tests assert the result before they use it.
  EmojiPhotoSheet* photoSheet() const { return dynamic_cast<EmojiPhotoSheet*>(top()); }
  BackgroundEmojiSheet* backgroundSheet() const { return dynamic_cast<BackgroundEmojiSheet*>(top()); }
};

// Of the five scripted stickers the regular one and the one with id 0 are dropped, which leaves
// 101, 102 and 103 in the order of the answer.
TEST(EmojiPhoto, OnlyCustomEmojiWithAnIdAreOfferedOnTheFirstColour) {
  PhotoWindow w;
  spawn(pickEmojiPhoto(w.page, w.account), "emoji photo");
  w.settle();
  EmojiPhotoSheet* sheet = w.photoSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(w.sent("getDefaultProfilePhotoCustomEmojiStickers").size(), 1u);
  // Without a chat id the profile emoji are the ones asked for.
  EXPECT_TRUE(w.sent("getDefaultChatPhotoCustomEmojiStickers").empty());
  ASSERT_EQ(sheet->emojiCells().size(), 3u);
  EXPECT_EQ(sheet->emojiCells()[0]->objectName(), QStringLiteral("emoji_101"));
  EXPECT_EQ(sheet->emojiCells()[2]->objectName(), QStringLiteral("emoji_103"));
  EXPECT_EQ(sheet->findChild<QLabel*>(QStringLiteral("title"))->text(), stringsOf(sheet).t(u"emoji_photo"));
  ASSERT_EQ(sheet->colourButtons().size(), 8u);
  EXPECT_EQ(sheet->colour(), 0x5EB5F7u);
  EXPECT_TRUE(sheet->colourButtons()[0]->isChecked());
  for (QAbstractButton* cell : sheet->emojiCells()) EXPECT_EQ(circleColour(cell), 0x5EB5F7u);
}

// Circle 3 is 0xFAA774 and cell 1 is the emoji 102. Both must turn up in the single request, so
// the colour sent is the one current at the choice, not the one the sheet opened with.
TEST(EmojiPhoto, ACircleRecoloursEveryCellAndTheChoiceSetsTheProfilePhotoNotPublic) {
  PhotoWindow w;
  spawn(pickEmojiPhoto(w.page, w.account), "emoji photo");
  w.settle();
  EmojiPhotoSheet* sheet = w.photoSheet();
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet->colourButtons()[3], Qt::LeftButton);
  w.settle();
  EXPECT_EQ(sheet->colour(), 0xFAA774u);
  // The circles exclude each other: checking the fourth unchecks the first.
  for (std::size_t i = 0; i < sheet->colourButtons().size(); ++i) {
    EXPECT_EQ(sheet->colourButtons()[i]->isChecked(), i == 3) << i;
  }
  for (QAbstractButton* cell : sheet->emojiCells()) EXPECT_EQ(circleColour(cell), 0xFAA774u);
  QTest::mouseClick(sheet->emojiCells()[1], Qt::LeftButton);
  w.settle();
  const auto sent = w.sent("setProfilePhoto");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["is_public"], false);
  EXPECT_EQ(sent[0]["photo"],
            (Json{{"sticker",
                   {{"type", {{"custom_emoji_id", "102"}, {"@type", "chatPhotoStickerTypeCustomEmoji"}}},
                    {"background_fill", {{"color", 0xFAA774}, {"@type", "backgroundFillSolid"}}},
                    {"@type", "chatPhotoSticker"}}},
                  {"@type", "inputChatPhotoSticker"}}));

  // Opened again, it starts on the first colour.
  spawn(pickEmojiPhoto(w.page, w.account), "emoji photo");
  w.settle();
  ASSERT_NE(w.photoSheet(), nullptr);
  EXPECT_EQ(w.photoSheet()->colour(), 0x5EB5F7u);
  EXPECT_EQ(circleColour(w.photoSheet()->emojiCells()[0]), 0x5EB5F7u);
}

// The chat id, 42, switches both the emoji request and the request that sets the photo. The
// dismissal runs before the choice in the same window, so the one setChatPhoto counted at the end
// belongs to the choice.
TEST(EmojiPhoto, AChatsPhotoAsksTheChatEmojiAndADismissalSetsNothing) {
  PhotoWindow w;
  spawn(pickEmojiPhoto(w.page, w.account, 42), "emoji photo");
  w.settle();
  EXPECT_EQ(w.sent("getDefaultChatPhotoCustomEmojiStickers").size(), 1u);
  ASSERT_NE(w.photoSheet(), nullptr);
  w.navigator->maybePop();
  w.settle();
  EXPECT_TRUE(w.sent("setChatPhoto").empty());

  spawn(pickEmojiPhoto(w.page, w.account, 42), "emoji photo");
  w.settle();
  QTest::mouseClick(w.photoSheet()->emojiCells()[0], Qt::LeftButton);
  w.settle();
  const auto sent = w.sent("setChatPhoto");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["chat_id"], 42);
  EXPECT_EQ(sent[0]["photo"]["sticker"]["background_fill"]["color"], 0x5EB5F7);
  EXPECT_TRUE(w.sent("setProfilePhoto").empty());
}

// One regular sticker replaces the constructor's answer; it is filtered out, and the sheet still
// opens with its eight circles.
TEST(EmojiPhoto, WithoutCustomEmojiTheSheetHoldsTitleAndColoursOnly) {
  PhotoWindow w;
  w.standIn()
      .on("getDefaultProfilePhotoCustomEmojiStickers")
      .answer({{"@type", "stickers"}, {"stickers", Json::array({stickerJson(9, 9)})}});
  spawn(pickEmojiPhoto(w.page, w.account), "emoji photo");
  w.settle();
  ASSERT_NE(w.photoSheet(), nullptr);
  EXPECT_TRUE(w.photoSheet()->emojiCells().empty());
  EXPECT_EQ(w.photoSheet()->colourButtons().size(), 8u);
}

// The two empty-looking results differ for the caller: 0 is a deliberate choice of no emoji,
// nullopt is no choice at all, by dismissal or by a failed load.
TEST(BackgroundEmoji, NoneGivesZeroAnEmojiItsIdADismissalNothing) {
  enum class Act { None, Second, Dismiss, Fail };
  const struct {
    Act act;
    std::optional<std::int64_t> expected;
  } cases[] = {{Act::None, 0}, {Act::Second, 102}, {Act::Dismiss, std::nullopt}, {Act::Fail, std::nullopt}};
  for (const auto& c : cases) {
    PhotoWindow w;
    // Must come before the spawn, since the chooser asks for the emoji before it shows a sheet.
    if (c.act == Act::Fail) w.standIn().on("getDefaultBackgroundCustomEmojiStickers").fail(500, "INTERNAL");
    auto out = std::make_shared<Outcome<std::optional<std::int64_t>>>();
    spawn(into(pickBackgroundEmoji(w.page, w.account), out), "background emoji");
    w.settle();
    if (c.act == Act::Fail) {
      EXPECT_EQ(w.backgroundSheet(), nullptr);
      EXPECT_FALSE(w.toast().isEmpty()) << "the failure shows";
    } else {
      BackgroundEmojiSheet* sheet = w.backgroundSheet();
      ASSERT_NE(sheet, nullptr);
      ASSERT_EQ(sheet->cells().size(), 4u) << "none and the three custom emoji";
      EXPECT_EQ(sheet->cells()[0]->toolTip(), stringsOf(sheet).t(u"none"));
      if (c.act == Act::None) QTest::mouseClick(sheet->cells()[0], Qt::LeftButton);
      // Cell 0 is the none entry, so the emoji start at 1 and cell 2 holds the second one, 102.
      if (c.act == Act::Second) QTest::mouseClick(sheet->cells()[2], Qt::LeftButton);
      if (c.act == Act::Dismiss) w.navigator->maybePop();
      w.settle();
    }
    // Checked before the value, because two of the cases expect the very nullopt an Outcome starts
    // with.
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->value, c.expected);
  }
}

TEST(PhotoSource, TheGalleryGivesAPathAnEmojiPhotoGivesNothing) {
  for (const bool gallery : {true, false}) {
    PhotoWindow w;
    w.scope->services().pickImage = [](int quality, int maxWidth) -> QCoro::Task<std::optional<QString>> {
      // EXPECT and not ASSERT: a failing ASSERT runs a plain return, which a coroutine may not
      // contain.
      EXPECT_EQ(quality, 92);
      EXPECT_EQ(maxWidth, 1280);
      co_return QStringLiteral("/pictures/me.jpg");
    };
    auto out = std::make_shared<Outcome<std::optional<QString>>>();
    spawn(into(pickPhotoSource(w.page, w.account), out), "photo source");
    w.settle();
    QStringList rows;
    for (auto* row : widgetsOfType<SheetOptionRow>(w.top())) rows.append(row->objectName());
    ASSERT_EQ(rows, (QStringList{"gallery", "emoji"}));
    widgetOfType<SheetOptionRow>(w.top(), gallery ? QStringLiteral("gallery") : QStringLiteral("emoji"))->click();
    w.settle();
    if (gallery) {
      ASSERT_TRUE(out->done);
      EXPECT_EQ(out->value, QStringLiteral("/pictures/me.jpg"));
      continue;
    }
    ASSERT_NE(w.photoSheet(), nullptr) << "the emoji photo chooser opens";
    QTest::mouseClick(w.photoSheet()->emojiCells()[0], Qt::LeftButton);
    w.settle();
    EXPECT_EQ(w.sent("setProfilePhoto").size(), 1u);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->value, std::nullopt) << "the caller sets no further photo";
  }
}

}  // namespace
}  // namespace norvel::testing
