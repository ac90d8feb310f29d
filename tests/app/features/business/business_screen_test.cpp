/*
 * Drives the business home against the fake server and reads the result back from its widgets,
 * found mostly by object name. The fixture's open waits for the first load, so a test starts from
 * a loaded page. Reloads are tracked through loadsFinished: a test notes the count, opens and
 * closes a page, and waits for the count to be one higher. The window's record of opened routes
 * shows where each tap led.
 */
#include "app/features/business/business_screen.h"

#include "app/features/business/business_widgets.h"
#include "app/routes/business.h"
#include "app/routes/hub.h"
#include "business_window.h"

#include <QLabel>
#include <QPushButton>

namespace norvel::testing {
namespace {

// The texts of one row as copies, so they stay valid if a reload replaces the widgets. chip is
// unset when the row shows no status.
struct RowText {
  QString title;
  QString meta;
  std::optional<QString> chip;
};

// Hidden rows are skipped and a hidden chip counts as none. A matching row must have labels named
// title and meta. The result keeps the order of findChildren, which tests rely on when they index
// it.
std::vector<RowText> rowsOf(BusinessScreen* screen, const char* name) {
  std::vector<RowText> out;
  for (QWidget* row : screen->findChildren<QWidget*>(QString::fromLatin1(name))) {
    if (!row->isVisibleTo(screen)) continue;
    RowText text;
    text.title = row->findChild<QLabel*>(QStringLiteral("title"))->text();
    text.meta = row->findChild<QLabel*>(QStringLiteral("meta"))->text();
    auto* chip = BusinessWindow::childOf<StatusChip>(row);
    if (chip && chip->isVisibleTo(row)) text.chip = chip->text();
    out.push_back(text);
  }
  return out;
}

class BusinessHome : public ::testing::Test {
 protected:
  // The checks are EXPECT and not ASSERT because gtest's fatal assertions work only in functions
  // that return void.
  BusinessScreen* open(BusinessWindow& w) {
    auto* screen = w.open<BusinessScreen>(routes::hub::Business{});
    EXPECT_NE(screen, nullptr);
    EXPECT_TRUE(w.waitFor([&] { return screen->loadsFinished() >= 1; }));
    return screen;
  }
};

TEST_F(BusinessHome, ShowsTheUsersShopsAndAdsWithTheirStates) {
  BusinessWindow w;
  BusinessScreen* screen = open(w);
  ASSERT_EQ(screen->state()->shown(), ServerStateView::Shown::Content);
  const std::vector<RowText> shops = rowsOf(screen, "shop_row");
  ASSERT_EQ(shops.size(), 2u);
  EXPECT_EQ(shops[0].chip, w.t(u"status_approved"));
  EXPECT_EQ(shops[0].meta,
            QStringLiteral("Toshkent · ") + w.t(u"shop_products_n", {{QStringLiteral("n"), QStringLiteral("1")}}));
  EXPECT_EQ(shops[1].chip, w.t(u"status_awaiting_payment"));
  EXPECT_EQ(shops[1].meta,
            QStringLiteral("Samarqand · ") + w.t(u"shop_products_n", {{QStringLiteral("n"), QStringLiteral("0")}}));
  const std::vector<RowText> ads = rowsOf(screen, "ad_row");
  ASSERT_EQ(ads.size(), 3u);
  std::vector<QString> chips;
  // The two statuses are looked for anywhere in the list, while the price check on ads[0] does
  // depend on which ad comes first.
  for (const RowText& ad : ads) chips.push_back(ad.chip.value_or(QString()));
  EXPECT_NE(std::find(chips.begin(), chips.end(), w.t(u"status_ended")), chips.end());
  EXPECT_NE(std::find(chips.begin(), chips.end(), w.t(u"status_pending_review")), chips.end());
  EXPECT_EQ(ads[0].meta, formatUzs(Strings(QStringLiteral("en")), 70000));
  EXPECT_FALSE(screen->findChild<QLabel*>(QStringLiteral("shops_hint"))->isVisibleTo(screen));
  auto* button = screen->findChild<QPushButton*>(QStringLiteral("new_shop"));
  EXPECT_EQ(button->text(), w.t(u"biz_new_shop"));
  EXPECT_TRUE(button->isEnabled());
  // The fake asks 50 000 for every shop after the first: the note is the paid one, in orange.
  auto* note = BusinessWindow::childOf<TintedLabel>(screen, QStringLiteral("shop_note"));
  EXPECT_EQ(note->text(),
            w.t(u"biz_new_shop_paid", {{QStringLiteral("price"), formatUzs(Strings(QStringLiteral("en")), 50000)}}));
  EXPECT_EQ(note->colour(), QColor::fromRgb(0xF5A623));
}

TEST_F(BusinessHome, TheAdCardsTextSitsInsideItsBoxInLineWithTheRows) {
  for (const QSize size : {QSize(420, 800), QSize(1280, 800)}) {
    SCOPED_TRACE(size.width());
    BusinessWindow w({.size = size});
    BusinessScreen* screen = open(w);
    auto* card = screen->findChild<QWidget*>(QStringLiteral("ad_cta"));
    ASSERT_NE(card, nullptr);
    const QList<QWidget*> shops = screen->findChildren<QWidget*>(QStringLiteral("shop_row"));
    ASSERT_FALSE(shops.empty());
    for (const char* name : {"ad_cta_title", "ad_cta_text"}) {
      SCOPED_TRACE(name);
      auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
      const QRect inCard(label->mapTo(card, QPoint(0, 0)), label->size());
      // The box is drawn 12 px in from the sides and 6 px from the top and bottom.
      EXPECT_GE(inCard.left(), 12 + 12);
      // The 6 px edge plus 8 px of clearance: the text starts at 14 or lower and, in a card 100 px
      // high, its last pixel row is at most 86.
      EXPECT_GE(inCard.top(), 6 + 8);
      EXPECT_LE(inCard.bottom(), card->height() - 6 - 8);
      // Clear of the round badge at the box's right end.
      EXPECT_LE(inCard.right(), card->width() - 12 - 58 - 8);
    }
    // The row's leading picture is its leftmost part.
    auto* title = card->findChild<QLabel*>(QStringLiteral("ad_cta_title"));
    QWidget* leading = nullptr;
    // Only direct children are compared, since x() is relative to the parent and a nested widget's
    // value would be measured from elsewhere.
    for (QWidget* child : shops.front()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisibleTo(shops.front()) && (leading == nullptr || child->x() < leading->x())) leading = child;
    }
    ASSERT_NE(leading, nullptr);
    EXPECT_EQ(title->mapTo(screen, QPoint(0, 0)).x(), leading->mapTo(screen, QPoint(0, 0)).x());
  }
}

TEST_F(BusinessHome, ANewUserSeesBothHintsAndTheFreeNote) {
  BusinessWindow w({.catalogue = false});
  BusinessScreen* screen = open(w);
  EXPECT_TRUE(rowsOf(screen, "shop_row").empty());
  EXPECT_TRUE(rowsOf(screen, "ad_row").empty());
  EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("shops_hint"))->isVisibleTo(screen));
  EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("ads_hint"))->isVisibleTo(screen));
  EXPECT_EQ(screen->findChild<QPushButton*>(QStringLiteral("new_shop"))->text(), w.t(u"biz_open_shop"));
  auto* note = BusinessWindow::childOf<TintedLabel>(screen, QStringLiteral("shop_note"));
  EXPECT_EQ(note->text(), w.t(u"biz_free_shops", {{QStringLiteral("n"), QStringLiteral("1")}}));
  // A default-constructed QColor is invalid, so the free note has no colour of its own, unlike the
  // orange paid one.
  EXPECT_FALSE(note->colour().isValid());
}

