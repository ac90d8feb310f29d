// The media gallery over a chat of photos and videos, against the TDLib stand-in answering
// searchChatMessages and getChatMessagePosition as TDLib does (newest first, from_message_id
// included, a negative offset reaching newer messages, positions counted from the newest).

#include "app/features/chat/viewers/media_gallery.h"

#include "app/features/chat/chat_menu.h"
#include "app/features/chat/media_window.h"
#include "app/features/media/photo_viewer.h"
#include "app/widgets/destinations.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/zoomable_image_view.h"
#include "support/log_capture.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QSemaphore>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace norvel::testing::media_gallery_test {
namespace {

constexpr std::int64_t kChat = 2;

std::int64_t idOf(int n) { return static_cast<std::int64_t>(n) << 20; }

Json photoContent(int n, const std::string& caption = {}) {
  Json size = {{"@type", "photoSize"}, {"type", "y"},    {"photo", si::file({.id = 1000 + n, .size = 90000})},
               {"width", 2560},        {"height", 1707}, {"progressive_sizes", Json::array()}};
  return {{"@type", "messagePhoto"},
          {"photo",
           {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", Json::array({size})}}},
          {"video", nullptr},
          {"caption", si::formattedText(caption)},
          {"show_caption_above_media", false},
          {"has_spoiler", false},
          {"is_secret", false}};
}

Json videoContent(int n, const std::string& fileName) {
  Json video = {{"@type", "video"},
                {"duration", 12},
                {"width", 1280},
                {"height", 720},
                {"file_name", fileName},
                {"mime_type", "video/mp4"},
                {"has_stickers", false},
                {"supports_streaming", true},
                {"video", si::file({.id = 1000 + n, .size = 4000000})}};
  return {{"@type", "messageVideo"},
          {"video", video},
          {"alternative_videos", Json::array()},
          {"storyboards", Json::array()},
          {"caption", si::formattedText("")},
          {"show_caption_above_media", false},
          {"has_spoiler", false},
          {"is_secret", false}};
}

// What the chat screen was handed, in order.
struct Handed {
  std::vector<std::pair<QString, std::int64_t>> actions;
};

QCoro::Task<void> record(Handed* handed, QString key, MediaGalleryScreen::MessagePtr message) {
  handed->actions.emplace_back(std::move(key), message->id);
  co_return;
}

// A chat of `count` photos (server ids 1..count) from Ann, and the gallery opened on one.
struct GalleryWindow : MediaWindow {
  std::vector<Json> media;  // ascending ids
  bool holdSearches = false;
  bool failAround = false;
  std::optional<int> position;  // getChatMessagePosition's answer instead of the true one

  explicit GalleryWindow(int count) {
    for (int n = 1; n <= count; ++n) add(photoContent(n));
    auto table = std::make_shared<DestinationTable>();
    addMediaGalleryDestination(*table);
    open({destinationTableProvider.overrideWithValue(std::shared_ptr<const DestinationTable>(table))});
    // The root navigator fills the window, as the program's does.
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope->rootNavigator());
    show();
    td.standIn().handle("searchChatMessages", [this](int, const Json& request) -> std::optional<Json> {
      if (holdSearches) return std::nullopt;
      if (failAround && request.value("offset", 0) == -20 && request.value("limit", 0) == 41) {
        return Json{{"@type", "error"}, {"code", 400}, {"message", "CHAT_ADMIN_REQUIRED"}};
      }
      return page(request);
    });
    td.standIn().on("searchChatMessages").hold();
    td.standIn().handle("getChatMessagePosition", [this](int, const Json& request) -> std::optional<Json> {
      const std::int64_t id = request.value("message_id", std::int64_t{0});
      int count = 0;
      for (const Json& m : media) count += m.value("id", std::int64_t{0}) >= id ? 1 : 0;
      return Json{{"@type", "count"}, {"count", position.value_or(count)}};
    });
  }
  ~GalleryWindow() { close(); }

  void add(Json content) {
    const int n = static_cast<int>(media.size()) + 1;
    media.push_back(si::message({.id = idOf(n),
                                 .chatId = kChat,
                                 .senderUserId = 2,
                                 .date = 1'700'000'000 + n * 60,
                                 .content = std::move(content)}));
  }
  // TDLib's page: newest first from from_message_id (included), moved by a negative offset
  // towards newer messages.
  Json page(const Json& request) const {
    std::vector<Json> newestFirst(media.rbegin(), media.rend());
    const std::int64_t from = request.value("from_message_id", std::int64_t{0});
    std::size_t start = 0;
    if (from != 0) {
      while (start < newestFirst.size() && newestFirst[start].value("id", std::int64_t{0}) > from) ++start;
    }
    const long first = std::max(0L, static_cast<long>(start) + request.value("offset", 0));
    Json messages = Json::array();
    for (long i = first;
         i < static_cast<long>(newestFirst.size()) && static_cast<long>(messages.size()) < request.value("limit", 0);
         ++i) {
      messages.push_back(newestFirst[static_cast<std::size_t>(i)]);
    }
    return {{"@type", "foundChatMessages"},
            {"total_count", static_cast<int>(media.size())},
            {"messages", messages},
            {"next_from_message_id", 0}};
  }
  MediaGalleryScreen::MessagePtr message(int n) const {
    return td_api::Message::fromJson(media[static_cast<std::size_t>(n - 1)]);
  }
  MediaGalleryScreen* openAt(int n, MediaGalleryScreen::ChatAction action = {}) {
    auto* gallery = new MediaGalleryScreen(*container, message(n), std::move(action));
    spawn(scope->rootNavigator()->push(gallery), "gallery");
    settle();
    settle();
    return gallery;
  }
  std::vector<std::pair<std::int64_t, int>> searches() const {
    std::vector<std::pair<std::int64_t, int>> out;
    for (const auto& r : td.standIn().requests(0, "searchChatMessages")) {
      out.emplace_back(r.request.value("from_message_id", std::int64_t{0}), r.request.value("offset", 0));
    }
    return out;
  }
  std::vector<std::int64_t> itemIds(const MediaGalleryScreen& gallery) const {
    std::vector<std::int64_t> ids;
    for (const auto& m : gallery.items()) ids.push_back(m->id);
    return ids;
  }
};

void press(QWidget* target, int key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &down);
}

// ---- loading ------------------------------------------------------------------------------

// The load around the opened photo takes the 20 older and 20 newer ones and numbers them from
// the oldest; the chip shows where the user is.
TEST(MediaGallery, LoadsAroundTheOpenedPhotoAndNumbersItAmongAll) {
  GalleryWindow w(60);
  auto* gallery = w.openAt(30);
  ASSERT_EQ(gallery->items().size(), 41u);
  EXPECT_EQ(gallery->current()->id, idOf(30));
  EXPECT_EQ(gallery->total(), 60);
  EXPECT_EQ(gallery->chipText(), QStringLiteral("30 / 60"));
  EXPECT_TRUE(gallery->hasOlder());
  EXPECT_EQ(w.searches().front(), (std::pair<std::int64_t, int>{idOf(30), -20}));
  // Only the page on screen and its neighbours are built.
  EXPECT_NE(gallery->pageAt(gallery->currentIndex()), nullptr);
  EXPECT_NE(gallery->pageAt(gallery->currentIndex() - 1), nullptr);
  EXPECT_EQ(gallery->pageAt(gallery->currentIndex() - 2), nullptr);
  EXPECT_EQ(gallery->pageAt(gallery->currentIndex() + 2), nullptr);
}

TEST(MediaGallery, TheOldestPhotoFindsNoOlderAfterOneEmptySearch) {
  GalleryWindow w(16);
  auto* gallery = w.openAt(1);
  ASSERT_EQ(gallery->items().size(), 16u);
  EXPECT_FALSE(gallery->hasOlder()) << "at most 21 came back, the opened one the oldest";
  EXPECT_EQ(gallery->chipText(), QStringLiteral("1 / 16"));
  // Paging near the start asks nothing older; near the end one newer search finds nothing.
  gallery->showPage(1);
  w.settle();
  for (const auto& [from, offset] : w.searches()) EXPECT_NE(offset, 0) << "no older search";
  gallery->showPage(14);
  w.settle();
  EXPECT_FALSE(gallery->hasNewer());
}

TEST(MediaGallery, TheOlderEndStopsAtTheFirstSearchThatAddsNothing) {
  GalleryWindow w(60);
  auto* gallery = w.openAt(45);
  ASSERT_EQ(gallery->items().front()->id, idOf(20));
  ASSERT_TRUE(gallery->hasOlder());
  gallery->showPage(2);
  w.settle();
  EXPECT_EQ(gallery->items().front()->id, idOf(1));
  EXPECT_TRUE(gallery->hasOlder());
  gallery->showPage(1);
  w.settle();
  gallery->showPage(0);
  w.settle();
  EXPECT_FALSE(gallery->hasOlder());
  int older = 0;
  for (const auto& [from, offset] : w.searches()) older += offset == 0 ? 1 : 0;
  EXPECT_EQ(older, 2) << "one that added 19, one that added nothing";
}

TEST(MediaGallery, ASinglePhotoShowsNoChip) {
  GalleryWindow w(1);
  auto* gallery = w.openAt(1);
  EXPECT_EQ(gallery->total(), 1);
  EXPECT_TRUE(gallery->chipText().isEmpty());
}

// Older items arriving while the user is on index 5: the same item stays on screen and keeps
// its number.
TEST(MediaGallery, OlderItemsKeepTheSameItemOnScreenAndItsNumber) {
  GalleryWindow w(60);
  auto* gallery = w.openAt(40);
  ASSERT_EQ(gallery->items().front()->id, idOf(20));
  w.holdSearches = true;
  gallery->showPage(2);  // asks older, held
  const std::int64_t shown = gallery->current()->id;
  const QString chip = gallery->chipText();
  w.settle();
  const auto held = w.td.standIn().lastRequest("searchChatMessages");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->request.value("offset", -1), 0);
  EXPECT_TRUE(gallery->loading());
  w.td.standIn().reply(*held, w.page(held->request));
  w.settle();
  EXPECT_EQ(gallery->current()->id, shown);
  EXPECT_EQ(gallery->currentIndex(), 2 + 19);
  EXPECT_EQ(gallery->chipText(), chip);
  EXPECT_FALSE(gallery->loading());
}

