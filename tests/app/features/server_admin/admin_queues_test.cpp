/*
 * Exercises the moderation queues of the admin panel, from the text of a card to the request a
 * button sends and the reload that follows. Most tests open a fresh window through openPanel, find
 * a card or record by its id, tap a button and then compare the toast, the recorded requests and
 * the queue's load counter. That counter is what orders the steps: the first load belongs to
 * opening the panel, and later ones to a segment change, a retry or a successful action. Answers
 * that must differ from the fake server's own are scripted before the tap or the load that will
 * receive them.
 */
#include "admin_window.h"
#include "app/features/business/business_widgets.h"
#include "app/features/server_admin/card_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace norvel::testing {
namespace {

// Made on first use: the texts are read from the program's resources, which exist only once
// static initialisation is over.
const Strings& en() {
  static const Strings strings(QStringLiteral("en"));
  return strings;
}

// Returns once both queues have finished their first load, so tests wait for a count of 2 to see
// the next one. It uses EXPECT and a null return because gtest's ASSERT macros need a void
// function; callers assert the pointer themselves.
AdminPanelScreen* openPanel(AdminWindow& w, int tab = 0) {
  auto* panel = w.openPanel<AdminPanelScreen>();
  EXPECT_NE(panel, nullptr);
  if (panel == nullptr) return nullptr;
  EXPECT_TRUE(
      w.waitFor([&] { return panel->adsQueue()->loadsFinished() >= 1 && panel->shopsQueue()->loadsFinished() >= 1; }));
  panel->selectTab(tab);
  w.settle();
  return panel;
}

// Looks through the cards the list currently shows, not through the records, so a record without a
// shown card gives null. Card and Record must match: AdCard with Ad, ShopCard with Shop.
template <typename Card, typename Record>
Card* cardOf(ModerationQueue<Record>* queue, const QString& id) {
  for (const auto& [index, card] : queue->list()->shownCards()) {
    auto* typed = dynamic_cast<Card*>(card);
    if (typed == nullptr) continue;
    // The accessor differs by card type, and `if constexpr` drops the other branch; a plain `if`
    // would not compile, as each instantiation would need both ad() and shop().
    if constexpr (std::is_same_v<Record, Ad>) {
      if (typed->ad().id == id) return typed;
    } else {
      if (typed->shop().id == id) return typed;
    }
  }
  return nullptr;
}

// Searches the loaded records whether or not a card is shown for them, which makes it the right
// check for whether an item has left the queue. The result is a copy and stays valid after a
// reload.
template <typename Record>
std::optional<Record> recordOf(ModerationQueue<Record>* queue, const QString& id) {
  for (const Record& record : queue->records()) {
    if (record.id == id) return record;
  }
  return std::nullopt;
}

QString n(std::int64_t value) { return QString::number(value); }

// Builds the expected text through the program's own error mapping. A status of nullopt stands for
// a request that got no HTTP answer at all.
QString failureText(const char* code, std::optional<int> status) {
  return apiErrorText(en(), ApiException(QString::fromLatin1(code), status));
}

TEST(ModerationTexts, CardLinesFollowWhatTheRecordHolds) {
  Ad linked;
  linked.days = 14;
  linked.linkUrl = QStringLiteral("https://gulbahor.example");
  linked.mediaUrl = QStringLiteral("/media/a.png");
  Ad plain = linked;
  plain.linkUrl.clear();
  // An ad without a link must lose the whole line: the expected text goes from the days straight
  // to the media address, with no blank line between.
  EXPECT_EQ(adDetailLines(en(), linked), en().t(u"ad_days", {{QStringLiteral("n"), n(14)}}) +
                                             QStringLiteral("\nhttps://gulbahor.example\n/media/a.png"));
  EXPECT_EQ(adDetailLines(en(), plain),
            en().t(u"ad_days", {{QStringLiteral("n"), n(14)}}) + QStringLiteral("\n/media/a.png"));

  struct OwnerCase {
    const char* what;
    std::optional<Profile> owner;
    std::optional<QString> line;
  };
  const auto owner = [](const QString& text) { return en().t(u"admin_owner", {{QStringLiteral("name"), text}}); };
  // A profile holds its phone as bare digits and its username without a sign, so 998901112233 is
  // expected as +998901112233 and dilnoza_r as @dilnoza_r. Empty parts take their separators with
  // them, and a shop without an owner gives no line at all rather than an empty one.
  const std::vector<OwnerCase> owners = {
      {"everything",
       Profile{QStringLiteral("Dilnoza"), QStringLiteral("Rahimova"), QStringLiteral("dilnoza_r"),
               QStringLiteral("998901112233")},
       owner(QStringLiteral("Dilnoza Rahimova · @dilnoza_r · +998901112233"))},
      {"the name alone", Profile{QStringLiteral("Bekzod"), QString(), QString(), QString()},
       owner(QStringLiteral("Bekzod"))},
      {"no owner", std::nullopt, std::nullopt},
  };
  for (const OwnerCase& c : owners) {
    SCOPED_TRACE(c.what);
    Shop shop;
    shop.owner = c.owner;
    EXPECT_EQ(shopOwnerLine(en(), shop), c.line);
  }
  Shop shop;
  shop.region = QStringLiteral("Toshkent");
  // A count of zero is still written out, while the phone and the Telegram name, both empty here,
  // leave nothing behind. Unlike a profile's phone, the shop's own phone below is expected exactly
  // as it was entered.
  EXPECT_EQ(shopSubtitle(en(), shop),
            QStringLiteral("Toshkent · ") + en().t(u"shop_products_n", {{QStringLiteral("n"), n(0)}}));
  shop.productCount = 3;
  shop.phone = QStringLiteral("+998 90 700 10 20");
  shop.telegram = QStringLiteral("gulbahor");
  EXPECT_EQ(shopSubtitle(en(), shop), QStringLiteral("Toshkent · ") +
                                          en().t(u"shop_products_n", {{QStringLiteral("n"), n(3)}}) +
                                          QStringLiteral(" · +998 90 700 10 20 · @gulbahor"));

  struct CustomerCase {
    const char* what;
    std::optional<Profile> profile;
    QString title;
    QString firstPart;  // the start of the second line
  };
  const QString counts = en().t(u"admin_shops_n", {{QStringLiteral("n"), n(2)}}) + QStringLiteral(" · ") +
                         en().t(u"admin_ads_n", {{QStringLiteral("n"), n(1)}});
  // An empty name and a missing profile are different cases: the first is titled with a dash, the
  // second with the anonymous text. In both, the second line starts directly with the counts,
  // without a leading separator.
  const std::vector<CustomerCase> customers = {
      {"a full profile",
       Profile{QStringLiteral("Dilnoza"), QStringLiteral("Rahimova"), QStringLiteral("dilnoza_r"),
               QStringLiteral("998901112233")},
       QStringLiteral("Dilnoza Rahimova"), QStringLiteral("+998901112233 · @dilnoza_r · ") + counts},
      {"an empty name", Profile{QString(), QString(), QString(), QString()}, QStringLiteral("—"), counts},
      {"no profile", std::nullopt, en().t(u"admin_anonymous"), counts},
  };
  for (const CustomerCase& c : customers) {
    SCOPED_TRACE(c.what);
    AdminCustomer customer;
    customer.profile = c.profile;
    customer.shops = 2;
    customer.ads = 1;
    customer.platform = QStringLiteral("ios");
    // Only the day is expected in the subtitle, as 14.03.2026; the time of 9:30 is dropped.
    customer.createdAt = QDateTime(QDate(2026, 3, 14), QTime(9, 30));
    EXPECT_EQ(customerTitle(en(), customer), c.title);
    EXPECT_EQ(customerSubtitle(en(), customer), c.firstPart + QStringLiteral(" · ios · 14.03.2026"));
  }
}

TEST(AdsQueue, ShowsTheAdsWaitingWithTheirDetailsAndOnlyRejectionForRunningOnes) {
  AdminWindow w;
  AdminPanelScreen* panel = openPanel(w);
  ASSERT_NE(panel, nullptr);
  AdsQueue* ads = panel->adsQueue();
  EXPECT_EQ(ads->shown(), QStringLiteral("list"));
  // The last recorded request is the one behind the list on screen, so its status parameter shows
  // what the queue asked the server for, not just what it displays.
  ASSERT_EQ(w.requests("GET", QStringLiteral("/v1/admin/ads")).back().queryValue(QStringLiteral("status")),
            QStringLiteral("pending_review"));
  auto* flowers = cardOf<AdCard>(ads, QStringLiteral("mod-ad-flowers"));
  ASSERT_NE(flowers, nullptr);
  EXPECT_EQ(flowers->titleText(),
            en().t(u"ad_regions_list", {{QStringLiteral("list"), QStringLiteral("Toshkent, Samarqand")}}));
  EXPECT_TRUE(flowers->receiptButton()->isVisibleTo(flowers));
  EXPECT_TRUE(flowers->rejectButton()->isVisibleTo(flowers));
  EXPECT_TRUE(flowers->approveButton()->isVisibleTo(flowers));
  EXPECT_EQ(flowers->findChild<QLabel*>(QStringLiteral("amount"))->text(), formatUzs(en(), 280000));

  w.tap(ads->segments()->segment(1));
  ASSERT_TRUE(w.waitFor([&] { return ads->loadsFinished() >= 2; }));
  EXPECT_EQ(w.requests("GET", QStringLiteral("/v1/admin/ads")).back().queryValue(QStringLiteral("status")),
            QStringLiteral("approved"));
  // Without this the loop below would pass on an empty list without checking a single card.
  ASSERT_FALSE(ads->list()->shownCards().empty());
  for (const auto& [index, card] : ads->list()->shownCards()) {
    auto* ad = static_cast<AdCard*>(card);
    EXPECT_EQ(ad->ad().status, AdStatus::approved);
    EXPECT_TRUE(ad->rejectButton()->isVisibleTo(ad));
    EXPECT_FALSE(ad->approveButton()->isVisibleTo(ad));
  }
}

TEST(AdsQueue, AnActionIsShownDoneOnlyOnceTheServerAgreed) {
  struct Case {
    const char* what;
    bool approve;
    std::optional<test::ScriptedAnswer> answer;  // none: the server's own
    QString toast;
    bool stillListed;
  };
  // An item leaves the list only in the two cases where the server's own answer agrees. A dropped
  // connection has no status and reads as a network failure; the 409 carries its own code in the
  // body, and that code selects the text.
  const std::vector<Case> cases = {
      {"approved", true, std::nullopt, en().t(u"admin_approved"), false},
      {"approval fails", true, test::ScriptedAnswer{.status = 500, .body = "{}"}, failureText("SERVER_ERROR", 500),
       true},
      {"approval not answered", true, test::ScriptedAnswer{.drop = true}, failureText("NETWORK", std::nullopt), true},
      {"rejected", false, std::nullopt, en().t(u"admin_rejected"), false},
      {"rejection refused", false,
       test::ScriptedAnswer{.status = 409, .body = R"({"detail":{"code":"AD_ALREADY_DECIDED"}})"},
       failureText("AD_ALREADY_DECIDED", 409), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminWindow w;
    AdminPanelScreen* panel = openPanel(w);
    ASSERT_NE(panel, nullptr);
    AdsQueue* ads = panel->adsQueue();
    const QString id = QStringLiteral("mod-ad-flowers");
    const QString path =
        QStringLiteral("/v1/admin/ads/") + id + (c.approve ? QStringLiteral("/approve") : QStringLiteral("/reject"));
    if (c.answer) w.server.script("POST", path, *c.answer);
    auto* card = cardOf<AdCard>(ads, id);
    ASSERT_NE(card, nullptr);
    // Taken before the tap, so that any later rise of the counter can be put down to the action.
    const int loads = ads->loadsFinished();
    w.tap(c.approve ? card->approveButton() : card->rejectButton());
    // Rejecting sends nothing until the dialog is confirmed. The spaces typed around the reason
    // must be gone from the request body checked below.
    if (!c.approve) {
      ASSERT_NE(w.topModal(), nullptr);
      w.topModal()
          ->findChild<QLineEdit*>(QStringLiteral("reason"))
          ->setText(QStringLiteral("  The picture is blurred  "));
      w.tap(w.topModal()->findChild<QPushButton*>(QStringLiteral("reject")));
    }
    ASSERT_TRUE(w.waitFor([&] { return !w.toastNow().isEmpty(); }, 8000));
    EXPECT_EQ(w.toastNow(), c.toast);
    const auto sent = w.requests("POST", path);
    ASSERT_FALSE(sent.empty());
    if (!c.approve) {
      EXPECT_EQ(sent.back().json().value("reason", std::string()), "The picture is blurred");
    }
    if (c.stillListed) {
      // A reload that must not happen cannot be waited for, so the test leaves it time to show up
      // and then checks that the counter has not moved.
      w.pause(200);
      EXPECT_EQ(ads->loadsFinished(), loads);
      EXPECT_TRUE(recordOf(ads, id).has_value());
    } else {
      // The toast can appear before the reload has finished, so the record is looked up only after
      // the counter has passed its old value.
      ASSERT_TRUE(w.waitFor([&] { return ads->loadsFinished() > loads; }));
      EXPECT_FALSE(recordOf(ads, id).has_value());
    }
  }
}

TEST(RejectReason, NeedsThreeCharactersAndSendsThemTrimmed) {
  struct Case {
    const char* what;
    QString typed;
    enum class Then { Reject, Cancel, Dismiss } then;
    std::optional<std::string> sent;  // none: the dialog stays open or closed without a request
    bool staysOpen;
  };
  // The length is judged after trimming: "   ok   " is eight characters as typed but two once
  // trimmed, so the dialog stays open, while "  bad  " leaves exactly three and is sent as "bad".
  // A valid reason is still not sent when the dialog is cancelled or dismissed.
  const std::vector<Case> cases = {
      {"two characters", QStringLiteral("ok"), Case::Then::Reject, std::nullopt, true},
      {"two characters in spaces", QStringLiteral("   ok   "), Case::Then::Reject, std::nullopt, true},
      {"three characters in spaces", QStringLiteral("  bad  "), Case::Then::Reject, "bad", false},
      {"cancelled", QStringLiteral("a good reason"), Case::Then::Cancel, std::nullopt, false},
      {"dismissed", QStringLiteral("a good reason"), Case::Then::Dismiss, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminWindow w;
    AdminPanelScreen* panel = openPanel(w, 1);
    ASSERT_NE(panel, nullptr);
    AdminShopsQueue* shops = panel->shopsQueue();
    auto* card = cardOf<ShopCard>(shops, QStringLiteral("mod-shop-flowers"));
    ASSERT_NE(card, nullptr);
    w.tap(card->button(ShopCard::Action::Reject));
    QWidget* dialog = w.topModal();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("reason"));
    EXPECT_EQ(field->maxLength(), 256);
    field->setText(c.typed);
    switch (c.then) {
      case Case::Then::Reject:
        w.tap(dialog->findChild<QPushButton*>(QStringLiteral("reject")));
        break;
      case Case::Then::Cancel:
        w.tap(dialog->findChild<QPushButton*>(QStringLiteral("cancel")));
        break;
      case Case::Then::Dismiss:
        w.dismiss();
        break;
    }
    // One fixed pause serves both outcomes: it lets a sent request reach the server and gives an
    // unwanted one time to appear.
    w.pause(300);
    // Only the address is compared, since a closed dialog may already be deleted and must not be
    // read.
    EXPECT_EQ(w.topModal() == dialog, c.staysOpen);
    const auto sent = w.requests("POST", QStringLiteral("/v1/admin/shops/mod-shop-flowers/reject"));
    if (c.sent) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent.front().json().value("reason", std::string()), *c.sent);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

TEST(AdminShopsQueue, EachTabOffersItsOwnButtons) {
  struct Case {
    int segment;
    QString status;
    QString shopId;
    std::vector<ShopCard::Action> offered;
    std::optional<CardButton::Style> closeStyle;
  };
  using A = ShopCard::Action;
  // Buttons depend on the record as well as the tab: both shops of segment 0 wait for review, but
  // only the flowers shop offers a receipt. Closing is a filled button where the owner asked for
  // it and an outlined one on a shop that is simply running.
  const std::vector<Case> cases = {
      {0,
       QStringLiteral("pending"),
       QStringLiteral("mod-shop-flowers"),
       {A::Receipt, A::Reject, A::Approve},
       std::nullopt},
      {0, QStringLiteral("pending"), QStringLiteral("mod-shop-books"), {A::Reject, A::Approve}, std::nullopt},
      {1,
       QStringLiteral("close_requested"),
       QStringLiteral("mod-shop-shoes"),
       {A::Keep, A::Close},
       CardButton::Style::FilledError},
      {2, QStringLiteral("approved"), QStringLiteral("shop-bazaar"), {A::Close}, CardButton::Style::OutlinedError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shopId.toStdString());
    AdminWindow w;
    AdminPanelScreen* panel = openPanel(w, 1);
    ASSERT_NE(panel, nullptr);
    AdminShopsQueue* shops = panel->shopsQueue();
    // Segment 0 is already selected when the panel opens and openPanel has waited for its load, so
    // waiting for a second load there would run into the timeout.
    if (c.segment != 0) {
      w.tap(shops->segments()->segment(c.segment));
      ASSERT_TRUE(w.waitFor([&] { return shops->loadsFinished() >= 2; }));
    }
    EXPECT_EQ(w.requests("GET", QStringLiteral("/v1/admin/shops")).back().queryValue(QStringLiteral("status")),
              c.status);
    auto* card = cardOf<ShopCard>(shops, c.shopId);
    ASSERT_NE(card, nullptr);
    // Goes through all five actions rather than the expected ones, so a button too many fails the
    // test just as a missing one does.
    for (A action : {A::Receipt, A::Reject, A::Approve, A::Keep, A::Close}) {
      const bool offered = std::find(c.offered.begin(), c.offered.end(), action) != c.offered.end();
      EXPECT_EQ(card->button(action) != nullptr, offered) << static_cast<int>(action);
    }
    if (c.closeStyle) {
      EXPECT_EQ(static_cast<CardButton*>(card->button(A::Close))->style(), *c.closeStyle);
    }
  }
}

TEST(AdminShopsQueue, ShowsPriceOwnerAndClosingReasonOnlyWhenThereAreSome) {
  AdminWindow w;
  AdminPanelScreen* panel = openPanel(w, 1);
  ASSERT_NE(panel, nullptr);
  AdminShopsQueue* shops = panel->shopsQueue();
  auto* flowers = cardOf<ShopCard>(shops, QStringLiteral("mod-shop-flowers"));
  auto* books = cardOf<ShopCard>(shops, QStringLiteral("mod-shop-books"));
  ASSERT_NE(flowers, nullptr);
  ASSERT_NE(books, nullptr);
  ASSERT_NE(flowers->label(QStringLiteral("price")), nullptr);
  EXPECT_EQ(flowers->label(QStringLiteral("price"))->text(), formatUzs(en(), 50000));
  // A line without content has no label at all, so the lookup gives null; a hidden or empty label
  // would fail here.
  EXPECT_EQ(books->label(QStringLiteral("price")), nullptr);
  EXPECT_EQ(books->label(QStringLiteral("description")), nullptr);
  ASSERT_NE(books->label(QStringLiteral("owner")), nullptr);
  // The owner shared no name: the line starts with the username.
  EXPECT_EQ(books->label(QStringLiteral("owner"))->text(),
            en().t(u"admin_owner", {{QStringLiteral("name"), QStringLiteral("@quiet_one")}}));

  w.tap(shops->segments()->segment(1));
  ASSERT_TRUE(w.waitFor([&] { return shops->loadsFinished() >= 2; }));
  // The cards are looked up again because the segment now lists other shops; the pointers to the
  // earlier cards are not used past this point.
  auto* shoes = cardOf<ShopCard>(shops, QStringLiteral("mod-shop-shoes"));
  auto* quiet = cardOf<ShopCard>(shops, QStringLiteral("mod-shop-quiet"));
  ASSERT_NE(shoes, nullptr);
  ASSERT_NE(quiet, nullptr);
  ASSERT_NE(shoes->label(QStringLiteral("close_reason")), nullptr);
  EXPECT_EQ(shoes->label(QStringLiteral("close_reason"))->text(),
            en().t(u"reject_reason", {{QStringLiteral("reason"), QStringLiteral("We are moving to another city")}}));
  EXPECT_EQ(quiet->label(QStringLiteral("close_reason")), nullptr);
  // Without a shared profile the server gives no owner.
  EXPECT_EQ(quiet->label(QStringLiteral("owner")), nullptr);
}

TEST(AdminShopsQueue, ClosingAsksFirstAndKeepingDoesNot) {
  struct Case {
    const char* what;
    ShopCard::Action action;
    std::optional<bool> confirm;  // the answer to the confirmation; none: none is asked
    QString path;
    bool sent;
    QString toast;
  };
  // Declining is checked against the same path as confirming, so the expected count of zero shows
  // that the close request itself was held back.
  const std::vector<Case> cases = {
      {"close, confirmed", ShopCard::Action::Close, true, QStringLiteral("/v1/admin/shops/mod-shop-shoes/close"), true,
       en().t(u"admin_closed")},
      {"close, declined", ShopCard::Action::Close, false, QStringLiteral("/v1/admin/shops/mod-shop-shoes/close"), false,
       QString()},
      {"keep", ShopCard::Action::Keep, std::nullopt, QStringLiteral("/v1/admin/shops/mod-shop-shoes/keep"), true,
       en().t(u"admin_kept")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminWindow w;
    AdminPanelScreen* panel = openPanel(w, 1);
    ASSERT_NE(panel, nullptr);
    AdminShopsQueue* shops = panel->shopsQueue();
    w.tap(shops->segments()->segment(1));
    ASSERT_TRUE(w.waitFor([&] { return shops->loadsFinished() >= 2; }));
    auto* card = cardOf<ShopCard>(shops, QStringLiteral("mod-shop-shoes"));
    ASSERT_NE(card, nullptr);
    w.tap(card->button(c.action));
    if (c.confirm) {
      ASSERT_NE(w.topModal(), nullptr);
      // The confirmation has to name the shop, so that the administrator can see which one is
      // about to be closed.
      EXPECT_TRUE(w.dialogText().contains(QStringLiteral("Step Shoes")));
      w.answerDialog(*c.confirm);
    } else {
      EXPECT_EQ(w.topModal(), nullptr);
    }
    if (c.sent) {
      ASSERT_TRUE(w.waitFor([&] { return !w.toastNow().isEmpty(); }, 5000));
      EXPECT_EQ(w.toastNow(), c.toast);
      // The third load is the one that follows the action: the first was the waiting shops and the
      // second the closing requests.
      ASSERT_TRUE(w.waitFor([&] { return shops->loadsFinished() >= 3; }));
      EXPECT_FALSE(recordOf(shops, QStringLiteral("mod-shop-shoes")).has_value());
    } else {
      w.pause(300);
      EXPECT_TRUE(w.toastNow().isEmpty());
    }
    EXPECT_EQ(w.requests("POST", c.path).size(), c.sent ? 1u : 0u);
  }
}

TEST(ModerationQueue, AnOlderAnswerNeverReplacesANewerOne) {
  AdminWindow w;
  // The first load's answer (waiting shops) comes late, after the closing requests' answer.
  const std::string stale = R"([{"id":"stale","name":"Stale Shop","region":"Toshkent","status":"pending"}])";
  // The script covers a single answer, so the held one goes to the first load and the later
  // request for the closing shops gets the server's own.
  w.server.script("GET", QStringLiteral("/v1/admin/shops"), {.body = QByteArray::fromStdString(stale), .holdMs = 700});
  // The openPanel helper is avoided here: it waits for both first loads and would let the late
  // answer in before the segment is changed.
  auto* panel = w.openPanel<AdminPanelScreen>();
  ASSERT_NE(panel, nullptr);
  AdminShopsQueue* shops = panel->shopsQueue();
  // The first request must be out before the segment changes; otherwise the closing load could
  // take the scripted answer and there would be no race to test.
  ASSERT_TRUE(w.waitFor([&] { return !w.requests("GET", QStringLiteral("/v1/admin/shops")).empty(); }));
  panel->selectTab(1);
  w.tap(shops->segments()->segment(1));
  ASSERT_TRUE(w.waitFor([&] { return shops->loadsFinished() >= 1; }));
  // Longer than the 700 ms hold, so the old answer has arrived by the time the records are
  // checked. If it were applied, the stale shop would have replaced the closing ones.
  w.pause(1000);
  EXPECT_EQ(shops->tab(), ShopTab::Closing);
  EXPECT_FALSE(recordOf(shops, QStringLiteral("stale")).has_value());
  EXPECT_TRUE(recordOf(shops, QStringLiteral("mod-shop-shoes")).has_value());
}

TEST(ModerationQueue, AFailedLoadOffersRetryAndAnEmptyOneSaysSo) {
  struct Case {
    const char* what;
    test::ScriptedAnswer answer;
    QString text;
  };
  // A body that parses as JSON but is not a list gets the generic text, whereas a 503 goes through
  // the API error mapping with its status.
  const std::vector<Case> cases = {
      {"the server failed", {.status = 503, .body = "{}"}, failureText("SERVER_ERROR", 503)},
      {"an answer of the wrong shape", {.body = R"({"ads":"none"})"}, en().t(u"err_GENERIC")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdminWindow w({.moderation = false});
    // Only the first load is answered by the script; the retry below reaches the server's own
    // list, which is how the queue recovers.
    w.server.script("GET", QStringLiteral("/v1/admin/ads"), c.answer);
    AdminPanelScreen* panel = openPanel(w);
    ASSERT_NE(panel, nullptr);
    AdsQueue* ads = panel->adsQueue();
    EXPECT_EQ(ads->shown(), QStringLiteral("failure"));
    EXPECT_EQ(ads->state()->failureText(), c.text);
    // The catalogue's own ad waits for review.
    w.tap(ads->state()->retryButton());
    ASSERT_TRUE(w.waitFor([&] { return ads->loadsFinished() >= 2; }));
    EXPECT_EQ(ads->shown(), QStringLiteral("list"));
    EXPECT_TRUE(recordOf(ads, QStringLiteral("ad-mine-review")).has_value());
    // No shop of the catalogue waits for review.
    AdminShopsQueue* shops = panel->shopsQueue();
    EXPECT_EQ(shops->shown(), QStringLiteral("empty"));
  }
}

TEST(Receipts, OpenOnlyWhenLoadedAndAreLoadedEveryTime) {
  AdminWindow w;
  AdminPanelScreen* panel = openPanel(w);
  ASSERT_NE(panel, nullptr);
  auto* card = cardOf<AdCard>(panel->adsQueue(), QStringLiteral("mod-ad-flowers"));
  ASSERT_NE(card, nullptr);
  const QString path = QStringLiteral("/v1/admin/ads/mod-ad-flowers/receipt");
  // The request count must equal the number of taps, 1 and then 2: a receipt kept from the first
  // opening would leave it at 1.
  for (int i = 1; i <= 2; ++i) {
    w.tap(card->receiptButton());
    ASSERT_TRUE(w.waitFor([&] { return w.topModal() != nullptr; }));
    // The viewer may sit inside the modal page or be that page itself, so both are tried.
    auto* view = ScreenWindow::childOf<ReceiptView>(w.topModal());
    if (view == nullptr) view = dynamic_cast<ReceiptView*>(w.topModal());
    ASSERT_NE(view, nullptr);
    // Twelve steps of 1.25 would multiply the zoom by about 14.6 if nothing held it back; the
    // check expects it to stop exactly at the limit.
    for (int zoom = 0; zoom < 12; ++zoom) view->zoomBy(1.25, QPointF(view->width() / 2.0, view->height() / 2.0));
    EXPECT_DOUBLE_EQ(view->zoom(), ReceiptView::kMaxZoom);
    w.dismiss();
    EXPECT_EQ(static_cast<int>(w.requests("GET", path).size()), i);
  }
  // Scripted after two successful openings, so the failure also shows that the viewer does not
  // fall back on the receipt loaded before: a toast appears and no modal opens.
  w.server.script("GET", path, {.status = 404, .body = R"({"detail":{"code":"RECEIPT_NOT_FOUND"}})"});
  w.tap(card->receiptButton());
  ASSERT_TRUE(w.waitFor([&] { return !w.toastNow().isEmpty(); }));
  EXPECT_EQ(w.topModal(), nullptr);
  EXPECT_EQ(w.toastNow(), failureText("RECEIPT_NOT_FOUND", 404));
}

}  // namespace
}  // namespace norvel::testing
