#include "app/features/media/photo_viewer.h"

#include "app/state/preferences.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/snack_bar_host.h"
#include "app/widgets/td_image.h"
#include "app/widgets/widget_fixture.h"
#include "app/widgets/zoomable_image_view.h"
#include "host/plugins/platform_plugins.h"
#include "support/render_png.h"
#include "support/stand_in_accounts.h"
#include "td_stand_in/td_json_builders.h"
#include "tdlib_ex/td_api.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

std::shared_ptr<const td_api::File> fileOf(const Json& json) { return td_api::File::fromJson(json); }

// A signed-in account on the stand-in in a window as the root view builds one, the settings in
// a file, the opened addresses recorded, and the host's gallery saver with its folders below
// the test's home.
struct MediaWindow {
  // Declared first and so destroyed last: the account comes from it, and the scope and the snack
  // bar host use its clock.
  test::StandInAccounts td;
  std::shared_ptr<TelegramAccount> account;
  QTemporaryDir home;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  // Plain pointers that are never deleted here: each is built on the window, and nothing may use
  // them once the window is reset.
  AppScope* scope = nullptr;
  Navigator* navigator = nullptr;
  SnackBarHost* snacks = nullptr;
  velq::host::GallerySaverPlugin saver;
  std::vector<QUrl> opened;

  explicit MediaWindow(QSize size = {480, 800}) {
    si::ScriptedAccount script;
    script.me = si::user({.id = 1, .firstName = "Me", .online = true});
    script.users = {si::user({.id = 2, .firstName = "Ann", .lastName = "Lee"})};
    account = td.startSignedIn(script);
    // The chat is applied and settled before any widget exists, so the pages start with user 2 and
    // chat 2 already announced.
    test::StandInAccounts::apply(
        *account, si::updateNewChat(si::chat({.id = 2, .type = si::chatTypePrivate(2), .title = "Ann Lee"})));
    test::StandInAccounts::settle();
    // The settings live below the temporary home, so no test reads or changes the settings of the
    // person running it.
    auto preferences = Preferences::open(home.filePath(QStringLiteral("preferences.json")));
    container = std::make_unique<ProviderContainer>(
        std::vector<Override>{accountProvider.overrideWithValue(account),
                              sharedPreferencesProvider.overrideWith([preferences](Ref&) { return preferences; })});
    scope = new AppScope(window.get(), *container, td.clock);
    navigator = new Navigator(window.get());
    auto* page = new QWidget;
    page->setObjectName("home");
    navigator->setHome(page);
    scope->setRootNavigator(navigator);
    snacks = new SnackBarHost(window.get(), td.clock);
    scope->setSnackBarHost(snacks);
    // This callback and the one for openUrl capture this, so a MediaWindow has to stay at the
    // address where it was built.
    installEscapeShortcut(window.get(), [this] { navigator->maybePop(); });
    scope->services().openUrl = [this](const QUrl& url) { opened.push_back(url); };
    // Only names the folders. They do not exist yet, which lets a test conclude from a missing
    // folder that nothing was saved.
    saver.setFolders(home.filePath("Pictures"), home.filePath("Videos"));
    scope->services().gallerySaver = &saver;
    window->resize(size);
    // The navigator gets the window's full size by hand; the pixel positions in the tests, such as
    // a press at (240, 400), count on a 480 × 800 page.
    navigator->setGeometry(QRect(QPoint(), size));
    window->show();
    spinEvents();
  }
  // The window goes first, while the saver, the container and the clock that its widgets refer to
  // are still alive. The container, which was given the account, follows, and then the account
  // itself. Member destruction alone would end the saver before the window, because the saver is
  // declared later.
  ~MediaWindow() {
    window.reset();
    container.reset();
    account.reset();
  }