// Three items: every page is near both ends. The older end asks first and the newer ask of the
// same page change is dropped while it loads.
TEST(MediaGallery, AShortListAsksTheOlderEndFirstAndDropsTheNewerWhileLoading) {
  GalleryWindow w(3);
  auto* gallery = w.openAt(2);
  ASSERT_EQ(gallery->items().size(), 3u);
  const std::size_t before = w.searches().size();
  w.holdSearches = true;
  gallery->showPage(0);
  w.settle();
  const auto asked = w.searches();
  ASSERT_EQ(asked.size(), before + 1);
  EXPECT_EQ(asked.back().second, 0) << "the older end";
}

TEST(MediaGallery, AMessageFoundTwiceIsListedOnceInItsLaterCopy) {
  GalleryWindow w(60);
  auto* gallery = w.openAt(40);
  ASSERT_EQ(gallery->items().back()->id, idOf(60));
  // The caption of message 50 changed between the load around and the newer search, which
  // finds it again.
  w.media[49]["content"] = photoContent(50, "edited");
  gallery->showPage(static_cast<int>(gallery->items().size()) - 2);
  w.settle();
  const auto ids = w.itemIds(*gallery);
  EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  const auto it =
      std::find_if(gallery->items().begin(), gallery->items().end(), [](const auto& m) { return m->id == idOf(50); });
  ASSERT_NE(it, gallery->items().end());
  const auto* photo = td_api::as<td_api::MessagePhoto>((*it)->content.get());
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->caption->text, "edited");
}

