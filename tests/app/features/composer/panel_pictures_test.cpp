// The media panel and the suggestion strip inside the chat screen, drawn in every language,
// brightness and width to build/panel_pictures for a person to look at.
#include "app/features/chat/chat_window.h"
#include "app/features/composer/composer.h"
#include "app/features/composer/composer_panels.h"
#include "app/features/composer/emoji_grid.h"
#include "app/features/composer/emoji_recents.h"
#include "app/features/composer/emoji_sticker_suggestions.h"
#include "app/features/composer/emoji_tab.h"
#include "app/features/composer/emoji_table.h"
#include "app/features/composer/media_panel.h"
#include "app/features/composer/panel_grid.h"
#include "app/features/composer/sticker_tab.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/theme_style.h"
#include "fixtures/bot_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing::panel_pictures_test {
namespace {

QString nameOf(const char* what, const char* language, Brightness brightness, QSize size) {
  return pictureName("panel", what, language, brightness == Brightness::Dark, size);
}

// A sticker picture on disk: a coloured disc with a face, as a sticker would have.
QString stickerPicture(const QTemporaryDir& dir, int i) {
  // A new QImage holds undefined pixels, so the transparent fill below is needed for the corners
  // around the disc.
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The hue steps by 47 degrees and wraps to stay within the 0 to 359 that fromHsv takes: i = 8
  // gives 376, so 16. As 47 and 360 share no factor, no hue returns within 360 consecutive
  // indices, and neighbouring stickers are easy to tell apart.
  p.setBrush(QColor::fromHsv((i * 47) % 360, 160, 230));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRect(16, 16, 224, 224));
  p.setBrush(Qt::black);
  p.drawEllipse(QRect(80, 90, 24, 32));
  p.drawEllipse(QRect(152, 90, 24, 32));
  p.end();
  // The index names the file, so callers sharing a folder need ranges that do not meet: the first
  // test uses 0 to 39 for stickers and 200 to 213 for the GIFs' stills. A repeated index would
  // overwrite the earlier picture.
  const QString path = dir.filePath(QStringLiteral("s%1.png").arg(i));
  image.save(path);
  return path;
}

// An empty path makes a sticker whose picture has not been downloaded; any other path must name a
// file already on disk. The set id is fixed at 11, the set that the first test opens.
si::Json stickerJson(std::int64_t id, const std::string& path) {
  // File ids are offset by kind so that they never meet in one case: stickers 100 to 139 get files
  // 5100 to 5139, while the GIFs use 7000 and up for stills and 9000 and up for the animations.
  si::Json file = si::file({.id = std::int32_t(5000 + id),
                            .size = 1000,
                            .localPath = path,
                            .downloadedSize = 1000,
                            .downloadCompleted = !path.empty(),
                            .remoteId = "r" + std::to_string(id)});
  return {{"@type", "sticker"},
          {"id", id},
          {"set_id", 11},
          {"width", 512},
          {"height", 512},
          {"emoji", "🙂"},
          {"format", {{"@type", "stickerFormatWebp"}}},
          {"full_type", {{"@type", "stickerFullTypeRegular"}, {"premium_animation", nullptr}}},
          {"thumbnail", nullptr},
          {"sticker", file}};
}

// Decoding runs on the cache's thread pool and its results reach the widgets only when the window
// settles, which may in turn start more loads. Hence the alternation of waiting and settling. The
// number of rounds is fixed, and each wait ends after two seconds at the latest, finished or not.
void settlePictures(ChatWindow& w) {
  for (int i = 0; i < 5; ++i) {
    QThreadPool& pool = PictureCache::pool();
    pool.waitForDone(2000);
    w.settle();
  }
}

