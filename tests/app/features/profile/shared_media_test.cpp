#include "app/features/messages/media_host.h"
#include "app/features/profile/profile_list_view.h"
#include "app/features/profile/profile_photos_screen.h"
#include "app/features/profile/shared_media_section.h"
#include "app/widgets/dialogs.h"
#include "profile_window.h"
#include "support/render_png.h"
#include "tdlib_ex/td_api.h"

#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing::shared_media_test {
namespace {

using namespace profile_fixture;

Json photoSize(std::int32_t fileId, int width, int height) {
  return {{"@type", "photoSize"}, {"type", "x"},      {"photo", si::file({.id = fileId, .size = 1000})},
          {"width", width},       {"height", height}, {"progressive_sizes", Json::array()}};
}

// Takes up two file ids, fileId for the small size and fileId + 1 for the large one. Without sizes
// the photo is still valid but has nothing to draw.
Json photoContent(std::int32_t fileId, bool withSizes = true) {
  Json sizes = withSizes ? Json::array({photoSize(fileId, 320, 240), photoSize(fileId + 1, 1280, 960)}) : Json::array();
  return {{"@type", "messagePhoto"},
          {"photo", {{"@type", "photo"}, {"has_stickers", false}, {"minithumbnail", nullptr}, {"sizes", sizes}}},
          {"caption", si::formattedText("")},
          {"show_caption_above_media", false},
          {"has_spoiler", false},
          {"is_secret", false}};
}

// A null format leaves out the thumbnail. Otherwise the thumbnail's file is fileId + 1, so a video
// takes up two ids, as a photo does.
Json videoContent(std::int32_t fileId, const char* thumbnailFormat) {
  Json thumbnail = nullptr;
  if (thumbnailFormat != nullptr) {
    thumbnail = {{"@type", "thumbnail"},
                 {"format", {{"@type", thumbnailFormat}}},
                 {"width", 90},
                 {"height", 90},
                 {"file", si::file({.id = fileId + 1, .size = 100})}};
  }
  return {{"@type", "messageVideo"},
          {"video",
           {{"@type", "video"},
            {"duration", 5},
            {"width", 640},
            {"height", 360},
            {"file_name", "v.mp4"},
            {"mime_type", "video/mp4"},
            {"has_stickers", false},
            {"supports_streaming", true},
            {"minithumbnail", nullptr},
            {"thumbnail", thumbnail},
            {"video", si::file({.id = fileId, .size = 5000})}}},
          {"alternative_videos", Json::array()},
          {"storyboards", Json::array()},
          {"cover", nullptr},
          {"start_timestamp", 0},
          {"caption", si::formattedText("")},
          {"show_caption_above_media", false},
          {"has_spoiler", false},
          {"is_secret", false}};
}

// The total is given apart from the messages, so a test can claim more than it delivers. A
// next_from_message_id of 0 says that there is no further page.
Json found(const std::vector<Json>& messages, int total) {
  return {{"@type", "foundChatMessages"}, {"total_count", total}, {"messages", messages}, {"next_from_message_id", 0}};
}

SharedMediaSection* sectionOf(ChatInfoScreen* page) { return page->mediaSection(); }

TEST(SharedMediaSection, AChatWithoutMediaShowsBareChipsAndNothingInEachTab) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // With a count of 0 a chip shows its bare label and no "0" after it.
  standIn.on("getChatMessageCount").answer({{"@type", "count"}, {"count", 0}});
  standIn.on("searchChatMessages").answer(found({}, 0));
  SharedMediaSection* section = sectionOf(w.open(kAnnChat));
  const QStringList bare = {w.t(u"shared_media"), w.t(u"shared_files"), w.t(u"shared_links"), w.t(u"shared_voice"),
                            w.t(u"shared_music")};
  EXPECT_EQ(section->chipLabels(), bare);
  // A tab searches when it is chosen, so each selection has to settle before its state is read.
  for (const QString& tab : sharedTabKeys()) {
    section->selectTab(tab);
    w.settle();
    EXPECT_EQ(section->showing(), "empty") << tab.toStdString();
    EXPECT_EQ(section->messageText(), w.t(u"nothing_here"));
  }
  // Every count asks the network, never the local guess.
  const auto counts = standIn.requests(0, "getChatMessageCount");
  // One request per tab makes five. More are allowed, because the test is about how the counts are
  // asked for and not how often.
  ASSERT_GE(counts.size(), 5u);
  for (const auto& count : counts) EXPECT_EQ(count.request["return_local"], false);
}