TEST(MediaGallery, ANumberOfZeroOrLessShowsNoChipAndOlderPagesKeepIt) {
  GalleryWindow w(60);
  w.position = 80;  // more than the total: the first number falls below 1
  auto* gallery = w.openAt(40);
  const int first = gallery->firstNumber();
  EXPECT_LE(first, 0);
  EXPECT_TRUE(gallery->chipText().isEmpty());
  gallery->showPage(1);
  w.settle();
  EXPECT_GT(gallery->items().size(), 41u);
  EXPECT_EQ(gallery->firstNumber(), first);
}

TEST(MediaGallery, AFailedLoadAroundKeepsTheOpenedMessageAlone) {
  test::LogCapture log;
  GalleryWindow w(10);
  w.failAround = true;
  auto* gallery = w.openAt(5);
  ASSERT_EQ(gallery->items().size(), 1u);
  EXPECT_EQ(gallery->current()->id, idOf(5));
  EXPECT_TRUE(log.contains("media gallery load failed: "));
  EXPECT_TRUE(gallery->chipText().isEmpty());
}

// ---- the bars and the menu ------------------------------------------------------------------

TEST(MediaGallery, WithoutAnActionScopeTheChatsActionsAreNotOffered) {
  GalleryWindow w(5);
  auto* gallery = w.openAt(3);
  EXPECT_FALSE(gallery->forwardButton()->isVisibleTo(gallery));
  const QStringList keys = gallery->menuKeys();
  for (const char* key : {"show_in_chat", "reply", "delete"})
    EXPECT_FALSE(keys.contains(QString::fromLatin1(key))) << key;
  EXPECT_EQ(keys, (QStringList{"save", "open_with", "share"}));
}