  // A page above the home, as the screen that asks would be.
  QWidget* pushPage() {
    auto* page = new QWidget;
    // The push is started without waiting for its result, so the page stays open until the test
    // closes it or the window goes.
    spawn(navigator->push(page), "test page");
    spinEvents();
    return page;
  }
  // The file is closed, and with that flushed, when f goes out of scope, so the content is on disk
  // before the caller uses the returned path.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile f(home.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  QString writePng(const QString& name, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = home.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }
  QString toast() const { return snacks->currentText(); }
  // Looks the text up in the window's own strings, so a comparison with the toast holds in
  // whatever language the window has.
  QString text(const char16_t* key) const { return stringsOf(window.get()).t(key); }
  void settle() {
    test::StandInAccounts::settle();
    spinEvents();
  }
  // Gives null when the top page is not a photo viewer, so callers assert on it before they use
  // it.
  PhotoViewerScreen* viewer() const { return dynamic_cast<PhotoViewerScreen*>(navigator->top()); }
};

// ---- the external player -------------------------------------------------------------------

TEST(OpenVideoPlayer, ADownloadedFileOpensAtOnceAfterTheDownloadingToast) {
  MediaWindow w;
  const QString path = w.write("clip.mp4", QByteArray::fromHex("000000186674797069736f6d"));
  QWidget* page = w.pushPage();
  openVideoPlayer(
      page,
      fileOf(si::file(
          {.id = 7, .size = 12, .localPath = path.toStdString(), .downloadedSize = 12, .downloadCompleted = true})),
      true);
  // Checked before anything has settled: the toast must already stand when the call returns, while
  // the opening is checked after settling.
  EXPECT_EQ(w.toast(), w.text(u"downloading"));
  w.settle();
  ASSERT_EQ(w.opened.size(), 1u);
  EXPECT_EQ(w.opened[0], QUrl::fromLocalFile(path));
  EXPECT_FALSE(w.td.standIn().lastRequest("downloadFile")) << "a complete file is not fetched again";
}

TEST(OpenVideoPlayer, AFileStillToDownloadOpensAfterTheAnswerOrNotAtAll) {
  struct Case {
    const char* name;
    bool answers;  // else TDLib's error
    bool closeFirst;
    std::size_t opened;
  };
  const Case cases[] = {
      {"downloaded", true, false, 1},
      {"download failed", false, false, 0},
      {"screen closed before the download ended", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaWindow w;
    const QString path = w.write("clip.mp4", QByteArray::fromHex("000000186674797069736f6d"));
    // Holding the request keeps the download open until the test replies, which leaves room to
    // check the state in between and to close the page first.
    w.td.standIn().on("downloadFile").hold();
    QWidget* page = w.pushPage();
    openVideoPlayer(page, fileOf(si::file({.id = 8, .size = 12})));
    w.settle();
    EXPECT_EQ(w.toast(), w.text(u"downloading"));
    const auto asked = w.td.standIn().lastRequest("downloadFile");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->request["file_id"], 8);
    // TDLib takes download priorities from 1 to 32, so 32 puts the file a user is waiting for
    // ahead of the others.
    EXPECT_EQ(asked->request["priority"], 32);
    EXPECT_TRUE(w.opened.empty()) << "nothing opens before the answer";
    // The page is gone before the answer comes. The download then succeeds, and still nothing may
    // open.
    if (c.closeFirst) Navigator::close(page);
    if (c.answers) {
      w.td.standIn().reply(
          *asked,
          si::file(
              {.id = 8, .size = 12, .localPath = path.toStdString(), .downloadedSize = 12, .downloadCompleted = true}));
    } else {
      w.td.standIn().reply(*asked, si::error(400, "FILE_DOWNLOAD_FAILED"));
    }
    w.settle();
    EXPECT_EQ(w.opened.size(), c.opened);
    // Only a case that expects an opening has an element 0 to look at.
    if (c.opened) {
      EXPECT_EQ(w.opened[0], QUrl::fromLocalFile(path));
    }
    EXPECT_EQ(w.toast(), w.text(u"downloading")) << "no other toast";
  }
}

// ---- the photo viewer ----------------------------------------------------------------------

