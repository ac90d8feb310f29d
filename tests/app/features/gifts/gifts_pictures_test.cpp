#include "app/features/gifts/gift_collections_screen.h"
#include "app/features/gifts/gift_labels.h"
#include "app/features/gifts/gift_picker_screen.h"
#include "app/features/gifts/my_gifts_screen.h"
#include "app/features/gifts/upgraded_gift_info.h"
#include "app/widgets/picture_cache.h"
#include "gifts_window.h"

#include <QDir>
#include <QPainter>
#include <QThreadPool>

namespace norvel::testing {
namespace {

// Round coloured pictures standing in for the gifts' stickers.
std::vector<std::string> pictures(const QTemporaryDir& folder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromHsv((i * 61) % 360, 150, 235));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(28, 28, 200, 200));
    p.setBrush(QColor::fromHsv((i * 61 + 180) % 360, 120, 250));
    p.drawRect(QRectF(112, 28, 32, 200));
    p.end();
    const QString path = QDir(folder.path()).filePath(QStringLiteral("gift_%1.png").arg(i));
    image.save(path);
    paths.push_back(path.toStdString());
  }
  return paths;
}

void quiet(GiftsWindow& w) {
  for (int i = 0; i < 4; ++i) {
    w.settle();
    PictureCache::pool().waitForDone();
    w.td.clock.advance(std::chrono::milliseconds(50));
  }
  w.settle();
}

TEST(GiftsPictures, EveryScreenInEveryLanguageBrightnessAndWidth) {
  QTemporaryDir folder;
  const std::vector<std::string> paths = pictures(folder);
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(360, 780), QSize(1100, 780)}) {
        for (const int count : {0, 3, 200}) {
          fixtures::GiftFixture gifts({.me = GiftsWindow::kMe, .senders = {GiftsWindow::kAnn, GiftsWindow::kBobur},
                                       .count = count, .pictures = paths, .now = 1'700'000'000});
          GiftsWindow w({.language = language, .dark = dark, .size = size}, [&](si::TdStandIn& s) { gifts.install(s); });
          auto* page = w.push(new MyGiftsScreen(*w.container, w.navigator));
          quiet(w);
          const QImage shot = renderPng(w.window.get(), size,
                                        pictureName("gifts", ("mine_" + std::to_string(count)).c_str(), language, dark, size));
          // A window the first page does not fill asks for the next ones by itself.
          EXPECT_GE(page->model()->rowCount(), std::min(count, fixtures::GiftFixture::kPageLimit));
          EXPECT_LE(page->model()->rowCount(), count);
          EXPECT_FALSE(shot.isNull());
          if (count != 200) continue;
          page->tapRow(0);
          renderPng(w.window.get(), size, pictureName("gifts", "menu", language, dark, size));
          w.dismiss();
          w.run(giftMoreActions(page, w.account, page->gifts().at(3)));
          renderPng(w.window.get(), size, pictureName("gifts", "more", language, dark, size));
          w.dismiss();
          w.run(showUpgradedGiftInfo(w.navigator, w.account, QStringLiteral("DeskCalendar-103")));
          quiet(w);
          renderPng(w.window.get(), size, pictureName("gifts", "info_own", language, dark, size));
          w.dismiss();
          w.run(showUpgradedGiftInfo(w.navigator, w.account, QStringLiteral("LunarCat-77")));
          quiet(w);
          renderPng(w.window.get(), size, pictureName("gifts", "info_other", language, dark, size));
          w.dismiss();
          auto* collections = w.push(new GiftCollectionsScreen(*w.container, w.navigator, GiftsWindow::kMe, std::nullopt));
          quiet(w);
          renderPng(w.window.get(), size, pictureName("gifts", "collections", language, dark, size));
          EXPECT_EQ(collections->model()->rowCount(), 2);
          auto* inside = w.push(new CollectionGiftsScreen(*w.container, w.navigator, GiftsWindow::kMe,
                                                         collections->model()->rowAt(0).collection));
          quiet(w);
          renderPng(w.window.get(), size, pictureName("gifts", "collection_gifts", language, dark, size));
          EXPECT_EQ(inside->gifts().size(), 5u);
        }
        // The loading state and the collections without any.
        GiftsWindow w({.language = language, .dark = dark, .size = size}, [](si::TdStandIn& s) {
          s.on("getReceivedGifts").hold();
          s.on("getGiftCollections").answer(gj::collections({}));
        });
        auto* page = w.push(new MyGiftsScreen(*w.container, w.navigator));
        renderPng(w.window.get(), size, pictureName("gifts", "loading", language, dark, size));
        EXPECT_TRUE(page->isLoading());
        w.push(new GiftCollectionsScreen(*w.container, w.navigator, GiftsWindow::kMe, std::nullopt));
        renderPng(w.window.get(), size, pictureName("gifts", "collections_none", language, dark, size));
      }
    }
  }
}