TEST(MediaGallery, AChatActionClosesTheGalleryThenRunsOnTheMessage) {
  GalleryWindow w(5);
  Handed handed;
  QPointer<MediaGalleryScreen> gallery = w.openAt(3, [&handed](QString key, MediaGalleryScreen::MessagePtr m) {
    return record(&handed, std::move(key), std::move(m));
  });
  ASSERT_TRUE(gallery->forwardButton()->isVisibleTo(gallery));
  EXPECT_EQ(gallery->menuKeys(), (QStringList{"save", "open_with", "show_in_chat", "reply", "share", "delete"}));
  spawn(gallery->onMenu(QStringLiteral("delete")), "delete");
  w.settle();
  EXPECT_TRUE(gallery.isNull() || !isStillShown(gallery.data()));
  ASSERT_EQ(handed.actions.size(), 1u);
  EXPECT_EQ(handed.actions.front(), (std::pair<QString, std::int64_t>{QStringLiteral("delete"), idOf(3)}));
}

TEST(MediaGallery, OpenWithOnAPhotoNotDownloadedDoesNothing) {
  GalleryWindow w(3);
  auto* gallery = w.openAt(2);
  spawn(gallery->onMenu(QStringLiteral("open_with")), "open with");
  spawn(gallery->onMenu(QStringLiteral("share")), "share");
  w.settle();
  EXPECT_TRUE(w.opened.empty());
  EXPECT_TRUE(isStillShown(gallery));
}