TEST(SharedMediaSection, ShowsTheFirstSixtyMessagesWhileTheChipCountsThemAll) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Three outcomes in one test: the general 0, then 61 for photos and videos and a failure for
  // documents. The two later rules win for their filters.
  standIn.on("getChatMessageCount").answer({{"@type", "count"}, {"count", 0}});
  standIn.on("getChatMessageCount")
      .where({{"filter", {{"@type", "searchMessagesFilterPhotoAndVideo"}}}})
      .answer({{"@type", "count"}, {"count", 61}});
  standIn.on("getChatMessageCount")
      .where({{"filter", {{"@type", "searchMessagesFilterDocument"}}}})
      .fail(400, "CHAT_INVALID");
  std::vector<Json> page;
  // Ids fall from 1000 to 941, newest first, and photos alternate with videos. File ids go up in
  // steps of 4, and each message uses two of them, so none are shared.
  for (int i = 0; i < 60; ++i) {
    page.push_back(
        si::message({.id = 1000 - i,
                     .chatId = kAnnChat,
                     .senderUserId = kAnn,
                     .content = i % 2 ? videoContent(500 + 4 * i, "thumbnailFormatJpeg") : photoContent(500 + 4 * i)}));
  }
  // Delivers 60 messages but reports 61, which keeps the number on the chip apart from the number
  // of cells.
  standIn.on("searchChatMessages").answer(found(page, 61));
  ChatInfoScreen* profile = w.open(kAnnChat);
  SharedMediaSection* section = sectionOf(profile);
  EXPECT_EQ(section->showing(), "grid");
  EXPECT_EQ(section->shownMessages().size(), 60u);
  EXPECT_EQ(section->chipLabels().at(0), w.t(u"shared_media") + " 61");
  EXPECT_EQ(section->chipLabels().at(1), w.t(u"shared_files")) << "a failed count shows no number";
  const auto search = standIn.lastRequest("searchChatMessages");
  ASSERT_TRUE(search.has_value());
  EXPECT_EQ(search->request["limit"], 60);
  // Starting from message 0 asks TDLib for the newest messages.
  EXPECT_EQ(search->request["from_message_id"], 0);
  EXPECT_EQ(search->request["filter"]["@type"], "searchMessagesFilterPhotoAndVideo");
  // Square cells of at most 160 px that fill rows of the 420-px page.
  const QRect first = section->grid()->visualRect(section->grid()->model()->index(0, 0));
  EXPECT_LE(first.width(), SharedMediaSection::kMaxCell + SharedMediaSection::kGap);
  EXPECT_EQ(first.width(), first.height());
  // 60 cells in three columns make 20 rows, so a grid at least 20 cells high shows them all and
  // leaves the scrolling to the profile page.
  EXPECT_GE(section->grid()->height(), 20 * first.height()) << "60 cells in three columns, none scrolled away";
}

TEST(SharedMediaSection, AFailedSearchShowsItsErrorAndOtherTabsAskOnlyWhenChosen) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getChatMessageCount").answer({{"@type", "count"}, {"count", 2}});
  // The counts above succeed while the search fails, so the error has to come from the search
  // itself.
  standIn.on("searchChatMessages").fail(400, "CHAT_ADMIN_REQUIRED");
  SharedMediaSection* section = sectionOf(w.open(kAnnChat));
  EXPECT_EQ(section->showing(), "error");
  EXPECT_FALSE(section->messageText().isEmpty());
  EXPECT_NE(section->messageText(), w.t(u"nothing_here"));
  EXPECT_EQ(standIn.requests(0, "searchChatMessages").size(), 1u) << "only the chosen tab is searched";
  // Registered later, this takes over from the failing rule. The tab chosen next therefore loads,
  // although the first one has failed.
  standIn.on("searchChatMessages")
      .answer(found(
          {si::message({.id = 7, .chatId = kAnnChat, .senderUserId = kAnn, .text = "see https://example.org"})}, 1));
  section->selectTab(QStringLiteral("links"));
  w.settle();
  EXPECT_EQ(section->showing(), "list");
  EXPECT_EQ(standIn.lastRequest("searchChatMessages")->request["filter"]["@type"], "searchMessagesFilterUrl");
}

