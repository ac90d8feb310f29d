/*
 * Renders the set sheet, the set picker and the sticker sets screen to PNG files in three
 * languages, two widths and two brightnesses, twelve rounds in all. A round sets the size, theme
 * and strings of one shared window, then opens page after page, lets each settle, renders it and
 * goes back to home. The scripted TDLib gets its answers before a page opens, and held answers
 * keep a page in its loading or busy state long enough to be rendered. Small drawn faces serve as
 * sticker files, and the buttons of each loaded sheet are also checked for size and place.
 */
#include "app/core/async/task_helpers.h"
#include "app/features/stickers/sticker_set_chooser.h"
#include "app/features/stickers/sticker_set_sheet.h"
#include "app/features/stickers/sticker_sets_screen.h"
#include "app/widgets/theme_style.h"
#include "stickers_window.h"
#include "tdlib_ex/td_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Sticker pictures of the tests' own: a round face in one of a few colours.
QString facePicture(const QString& folder, int i) {
  const QString path = folder + QStringLiteral("/face_%1.png").arg(i);
  // Each face is drawn once and then found by its path, so the twelve rounds share the same files.
  if (QFile::exists(path)) return path;
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared first. The area around the face stays
  // transparent and lets the theme's background show.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  static const QRgb colours[] = {0xFFF2B233, 0xFF4FB0E8, 0xFFE86A5C, 0xFF74C26B, 0xFFB07CE0};
  // Five colours in turn: faces 0 and 5 look the same but are separate files.
  p.setBrush(QColor::fromRgba(colours[i % 5]));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(16, 16, 224, 224));
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(80, 90, 24, 32));
  p.drawEllipse(QRectF(152, 90, 24, 32));
  p.setPen(QPen(Qt::black, 10, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting at
  // -20 degrees and sweeping -140 goes from lower right through the bottom to lower left, which
  // draws a smile.
  p.drawArc(QRectF(76, 110, 104, 80), -20 * 16, -140 * 16);
  p.end();
  image.save(path);
  return path;
}

// The id is passed a second time narrowed to 32 bits, so it must fit there. The largest one made
// in these tests is 63000, for the cover of set 63.
Json pictureSticker(const QString& folder, std::int64_t id, int i) {
  return stickerJson(id, static_cast<std::int32_t>(id), "stickerFormatWebp", "🙂", true,
                     facePicture(folder, i).toStdString());
}

Json setWithPictures(const QString& folder, std::int64_t id, const std::string& title, int count, bool installed,
                     bool archived) {
  // The set is made with no stickers of its own, so the loop below alone decides how many there
  // are and each one has a picture.
  Json set = stickerSetJson(
      {.id = id, .title = title, .name = "Cats", .installed = installed, .archived = archived, .stickers = 0});
  // Multiplying by 1000 keeps ids apart between sets: set 12 with 40 stickers gets 12000 to 12039.
  // This holds for up to 1000 stickers in a set.
  for (int i = 0; i < count; ++i) set["stickers"].push_back(pictureSticker(folder, id * 1000 + i, i));
  return set;
}

Json infoWithPicture(const QString& folder, const SetSpec& set, int i) {
  Json info = setInfoJson(set);
  // Puts a single pictured cover in place of the covers. A spec with covers off skips this, which
  // gives the rows without a picture.
  if (set.covers) info["covers"] = Json::array({pictureSticker(folder, set.id * 1000, i)});
  return info;
}

// The place in the list picks the picture, so neighbouring rows differ in colour. The result is
// typed as stickerSets, and a caller that needs another type overwrites that field.
Json infos(const QString& folder, const std::vector<SetSpec>& sets) {
  Json list = Json::array();
  for (std::size_t i = 0; i < sets.size(); ++i) list.push_back(infoWithPicture(folder, sets[i], static_cast<int>(i)));
  return {{"@type", "stickerSets"}, {"total_count", list.size()}, {"sets", list}};
}

// Every visible button of the route on top stands whole inside the window and clear of its
// bottom edge.
void expectWholeButtons(StickersWindow& w, const QString& what) {
  QWidget* top = w.top();
  // In a helper a failed ASSERT leaves only the helper, so the test itself goes on with its next
  // step.
  ASSERT_NE(top, nullptr);
  const QRect window = w.window->rect();
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
    if (!b->isVisible()) continue;
    SCOPED_TRACE(QString(what + QStringLiteral(" / ") + b->objectName()).toStdString());
    // A button must have its preferred width, unless that exceeds the window less 32 px: at 360 px
    // wide, 328 is enough however long the text is.
    EXPECT_GE(b->width(), std::min(b->sizeHint().width(), window.width() - 32)) << b->text().toStdString();
    const QRect inWindow(b->mapTo(w.window.get(), QPoint(0, 0)), b->size());
    EXPECT_TRUE(window.contains(inWindow)) << b->text().toStdString();
    // Both bottoms are inclusive, so the difference is the real gap: in a window 760 px high the
    // bottom is 759 and a button may reach 747.
    EXPECT_LE(inWindow.bottom(), window.bottom() - 12) << "clear of the bottom edge";
  }
}

