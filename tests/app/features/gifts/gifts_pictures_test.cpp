/*
 * Renders the gift screens and the chat's gift offer cards for each language, brightness and size
 * that pictureCases yields, and checks on the way that titles, buttons, rows and cards stay inside
 * their window or bubble. Windows are reused between cases, so a gift case first clears and
 * restyles its window, then sets the TDLib answers, and only then pushes the page, whose first
 * requests must find those answers. Where gift pictures matter, the test waits for the picture
 * pool before taking the shot. The pictures lie in a temporary folder that has to outlive the
 * windows showing them.
 */
#include "app/features/chat/chat_message_delegate.h"
#include "app/features/chat/chat_window.h"
#include "app/features/gifts/gift_collections_screen.h"
#include "app/features/gifts/gift_craft_screen.h"
#include "app/features/gifts/gift_labels.h"
#include "app/features/gifts/gift_picker_screen.h"
#include "app/features/gifts/gift_purchase_offer_card.h"
#include "app/features/gifts/my_gifts_screen.h"
#include "app/features/gifts/owner_gifts_screen.h"
#include "app/features/gifts/upgraded_gift_info.h"
#include "app/features/messages/message_media.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/sticker_fab.h"
#include "app/widgets/theme_style.h"
#include "gifts_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QThreadPool>

namespace norvel::testing {
namespace {

// Round coloured pictures standing in for the gifts' stickers.
std::vector<std::string> pictures(const QTemporaryDir& folder) {
  // The returned paths are valid only as long as `folder` lives, because QTemporaryDir removes its
  // files when it is destroyed. The tests therefore declare the folder before the window.
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so without this the corners outside the circle would hold
    // garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Steps of 61 degrees give the six pictures the hues 0, 61, 122, 183, 244 and 305, so no two
    // look alike. The band drawn below takes the opposite hue: for the last one (305 + 180) % 360
    // = 125.
    p.setBrush(QColor::fromHsv((i * 61) % 360, 150, 235));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(28, 28, 200, 200));
    p.setBrush(QColor::fromHsv((i * 61 + 180) % 360, 120, 250));
    p.drawRect(QRectF(112, 28, 32, 200));
    // Painting is finished before the image is written, so the file holds the complete drawing.
    p.end();
    const QString path = QDir(folder.path()).filePath(QStringLiteral("gift_%1.png").arg(i));
    image.save(path);
    paths.push_back(path.toStdString());
  }
  return paths;
}

// Waits until a page has stopped changing. One pass is not enough, as one step can start the next:
// settling may request pictures, the pool then works on them, and a later settle handles the
// outcome. Each round also moves the test clock by 50 ms, 200 ms in all, so that short timers fall
// due. The last settle takes in what the fourth round left behind.
void quiet(GiftsWindow& w) {
  for (int i = 0; i < 4; ++i) {
    w.settle();
    PictureCache::pool().waitForDone();
    w.td.clock.advance(std::chrono::milliseconds(50));
  }
  w.settle();
}

// Makes `w` the window of another case: the case's theme, texts and size, no page above its home.
void restage(GiftsWindow& w, const GiftsWindowOptions& options) {
  // Leaving the old pages comes first, so they are not restyled for a case they do not belong to.
  // Popping alone does not free them at once: deletion is deferred, which is why those events are
  // sent explicitly next.
  w.navigator->popToHome();
  // The closed pages go now, and with them what only they watched (the gift catalogue).
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const Theme theme =
      buildTheme(options.dark ? Brightness::Dark : Brightness::Light, QColor::fromRgba(0xFF0B7A75u), {}, false);
  applyTheme(theme, w.window.get());
  // The theme goes both to the window, through applyTheme, and to the scope. Leaving out one of
  // the two would let the last case's colours remain wherever the other is read.
  w.scope->setTheme(theme);
  w.scope->setStrings(Strings(QString::fromLatin1(options.language)));
  // Theme, texts and size are all in place before the single settle, so a page pushed afterwards
  // starts out in the case's final look.
  w.window->resize(options.size);
  w.settle();
}