Json minithumbnail() {
  // A real JPEG is encoded here because the viewer has to decode it. Its 8 × 6 pixels have the 4:3
  // shape of the 1280 × 960 picture that replaces it.
  QImage tiny(8, 6, QImage::Format_RGB32);
  tiny.fill(QColor(40, 120, 200));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  tiny.save(&buffer, "JPEG");
  // TDLib's JSON carries bytes as base64 text, so the JPEG is encoded the same way.
  return Json{{"@type", "minithumbnail"}, {"width", 8}, {"height", 6}, {"data", jpeg.toBase64().toStdString()}};
}

bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000) {
    test::StandInAccounts::settle();
    QTest::qWait(5);
  }
  return done();
}

TEST(PhotoViewer, ADownloadingPhotoShowsItsMinithumbnailAndSpinnerThenThePictureWithItsButtons) {
  MediaWindow w;
  // The request is never answered in this test; the file update further down is what completes the
  // download.
  w.td.standIn().on("downloadFile").hold();
  const QString path = w.writePng("lake.png", {1280, 960}, QColor(20, 90, 60));
  openPhotoViewer(w.navigator->home(), fileOf(si::file({.id = 21, .size = 5000})),
                  td_api::Minithumbnail::fromJson(minithumbnail()));
  w.settle();
  PhotoViewerScreen* viewer = w.viewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->preview()->isVisible());
  EXPECT_EQ(viewer->preview()->showing(), TdImage::Showing::Minithumbnail);
  EXPECT_TRUE(viewer->spinner()->isVisible());
  EXPECT_TRUE(viewer->backButton()->isVisible());
  EXPECT_FALSE(viewer->saveButton()->isVisible());
  EXPECT_FALSE(viewer->shareButton()->isVisible());
  // There is no zoomable picture until the file is there; the preview and the spinner fill the
  // page alone.
  EXPECT_EQ(viewer->picture(), nullptr);
  ASSERT_TRUE(w.td.standIn().lastRequest("downloadFile")) << "watching the file starts its download";

  // The update carries the same id, 21, as the file the viewer was opened with, and that is how it
  // reaches the viewer.
  test::StandInAccounts::apply(*w.account, si::updateFile(si::file({.id = 21,
                                                                    .size = 5000,
                                                                    .localPath = path.toStdString(),
                                                                    .downloadedSize = 5000,
                                                                    .downloadCompleted = true})));
  ASSERT_TRUE(waitFor([&] { return viewer->picture() != nullptr && viewer->picture()->hasPicture(); }));
  EXPECT_FALSE(viewer->spinner()->isVisible());
  EXPECT_FALSE(viewer->preview()->isVisible());
  EXPECT_EQ(w.container->read(pictureCacheProvider)->decodesStarted(), 0) << "the hidden preview decodes nothing";
  EXPECT_TRUE(viewer->saveButton()->isVisible());
  EXPECT_TRUE(viewer->shareButton()->isVisible());
  EXPECT_EQ(viewer->picture()->path(), path);
  EXPECT_EQ(viewer->saveButton()->toolTip(), w.text(u"save_to_gallery"));
  // Fitted inside the 480 × 800 page: full width, centred.
  EXPECT_EQ(viewer->picture()->pictureRect(), QRectF(0, 220, 480, 360));
}