TEST(MediaGallery, TheSenderAndTheCaptionFollowThePage) {
  GalleryWindow w(3);
  w.media[1]["content"] = photoContent(2, "a long caption");
  QPointer<MediaGalleryScreen> gallery = w.openAt(1);
  EXPECT_EQ(gallery->senderText(), QStringLiteral("Ann"));
  EXPECT_FALSE(gallery->dateText().isEmpty());
  EXPECT_FALSE(gallery->captionBar()->isVisibleTo(gallery)) << "no caption, no bar";
  press(gallery, Qt::Key_Right);
  EXPECT_EQ(gallery->current()->id, idOf(2));
  EXPECT_TRUE(gallery->captionBar()->isVisibleTo(gallery));
  EXPECT_LE(gallery->captionBar()->height(), MediaGalleryScreen::kCaptionHeight);
  EXPECT_EQ(gallery->captionBar()->geometry().bottom(), gallery->height() - 1)
      << "a photo's caption sits at the bottom";
  press(gallery, Qt::Key_Left);
  EXPECT_EQ(gallery->current()->id, idOf(1));
  gallery->setBarsShown(false);
  EXPECT_FALSE(gallery->topBar()->isVisibleTo(gallery));
  press(gallery, Qt::Key_Escape);
  w.settle();
  EXPECT_TRUE(gallery.isNull() || !isStillShown(gallery.data()));
}

// ---- the file guard ---------------------------------------------------------------------------

// A blocked video among photos: its page is the blocked card, nothing downloads it, and the menu
// offers nothing that would save, open or share it.
TEST(MediaGallery, ABlockedVideoIsNeverDownloadedSavedOpenedOrShared) {
  GalleryWindow w(0);
  w.add(photoContent(1));
  w.add(videoContent(2, "setup.mp4.exe"));
  w.add(photoContent(3));
  auto* gallery = w.openAt(1);
  ASSERT_EQ(gallery->items().size(), 3u);
  ASSERT_TRUE(gallery->isBlocked(idOf(2)));
  press(gallery, Qt::Key_Right);
  w.settle();
  EXPECT_EQ(gallery->current()->id, idOf(2));
  QWidget* page = gallery->pageAt(1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->objectName(), QStringLiteral("gallery_blocked"));
  EXPECT_EQ(w.requestsFor("downloadFile", 1002), 0u);
  EXPECT_EQ(gallery->menuKeys(), (QStringList{}));
  for (const char* key : {"save", "open_with", "share"}) spawn(gallery->onMenu(QString::fromLatin1(key)), key);
  w.settle();
  EXPECT_EQ(w.requestsFor("downloadFile", 1002), 0u);
  EXPECT_TRUE(w.opened.empty());
  // The neighbours are photo pages and download.
  EXPECT_NE(dynamic_cast<PhotoPage*>(gallery->pageAt(0)), nullptr);
  EXPECT_GE(w.requestsFor("downloadFile", 1001), 1u);
}

// A tapped video reaches the gallery (not the system's player) once the gallery is registered.
TEST(MediaGallery, AVideoOpensTheGalleryOnIt) {
  GalleryWindow w(0);
  w.add(photoContent(1));
  w.add(videoContent(2, "clip.mp4"));
  openMediaGallery(w.window.get(), w.message(2));
  w.settle();
  w.settle();
  auto* gallery = dynamic_cast<MediaGalleryScreen*>(w.window->findChild<QWidget*>(QStringLiteral("media_gallery")));
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(gallery->current()->id, idOf(2));
  EXPECT_EQ(gallery->items().size(), 2u);
  EXPECT_EQ(gallery->pageAt(1)->objectName(), QStringLiteral("gallery_video"));
  EXPECT_EQ(w.downloadPriorities(1002), (std::vector<std::int64_t>{32})) << "the page on screen fetches its video";
}