// An MPEG-4 thumbnail is a clip and not a still image, so such a video gets the same plain box as
// one with no thumbnail at all. Text and a photo without sizes leave the cell empty.
TEST(MediaCell, ShowsWhatTheMessageHas) {
  struct Case {
    const char* what;
    Json content;
    MediaCellKind kind;
  };
  const Case cases[] = {
      {"photo", photoContent(10), MediaCellKind::Photo},
      {"photo without sizes", photoContent(10, false), MediaCellKind::Empty},
      {"video with a still", videoContent(20, "thumbnailFormatJpeg"), MediaCellKind::Video},
      {"video with an MPEG-4 thumbnail only", videoContent(20, "thumbnailFormatMpeg4"), MediaCellKind::VideoBox},
      {"video without a thumbnail", videoContent(20, nullptr), MediaCellKind::VideoBox},
      {"text", si::messageText("hi"), MediaCellKind::Empty},
  };
  for (const Case& c : cases) {
    const auto message = td_api::Message::fromJson(si::message({.id = 1, .chatId = kAnnChat, .content = c.content}));
    EXPECT_EQ(mediaCellKind(*message), c.kind) << c.what;
  }
}

TEST(MediaCell, AnMpeg4OnlyVideoPaintsATranslucentBoxWithThePlayMark) {
  ProfileWindow w({.dark = false});
  const auto message = td_api::Message::fromJson(
      si::message({.id = 1, .chatId = kAnnChat, .content = videoContent(20, "thumbnailFormatMpeg4")}));
  MediaHost host(*w.container);
  QImage cell(100, 100, QImage::Format_ARGB32_Premultiplied);
  // White is at least as light as the theme's raised colour, so a corner that was never painted
  // would fail the first check below.
  cell.fill(Qt::white);
  QPainter painter(&cell);
  const Theme& theme = themeOf(w.navigator);
  paintMediaCell(painter, QRectF(0, 0, 100, 100), *message, host, theme, 1.0);
  painter.end();
  // The corner is the box over the raised colour: darker than it, yet not black; the centre
  // holds the white play mark.
  const QColor corner = cell.pixelColor(3, 3);
  EXPECT_LT(corner.lightness(), theme.raised.lightness());
  EXPECT_GT(corner.lightness(), 20);
  // Sampled next to the middle of the 100-pixel cell. An unpainted white cell would pass here,
  // which is why the corner is checked as well.
  EXPECT_GT(cell.pixelColor(51, 50).lightness(), 200);
}

// ---- profile photos ---------------------------------------------------------------------------

Json chatPhotoJson(std::int64_t id, std::int32_t fileId) {
  // TDLib writes 64-bit ids as strings in JSON, so photo 77 is "77" here and again in the delete
  // request. The large size has the file id fileId + 1.
  return {{"@type", "chatPhoto"},
          {"id", std::to_string(id)},
          {"added_date", 1'700'000'000},
          {"minithumbnail", nullptr},
          {"sizes", Json::array({photoSize(fileId, 160, 160), photoSize(fileId + 1, 640, 640)})},
          {"animation", nullptr},
          {"small_animation", nullptr},
          {"sticker", nullptr}};
}

Json chatPhotos(const std::vector<Json>& photos) {
  return {{"@type", "chatPhotos"}, {"total_count", photos.size()}, {"photos", photos}};
}

// Opens the viewer and lets its first load finish, so the answer to getUserProfilePhotos has to be
// registered before the call.
ProfilePhotosScreen* openPhotos(ProfileWindow& w, std::int64_t userId, std::int64_t chatId) {
  auto* page = new ProfilePhotosScreen(*w.container, UserId(userId), ChatId(chatId));
  spawn(w.navigator->push(page), "photos");
  w.settle();
  return page;
}

// Looks through nested children too and returns null when no button has the text.
QPushButton* buttonWithText(QWidget* dialog, const QString& text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

TEST(ProfilePhotosScreen, DeletingTheLastOwnPhotoLeavesNothingAndNoActions) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  // Later rules answer first: the photo once, then none.
  standIn.on("getUserProfilePhotos").answer(chatPhotos({}));
  standIn.on("getUserProfilePhotos").answer(chatPhotos({chatPhotoJson(77, 300)})).once();
  standIn.on("deleteProfilePhoto").answer({{"@type", "ok"}});
  ProfilePhotosScreen* page = openPhotos(w, kMe, kSaved);
  EXPECT_EQ(page->title(), "1 / 1");
  ASSERT_FALSE(page->deleteButton()->isHidden());
  EXPECT_TRUE(page->reportButton()->isHidden());
  ASSERT_NE(page->page(), nullptr);
  // Photo 77 has file 300 at 160 × 160 and file 301 at 640 × 640, so 301 is the one shown.
  EXPECT_EQ(page->page()->file()->id, 301) << "the largest size";
  page->deleteButton()->click();
  w.settle();
  QWidget* dialog = w.topDialog();
  ASSERT_NE(dialog, nullptr);
  // Pressing delete opens a question first; this press on its OK button confirms the deletion.
  buttonWithText(dialog, w.t(u"ok"))->click();
  w.settle();
  const auto deleted = standIn.requests(0, "deleteProfilePhoto");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].request["profile_photo_id"], "77");
  EXPECT_EQ(page->showing(), "empty");
  EXPECT_EQ(page->title(), "");
  EXPECT_TRUE(page->deleteButton()->isHidden());
  EXPECT_TRUE(page->reportButton()->isHidden());
}

