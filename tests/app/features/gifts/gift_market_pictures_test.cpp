/*
 * Renders the gift market and the gift auction to pictures for each picture case and checks the
 * layout where long text could overflow. Generated gifts and picture files go into scripted TDLib
 * answers, a window opens the screen on them, and quiet() lets the loading finish before the first
 * shot. Each window lives in its own scope, so one scenario is torn down before the next begins.
 */
#include "app/features/gifts/gift_auction_screen.h"
#include "app/features/gifts/gift_resale_screen.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/settings_row.h"
#include "fixtures/gift_market_json.h"
#include "gifts_window.h"

#include <QDir>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QThreadPool>

namespace norvel::testing::gift_market_pictures_test {
namespace {

namespace aj = fixtures::market_json;

// Draws a 200-pixel disc with a transparent margin of 28 pixels and returns the path of its file.
// The hue steps by 53 degrees, so i = 2 gives 106 and i = 7 gives 371 % 360 = 11. The same i
// writes the same file again.
std::string picture(const QTemporaryDir& folder, int i) {
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromHsv((i * 53) % 360, 150, 235));
  p.drawEllipse(QRectF(28, 28, 200, 200));
  // Painting has to be finished before the image is saved.
  p.end();
  const QString path = QDir(folder.path()).filePath(QStringLiteral("sale_%1.png").arg(i));
  image.save(path);
  return path.toStdString();
}

// Work can pass back and forth between the event loop and the picture pool's threads, so one pass
// may not be enough. Each round settles the window, waits for the pool and moves the test clock on
// by 50 ms, 200 ms in all; the last settle handles what the fourth round left.
void quiet(GiftsWindow& w) {
  for (int i = 0; i < 4; ++i) {
    w.settle();
    PictureCache::pool().waitForDone();
    w.td.clock.advance(std::chrono::milliseconds(50));
  }
  w.settle();
}

// Cycles of different lengths mix the texts: four prices, three models and a long title on every
// fourth gift. Index 1 pairs the long title with the long model name, and index 3 is the first at
// 1999999 stars.
Json market(int count, const QTemporaryDir& folder) {
  std::vector<Json> gifts;
  const std::vector<const char*> models = {"Golden Hour", "Crimson Tide of the Northern Sea", "Mint"};
  const std::vector<std::int64_t> prices = {25, 350, 12500, 1999999};
  for (int i = 0; i < count; ++i) {
    // The i + 1 keeps the numbers distinct for up to 1000 gifts, while the i % 3 term varies their
    // length: indexes 0, 1 and 2 give 1, 1002 and 2003.
    Json gift = gj::upgradedGift({.name = "Star-" + std::to_string(i + 1),
                                  .title = i % 4 == 1 ? "Eternal Rose Bouquet" : "Star",
                                  .number = 1000 * (i % 3) + i + 1,
                                  .sticker = gj::thumbnailedSticker(4000 + i % 6, picture(folder, i % 6))});
    gift["model"]["name"] = models[static_cast<std::size_t>(i) % models.size()];
    gifts.push_back(aj::forSale(std::move(gift), prices[static_cast<std::size_t>(i) % prices.size()]));
  }
  return aj::market(std::move(gifts));
}

// The market (none on sale, and 50 with long names and prices up to seven digits) and the
// auction (active with the user's bid, and finished with the gifts won), in every language,
// brightness and width. The price chips keep their whole text inside the row.
TEST(GiftMarketPictures, TheMarketAndTheAuction) {
  // Declared outside the loops because the directory is deleted with this object, and the windows
  // of every case read their pictures from it.
  QTemporaryDir folder;
  for (const PictureCase& c : pictureCases()) {
    const GiftsWindowOptions options{.language = c.language, .dark = c.dark, .size = c.size};
    for (const int count : {0, 50}) {
      GiftsWindow w(options, [&](si::TdStandIn& s) { s.on("searchGiftsForResale").answer(market(count, folder)); });
      auto* page = w.push(new GiftResaleScreen(*w.container, 5, w.navigator));
      quiet(w);
      EXPECT_EQ(page->model()->rowCount(), count);
      const QImage shot =
          renderPng(w.window.get(), c.size,
                    pictureName("gifts", count == 0 ? "market_empty" : "market_50", c.language, c.dark, c.size));
      ASSERT_FALSE(shot.isNull());
      if (count == 0) {
        EXPECT_TRUE(page->emptyText()->isVisibleTo(page));
        continue;
      }
      const Theme& theme = themeOf(page);
      // Row 3 has the seven-digit price, since 3 % 4 picks the last entry of the price list.
      const QRect row = page->list()->visualRect(page->model()->index(3));
      const QRectF chip = GiftResaleDelegate::chipRect(
          row, page->model()->index(3).data(GiftResaleListModel::PriceRole).toString(), theme);
      EXPECT_GE(chip.left(), row.left() + GiftResaleDelegate::kPicture + 16)
          << "the longest price leaves room for the picture";
      // visualRect gives viewport coordinates, so the chip is held against the viewport's width
      // and not the window's.
      EXPECT_LE(chip.right(), page->list()->viewport()->width());
    }
    {
      GiftsWindow w(options, [&](si::TdStandIn& s) {
        s.on("getGiftAuctionState")
            .answer(aj::state(
                aj::active({.minBid = 1250, .round = 3, .rounds = 10, .left = 412, .userBid = aj::Bid{1300, 1350}})));
        s.on("getGiftAuctionAcquiredGifts").answer(aj::won({}));
      });
      auto* page = w.push(new GiftAuctionScreen(
          *w.container, td_api::Gift::fromJson(aj::auctionedGift(gj::thumbnailedSticker(4100, picture(folder, 2)))),
          GiftsWindow::kAnn, w.navigator));
      quiet(w);
      EXPECT_TRUE(page->bidButton()->isVisibleTo(page));
      // A widget's position is relative to its parent, so the button is mapped to the window
      // before checking that it lies wholly inside the picture.
      const QRect button(page->bidButton()->mapTo(w.window.get(), QPoint()), page->bidButton()->size());
      EXPECT_TRUE(QRect(QPoint(), c.size).contains(button));
      EXPECT_GE(page->bidButton()->width(),
                page->bidButton()->fontMetrics().horizontalAdvance(page->bidButton()->text()));
      renderPng(w.window.get(), c.size, pictureName("gifts", "auction_active", c.language, c.dark, c.size));
      // The click is there for the second shot, with the bid view up; that view is dismissed
      // before the window goes at the end of the block.
      page->bidButton()->click();
      w.settle();
      renderPng(w.window.get(), c.size, pictureName("gifts", "auction_bid", c.language, c.dark, c.size));
      w.dismiss();
    }
    {
      GiftsWindow w(options, [&](si::TdStandIn& s) {
        s.on("getGiftAuctionState").answer(aj::state(aj::finished()));
        s.on("getGiftAuctionAcquiredGifts")
            .answer(aj::won({{GiftsWindow::kAnn, 250, 17}, {GiftsWindow::kBobur, 1999999, 18342}}));
      });
      auto* page = w.push(new GiftAuctionScreen(
          *w.container, td_api::Gift::fromJson(aj::auctionedGift(gj::thumbnailedSticker(4100, picture(folder, 2)))),
          GiftsWindow::kAnn, w.navigator));
      quiet(w);
      EXPECT_EQ(page->wonRows().size(), 2u);
      renderPng(w.window.get(), c.size, pictureName("gifts", "auction_finished", c.language, c.dark, c.size));
    }
  }
}

}  // namespace
}  // namespace norvel::testing::gift_market_pictures_test