TEST(StickersPictures, SheetsPickerAndScreenInEachLanguageBrightnessAndWidth) {
  // Filled in only when the variable is unset or empty, so a folder chosen by the caller stands.
  if (qEnvironmentVariableIsEmpty("NORVEL_PNG_DIR")) {
    qputenv("NORVEL_PNG_DIR", QDir::current().absoluteFilePath(QStringLiteral("stickers_pictures")).toUtf8());
  }
  // Far too long for one line at 360 px. It is used in the sheet, the picker and the screen, so
  // each is rendered with a title that does not fit.
  const std::string longTitle = "Choyxona mushuklari va ularning har kungi sarguzashtlari to'plami, ikkinchi qism";
  // One window for every case: the sheets, the picker and the screen are opened anew and the
  // answers given anew in each language, brightness and width.
  StickersWindow w;
  const QString folder = w.td.folder.path();
  // A plain child widget does not paint a background of its own. With this the page fills itself
  // from the palette, so light and dark show behind the content.
  w.page->setAutoFillBackground(true);
  auto& s = w.standIn();
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(360, 760), QSize(1280, 800)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        // Part of each file name, uz_light_360 in the first round, so that no round overwrites the
        // pictures of another.
        const QString suffix =
            QStringLiteral("%1_%2_%3")
                .arg(QString::fromLatin1(language),
                     brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                     QString::number(size.width()));
        SCOPED_TRACE(suffix.toStdString());
        // The last case's pages go now, and with them what only they watched.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w.resize(size);
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());

        // The sheet: loading, then with 40 stickers in each state, then busy.
        s.on("getStickerSet").hold();
        // The answer is held, so the sheet is rendered while it is still loading.
        spawn(showStickerSetSheet(w.page, 1), "sheet");
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("sheet_loading_%1").arg(suffix));
        w.navigator->popToHome();
        w.settle();
        const struct {
          const char* name;
          bool installed, archived;
          int count;
          std::string title;
        } sheets[] = {{"not_installed", false, false, 40, "Cats"},   {"installed", true, false, 40, longTitle},
                      {"archived", true, true, 40, "Archived cats"}, {"one", false, false, 1, "One cat"},
                      {"three", false, false, 3, "Three cats"},      {"many", false, false, 25, "Many cats"}};
        // Raised before use, so the six sheets get ids 11 to 16. Each answer is bound to its id,
        // so a sheet can only be given its own set.
        std::int64_t id = 10;
        for (const auto& c : sheets) {
          ++id;
          s.on("getStickerSet")
              .where({{"set_id", std::to_string(id)}})
              .answer(setWithPictures(folder, id, c.title, c.count, c.installed, c.archived));
          // The last toast gone, so that nothing covers the sheet's button.
          w.td.clock.advance(std::chrono::seconds(5));
          w.settle();
          spawn(showStickerSetSheet(w.page, id), "sheet");
          w.settle();
          w.settle();
          renderPng(w.window.get(), size, QStringLiteral("sheet_%1_%2").arg(QLatin1String(c.name), suffix));
          expectWholeButtons(w, QString::fromLatin1(c.name));
          // The busy state is rendered for one sheet only. The change is held, so the click leaves
          // it pending for the picture, and the reply then lets it finish before the sheet is
          // closed.
          if (QStringView(QString::fromLatin1(c.name)) == u"not_installed") {
            s.on("changeStickerSet").hold();
            auto* sheet = dynamic_cast<StickerSetSheet*>(w.top());
            ASSERT_NE(sheet, nullptr);
            sheet->button()->click();
            w.settle();
            renderPng(w.window.get(), size, QStringLiteral("sheet_busy_%1").arg(suffix));
            s.reply(*s.lastRequest("changeStickerSet"), si::ok());
            w.settle();
          }
          w.navigator->popToHome();
          w.settle();
        }

        // The picker.
        s.on("getInstalledStickerSets")
            .answer(
                infos(folder, {{.id = 31, .title = "Cats", .installed = true, .stickers = 24},
                               {.id = 32, .title = longTitle, .installed = true, .stickers = 3},
                               {.id = 33, .title = "No covers", .installed = true, .stickers = 1, .covers = false}}));
        // The page goes in as a parameter and not as a capture: a coroutine keeps its parameters
        // in its frame, while captures would be gone with the temporary lambda. The wrapper awaits
        // the picker and drops what it returns.
        spawn(
            [](QWidget* page) -> QCoro::Task<void> {
              auto picking = pickInstalledStickerSet(page, td_api::StickerTypeRegular::instance());
              co_await picking;
            }(w.page),
            "pick");
        w.settle();
        w.settle();
        renderPng(w.window.get(), size, QStringLiteral("picker_%1").arg(suffix));
        w.navigator->popToHome();
        w.settle();

        // The screen: empty, then filled, on each tab, with a search.
        for (const bool filled : {false, true}) {
          // The empty pass runs first and holds the trending answer, so the screen can be rendered
          // while it loads. The filled pass replaces all three answers before a new screen is
          // made.
          if (filled) {
            s.on("getInstalledStickerSets")
                .answer(infos(folder, {{.id = 41, .title = "Cats", .installed = true, .stickers = 24},
                                       {.id = 42, .title = longTitle, .installed = true, .stickers = 1},
                                       {.id = 43, .title = "Dogs", .installed = true, .stickers = 3, .covers = false},
                                       {.id = 44, .title = "Birds", .installed = true, .stickers = 120}}));
            s.on("getArchivedStickerSets")
                .answer(infos(folder, {{.id = 51, .title = "Old cats", .installed = true, .archived = true}}));
            // Set 41 is installed and trending at once, so the trending tab shows a set in use
            // between two that can be added.
            Json trending = infos(folder, {{.id = 61, .title = "Trending cats", .stickers = 30},
                                           {.id = 41, .title = "Cats", .installed = true, .stickers = 24},
                                           {.id = 62, .title = longTitle, .stickers = 2}});
            // infos() labels its result as stickerSets, so the type is changed here to the one the
            // trending request returns.
            trending["@type"] = "trendingStickerSets";
            trending["is_premium"] = false;
            s.on("getTrendingStickerSets").answer(trending);
            s.on("viewTrendingStickerSets").answer(si::ok());
            s.on("searchInstalledStickerSets").answer(infos(folder, {{.id = 41, .title = "Cats", .installed = true}}));
            s.on("searchStickerSets").answer(infos(folder, {{.id = 63, .title = "Cat memes", .stickers = 5}}));
          } else {
            s.on("getInstalledStickerSets").answer(setsJson({}));
            s.on("getArchivedStickerSets").answer(setsJson({}));
            s.on("getTrendingStickerSets").hold();
          }
          auto* screen = new StickerSetsScreen(*w.container);
          spawn(w.navigator->push(screen), "screen");
          w.settle();
          if (!filled) {
            renderPng(w.window.get(), size, QStringLiteral("screen_loading_%1").arg(suffix));
            // With the other two lists already answered, this empty reply completes the load, and
            // the tabs can be rendered in their empty state.
            s.reply(*s.lastRequest("getTrendingStickerSets"), trendingJson({}));
            w.settle();
          }
          const char* state = filled ? "filled" : "empty";
          for (int tab = 0; tab < 3; ++tab) {
            screen->tabs()->setCurrentIndex(tab);
            w.settle();
            w.settle();
            // The tab number keeps the three pictures apart, as in
            // screen_filled_tab0_uz_light_360.
            renderPng(w.window.get(), size,
                      QStringLiteral("screen_%1_tab%2_%3").arg(QLatin1String(state)).arg(tab).arg(suffix));
          }
          // Only the filled pass searches, because the search answers are scripted there. Setting
          // the text starts nothing, so Return is pressed to run the search.
          if (filled) {
            screen->tabs()->setCurrentIndex(1);
            screen->searchField()->setText(QStringLiteral("cat"));
            QTest::keyClick(screen->searchField(), Qt::Key_Return);
            w.settle();
            w.settle();
            renderPng(w.window.get(), size, QStringLiteral("screen_search_%1").arg(suffix));
          }
          w.navigator->popToHome();
          w.settle();
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
