/*
 * Walks the sticker screens, sheets and choosers through one long scenario and saves a picture of
 * each stop with renderPng. The scenario runs twelve times: three languages, two window sizes and
 * two brightnesses, each with a fresh OwnStickerWindow. The helpers at the top make the data: face
 * pictures on disk and TDLib-shaped JSON for custom emoji. Within a run the order matters, because
 * sets added to the world stay there for later steps, and popToHome closes what one step opened
 * before the next begins. The test body makes no assertions itself; its result is the pictures.
 */
#include "app/core/async/task_helpers.h"
#include "app/features/stickers/emoji_photo_sheet.h"
#include "app/features/stickers/my_sticker_packs_screen.h"
#include "app/features/stickers/owned_sticker_set_screen.h"
#include "app/features/stickers/sticker_grid_view.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/theme_style.h"
#include "own_sticker_fixture.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QGridLayout>
#include <QPainter>

#include <gtest/gtest.h>

namespace norvel::testing::own_stickers_pictures_test {
namespace {

// Draws a coloured disc with two eyes and returns the path of its PNG. The file doubles as a
// cache: a second call with the same folder and index finds it and skips the drawing.
QString facePicture(const QString& folder, int i) {
  const QString path = folder + QStringLiteral("/own_face_%1.png").arg(i);
  if (QFile::exists(path)) return path;
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so the area around the disc must be cleared before
  // painting.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  static const QRgb colours[] = {0xFFF2B233, 0xFF4FB0E8, 0xFFE86A5C, 0xFF74C26B, 0xFFB07CE0};
  // The colours repeat after five while the file name does not: index 6 would get the colour of
  // index 1 in a file of its own.
  p.setBrush(QColor::fromRgba(colours[i % 5]));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(16, 16, 224, 224));
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(80, 90, 24, 32));
  p.drawEllipse(QRectF(152, 90, 24, 32));
  // Ends painting before save reads the image; the painter would otherwise stay active on it until
  // the function returns.
  p.end();
  image.save(path);
  return path;
}

// Takes an ordinary sticker and replaces its full_type with the custom emoji one. The id is also
// narrowed to 32 bits for the second argument, so it has to fit there. In full_type it is written
// as a string, the form TDLib's JSON uses for 64-bit numbers.
Json customEmoji(std::int64_t id, const std::string& emoji) {
  Json sticker = stickerJson(id, static_cast<std::int32_t>(id), "stickerFormatTgs", emoji);
  sticker["full_type"] = {
      {"@type", "stickerFullTypeCustomEmoji"}, {"custom_emoji_id", std::to_string(id)}, {"needs_repainting", false}};
  return sticker;
}

Json emojiList() {
  const char* faces[] = {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x8E", "\xF0\x9F\x90\xB1", "\xF0\x9F\x8C\xB5",
                         "\xF0\x9F\x8D\x89", "\xF0\x9F\x9A\x80", "\xF0\x9F\x8E\xB8", "\xE2\x9A\xBD",
                         "\xF0\x9F\x8C\x99", "\xF0\x9F\x94\xA5", "\xF0\x9F\x8E\x81", "\xF0\x9F\x90\xA2",
                         "\xF0\x9F\x8D\x95", "\xF0\x9F\x8C\xB8"};
  Json list = Json::array();
  std::int64_t id = 300;
  // The id is raised before use, so the fourteen faces get 301 to 314.
  for (const char* face : faces) list.push_back(customEmoji(++id, face));
  return {{"@type", "stickers"}, {"stickers", list}};
}