TEST_F(BusinessHome, EveryPageItOpensReloadsItWhenClosed) {
  BusinessWindow w;
  BusinessScreen* screen = open(w);
  struct Case {
    const char* what;
    // A function and not a widget pointer: it runs when its case comes up, so it finds the rows as
    // they are after the previous case's reload.
    std::function<QWidget*()> target;
    QString destination;
  };
  const std::vector<Case> cases = {
      {"the ad card", [&] { return screen->findChild<QWidget*>(QStringLiteral("ad_cta")); },
       routes::business::AdCreate::kName},
      {"a shop", [&] { return screen->findChildren<QWidget*>(QStringLiteral("shop_row")).front(); },
       routes::business::MyShop::kName},
      {"an ad", [&] { return screen->findChildren<QWidget*>(QStringLiteral("ad_row")).front(); },
       routes::business::AdPayment::kName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, as each close adds a load. The count must stay the same while the
    // other page is open and go up by one when it closes.
    const int loads = screen->loadsFinished();
    w.tap(c.target());
    ASSERT_FALSE(w.opened.empty());
    EXPECT_EQ(w.opened.lastName(), c.destination);
    EXPECT_EQ(screen->loadsFinished(), loads);
    w.navigator->maybePop();
    ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() == loads + 1; }));
  }
  // The first opening is the business home itself.
  ASSERT_EQ(w.opened.size(), 4u);
  ASSERT_NE(w.opened.at<routes::business::MyShop>(2), nullptr);
  EXPECT_EQ(w.opened.at<routes::business::MyShop>(2)->shopId, QStringLiteral("shop-mine"));
  EXPECT_NE(w.opened.at<routes::business::AdPayment>(3), nullptr);
}

TEST_F(BusinessHome, ASavedNewShopOpensItsOwnerScreenAndLeavingOpensNothing) {
  // Declared before the window because the override refers to it: locals are destroyed in reverse
  // order, so it outlives the window.
  Shop created;
  created.id = QStringLiteral("s-new");
  BusinessWindow w({.overrides = {overrideRoute<routes::business::ShopEdit>(
                       [&created](RouteRequest<routes::business::ShopEdit>) -> QCoro::Task<std::optional<Shop>> {
                         // Returning at once acts as a saved editor: the caller gets the shop with
                         // no editor page to pop.
                         co_return created;
                       })}});
  BusinessScreen* screen = open(w);
  w.tap(screen->findChild<QPushButton*>(QStringLiteral("new_shop")));
  ASSERT_FALSE(w.opened.empty());
  ASSERT_NE(w.opened.last<routes::business::MyShop>(), nullptr);
  EXPECT_EQ(w.opened.last<routes::business::MyShop>()->shopId, QStringLiteral("s-new"));
  // Counted after the owner screen has opened, so the extra load expected below comes from closing
  // that screen.
  const int loads = screen->loadsFinished();
  w.navigator->maybePop();
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() == loads + 1; }));
}

TEST_F(BusinessHome, LeavingTheShopEditorWithoutSavingReloads) {
  BusinessWindow w;
  BusinessScreen* screen = open(w);
  const int loads = screen->loadsFinished();
  w.tap(screen->findChild<QPushButton*>(QStringLiteral("new_shop")));
  EXPECT_EQ(w.opened.lastName(), routes::business::ShopEdit::kName);
  // Popped this way the editor hands back no shop, so the screen reloads without opening a MyShop
  // page first.
  w.navigator->maybePop();
  ASSERT_TRUE(w.waitFor([&] { return screen->loadsFinished() == loads + 1; }));
  EXPECT_EQ(w.opened.lastName(), routes::business::ShopEdit::kName);  // nothing else opened
}

}  // namespace
}  // namespace norvel::testing