// After a refusal the page cannot know which photos still exist, so it loads the list again and
// goes back to the start and does not stay on photo 3.
TEST(ProfilePhotosScreen, ARefusedDeletionReadsTheListAgainFromTheFirstPhoto) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getUserProfilePhotos")
      .answer(chatPhotos({chatPhotoJson(1, 300), chatPhotoJson(2, 310), chatPhotoJson(3, 320)}));
  standIn.on("deleteProfilePhoto").fail(400, "PHOTO_INVALID");
  ProfilePhotosScreen* page = openPhotos(w, kMe, kSaved);
  // The index counts from 0 and the title from 1, so index 2 reads "3 / 3".
  page->setIndex(2);
  EXPECT_EQ(page->title(), "3 / 3");
  page->deleteButton()->click();
  w.settle();
  buttonWithText(w.topDialog(), w.t(u"ok"))->click();
  w.settle();
  EXPECT_EQ(standIn.requests(0, "deleteProfilePhoto").at(0).request["profile_photo_id"], "3");
  // One request came from opening the page, the second from the refused deletion.
  EXPECT_EQ(standIn.requests(0, "getUserProfilePhotos").size(), 2u);
  EXPECT_EQ(page->title(), "1 / 3");
  EXPECT_EQ(page->page()->file()->id, 301);
  EXPECT_FALSE(w.snacks->currentText().isEmpty()) << "the refusal is shown";
}

TEST(ProfilePhotosScreen, AnotherUsersPhotosOfferReportAndAFailedLoadReadsAsNone) {
  ProfileWindow w;
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getUserProfilePhotos").answer(chatPhotos({chatPhotoJson(5, 400), chatPhotoJson(6, 410)}));
  ProfilePhotosScreen* ann = openPhotos(w, kAnn, kAnnChat);
  EXPECT_EQ(ann->title(), "1 / 2");
  EXPECT_TRUE(ann->deleteButton()->isHidden());
  EXPECT_FALSE(ann->reportButton()->isHidden());
  const auto asked = standIn.lastRequest("getUserProfilePhotos");
  // The first request asks for up to 100 photos from the beginning of the list.
  EXPECT_EQ(asked->request["limit"], 100);
  EXPECT_EQ(asked->request["offset"], 0);
  // Ann's page has loaded by now, so this later rule meets only the page opened next.
  standIn.on("getUserProfilePhotos").fail(400, "USER_INVALID");
  ProfilePhotosScreen* failed = openPhotos(w, kAnn, kAnnChat);
  // A failed load ends in the same state as an empty list, unlike the shared media section, which
  // has an "error" state.
  EXPECT_EQ(failed->showing(), "empty");
  EXPECT_TRUE(failed->reportButton()->isHidden());
}

// All three sizes cover 40,000 pixels: 100 × 400, 200 × 200 and 400 × 100. The first one, file 10,
// has to win; choosing by width or keeping the last of equals would give file 12.
TEST(ProfilePhotoSizes, TheLargestIsTheGreatestAreaAndTheEarlierOfEqualOnes) {
  Json photo = chatPhotoJson(1, 10);
  photo["sizes"] = Json::array({photoSize(10, 100, 400), photoSize(11, 200, 200), photoSize(12, 400, 100)});
  EXPECT_EQ(largestPhotoSize(*td_api::ChatPhoto::fromJson(photo))->photo->id, 10);
  photo["sizes"] = Json::array();
  // With no sizes there is nothing to point to, so callers have to expect null.
  EXPECT_EQ(largestPhotoSize(*td_api::ChatPhoto::fromJson(photo)), nullptr);
}