TEST(OwnStickersPictures, ScreensSheetsAndOutlinesInEachLanguageBrightnessAndWidth) {
  // A folder given from outside wins; an unset or empty variable falls back to a folder under the
  // current directory. The value is set for the whole process, so it also holds after this test.
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("stickers_pictures")).toUtf8());
  }
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(360, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // Gives names such as "uz_light_360". The width alone tells the two sizes apart, so no run
        // overwrites the pictures of another.
        const QString suffix =
            QStringLiteral("%1_%2_%3")
                .arg(QString::fromLatin1(language),
                     brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                     QString::number(size.width()));
        SCOPED_TRACE(suffix.toStdString());
        OwnStickerWindow w(size);
        const QString folder = w.td.folder.path();
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        // Theme and strings are set before the first screen opens, so each screen is built with
        // them in place.
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        w.page->setAutoFillBackground(true);

        // The packs screen: empty, then with sets.
        auto* empty = w.openPacks();
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("own_packs_empty_%1").arg(suffix));
        w.navigator->popToHome();
        w.settle();
        (void)empty;
        std::vector<std::string> pictures;
        for (int i = 0; i < 5; ++i) pictures.push_back(facePicture(folder, i).toStdString());
        w.world.addSet(
            {.id = 5, .title = "Samarkand cats", .name = "samarkand_cats", .stickers = 11, .pictures = pictures});
        // The long title shows how a row copes with text that a 360 px window has little room for.
        w.world.addSet({.id = 6,
                        .title = "Choyxona mushuklari va ularning har kungi sarguzashtlari, ikkinchi qism",
                        .name = "long_one",
                        .stickers = 1,
                        .pictures = pictures});
        w.world.addSet({.id = 7, .title = "Masks", .name = "masks", .stickers = 0}, "stickerTypeMask");
        // Opened a second time, now that the world has sets; the first visit was drawn before any
        // were added.
        w.openPacks();
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("own_packs_loaded_%1").arg(suffix));

        // One set, its sticker sheet and its menu entries; a mask set's sheet.
        w.navigator->popToHome();
        w.settle();
        auto* set = w.openSet(5);
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("own_set_%1").arg(suffix));
        // spawn starts the menu without waiting for its result, so the sheet is still open when
        // the picture is taken. popToHome then closes it.
        spawn(set->stickerMenu(set->grid()->stickerAt(0)), "sheet");
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("own_sticker_sheet_%1").arg(suffix));
        w.navigator->popToHome();
        w.settle();
        // Added only now, so it is absent from the packs picture above. It has two stickers
        // because a sticker menu needs a sticker, and the earlier mask set has none.
        w.world.addSet({.id = 8, .title = "Mask set", .name = "mask_set", .stickers = 2, .pictures = pictures},
                       "stickerTypeMask");
        auto* masks = w.openSet(8);
        spawn(masks->stickerMenu(masks->grid()->stickerAt(0)), "sheet");
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("own_sticker_sheet_mask_%1").arg(suffix));
        w.navigator->popToHome();
        w.settle();

        // The choosers.
        w.standIn().on("getDefaultProfilePhotoCustomEmojiStickers").answer(emojiList());
        w.standIn().on("getDefaultBackgroundCustomEmojiStickers").answer(emojiList());
        spawn(pickPhotoSource(w.page, w.account), "source");
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("photo_source_%1").arg(suffix));
        w.navigator->popToHome();
        w.settle();
        spawn(pickEmojiPhoto(w.page, w.account), "emoji photo");
        w.settle();
        // The colour is chosen only if the top widget really is the emoji sheet; otherwise the
        // cast gives null and the picture shows whatever is on top.
        if (auto* sheet = dynamic_cast<EmojiPhotoSheet*>(w.top())) sheet->chooseColour(5);
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("emoji_photo_%1").arg(suffix));
        w.navigator->popToHome();
        w.settle();
        spawn(pickBackgroundEmoji(w.page, w.account), "background");
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("background_emoji_%1").arg(suffix));
        w.navigator->popToHome();
        w.settle();

        // Outlines while pictures load: the vector form and the SVG text, and the emoji where
        // TDLib has none.
        w.standIn()
            .on("getStickerOutlineSvgPath")
            .answer({{"@type", "text"},
                     {"text",
                      "M256 24C384 24 488 128 488 256C488 384 384 488 256 488C128 488 24 384 "
                      "24 256C24 128 128 24 256 24ZM170 190L210 190L210 250L170 250Z"
                      "M300 190L340 190L340 250L300 250Z"}});
        // Made without a parent, and handed to the navigator as its home once the grid is filled.
        auto* outlines = new QWidget;
        outlines->setAutoFillBackground(true);
        auto* grid = new QGridLayout(outlines);
        // The first three placeholders are 64 px and fill row 0, the other three are 100 px and
        // fill row 1. For example, i = 4 lands in row 1, column 1.
        for (int i = 0; i < 6; ++i) {
          Json sticker = stickerJson(900 + i, 900 + i, "stickerFormatTgs", "\xF0\x9F\x90\xB1");
          if (i == 5) sticker["sticker"]["id"] = 0;  // no file: the emoji stands in
          auto parsed = td_api::Sticker::fromJson(sticker);
          grid->addWidget(new StickerOutlinePlaceholder(*w.container, parsed, i < 3 ? 64 : 100, true), i / 3, i % 3);
        }
        w.navigator->setHome(outlines);
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("outlines_%1").arg(suffix));
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::own_stickers_pictures_test