TEST(PhotoViewer, EscapeTheBackButtonAndAFastVerticalFlingCloseIt) {
  // Each way of closing gets its own window, because the viewer is gone after the first one.
  for (const char* how : {"escape", "back", "fling up", "fling down"}) {
    SCOPED_TRACE(how);
    MediaWindow w;
    const QString path = w.writePng("lake.png", {640, 480}, Qt::darkGreen);
    openPhotoViewer(
        w.navigator->home(),
        fileOf(si::file(
            {.id = 22, .size = 10, .localPath = path.toStdString(), .downloadedSize = 10, .downloadCompleted = true})),
        nullptr);
    w.settle();
    PhotoViewerScreen* viewer = w.viewer();
    ASSERT_NE(viewer, nullptr);
    const std::string which(how);
    if (which == "escape") {
      QTest::keyClick(w.window.get(), Qt::Key_Escape);
    } else if (which == "back") {
      viewer->backButton()->click();
    } else {
      // 300 px in about 60 ms, well above 800 px/s.
      const int direction = which == "fling up" ? -1 : 1;
      // The press is at the middle of the 480 × 800 page, which leaves room for 300 px both up and
      // down.
      QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(240, 400));
      // Six moves of 50 px, 10 ms apart, come to about 5000 px/s. The waits are real and can run
      // long, but even 300 ms in all would still mean 1000 px/s.
      for (int step = 1; step <= 6; ++step) {
        QTest::qWait(10);
        QTest::mouseMove(viewer, QPoint(240, 400 + direction * 50 * step));
      }
      QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(240, 400 + direction * 300));
    }
    w.settle();
    // Depth 0 means that only the home page is left; an open viewer makes it 1.
    EXPECT_EQ(w.navigator->depth(), 0);
  }
}

TEST(PhotoViewer, ASlowDragOrASidewaysFlingKeepsItOpen) {
  for (const bool sideways : {false, true}) {
    MediaWindow w;
    const QString path = w.writePng("lake.png", {640, 480}, Qt::darkGreen);
    openPhotoViewer(
        w.navigator->home(),
        fileOf(si::file(
            {.id = 23, .size = 10, .localPath = path.toStdString(), .downloadedSize = 10, .downloadCompleted = true})),
        nullptr);
    w.settle();
    PhotoViewerScreen* viewer = w.viewer();
    ASSERT_NE(viewer, nullptr);
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(240, 400));
    for (int step = 1; step <= 6; ++step) {
      // The slow drag covers 60 px down in 360 ms, about 167 px/s. The sideways fling covers 300
      // px across and 30 px down in 60 ms, so its vertical part is about 500 px/s. Both stay under
      // the 800 px/s that closes the viewer, and longer waits only lower the speeds.
      QTest::qWait(sideways ? 10 : 60);
      QTest::mouseMove(viewer, sideways ? QPoint(240 + 50 * step, 400 + 5 * step) : QPoint(240, 400 + 10 * step));
    }
    // The release is at the point of the last move, (240 + 300, 400 + 30) or (240, 400 + 60), so
    // it adds no movement of its own.
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, sideways ? QPoint(540, 430) : QPoint(240, 460));
    w.settle();
    EXPECT_EQ(w.navigator->depth(), 1) << (sideways ? "sideways" : "slow");
  }
}

// ---- saving --------------------------------------------------------------------------------