// A tapped GIF plays in the gallery, alone: the chat's photos and videos are not its pages and
// nothing is searched for around it.
TEST(MediaGallery, AGifOpensTheGalleryOnItAlone) {
  GalleryWindow w(0);
  w.add(photoContent(1));
  Json animation = {{"@type", "animation"},
                    {"duration", 3},
                    {"width", 320},
                    {"height", 240},
                    {"file_name", "loop.mp4"},
                    {"mime_type", "video/mp4"},
                    {"has_stickers", false},
                    {"animation", si::file({.id = 1002, .size = 300000})}};
  w.add({{"@type", "messageAnimation"},
         {"animation", animation},
         {"caption", si::formattedText("")},
         {"show_caption_above_media", false},
         {"has_spoiler", false},
         {"is_secret", false}});
  w.add(videoContent(3, "clip.mp4"));
  openMediaGallery(w.window.get(), w.message(2));
  w.settle();
  w.settle();
  auto* gallery = dynamic_cast<MediaGalleryScreen*>(w.window->findChild<QWidget*>(QStringLiteral("media_gallery")));
  ASSERT_NE(gallery, nullptr);
  ASSERT_EQ(gallery->items().size(), 1u);
  EXPECT_EQ(gallery->current()->id, idOf(2));
  EXPECT_TRUE(w.searches().empty());
  EXPECT_EQ(gallery->pageAt(0)->objectName(), QStringLiteral("gallery_video"));
  EXPECT_EQ(w.downloadPriorities(1002), (std::vector<std::int64_t>{32})) << "the page on screen fetches its GIF";
}

// Paging quickly past photos on disk whose full-size decodes had not begun: those decodes never
// run, and the pages hold the decoded pictures of the current page and its neighbours only.
TEST(MediaGallery, PagingPastPhotosDecodesOnlyTheNeighboursAndHoldsAtMostThree) {
  GalleryWindow w(0);
  MediaFiles files;
  for (int n = 1; n <= 30; ++n) {
    Json photo = photoContent(n);
    photo["photo"]["sizes"][0]["photo"] =
        completeFile(1000 + n, 9000, files.poster(QStringLiteral("p%1.jpg").arg(n), {64, 48}));
    test::StandInAccounts::apply(*w.account, si::updateFile(photo["photo"]["sizes"][0]["photo"]));
    w.add(std::move(photo));
  }
  // Both decode threads held: the decodes the pages ask for wait in the queue.
  QSemaphore gate;
  for (int i = 0; i < 2; ++i) ZoomableImageView::pool().start([&gate] { gate.acquire(); });
  const int before = ZoomableImageView::decodesRun();
  auto* gallery = w.openAt(1);
  ASSERT_EQ(gallery->items().size(), 21u);
  for (int page = 1; page <= 10; ++page) {
    gallery->showPage(page);
    w.settle();
  }
  gate.release(2);
  ZoomableImageView::pool().waitForDone();
  w.settle();
  EXPECT_EQ(ZoomableImageView::decodesRun() - before, 3) << "pages 9, 10 and 11 only";
  std::set<int> held;
  for (int index = 0; index < static_cast<int>(gallery->items().size()); ++index) {
    const QWidget* page = gallery->pageAt(index);
    const auto* picture = page != nullptr ? page->findChild<ZoomableImageView*>() : nullptr;
    if (picture != nullptr && picture->hasPicture()) held.insert(index);
  }
  EXPECT_EQ(held, (std::set<int>{9, 10, 11}));
  int decoded = 0;
  for (const ZoomableImageView* view : gallery->findChildren<ZoomableImageView*>())
    decoded += view->hasPicture() ? 1 : 0;
  EXPECT_EQ(decoded, 3) << "no page paged past keeps a picture";
}

// ---- pictures --------------------------------------------------------------------------------