// The gift picker: loading, the catalogue's error, 3 and 60 gifts (pictures, and the emoji of
// stickers without one), the question before buying and a receiver with a long name.
TEST(GiftsPictures, ThePickerInEveryLanguageBrightnessAndWidth) {
  QTemporaryDir folder;
  const std::vector<std::string> paths = pictures(folder);
  const std::vector<std::string> emoji = {"🧸", "💐", "🎂", "🚀", "💎"};
  const auto gifts = [&](int count) {
    std::vector<Json> list;
    for (int i = 0; i < count; ++i) {
      const std::string path = i % 4 == 3 ? std::string() : paths[static_cast<std::size_t>(i) % paths.size()];
      const std::int64_t stars = std::vector<std::int64_t>{15, 50, 100, 2500, 25000}[static_cast<std::size_t>(i) % 5];
      list.push_back(gj::regularGift(
          {.id = 100 + i, .stars = stars,
           .sticker = gj::thumbnailedSticker(3000 + i, path, emoji[static_cast<std::size_t>(i) % emoji.size()])}));
    }
    return catalogue(list);
  };
  const auto receiver = [](const std::string& first, const std::string& last) {
    return td_api::User::fromJson(si::user({.id = GiftsWindow::kBobur, .firstName = first, .lastName = last}));
  };
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(360, 780), QSize(1100, 780)}) {
        const GiftsWindowOptions options{.language = language, .dark = dark, .size = size};
        for (const int count : {3, 60}) {
          GiftsWindow w(options, [&](si::TdStandIn& s) { s.on("getAvailableGifts").answer(gifts(count)); });
          auto* page = w.push(new GiftPickerScreen(*w.container, w.navigator, receiver("Bobur", "Karimov")));
          quiet(w);
          EXPECT_EQ(page->model()->rowCount(), count);
          ASSERT_FALSE(renderPng(w.window.get(), size,
                                 pictureName("gifts", ("picker_" + std::to_string(count)).c_str(), language, dark, size))
                           .isNull());
          if (count != 3) continue;
          page->tapRow(1);
          w.settle();
          ASSERT_NE(w.topModal(), nullptr);
          renderPng(w.window.get(), size, pictureName("gifts", "picker_confirm", language, dark, size));
          w.answerDialog(false);
        }
        {
          GiftsWindow w(options, [&](si::TdStandIn& s) { s.on("getAvailableGifts").answer(gifts(3)); });
          auto* page = w.push(new GiftPickerScreen(
              *w.container, w.navigator, receiver("Oybek Abdurakhmonov-Khodjaev", "Samarqandiy-Toshkentiy Buxoriy")));
          quiet(w);
          const QRect title(page->title()->mapTo(w.window.get(), QPoint()), page->title()->size());
          EXPECT_TRUE(QRect(QPoint(), size).contains(title)) << "the long name wraps inside the window";
          renderPng(w.window.get(), size, pictureName("gifts", "picker_long_name", language, dark, size));
        }
        {
          GiftsWindow w(options, [](si::TdStandIn& s) { s.on("getAvailableGifts").hold(); });
          auto* page = w.push(new GiftPickerScreen(*w.container, w.navigator, receiver("Bobur", "Karimov")));
          EXPECT_TRUE(page->isLoading());
          renderPng(w.window.get(), size, pictureName("gifts", "picker_loading", language, dark, size));
        }
        {
          GiftsWindow w(options, [](si::TdStandIn& s) { s.on("getAvailableGifts").fail(400, "GIFTS_UNAVAILABLE"); });
          auto* page = w.push(new GiftPickerScreen(*w.container, w.navigator, receiver("Bobur", "Karimov")));
          EXPECT_TRUE(page->errorLabel()->isVisibleTo(page));
          renderPng(w.window.get(), size, pictureName("gifts", "picker_error", language, dark, size));
        }
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