// Goes through 3 languages, 2 themes and 2 widths, 12 windows in all. Every third message is a
// video without a still, so the grid mixes both kinds of cell.
TEST(SharedMediaPictures, CellsAreSquareAndInsideThePageInEveryLanguageAndWidth) {
  std::vector<Json> page;
  for (int i = 0; i < 12; ++i) {
    page.push_back(si::message(
        {.id = 100 - i,
         .chatId = kAnnChat,
         .senderUserId = kAnn,
         .content = i % 3 ? photoContent(600 + 4 * i) : videoContent(600 + 4 * i, "thumbnailFormatMpeg4")}));
  }
  for (const char* language : {"uz", "ru", "en"}) {
    for (bool dark : {false, true}) {
      for (QSize size : {QSize(420, 900), QSize(1280, 900)}) {
        // Language, theme and size are fixed when the window is built, so each combination needs
        // its own.
        ProfileWindow w({.language = language, .dark = dark, .size = size});
        si::TdStandIn& standIn = test::StandInAccounts::standIn();
        standIn.on("getChatMessageCount").answer({{"@type", "count"}, {"count", 128}});
        standIn.on("searchChatMessages").answer(found(page, 128));
        ChatInfoScreen* profile = w.open(kAnnChat);
        SharedMediaSection* section = profile->mediaSection();
        // The section may lie below the visible part of the profile, so it is scrolled into view
        // before the picture is taken.
        profile->scrollArea()->ensureWidgetVisible(section);
        // The name carries language, theme and size, which keeps the 12 pictures apart and tells
        // which combination a failed check belongs to.
        const QString name = pictureName("shared_media", "grid", language, dark, size);
        renderPng(w.window.get(), size, name);
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(section->showing(), "grid");
        QListView* grid = section->grid();
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
          const QRect cell = grid->visualRect(grid->model()->index(row, 0));
          EXPECT_EQ(cell.width(), cell.height());
          EXPECT_LE(cell.width(), SharedMediaSection::kMaxCell + SharedMediaSection::kGap);
          EXPECT_LE(cell.right(), grid->viewport()->width()) << "row " << row;
        }
        for (QAbstractButton* chip : section->findChildren<QAbstractButton*>()) {
          // Measures the label in the chip's own font. A text wider than its chip would be cut
          // off, and this depends on the language.
          EXPECT_LE(
              QFontMetrics(themeOf(chip).font(themeOf(chip).typography.labelLarge)).horizontalAdvance(chip->text()),
              chip->width());
        }
      }
    }
  }
}

TEST(ProfilePhotosPictures, TheTitleIsWhiteOnBlack) {
  ProfileWindow w({.dark = false});
  si::TdStandIn& standIn = test::StandInAccounts::standIn();
  standIn.on("getUserProfilePhotos").answer(chatPhotos({chatPhotoJson(1, 300), chatPhotoJson(2, 310)}));
  ProfilePhotosScreen* page = openPhotos(w, kAnn, kAnnChat);
  // Renders the page itself and not the window, so the pixel positions below count from the page's
  // top left corner.
  const QImage shot =
      renderPng(page, QSize(420, 800), pictureName("profile_photos", "pager", "en", false, QSize(420, 800)));
  EXPECT_EQ(page->title(), "1 / 2");
  // Counts light pixels in an area of 56 × 24 at the title, 1,344 in all. More than 10 are enough,
  // since thin smoothed glyphs fill only a small part of it.
  int bright = 0;
  for (int x = 64; x < 120; ++x) {
    for (int y = 16; y < 40; ++y) bright += shot.pixelColor(x, y).lightness() > 200 ? 1 : 0;
  }
  EXPECT_GT(bright, 10) << "the title's white glyphs";
  // Taken near the bottom left corner, 10 pixels above the lower edge of the 800-pixel page, well
  // away from the title.
  EXPECT_LT(shot.pixelColor(5, 790).lightness(), 10) << "the black page";
}

}  // namespace
}  // namespace norvel::testing::shared_media_test
