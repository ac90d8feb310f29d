#include "app/features/gifts/upgraded_gift_info.h"

#include "gifts_window.h"
#include "support/log_capture.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

struct InfoWindow : GiftsWindow {
  using GiftsWindow::GiftsWindow;
  void open(const char* name = "Star-12") { run(showUpgradedGiftInfo(navigator, account, QString::fromLatin1(name))); }
  // The top modal may be the named widget itself or hold it further down, so both are tried. Null
  // means that no modal is up or that the top one holds no gift sheet.
  QWidget* sheet() const {
    QWidget* top = topModal();
    if (top == nullptr) return nullptr;
    return top->objectName() == u"upgraded_gift_info" ? top
                                                      : top->findChild<QWidget*>(QStringLiteral("upgraded_gift_info"));
  }
  // Tells that the widget exists, not that it is visible. Without a sheet it is false, so an
  // absence check proves something only after sheet() was asserted non-null.
  bool has(const char* row) const {
    return sheet() != nullptr && sheet()->findChild<QWidget*>(QString::fromLatin1(row));
  }
  // A missing sheet, a missing row and a row without a "value" label all give an empty string, so
  // a check that some text is absent needs a positive one beside it.
  QString value(const char* row) const {
    QWidget* r = sheet() != nullptr ? sheet()->findChild<QWidget*>(QString::fromLatin1(row)) : nullptr;
    auto* label = r != nullptr ? r->findChild<QLabel*>(QStringLiteral("value")) : nullptr;
    return label != nullptr ? label->text() : QString();
  }
  void click(const char* row) {
    auto* button = sheet() != nullptr ? sheet()->findChild<QAbstractButton*>(QString::fromLatin1(row)) : nullptr;
    ASSERT_NE(button, nullptr) << row;
    button->click();
    settle();
  }
};

// Shape and value are captured by copy, so the returned function may outlive the arguments. With
// std::nullopt the value request fails while the gift itself still loads.
std::function<void(si::TdStandIn&)> gift(gj::UpgradedShape shape, std::optional<Json> value) {
  return [shape, value](si::TdStandIn& s) {
    s.on("getUpgradedGift").answer(gj::upgradedGift(shape));
    if (value) {
      s.on("getUpgradedGiftValueInfo").answer(*value);
    } else {
      s.on("getUpgradedGiftValueInfo").fail(400, "GIFT_VALUE_UNKNOWN");
    }
    s.on("sendGiftPurchaseOffer").answer(si::ok());
    s.on("setUpgradedGiftColors").answer(si::ok());
  };
}