// Takes the gift list with 0, 3 and 200 gifts in each case, and from the 200 also the menu, the
// info sheets and the collections. A second window follows for the states that need other answers.
TEST(GiftsPictures, EveryScreenInEveryLanguageBrightnessAndWidth) {
  QTemporaryDir folder;
  const std::vector<std::string> paths = pictures(folder);
  {
    // One window for every case and count: the gifts are served anew and the pages pushed anew in each.
    GiftsWindow w;
    for (const PictureCase& c : pictureCases(QSize(360, 780), QSize(1100, 780))) {
      const char* language = c.language;
      const bool dark = c.dark;
      const QSize size = c.size;
      for (const int count : {0, 3, 200}) {
        SCOPED_TRACE(
            pictureName("gifts", ("mine_" + std::to_string(count)).c_str(), language, dark, size).toStdString());
        restage(w, {.language = language, .dark = dark, .size = size});
        // The fixed `now` keeps what the fixture serves independent of the day the test runs.
        fixtures::GiftFixture gifts({.me = GiftsWindow::kMe,
                                     .senders = {GiftsWindow::kAnn, GiftsWindow::kBobur},
                                     .count = count,
                                     .pictures = paths,
                                     .now = 1'700'000'000});
        gifts.install(w.standIn());
        auto* page = w.push(new MyGiftsScreen(*w.container, w.navigator));
        quiet(w);
        const QImage shot =
            renderPng(w.window.get(), size,
                      pictureName("gifts", ("mine_" + std::to_string(count)).c_str(), language, dark, size));
        // A window the first page does not fill asks for the next ones by itself.
        EXPECT_GE(page->model()->rowCount(), std::min(count, fixtures::GiftFixture::kPageLimit));
        // How many pages get loaded depends on the window's height, so for long lists only bounds
        // are checked. For 0 gifts both bounds are 0 and the check is exact.
        EXPECT_LE(page->model()->rowCount(), count);
        EXPECT_FALSE(shot.isNull());
        // The steps below need a long list: at(3) asks for the fourth gift, which a list of 3 does
        // not have.
        if (count != 200) continue;
        page->tapRow(0);
        renderPng(w.window.get(), size, pictureName("gifts", "menu", language, dark, size));
        // Each sheet is closed before the next one opens, so that a shot shows one sheet and not a
        // stack of them.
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
        auto* collections =
            w.push(new GiftCollectionsScreen(*w.container, w.navigator, GiftsWindow::kMe, std::nullopt));
        quiet(w);
        renderPng(w.window.get(), size, pictureName("gifts", "collections", language, dark, size));
        EXPECT_EQ(collections->model()->rowCount(), 2);
        // Opens the collection held by row 0 of the list just pictured, so the five gifts expected
        // below belong to the first of its two collections. Both pages stay on the stack until the
        // next restage pops them.
        auto* inside = w.push(new CollectionGiftsScreen(*w.container, w.navigator, GiftsWindow::kMe,
                                                        collections->model()->rowAt(0).collection));
        quiet(w);
        renderPng(w.window.get(), size, pictureName("gifts", "collection_gifts", language, dark, size));
        EXPECT_EQ(inside->gifts().size(), 5u);
      }
    }
  }
  // The loading state and the collections without any, in one window for every case.
  GiftsWindow w({}, [](si::TdStandIn& s) {
    // The request is held and never answered, so every page of gifts in this window stays in its
    // loading state. That is also why the shots below are taken without calling quiet.
    s.on("getReceivedGifts").hold();
    s.on("getGiftCollections").answer(gj::collections({}));
  });
  for (const PictureCase& c : pictureCases(QSize(360, 780), QSize(1100, 780))) {
    SCOPED_TRACE(pictureName("gifts", "loading", c.language, c.dark, c.size).toStdString());
    restage(w, {.language = c.language, .dark = c.dark, .size = c.size});
    auto* page = w.push(new MyGiftsScreen(*w.container, w.navigator));
    renderPng(w.window.get(), c.size, pictureName("gifts", "loading", c.language, c.dark, c.size));
    EXPECT_TRUE(page->isLoading());
    // Pushed over the page that is still loading; it depends on another request, which is answered
    // with an empty list.
    w.push(new GiftCollectionsScreen(*w.container, w.navigator, GiftsWindow::kMe, std::nullopt));
    renderPng(w.window.get(), c.size, pictureName("gifts", "collections_none", c.language, c.dark, c.size));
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
      // Every fourth gift has no picture file and falls back to its emoji. The first is index 3,
      // so a catalogue of 3 shows pictures only, while one of 60 has 15 without a picture: 3, 7
      // and so on up to 59.
      const std::string path = i % 4 == 3 ? std::string() : paths[static_cast<std::size_t>(i) % paths.size()];
      // Prices of two to five digits take turns, so the cells are drawn with both short and long
      // price texts.
      const std::int64_t stars = std::vector<std::int64_t>{15, 50, 100, 2500, 25000}[static_cast<std::size_t>(i) % 5];
      list.push_back(gj::regularGift(
          {.id = 100 + i,
           .stars = stars,
           .sticker = gj::thumbnailedSticker(3000 + i, path, emoji[static_cast<std::size_t>(i) % emoji.size()])}));
    }
    return catalogue(list);
  };
  const auto receiver = [](const std::string& first, const std::string& last) {
    return td_api::User::fromJson(si::user({.id = GiftsWindow::kBobur, .firstName = first, .lastName = last}));
  };
  // One window for every case: the catalogue is answered anew and the picker pushed anew in each.
  GiftsWindow w;
  auto& standIn = w.standIn();
  for (const PictureCase& c : pictureCases(QSize(360, 780), QSize(1100, 780))) {
    const char* language = c.language;
    const bool dark = c.dark;
    const QSize size = c.size;
    SCOPED_TRACE(pictureName("gifts", "picker", language, dark, size).toStdString());
    const GiftsWindowOptions options{.language = language, .dark = dark, .size = size};
    for (const int count : {3, 60}) {
      // Restaging also drops the catalogue that the previous picker watched. Otherwise the picker
      // meant to show 60 gifts could still present the 3 from the round before, and the new answer
      // would go unused.
      restage(w, options);
      standIn.on("getAvailableGifts").answer(gifts(count));
      auto* page = w.push(new GiftPickerScreen(*w.container, w.navigator, receiver("Bobur", "Karimov")));
      quiet(w);
      EXPECT_EQ(page->model()->rowCount(), count);
      ASSERT_FALSE(renderPng(w.window.get(), size,
                             pictureName("gifts", ("picker_" + std::to_string(count)).c_str(), language, dark, size))
                       .isNull());
      // The question looks the same for either catalogue size, so it is pictured once per case.
      if (count != 3) continue;
      page->tapRow(1);
      w.settle();
      ASSERT_NE(w.topModal(), nullptr);
      renderPng(w.window.get(), size, pictureName("gifts", "picker_confirm", language, dark, size));
      // Answering no closes the question without buying, so no purchase is under way when the
      // window is restaged.
      w.answerDialog(false);
    }
    {
      restage(w, options);
      standIn.on("getAvailableGifts").answer(gifts(3));
      auto* page = w.push(new GiftPickerScreen(
          *w.container, w.navigator, receiver("Oybek Abdurakhmonov-Khodjaev", "Samarqandiy-Toshkentiy Buxoriy")));
      quiet(w);
      // The title's position is relative to its parent, so it is mapped to the window before being
      // compared with the window's area. A name kept on one line would be most likely to leave
      // that area at a width of 360.
      const QRect title(page->title()->mapTo(w.window.get(), QPoint()), page->title()->size());
      EXPECT_TRUE(QRect(QPoint(), size).contains(title)) << "the long name wraps inside the window";
      renderPng(w.window.get(), size, pictureName("gifts", "picker_long_name", language, dark, size));
    }
    {
      restage(w, options);
      // The answer is held back, so isLoading is checked and pictured while the catalogue is still
      // on its way.
      standIn.on("getAvailableGifts").hold();
      auto* page = w.push(new GiftPickerScreen(*w.container, w.navigator, receiver("Bobur", "Karimov")));
      EXPECT_TRUE(page->isLoading());
      renderPng(w.window.get(), size, pictureName("gifts", "picker_loading", language, dark, size));
    }
    {
      restage(w, options);
      standIn.on("getAvailableGifts").fail(400, "GIFTS_UNAVAILABLE");
      auto* page = w.push(new GiftPickerScreen(*w.container, w.navigator, receiver("Bobur", "Karimov")));
      EXPECT_TRUE(page->errorLabel()->isVisibleTo(page));
      renderPng(w.window.get(), size, pictureName("gifts", "picker_error", language, dark, size));
    }
  }
}

// `count` received gifts with the pictures: regular ones of growing prices and every third one
// upgraded with a long title.
Json receivedList(const std::vector<std::string>& paths, int count) {
  std::vector<Json> list;
  // With i counted from 0, the upgraded gifts are 2, 5, 8 and so on, and number 2 alone has the
  // long title. A regular gift costs 25 * (i + 1) stars: 25 for i = 0, 50 for i = 1, 100 for i =
  // 3. Any list of at least three gifts therefore shows both kinds and the long title.
  for (int i = 0; i < count; ++i) {
    const Json picture = gj::sticker(5000 + i, "🎁", paths[static_cast<std::size_t>(i) % paths.size()]);
    const Json gift =
        i % 3 == 2
            ? gj::sentUpgraded(gj::upgradedGift({.name = "Gift-" + std::to_string(i),
                                                 .title = i == 2 ? "Astral Shard of the Northern Lights" : "Plush Pepe",
                                                 .number = 10'000 + i,
                                                 .sticker = picture}))
            : gj::sentRegular(
                  gj::regularGift({.id = 1 + i, .stars = 25 * (i + 1), .upgradeStars = 50, .sticker = picture}));
    // The ids c0, c1 and so on differ, so no two gifts in a list can be taken for the same one.
    list.push_back(gj::receivedGift({.id = "c" + std::to_string(i), .gift = gift}));
  }
  return Json(list);
}

// The crafting list (loading, listed, three ticked with the button) and another user's gifts
// (listed and none): the button and every row inside the window.
TEST(GiftsPictures, CraftingAndAnotherOwnersGifts) {
  QTemporaryDir folder;
  const std::vector<std::string> paths = pictures(folder);
  // One window for every case: the answers are given anew and the pages pushed anew in each.
  GiftsWindow w;
  auto& standIn = w.standIn();
  for (const PictureCase& c : pictureCases(QSize(360, 780), QSize(1100, 780))) {
    SCOPED_TRACE(pictureName("gifts", "craft", c.language, c.dark, c.size).toStdString());
    const GiftsWindowOptions options{.language = c.language, .dark = c.dark, .size = c.size};
    {
      restage(w, options);
      // Both answers are given before the push. The total matches the nine gifts in the list, and
      // the variants answered next are three empty lists, so the shot is about the rows and the
      // button.
      standIn.on("getGiftsForCrafting")
          .answer({{"@type", "giftsForCrafting"},
                   {"total_count", 9},
                   {"gifts", receivedList(paths, 9)},
                   {"attribute_persistence_probabilities", Json::array()},
                   {"next_offset", ""}});
      standIn.on("getUpgradedGiftVariants")
          .answer({{"@type", "giftUpgradeVariants"},
                   {"models", Json::array()},
                   {"symbols", Json::array()},
                   {"backdrops", Json::array()}});
      auto* page = w.push(new GiftCraftScreen(*w.container, 42, w.navigator));
      quiet(w);
      // An assertion that stops the test, because the clicks below index the rows directly, up to
      // row 4.
      ASSERT_EQ(page->rows().size(), 9u);
      renderPng(w.window.get(), c.size, pictureName("gifts", "craft", c.language, c.dark, c.size));
      // Row 2 is the upgraded gift with the long title, rows 0 and 4 are regular ones, so the
      // ticked state is pictured on both kinds.
      for (const std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) page->rows()[i]->click();
      quiet(w);
      renderPng(w.window.get(), c.size, pictureName("gifts", "craft_ticked", c.language, c.dark, c.size));
      const QRect button(page->craftButton()->mapTo(w.window.get(), QPoint()), page->craftButton()->size());
      EXPECT_TRUE(page->craftButton()->isVisibleTo(page));
      EXPECT_TRUE(QRect(QPoint(), c.size).contains(button)) << "the craft button sits inside the window";
      // Lying inside the window is not enough: a layout could squeeze the button to make it fit
      // and cut its text. Comparing with the size hint, which follows the label of the current
      // language, catches that.
      EXPECT_GE(page->craftButton()->width(), page->craftButton()->sizeHint().width()) << "its label is not cut";
    }
    {
      restage(w, options);
      // Held, so the spinner is still visible when the picture is taken; waiting with quiet would
      // have nothing to wait for.
      standIn.on("getGiftsForCrafting").hold();
      auto* page = w.push(new GiftCraftScreen(*w.container, 42, w.navigator));
      EXPECT_TRUE(page->spinner()->isVisibleTo(page));
      renderPng(w.window.get(), c.size, pictureName("gifts", "craft_loading", c.language, c.dark, c.size));
    }
    // With 0 the row loop below has nothing to check, and only the row count and the picture of
    // the empty page remain. With 7 the list holds upgraded gifts at 2 and 5 among the regular
    // ones.
    for (const int count : {0, 7}) {
      restage(w, options);
      standIn.on("getReceivedGifts")
          .answer(gj::receivedGifts(count == 0 ? std::vector<Json>{}
                                               : receivedList(paths, count).get<std::vector<Json>>()));
      auto* page = w.push(new OwnerGiftsScreen(*w.container, GiftsWindow::kAnn, w.navigator));
      quiet(w);
      EXPECT_EQ(page->rows().size(), static_cast<std::size_t>(count));
      for (SettingsRow* row : page->rows()) {
        const QRect box(row->mapTo(w.window.get(), QPoint()), row->size());
        // QRect::right() is the last column inside the rectangle, so a row filling a window 360
        // wide from its left edge gives 359.
        EXPECT_LE(box.right(), c.size.width()) << "a row inside the window";
      }
      renderPng(w.window.get(), c.size,
                pictureName("gifts", ("owner_" + std::to_string(count)).c_str(), c.language, c.dark, c.size));
    }
  }
}

// Offers to buy a gift in a private chat: received and pending (the buttons), sent and pending,
// accepted, and one in TON; each card inside its bubble and each bubble inside the list, on a
// narrow and a wide chat.
TEST(GiftsPictures, OfferCardsInAChat) {
  QTemporaryDir folder;
  const std::vector<std::string> paths = pictures(folder);
  // The registry is filled before the window is built, because the window receives it as a pointer
  // to const. Without the offer views the messages would not get the cards that this test looks
  // for.
  auto views = std::make_shared<ContentViews>();
  addGiftOfferViews(*views);
  // One window for every case: the chat is opened anew in each language, brightness and width.
  ChatWindow w({contentViewsProvider.overrideWithValue(std::shared_ptr<const ContentViews>(views))});
  const auto [chat, user] = w.privateChat(false);
  ASSERT_NE(chat, 0);
  {
    const struct {
      bool outgoing;
      const char* state;
      Json price;
    } offers[] = {
        {false, "giftPurchaseOfferStatePending", {{"@type", "giftResalePriceStar"}, {"star_count", 2500}}},
        {true, "giftPurchaseOfferStatePending", {{"@type", "giftResalePriceStar"}, {"star_count", 900}}},
        {false, "giftPurchaseOfferStateAccepted", {{"@type", "giftResalePriceStar"}, {"star_count", 15000}}},
        {false, "giftPurchaseOfferStatePending", {{"@type", "giftResalePriceGram"}, {"gram_cent_count", 1250}}},
    };
    // Numbers the offers from 1 to 4 and feeds the message id, the time, the gift's name and its
    // picture, so the messages are distinct and their times follow the order of the table. The
    // third offer, the accepted one, carries the long title.
    std::int64_t n = 1;
    for (const auto& offer : offers) {
      const Json gift = gj::upgradedGift({.name = "Pepe-" + std::to_string(n),
                                          .title = n == 3 ? "Astral Shard of the Northern Lights" : "Plush Pepe",
                                          .number = 4000 + n,
                                          .sticker = gj::sticker(6000 + static_cast<std::int32_t>(n), "🎁",
                                                                 paths[static_cast<std::size_t>(n) % paths.size()])});
      const Json content = {{"@type", "messageUpgradedGiftPurchaseOffer"},
                            {"gift", gift},
                            {"state", {{"@type", offer.state}}},
                            {"price", offer.price},
                            {"expiration_date", 0}};
      // The sender and the outgoing flag come from the same field of the table, so they cannot
      // contradict each other: the user's own id when sent, the other person's when received.
      w.history.messages[chat].push_back(si::message({.id = serverId(n),
                                                      .chatId = chat,
                                                      .senderUserId = offer.outgoing ? w.home.myId() : user,
                                                      .date = localTime(12, 10, static_cast<int>(n)),
                                                      .isOutgoing = offer.outgoing,
                                                      .content = content}));
      ++n;
    }
    w.installHistory();
  }
  for (const PictureCase& c : pictureCases(QSize(360, 780), QSize(1100, 780))) {
    SCOPED_TRACE(pictureName("gifts", "offers", c.language, c.dark, c.size).toStdString());
    // restage works on a GiftsWindow only, so the theme and the texts are applied here by hand.
    // The size is handed to openScreen instead.
    const Theme theme =
        buildTheme(c.dark ? Brightness::Dark : Brightness::Light, QColor::fromRgb(0x2A7FD4), QString(), false);
    w.scope->setTheme(theme);
    w.scope->setStrings(Strings(QString::fromLatin1(c.language)));
    applyTheme(theme, w.window.get());
    // The person types again, as in a window of its own.
    test::StandInAccounts::apply(*w.account, {{"@type", "updateChatAction"},
                                              {"chat_id", chat},
                                              {"topic_id", nullptr},
                                              {"sender_id", si::messageSenderUser(user)},
                                              {"action", {{"@type", "chatActionTyping"}}}});
    ChatScreen* screen = w.openScreen(chat, c.size);
    w.settle(3);
    // Repeated because settling can start picture loads whose results need another settle. Unlike
    // quiet, this does not move the test clock.
    for (int i = 0; i < 4; ++i) {
      PictureCache::pool().waitForDone();
      w.settle(2);
    }
    // The list's bubbles are drawn by its delegate and are not widgets, so their geometry has to
    // be asked from the delegate, row by row.
    auto* delegate = dynamic_cast<ChatMessageDelegate*>(screen->list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    // The viewport's width, not the list's, is the space in which the bubbles are laid out, and
    // the frames below are measured against it.
    const int width = screen->list()->viewport()->width();
    int cards = 0;
    for (int r = 0; r < screen->model()->rowCount(); ++r) {
      const MessageBubble* bubble = delegate->bubbleOf(screen->model()->index(r), width, screen->list());
      // Rows without a bubble, without media or with media of another kind are passed over; what
      // remains are the offer cards. The count after the loop keeps this skipping from hiding a
      // missing card.
      if (bubble == nullptr) continue;
      const auto* media = dynamic_cast<const MessageMedia*>(bubble->media());
      const auto* card = media != nullptr ? dynamic_cast<const GiftPurchaseOfferCard*>(media->view()) : nullptr;
      if (card == nullptr) continue;
      ++cards;
      SCOPED_TRACE(card->text().toStdString());
      EXPECT_GE(bubble->frame().left(), 0);
      EXPECT_LE(bubble->frame().right(), width);
      // Half a pixel of tolerance on each side absorbs rounding between the two fractional
      // rectangles. With the frame's left edge at 10, a card starting at 9.6 passes and one at 9.4
      // fails.
      EXPECT_TRUE(bubble->frame().adjusted(-0.5, -0.5, 0.5, 0.5).contains(bubble->mediaRect()))
          << "the card inside its bubble";
      // Shows that the waiting above was long enough: the picture is loaded before the shot is
      // taken.
      EXPECT_NE(card->picture(), nullptr);
    }
    // One card for each offer in the table. If the cards were not recognised, the checks in the
    // loop would be skipped and only this line would fail.
    EXPECT_EQ(cards, 4);
    renderPng(w.window.get(), c.size, pictureName("gifts", "offers", c.language, c.dark, c.size));
  }
}

}  // namespace
}  // namespace norvel::testing