TEST(SaveMediaToGallery, EachOutcomeEndsInItsToast) {
  struct Case {
    const char* name;
    bool blockPictures;  // the pictures folder lies below a plain file: it cannot be made
    bool missingSource;
    const char16_t* toast;
    bool copied;
  };
  const Case cases[] = {
      {"saved", false, false, u"saved_to_gallery", true},
      {"access refused", true, false, u"gallery_permission", false},
      {"saver error", false, true, u"save_failed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MediaWindow w;
    QString source = w.writePng("lake.png", {64, 48}, Qt::blue);
    // The file description still says that the download is complete; only the disk has no such
    // file, so the error comes from the copying.
    if (c.missingSource) source = w.home.filePath("gone.png");
    if (c.blockPictures) {
      // A plain file takes the name that the folder's parent would need, so creating the folder
      // fails on any platform and without changing permissions.
      w.write("not_a_folder", "x");
      w.saver.setFolders(w.home.filePath("not_a_folder/Pictures"), w.home.filePath("not_a_folder/Videos"));
    }
    QWidget* page = w.pushPage();
    auto saving = start(saveMediaToGallery(page,
                                           fileOf(si::file({.id = 30,
                                                            .size = 10,
                                                            .localPath = source.toStdString(),
                                                            .downloadedSize = 10,
                                                            .downloadCompleted = true})),
                                           false));
    w.settle();
    ASSERT_TRUE(saving->done);
    // A refused or failed save still ends normally: the outcome is told by the toast, not by an
    // error to the caller.
    EXPECT_FALSE(saving->error);
    EXPECT_EQ(w.toast(), w.text(c.toast));
    // The copy keeps the name of its source and goes into a subfolder of the pictures folder. In
    // the refused case this looks at the first folder, which must stay without a copy too.
    EXPECT_EQ(QFileInfo::exists(w.home.filePath("Pictures/NORVEL/lake.png")), c.copied);
  }
}

TEST(SaveMediaToGallery, AScreenClosedDuringTheSaveStillGetsTheCopyButNoToast) {
  MediaWindow w;
  const QString source = w.writePng("lake.png", {64, 48}, Qt::blue);
  w.td.standIn().on("downloadFile").hold();
  QWidget* page = w.pushPage();
  // The last argument, true, sends the copy to the videos folder although the content is a PNG:
  // the caller's flag decides, not the bytes.
  auto saving = start(saveMediaToGallery(page, fileOf(si::file({.id = 31, .size = 10})), true));
  w.settle();
  const auto asked = w.td.standIn().lastRequest("downloadFile");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->request["priority"], 32);
  // The page closes while the save waits for the download, so the rest of the save must run
  // without touching the page.
  Navigator::close(page);
  w.td.standIn().reply(
      *asked,
      si::file(
          {.id = 31, .size = 10, .localPath = source.toStdString(), .downloadedSize = 10, .downloadCompleted = true}));
  w.settle();
  ASSERT_TRUE(saving->done);
  EXPECT_TRUE(QFileInfo::exists(w.home.filePath("Videos/NORVEL/lake.png")));
  EXPECT_TRUE(w.toast().isEmpty());
}

// The declared type stays video/mp4 whatever name is passed, so a refusal of such a message cannot
// come from that field.
Json videoContent(const std::string& fileName, Json file) {
  return Json{{"@type", "messageVideo"},
              {"video", Json{{"@type", "video"},
                             {"duration", 3},
                             {"width", 320},
                             {"height", 180},
                             {"file_name", fileName},
                             {"mime_type", "video/mp4"},
                             {"has_stickers", false},
                             {"supports_streaming", true},
                             {"minithumbnail", nullptr},
                             {"thumbnail", nullptr},
                             {"video", std::move(file)}}},
              {"alternative_videos", Json::array()},
              {"storyboards", Json::array()},
              {"cover", nullptr},
              {"start_timestamp", 0},
              {"caption", si::formattedText("")},
              {"show_caption_above_media", false},
              {"has_spoiler", false},
              {"is_secret", false}};
}

TEST(SaveMessageMedia, AVideoTheFileGuardBlocksIsNeverCopied) {
  MediaWindow w;
  const QString source = w.write("clip.mp4.exe", "MZ\x90\x00");
  const Json file = si::file(
      {.id = 40, .size = 4, .localPath = source.toStdString(), .downloadedSize = 4, .downloadCompleted = true});
  // TDLib numbers messages known to the server in multiples of 2^20, so 5 << 20 is a well-formed
  // id of that kind.
  const auto message = td_api::Message::fromJson(
      si::message({.id = 5 << 20, .chatId = 2, .senderUserId = 2, .content = videoContent("clip.mp4.exe", file)}));
  QWidget* page = w.pushPage();
  auto saving = start(saveMessageMedia(page, message));
  w.settle();
  ASSERT_TRUE(saving->done);
  EXPECT_EQ(w.toast(), w.text(u"file_blocked"));
  // The refusal comes before anything is made on disk: not even the empty folders may appear.
  EXPECT_FALSE(QDir(w.home.filePath("Videos")).exists());
  EXPECT_FALSE(QDir(w.home.filePath("Pictures")).exists());
}