// Every cell of the emoji grid in view is centred in its cell, whatever the width.
void expectCentredCells(EmojiGrid* grid) {
  // The first emoji of the table stands in for the first column, so its left edge is the grid's
  // left margin. An ASSERT here leaves only this helper; the test that called it goes on.
  const QString first = EmojiTable::builtIn().entries().front().emoji;
  const QRect cell = grid->cellRect(first);
  ASSERT_FALSE(cell.isEmpty());
  const int left = cell.left();
  // What remains to the right of the last column. Columns 320 wide in total in a viewport of 331
  // may start at 5 and leave 6, and the tolerance of one pixel allows for that odd remainder.
  const int right = grid->viewport()->width() - (cell.left() + cell.width() * EmojiGrid::kColumns);
  EXPECT_LE(std::abs(left - right), 1) << "the columns sit in the middle";
}

TEST(PanelPictures, TheTabsAndTheStripInEachLanguageBrightnessAndWidth) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("panel_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  // Declared before the window, so it is destroyed after it: the folder and its pictures stay on
  // disk for as long as the window may load them.
  QTemporaryDir files;
  std::vector<si::Json> set;
  // Indices 3, 10, 17, 24, 31 and 38 get no picture, so six of the forty stickers are drawn as
  // still arriving. The nine recent ones include index 3, which is also the only favourite.
  for (int i = 0; i < 40; ++i)
    set.push_back(stickerJson(100 + i, i % 7 == 3 ? std::string() : stickerPicture(files, i).toStdString()));
  // The GIFs' still pictures, the same files in every case; the fifth is still coming.
  std::vector<std::string> stills;
  for (int i = 0; i < 14; ++i) stills.push_back(i == 4 ? std::string() : stickerPicture(files, 200 + i).toStdString());
  // One window for every case: the chat screen is opened anew in each, with no emoji picked
  // yet and the answers given anew.
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeSupergroup");
  w.fill(chat, 12);
  w.installHistory();
  const auto preferences = w.container->read(sharedPreferencesProvider);
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(nameOf("", language, brightness, size).toStdString());
        // The last case's screen goes before the theme changes, as in a window of its own.
        w.navigator->setHome(nullptr);
        // Objects handed to deleteLater normally wait for the event loop. Delivering those events
        // now means that widgets of the old screen waiting for deletion are gone before the new
        // theme is applied.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        // The preferences outlive the screen, and every case picks emoji further down. Without
        // this the "emoji_first" picture of the second case would already have recents.
        preferences->remove(QString::fromLatin1(EmojiRecents::kKey));
        auto& standIn = w.td.standIn();
        standIn.on("getRecentStickers")
            .answer({{"@type", "stickers"}, {"stickers", std::vector<si::Json>(set.begin(), set.begin() + 9)}});
        standIn.on("getFavoriteStickers").answer({{"@type", "stickers"}, {"stickers", {set[3]}}});
        standIn.on("getInstalledStickerSets")
            .answer({{"@type", "stickerSets"},
                     {"total_count", 2},
                     {"sets",
                      {{{"@type", "stickerSetInfo"},
                        {"id", "11"},
                        {"title", "Mushuklar"},
                        {"name", "cats"},
                        {"thumbnail", nullptr},
                        {"thumbnail_outline", nullptr},
                        {"is_owned", false},
                        {"is_installed", true},
                        {"is_archived", false},
                        {"is_official", false},
                        {"sticker_type", {{"@type", "stickerTypeRegular"}}},
                        {"needs_repainting", false},
                        {"is_allowed_as_chat_emoji_status", false},
                        {"is_viewed", true},
                        {"size", 40},
                        {"covers", {set[0]}}},
                       {{"@type", "stickerSetInfo"},
                        {"id", "12"},
                        {"title", "Жирафы"},
                        {"name", "giraffes"},
                        {"thumbnail", nullptr},
                        {"thumbnail_outline", nullptr},
                        {"is_owned", false},
                        {"is_installed", true},
                        {"is_archived", false},
                        {"is_official", false},
                        {"sticker_type", {{"@type", "stickerTypeRegular"}}},
                        {"needs_repainting", false},
                        {"is_allowed_as_chat_emoji_status", false},
                        {"is_viewed", true},
                        {"size", 0},
                        {"covers", si::Json::array()}}}}});
        standIn.on("getEmojiCategories").answer({{"@type", "emojiCategories"}, {"categories", si::Json::array()}});
        // The answer is tied to the kind of request, not to the set asked for. It is given again
        // in every case because the end of the stickers part replaces it with the empty set 12.
        standIn.on("getStickerSet")
            .answer({{"@type", "stickerSet"},
                     {"id", "11"},
                     {"title", "Mushuklar"},
                     {"name", "cats"},
                     {"thumbnail", nullptr},
                     {"thumbnail_outline", nullptr},
                     {"is_owned", false},
                     {"is_installed", true},
                     {"is_archived", false},
                     {"is_official", false},
                     {"sticker_type", {{"@type", "stickerTypeRegular"}}},
                     {"needs_repainting", false},
                     {"is_allowed_as_chat_emoji_status", false},
                     {"is_viewed", true},
                     {"stickers", set},
                     {"emojis", si::Json::array()}});
        standIn.on("getAllStickerEmojis")
            .answer({{"@type", "emojis"}, {"emojis", {"😀", "😂", "❤️", "👍", "🔥", "🥰", "😎", "🤔", "😭", "🙏"}}});
        ChatScreen* screen = w.openScreen(chat, size);
        Composer* composer = screen->composer();
        ASSERT_NE(composer, nullptr);
        // Settles the pictures before drawing, so callers need to settle only what they check or
        // touch between shots.
        auto shot = [&](const char* what) {
          settlePictures(w);
          return renderPng(w.window.get(), size, nameOf(what, language, brightness, size));
        };

        // The emoji tab, first without recents, then with some, then at the flags.
        QTest::mouseClick(static_cast<QWidget*>(composer->panelToggle()), Qt::LeftButton);
        w.settle();
        ASSERT_TRUE(composer->panelShown());
        EmojiTab* emoji = composer->mediaPanel()->emojiTab();
        shot("emoji_first");
        expectCentredCells(emoji->grid());
        // Eleven picks, among them a thumb with a skin tone and a flag, which are sequences of
        // several code points and must come back from the recents whole.
        for (const char* e : {"😂", "❤️", "👍🏽", "🔥", "🥰", "🙏", "😭", "😎", "🤔", "🎉", "🇺🇿"})
          emoji->pick(QString::fromUtf8(e));
        composer->setPanelShown(false);
        w.settle();
        composer->setPanelShown(true);
        w.settle();
        // Fetched again after the panel was closed and reopened, so that nothing depends on the
        // earlier tab having survived.
        emoji = composer->mediaPanel()->emojiTab();
        shot("emoji_recents");
        emoji->grid()->scrollToSection(int(emoji->grid()->sections().size()) - 1);
        shot("emoji_flags");
        // Scrolling the grid must move the category bar along with it. The comparison holds only
        // while the bar and the grid number their sections alike, recents included.
        EXPECT_EQ(emoji->categoryBar()->current(), int(emoji->grid()->sections().size()) - 1);
        emoji->grid()->scrollToSection(1);
        const QRect wave = emoji->grid()->cellRect(QString::fromUtf8("👋"));
        if (!wave.isEmpty()) {
          // Scrolls the waving hand to 80 pixels below the top of the view: at scroll value 500
          // with the cell at 300, the new value is 720 and the cell lands at 80, if the scroll
          // range reaches that far. The cell has moved by then, so its rectangle is asked for
          // again on the next line.
          emoji->grid()->verticalScrollBar()->setValue(emoji->grid()->verticalScrollBar()->value() + wave.top() - 80);
          ASSERT_TRUE(emoji->grid()->openTones(emoji->grid()->cellRect(QString::fromUtf8("👋")).center()));
          QWidget* popup = emoji->grid()->tonePopup();
          ASSERT_NE(popup, nullptr);
          // The popup is drawn by itself at its own size, not through the lambda that draws the
          // whole window.
          renderPng(popup, popup->size(), nameOf("emoji_tones", language, brightness, size));
          popup->close();
          w.settle();
        }

        // The stickers tab: recent, a set with pictures arriving, search mode, the menu, empty.
        composer->mediaPanel()->setCurrent(MediaPanel::Tab::Stickers);
        w.settle();
        auto* stickers = static_cast<StickerTab*>(composer->mediaPanel()->view(MediaPanel::Tab::Stickers));
        ASSERT_NE(stickers, nullptr);
        shot("stickers_recent");
        stickers->openSet(11);
        w.settle();
        shot("stickers_set");
        stickers->setSearchMode(true);
        w.settle();
        shot("stickers_search");
        stickers->setSearchMode(false);
        // The menu runs as a spawned task, so the test can go on and draw it while it is open. The
        // maybePop below closes it before the next set is opened.
        spawn(stickers->stickerMenu(stickers->current().front()), "menu");
        w.settle();
        shot("stickers_menu");
        w.navigator->maybePop();
        w.settle();
        stickers->openSet(12);
        standIn.on("getStickerSet")
            .answer({{"@type", "stickerSet"},
                     {"id", "12"},
                     {"title", "Жирафы"},
                     {"name", "giraffes"},
                     {"thumbnail", nullptr},
                     {"thumbnail_outline", nullptr},
                     {"is_owned", false},
                     {"is_installed", true},
                     {"is_archived", false},
                     {"is_official", false},
                     {"sticker_type", {{"@type", "stickerTypeRegular"}}},
                     {"needs_repainting", false},
                     {"is_allowed_as_chat_emoji_status", false},
                     {"is_viewed", true},
                     {"stickers", si::Json::array()},
                     {"emojis", si::Json::array()}});
        w.settle();
        shot("stickers_empty");

        // The GIFs tab: the saved GIFs, their still pictures on disk (one still coming), under
        // the search field.
        std::vector<si::Json> gifs;
        for (int i = 0; i < 14; ++i) {
          // Index 4 has an empty path, which below becomes zero bytes downloaded and an unfinished
          // download.
          const std::string& path = stills[i];
          si::Json still = si::file({.id = std::int32_t(7000 + i),
                                     .size = 1000,
                                     .localPath = path,
                                     .downloadedSize = path.empty() ? 0 : 1000,
                                     .downloadCompleted = !path.empty(),
                                     .remoteId = "t" + std::to_string(i)});
          // Widths cycle through 320, 360 and 400 at a height of 240, so the grid has to lay out
          // cells of differing proportions. The animation's own file is given no local path, only
          // the still may have one.
          gifs.push_back(
              {{"@type", "animation"},
               {"duration", 3},
               {"width", 320 + 40 * (i % 3)},
               {"height", 240},
               {"file_name", "a.mp4"},
               {"mime_type", "video/mp4"},
               {"has_stickers", false},
               {"minithumbnail", nullptr},
               {"thumbnail",
                {{"@type", "thumbnail"},
                 {"format", {{"@type", "thumbnailFormatJpeg"}}},
                 {"width", 256},
                 {"height", 256},
                 {"file", still}}},
               {"animation",
                si::file({.id = std::int32_t(9000 + i), .size = 5000, .remoteId = "g" + std::to_string(i)})}});
        }
        standIn.on("getSavedAnimations").answer({{"@type", "animations"}, {"animations", gifs}});
        composer->mediaPanel()->setCurrent(MediaPanel::Tab::Gifs);
        w.settle();
        shot("gifs_saved");
        // The panel is closed first, so that the strip is drawn over a composer without it.
        composer->setPanelShown(false);
        w.settle();

        // The strip above the input: emoji for a keyword, hashtags, stickers for an emoji.
        standIn.on("getKeywordEmojis").answer({{"@type", "emojis"}, {"emojis", {"😄", "😃", "😀", "😊", "🙂", "😁"}}});
        standIn.on("searchEmojis")
            .answer({{"@type", "emojiKeywords"},
                     {"emoji_keywords", {{{"@type", "emojiKeyword"}, {"emoji", "😸"}, {"keyword", "smile"}}}}});
        standIn.on("searchHashtags")
            .answer({{"@type", "hashtags"}, {"hashtags", {"travel", "travelgram", "traveltips", "трамвай"}}});
        standIn.on("getStickers")
            .answer({{"@type", "stickers"}, {"stickers", std::vector<si::Json>(set.begin(), set.begin() + 12)}});
        standIn.on("getAnimatedEmoji").fail(404, "Not Found");
        const std::pair<const char*, QString> texts[] = {{"strip_emoji", QStringLiteral(":smile")},
                                                         {"strip_hashtags", QStringLiteral("#trav")},
                                                         {"strip_stickers", QString::fromUtf8("❤️")}};
        for (const auto& [what, text] : texts) {
          composer->setText(text);
          // Moves the test clock, not real time, so that work the composer delays after typing
          // falls due. Settling afterwards lets the answers arrive before the strip is checked.
          w.td.clock.advance(std::chrono::milliseconds(400));
          w.settle();
          EmojiStickerSuggestions* strip = composer->emojiSuggestions();
          ASSERT_NE(strip, nullptr);
          EXPECT_TRUE(strip->isVisible()) << what;
          shot(what);
          // The strip sits above the input and never over it.
          EXPECT_LE(strip->mapTo(composer, QPoint(0, strip->height())).y(),
                    composer->input()->mapTo(composer, QPoint(0, 0)).y());
        }
        // The next case starts from an empty input.
        composer->setText(QString());
        w.settle();
      }
    }
  }
}