TEST(UpgradedGiftInfo, ShowsTheValueInItsCurrencysDigits) {
  // The amount counts the currency's smallest unit: 1299 is 1,299 yen, but would be 12.99 in
  // dollars.
  InfoWindow w({}, gift({.owner = si::messageSenderUser(GiftsWindow::kMe), .colors = true},
                        gj::valueInfo("JPY", 1299, 1'699'000'000, 1100, "https://fragment.com/gift/star-12")));
  w.open();
  ASSERT_NE(w.sheet(), nullptr);
  EXPECT_EQ(w.value("gift_model"), "Golden Hour");
  EXPECT_EQ(w.value("gift_owner"), "Anvar");
  EXPECT_TRUE(w.value("gift_value").contains(QStringLiteral("1,299"))) << w.value("gift_value").toStdString();
  EXPECT_TRUE(w.value("gift_value").contains(QStringLiteral("JPY")));
  EXPECT_FALSE(w.value("gift_value").contains(QStringLiteral("12.99"))) << "yen has no hundredths";
  EXPECT_TRUE(w.has("gift_last_sale"));
  EXPECT_TRUE(w.has("colors")) << "the owner may wear the colours";
  EXPECT_FALSE(w.has("gift_make_offer")) << "nobody offers for their own gift";
  w.click("fragment");
  ASSERT_EQ(w.launched.size(), 1u);
  EXPECT_EQ(w.launched[0].host(), "fragment.com");
  w.click("colors");
  // TDLib's JSON carries 64-bit ids as strings, so the id is compared as text.
  EXPECT_EQ(w.last("setUpgradedGiftColors")["upgraded_gift_colors_id"], "4401");
  EXPECT_EQ(w.sheet(), nullptr) << "the sheet closed";
}

TEST(UpgradedGiftInfo, LeavesOutWhatIsNotThere) {
  struct Case {
    const char* what;
    gj::UpgradedShape shape;
    std::optional<Json> value;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  // The flags alone do not decide: the third case may send an offer but has no owner to send it
  // to, and the second has colours but a chat as its owner.
  const std::vector<Case> cases = {
      {"no sale yet, no listing",
       {.owner = si::messageSenderUser(GiftsWindow::kAnn), .canSendOffer = true},
       gj::valueInfo("USD", 500),
       {"gift_value", "gift_owner", "gift_make_offer"},
       {"gift_last_sale", "fragment", "colors"}},
      {"owned by a chat: never the user's own",
       {.owner = si::messageSenderChat(GiftsWindow::kChannel), .colors = true, .canSendOffer = true},
       gj::valueInfo("USD", 500),
       {"gift_owner", "gift_make_offer"},
       {"colors"}},
      {"no owner: no owner row and no offer",
       {.owner = nullptr, .canSendOffer = true},
       std::nullopt,
       {},
       {"gift_owner", "gift_make_offer", "gift_value"}},
      {"the user's own gift without colours",
       {.owner = si::messageSenderUser(GiftsWindow::kMe)},
       std::nullopt,
       {},
       {"colors", "gift_make_offer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InfoWindow w({}, gift(c.shape, c.value));
    w.open();
    ASSERT_NE(w.sheet(), nullptr) << "the sheet opens without a value too";
    for (const char* row : c.present) EXPECT_TRUE(w.has(row)) << row;
    for (const char* row : c.absent) EXPECT_FALSE(w.has(row)) << row;
  }
}

TEST(UpgradedGiftInfo, AMissingValueIsOneLogLineAndAMissingGiftNoSheet) {
  test::LogCapture log;
  InfoWindow w({}, gift({}, std::nullopt));
  w.open();
  EXPECT_NE(w.sheet(), nullptr);
  EXPECT_TRUE(log.contains("gift value unknown: "));
  // The first sheet must be gone before the second open(), or the null check below would find the
  // old one.
  w.dismiss();
  w.standIn().on("getUpgradedGift").fail(400, "GIFT_SLUG_INVALID");
  w.open();
  EXPECT_EQ(w.sheet(), nullptr);
  EXPECT_FALSE(w.toast().isEmpty()) << "TDLib's error is shown";
}

TEST(UpgradedGiftInfo, AnOfferIsAWholePositiveNumberOfStars) {
  InfoWindow w({}, gift({.owner = si::messageSenderChat(GiftsWindow::kChannel), .canSendOffer = true},
                        gj::valueInfo("USD", 100, 0, 0, "http://fragment.com/x")));
  w.open();
  w.click("fragment");
  EXPECT_TRUE(w.launched.empty()) << "only https goes to the browser";
  // The sheet outlives a refused entry, so the offer row can be clicked again for the next one.
  for (const char* entry : {"0", "-5", "ten", ""}) {
    w.click("gift_make_offer");
    w.answerPrompt(QString::fromLatin1(entry));
    EXPECT_EQ(w.sent("sendGiftPurchaseOffer"), 0u) << entry;
  }
  w.click("gift_make_offer");
  w.answerPrompt("250");
  const Json offer = w.last("sendGiftPurchaseOffer");
  EXPECT_EQ(offer["owner_id"]["@type"], "messageSenderChat") << "the owner as it is";
  EXPECT_EQ(offer["price"]["star_count"], 250);
  EXPECT_EQ(offer["duration"], 86400);
  EXPECT_EQ(offer["gift_name"], "Star-12");
  EXPECT_EQ(w.toast(), GiftsWindow::t(u"gift_offer_sent"));
  EXPECT_NE(w.sheet(), nullptr) << "the sheet stays open";
}

}  // namespace
}  // namespace norvel::testing