// The gallery as a person sees it: a downloaded photo with a long caption under its bars, the
// bars hidden, a video, the blocked card and the menu; in the three languages, both
// brightnesses, narrow and wide. The pictures go to media_gallery_pictures/ for a person to look
// at; the checks here are the ones a picture makes plain.
TEST(MediaGalleryPictures, PhotoVideoBlockedAndMenu) {
  const QString dir = QDir::current().absoluteFilePath(QStringLiteral("media_gallery_pictures"));
  qputenv("NORVEL_PNG_DIR", dir.toUtf8());
  for (const char* language : {"uz", "ru", "en"}) {
    for (const QSize size : {QSize(480, 800), QSize(1400, 900)}) {
      for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        const QString name = QStringLiteral("gallery_%1_%2_%3")
                                 .arg(QString::fromLatin1(language),
                                      brightness == Brightness::Dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                      QString::number(size.width()));
        SCOPED_TRACE(name.toStdString());
        GalleryWindow w(0);
        MediaFiles files;
        const QString picture = files.poster(QStringLiteral("photo.jpg"), QSize(1600, 1067));
        Json photo = photoContent(1,
                                  "Toshkent, kechqurun. Shahar markazidagi bog'da yurib, eski do'stlar bilan "
                                  "uchrashdik — Вечером в центре города, long caption that wraps over several "
                                  "lines and scrolls inside its bar when it is taller than the bar may be.");
        photo["photo"]["sizes"][0]["photo"] = completeFile(1001, 90000, picture);
        w.add(std::move(photo));
        w.add(videoContent(2, "holiday.mp4"));
        w.add(videoContent(3, "setup.mp4.exe"));
        for (int n = 4; n <= 12; ++n) w.add(photoContent(n));
        const Theme theme = buildTheme(brightness, QColor::fromRgb(0x2A7FD4), QString(), false);
        w.scope->setTheme(theme);
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        applyTheme(theme, w.window.get());
        Handed handed;
        auto* gallery = w.openAt(1, [&handed](QString key, MediaGalleryScreen::MessagePtr m) {
          return record(&handed, std::move(key), std::move(m));
        });
        // The photo decodes off the UI thread.
        for (int round = 0; round < 3; ++round) {
          w.settle();
          ZoomableImageView::pool().waitForDone();
        }
        w.settle();
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_photo")).isNull());
        // The chip and the sender line do not meet.
        const QRect chip = gallery->findChild<QWidget*>(QStringLiteral("gallery_chip"))->geometry();
        EXPECT_GE(chip.top(), gallery->topBar()->geometry().bottom());
        EXPECT_LE(gallery->captionBar()->height(), MediaGalleryScreen::kCaptionHeight);
        gallery->setBarsShown(false);
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_bare")).isNull());
        gallery->setBarsShown(true);
        gallery->showPage(1);
        w.settle();
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_video")).isNull());
        gallery->showPage(2);
        w.settle();
        ASSERT_FALSE(renderPng(w.window.get(), size, name + QStringLiteral("_blocked")).isNull());
        gallery->showPage(0);
        w.settle();
        auto* menu = new ChatMenu(gallery, gallery->menuEntries(), false);
        menu->ensurePolished();
        ASSERT_FALSE(renderPng(menu, menu->sizeHint(), name + QStringLiteral("_menu")).isNull());
        delete menu;
      }
    }
  }
}

// Paging onto a video while the account starts again (its client closed) makes its page with
// nothing thrown or reported; the page asks for its file once the account is back and it is
// shown again.
TEST(MediaGallery, AVideoPageMadeWhileTheAccountStartsAgainFetchesOnceItIsBack) {
  GalleryWindow w(0);
  w.add(photoContent(1));
  w.add(photoContent(2));
  w.add(videoContent(3, "clip.mp4"));
  MediaGalleryScreen* gallery = w.openAt(1);
  ASSERT_EQ(gallery->items().size(), 3u);
  test::LogCapture log;
  w.restart.takeDown(*w.container);
  for (int step = 0; step < 2; ++step) {
    ASSERT_NO_THROW(press(gallery, Qt::Key_Right));
    w.settle();
  }
  EXPECT_EQ(gallery->current()->id, idOf(3));
  ASSERT_NE(gallery->pageAt(2), nullptr);
  EXPECT_EQ(gallery->pageAt(2)->objectName(), QStringLiteral("gallery_video"));
  EXPECT_TRUE(w.downloadPriorities(1003).empty());
  EXPECT_FALSE(log.contains("unhandled failure")) << log.lines.front();

  w.restart.bringBack(*w.container);
  press(gallery, Qt::Key_Left);
  w.settle();
  press(gallery, Qt::Key_Right);
  w.settle();
  EXPECT_EQ(w.downloadPriorities(1003), (std::vector<std::int64_t>{32}));
}

}  // namespace
}  // namespace norvel::testing::media_gallery_test