// The inline bots' results above the input: the strip of "@gif cats" (thumbnails still coming
// and on disk) and the list of "@wiki moon" with long titles and descriptions.
TEST(PanelPictures, TheInlineResultsInEachLanguageBrightnessAndWidth) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("panel_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  QTemporaryDir files;
  std::vector<std::string> pictures;
  for (int i = 0; i < 6; ++i) pictures.push_back(stickerPicture(files, 300 + i).toStdString());
  // One window for every case: the chat screen is opened anew in each, the bots answering anew.
  ChatWindow w;
  const std::int64_t chat = w.pickChat("chatTypeSupergroup");
  w.fill(chat, 12);
  w.installHistory();
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(420, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(nameOf("", language, brightness, size).toStdString());
        // The last case's screen goes before the theme changes, as in a window of its own.
        w.navigator->setHome(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        // Installed anew in each case, before the screen opens, with two pages of thirty results
        // and the six pictures made above.
        fixtures::BotFixture({.pages = 2, .pageSize = 30, .pictures = pictures}).install(w.td.standIn());
        ChatScreen* screen = w.openScreen(chat, size);
        Composer* composer = screen->composer();
        ASSERT_NE(composer, nullptr);
        for (const auto& [what, text] : {std::pair{"inline_strip", QStringLiteral("@gif cats")},
                                         std::pair{"inline_list", QStringLiteral("@wiki moon")}}) {
          composer->setText(text);
          w.td.clock.advance(std::chrono::milliseconds(400));
          w.settle();
          // The settle before this brings in the results; only then are there thumbnails to load,
          // which these further rounds wait for.
          settlePictures(w);
          InlineResultsPanel* panel = composer->inlineList();
          // The same panel serves both the strip and the list. A failure here ends the whole test,
          // leaving the later cases undrawn, and the scoped trace tells which case it was.
          ASSERT_TRUE(panel->isVisible()) << what;
          renderPng(w.window.get(), size, nameOf(what, language, brightness, size));
          // Both edges are measured in the composer's coordinates, which mapTo allows only for its
          // descendants. A panel 200 high that starts at -200 ends at 0, and passes with the
          // input's top at 8.
          EXPECT_LE(panel->mapTo(composer, QPoint(0, panel->height())).y(),
                    composer->input()->mapTo(composer, QPoint(0, 0)).y())
              << what;
        }
        // The next case starts from an empty input.
        composer->setText(QString());
        w.settle();
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing::panel_pictures_test