TEST(SaveMessageMedia, AnAllowedVideoIsSavedAsAVideo) {
  MediaWindow w;
  const QString source = w.write("clip.mp4", QByteArray::fromHex("000000186674797069736f6d"));
  const Json file = si::file(
      {.id = 41, .size = 12, .localPath = source.toStdString(), .downloadedSize = 12, .downloadCompleted = true});
  const auto message = td_api::Message::fromJson(
      si::message({.id = 6 << 20, .chatId = 2, .senderUserId = 2, .content = videoContent("clip.mp4", file)}));
  QWidget* page = w.pushPage();
  auto saving = start(saveMessageMedia(page, message));
  w.settle();
  ASSERT_TRUE(saving->done);
  EXPECT_EQ(w.toast(), w.text(u"saved_to_gallery"));
  const QString copy = w.home.filePath("Videos/NORVEL/clip.mp4");
  EXPECT_TRUE(QFileInfo::exists(copy));
  // Keeps only the group and other bits of the copy's permissions and expects none of them, so the
  // saved video is readable and writable by its owner alone.
  EXPECT_EQ(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

// ---- how it looks --------------------------------------------------------------------------

TEST(PhotoViewerPictures, DownloadingAndDownloadedInEachLanguageThemeAndWidth) {
  // Three languages, two themes and two widths give 12 windows, and each one is rendered three
  // times: downloading, saved and refused.
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
        MediaWindow w(size);
        // Language and theme are set before the viewer opens, so that it is built with them from
        // the start.
        w.scope->setStrings(Strings(QString::fromLatin1(language)));
        w.scope->setTheme(
            buildTheme(dark ? Brightness::Dark : Brightness::Light, QColor(0x2A, 0x7F, 0xD4), QString(), false));
        // Without the hold the first picture could miss the spinner and the minithumbnail.
        w.td.standIn().on("downloadFile").hold();
        const QString path = w.writePng("lake.png", {1280, 960}, QColor(20, 90, 60));
        openPhotoViewer(w.navigator->home(), fileOf(si::file({.id = 50, .size = 5000})),
                        td_api::Minithumbnail::fromJson(minithumbnail()));
        w.settle();
        const QString name =
            QStringLiteral("photo_viewer_%1_%2_%3").arg(language, dark ? "dark" : "light").arg(size.width());
        renderPng(w.window.get(), size, name + "_downloading");
        PhotoViewerScreen* viewer = w.viewer();
        ASSERT_NE(viewer, nullptr);
        test::StandInAccounts::apply(*w.account, si::updateFile(si::file({.id = 50,
                                                                          .size = 5000,
                                                                          .localPath = path.toStdString(),
                                                                          .downloadedSize = 5000,
                                                                          .downloadCompleted = true})));
        ASSERT_TRUE(waitFor([&] { return viewer->picture() != nullptr && viewer->picture()->hasPicture(); }));
        viewer->saveButton()->click();
        w.settle();
        const QImage shot = renderPng(w.window.get(), size, name + "_saved");
        // Beside the fitted picture the page is black in both themes.
        EXPECT_EQ(shot.pixelColor(5, 150), QColor(Qt::black));
        EXPECT_EQ(w.toast(), w.text(u"saved_to_gallery"));
        // The toast of a refused save, on the same page.
        w.write("not_a_folder", "x");
        // The folders change only after the first save has succeeded, so one viewer shows both
        // outcomes one after the other.
        w.saver.setFolders(w.home.filePath("not_a_folder/Pictures"), w.home.filePath("not_a_folder/Videos"));
        viewer->saveButton()->click();
        w.settle();
        w.td.clock.advance(std::chrono::milliseconds(200));
        w.settle();
        EXPECT_EQ(w.toast(), w.text(u"gallery_permission"));
        renderPng(w.window.get(), size, name + "_refused");
      }
    }
  }
}

}  // namespace
}  // namespace norvel::testing
