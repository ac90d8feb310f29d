#include "app/features/downloads/downloads_screen.h"

#include "app/features/downloads/download_list.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/system_handoff.h"
#include "settings/storage_window.h"
#include "tdlib_ex/td_api.h"

#include <QDir>
#include <QListView>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

namespace si = stand_in;
using si::Json;

// A negative expected or prefix means "not given" and falls back to size or downloaded: (1, 1000,
// 300, false, false) gets expected_size 1000 and a prefix of 300. Zero is a real value, and tests
// pass it as expected to describe a file whose size is unknown.
Json fileJson(std::int32_t id, std::int64_t size, std::int64_t downloaded, bool completed, bool active,
              std::int64_t expected = -1, std::string path = "", std::int64_t prefix = -1) {
  Json file = si::file({.id = id,
                        .size = size,
                        .localPath = path,
                        .downloadedSize = downloaded,
                        .downloadingActive = active,
                        .downloadCompleted = completed});
  file["expected_size"] = expected < 0 ? size : expected;
  file["local"]["downloaded_prefix_size"] = prefix < 0 ? downloaded : prefix;
  return file;
}

Json caption() { return {{"@type", "formattedText"}, {"text", ""}, {"entities", Json::array()}}; }

Json documentContent(const char* name, const Json& file) {
  return {
      {"@type", "messageDocument"},
      {"document", {{"@type", "document"}, {"file_name", name}, {"mime_type", "application/pdf"}, {"document", file}}},
      {"caption", caption()}};
}

// Title and file name are separate because downloadTitle prefers the first and falls back to the
// second. The file sits under "audio", which is how serve() tells this content from a document.
Json audioContent(const char* title, const char* name, const Json& file) {
  return {{"@type", "messageAudio"},
          {"audio",
           {{"@type", "audio"},
            {"duration", 10},
            {"title", title},
            {"performer", ""},
            {"file_name", name},
            {"mime_type", "audio/mpeg"},
            {"external_album_covers", Json::array()},
            {"audio", file}}},
          {"caption", caption()}};
}

// The message id is ten times the file id, so file 2 comes with message 20 and two downloads with
// different files never share a message. A completeDate of 0 stands for a download that has not
// finished.
Json download(const Json& file, const Json& content, std::int64_t completeDate, bool paused, std::int64_t chatId) {
  return {{"@type", "fileDownload"},
          {"file_id", file["id"]},
          {"message", si::message({.id = file["id"].get<std::int64_t>() * 10, .chatId = chatId, .content = content})},
          {"add_date", 1700000000},
          {"complete_date", completeDate},
          {"is_paused", paused}};
}

// The counts stay 0 whatever files holds, so a test must not draw conclusions from them.
Json found(std::vector<Json> files) {
  return {{"@type", "foundFileDownloads"},
          {"total_counts",
           {{"@type", "downloadedFileCounts"}, {"active_count", 0}, {"paused_count", 0}, {"completed_count", 0}}},
          {"files", std::move(files)},
          {"next_offset", ""}};
}

// Keeps the paths in the order they were shared, so a test can open the copies afterwards. Shared
// text is dropped.
struct RecordingShare final : ShareService {
  std::vector<QString> files;
  void shareText(QWidget*, const QString&) override {}
  void shareFile(QWidget*, const QString& path) override { files.push_back(path); }
};

struct DownloadsWindow : StorageWindow {
  RecordingShare share;
  QTemporaryDir disk;
  explicit DownloadsWindow(StorageWindowOptions options = {}) : StorageWindow(options) {
    scope->services().handoff.share = &share;
    // These are defaults. A test may register its own answer afterwards, as Pictures does for the
    // prefix size.
    standIn().on("toggleAllDownloadsArePaused").answer(si::ok());
    standIn().on("removeAllFilesFromDownloads").answer(si::ok());
    standIn().on("toggleDownloadIsPaused").answer(si::ok());
    standIn().on("removeFileFromDownloads").answer(si::ok());
    standIn().on("getFileDownloadedPrefixSize").answer({{"@type", "fileDownloadedPrefixSize"}, {"size", 0}});
  }
  void serve(std::vector<Json> downloads) {
    for (const Json& d : downloads) {
      // Both references point into the elements of downloads, so the vector may be moved away only
      // after the loop.
      const Json& content = d["message"]["content"];
      const Json& file = content.contains("document") ? content["document"]["document"] : content["audio"]["audio"];
      // The row takes its progress from the file the account knows, not just from the list entry,
      // so each file is also announced as an update.
      test::StandInAccounts::apply(*account, si::updateFile(file));
    }
    standIn().on("searchFileDownloads").answer(found(std::move(downloads)));
  }
  DownloadsScreen* openDownloads() { return open(new DownloadsScreen(*container, navigator)); }
};

TEST(DownloadTitle, NamesTheFileAndFallsBackToFile) {
  const Strings en(QStringLiteral("en"));
  StorageWindow w;
  const TelegramAccountLookup lookup(*w.account);
  const Json file = fileJson(1, 10, 0, false, false);
  // The parsed message lives only inside this lambda; the title has to come back as a value that
  // does not refer to it.
  const auto title = [&](const Json& content) {
    const auto message = td_api::Message::fromJson(si::message({.id = 1, .chatId = 100, .content = content}));
    return downloadTitle(message.get(), lookup, en);
  };
  EXPECT_EQ(title(documentContent("report.pdf", file)), "report.pdf");
  // With neither a title nor a file name the localized word is used, and the same goes for the
  // missing message below.
  EXPECT_EQ(title(documentContent("", file)), "File");
  EXPECT_EQ(title(audioContent("", "song.mp3", file)), "song.mp3");
  EXPECT_EQ(title(audioContent("Song", "song.mp3", file)), "Song");
  EXPECT_EQ(downloadTitle(nullptr, lookup, en), "File");
}

TEST(DownloadState, FollowsTheFileAndFallsBackToTheEntry) {
  const auto entry = td_api::FileDownload::fromJson(download(
      fileJson(1, 0, 0, false, false, 0), documentContent("a", fileJson(1, 0, 0, false, false, 0)), 0, false, 100));
  // Size and expected size are both 0, so 500 downloaded bytes cannot be turned into a fraction.
  // The total stays 0 and progress is empty rather than 0, while the download still counts as
  // active.
  const auto unknownSize = td_api::File::fromJson(fileJson(1, 0, 500, false, true, 0));
  DownloadState state = downloadState(*entry, unknownSize.get());
  EXPECT_EQ(state.total, 0);
  EXPECT_FALSE(state.progress) << "a running bar without a value";
  EXPECT_TRUE(state.active);
  // The size is still 0 but 1000 bytes are expected, so the expected size becomes the total and
  // progress is 250 / 1000 = 0.25.
  const auto expected = td_api::File::fromJson(fileJson(1, 0, 250, false, true, 1000));
  state = downloadState(*entry, expected.get());
  EXPECT_EQ(state.total, 1000);
  ASSERT_TRUE(state.progress);
  EXPECT_DOUBLE_EQ(*state.progress, 0.25);
  // The completion date is set and no file is passed, so "completed" can only come from the entry.
  const auto done = td_api::FileDownload::fromJson(download(
      fileJson(2, 5, 5, true, false), documentContent("b", fileJson(2, 5, 5, true, false)), 1700000100, false, 100));
  EXPECT_TRUE(downloadState(*done, nullptr).completed) << "no file known: the entry's date";
}

TEST(DownloadsScreen, AllCompleteOffersOnlyTheClearButton) {
  DownloadsWindow w;
  const Json file = fileJson(1, 2048, 2048, true, false);
  w.serve({download(file, documentContent("a.pdf", file), 1700000100, false, StorageWindow::kAnnChat)});
  DownloadsScreen* page = w.openDownloads();
  EXPECT_FALSE(page->pauseAllButton()->isVisibleTo(page));
  EXPECT_FALSE(page->resumeAllButton()->isVisibleTo(page));
  EXPECT_TRUE(page->clearButton()->isVisibleTo(page));
  // menuOf, runMenu and rowById take the file id, not the position in the list.
  EXPECT_EQ(page->menuOf(1), (std::vector<QString>{"share", "remove"}));
  const DownloadRow* row = page->model()->rowById(1);
  ASSERT_NE(row, nullptr);
  // 2048 bytes are shown as 2048 / 1024 = 2.0 KB, after the name of the chat the file came from.
  EXPECT_EQ(downloadSubtitle(*row, w.account.get()), "Ann · 2.0 KB");
}

TEST(DownloadsScreen, APausedDownloadOffersResumeAndDeleteAndNoTap) {
  DownloadsWindow w;
  // The first download is paused at 300 of 1000 bytes. The second runs with an unknown size in
  // chat 999, which the account does not know, so its subtitle has nothing to show.
  const Json paused = fileJson(1, 1000, 300, false, false);
  const Json running = fileJson(2, 0, 10, false, true, 0);
  w.serve({download(paused, documentContent("a.pdf", paused), 0, true, StorageWindow::kAnnChat),
           download(running, documentContent("b.pdf", running), 0, false, 999)});
  DownloadsScreen* page = w.openDownloads();
  // One download runs and the other is paused, so both buttons have something to act on and both
  // are shown.
  EXPECT_TRUE(page->pauseAllButton()->isVisibleTo(page));
  EXPECT_TRUE(page->resumeAllButton()->isVisibleTo(page));
  EXPECT_EQ(page->menuOf(1), (std::vector<QString>{"resume", "remove"}));
  EXPECT_EQ(page->menuOf(2), (std::vector<QString>{"pause", "remove"}));
  EXPECT_FALSE(page->activate(1)) << "no tap on an unfinished file";
  const DownloadState state =
      downloadState(*page->model()->rowById(1)->download, page->model()->rowById(1)->file.get());
  EXPECT_FALSE(state.active);
  ASSERT_TRUE(state.progress);
  EXPECT_DOUBLE_EQ(*state.progress, 0.3);
  EXPECT_TRUE(downloadSubtitle(*page->model()->rowById(2), w.account.get()).isEmpty())
      << "no chat known and no size: nothing";

  page->runMenu(1, "resume");
  w.settle();
  const auto toggled = w.standIn().lastRequest("toggleDownloadIsPaused");
  ASSERT_TRUE(toggled);
  EXPECT_EQ(toggled->request["file_id"], 1);
  // Resuming is the same request as pausing, with the flag turned to false.
  EXPECT_EQ(toggled->request["is_paused"], false);
  // One search came from opening the screen and the second from the menu action.
  EXPECT_EQ(w.sent("searchFileDownloads"), 2u) << "the list is read again";

  w.tap(page->pauseAllButton());
  EXPECT_EQ(w.standIn().lastRequest("toggleAllDownloadsArePaused")->request["are_paused"], true);
  page->runMenu(2, "remove");
  w.settle();
  const auto removed = w.standIn().lastRequest("removeFileFromDownloads");
  ASSERT_TRUE(removed);
  // Removing an entry also asks TDLib to delete the downloaded data, not just to drop the line
  // from the list.
  EXPECT_EQ(removed->request["delete_from_cache"], true);
}

TEST(DownloadsScreen, AFileUpdateRepaintsOnlyItsRowAndCompletesIt) {
  DownloadsWindow w;
  const Json a = fileJson(1, 1000, 100, false, true);
  const Json b = fileJson(2, 1000, 100, false, true);
  w.serve({download(a, documentContent("a.pdf", a), 0, false, StorageWindow::kAnnChat),
           download(b, documentContent("b.pdf", b), 0, false, StorageWindow::kAnnChat)});
  DownloadsScreen* page = w.openDownloads();
  // The spies are attached after the screen has loaded, so the signals of the first read are not
  // counted.
  QSignalSpy changed(page->model(), &QAbstractItemModel::dataChanged);
  QSignalSpy reset(page->model(), &QAbstractItemModel::modelReset);
  // Only file 2 changes. It is the second download served, so the one dataChanged must name row 1,
  // counted from zero, and a model reset would mean the whole list was rebuilt.
  test::StandInAccounts::apply(*w.account, si::updateFile(fileJson(2, 1000, 1000, true, false, 1000, "/tmp/b.pdf")));
  w.settle();
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
  EXPECT_EQ(reset.size(), 0);
  EXPECT_EQ(page->menuOf(2), (std::vector<QString>{"share", "remove"})) << "completed without a reload";
  EXPECT_EQ(page->menuOf(1), (std::vector<QString>{"pause", "remove"}));
}

TEST(DownloadsScreen, TheClearButtonAsksFirst) {
  DownloadsWindow w;
  const Json file = fileJson(1, 10, 10, true, false);
  w.serve({download(file, documentContent("a.pdf", file), 1, false, StorageWindow::kAnnChat)});
  DownloadsScreen* page = w.openDownloads();
  w.tap(page->clearButton());
  // Refusing must send nothing. The button is then tapped again to show that a refusal does not
  // use it up.
  w.answerDialog(false);
  EXPECT_EQ(w.sent("removeAllFilesFromDownloads"), 0u);
  w.tap(page->clearButton());
  w.answerDialog(true);
  const auto cleared = w.standIn().lastRequest("removeAllFilesFromDownloads");
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->request["delete_from_cache"], true);
  // False makes the request cover finished downloads as well as active ones.
  EXPECT_EQ(cleared->request["only_active"], false);
}

TEST(DownloadsScreen, AFailedReadIsShownUntilALaterReadSucceeds) {
  DownloadsWindow w;
  // Registered before the screen opens, so the very first read is the one that fails.
  w.standIn().on("searchFileDownloads").fail(500, "DOWNLOADS_BROKEN");
  DownloadsScreen* page = w.openDownloads();
  EXPECT_EQ(page->stateText(), "DOWNLOADS_BROKEN");
  // Replaces the failure, so the refresh below gets an empty but valid list and the error text has
  // to give way.
  w.standIn().on("searchFileDownloads").answer(found({}));
  w.tap(page->refreshButton());
  EXPECT_EQ(page->stateText(), w.t(u"downloads_empty")) << "the empty view, not the old error";
  const auto read = w.standIn().lastRequest("searchFileDownloads");
  EXPECT_EQ(read->request["limit"], 100);
  EXPECT_EQ(read->request["only_active"], false);
}

TEST(ShareDownloadedFile, CopiesIntoAPrivateFolderUnderTheSuggestedName) {
  struct Case {
    const char* suggested;
    const char* mime;
    const char* shared;
  };
  const Case cases[] = {
      {"report", "application/pdf", "report.pdf"},
      {"archive.tar.gz", "application/pdf", "archive.tar.gz"},
      {"../../etc/passwd", "", "passwd"},
      {"", "", "stored.bin"},
  };
  for (const Case& c : cases) {
    DownloadsWindow w;
    const QString local = w.disk.filePath("stored.bin");
    {
      // The inner block closes the file, which flushes the content to disk before the share copies
      // it.
      QFile data(local);
      ASSERT_TRUE(data.open(QIODevice::WriteOnly));
      data.write("content");
    }
    w.standIn().on("getFile").answer(fileJson(7, 7, 7, true, false, 7, local.toStdString()));
    w.standIn().on("getSuggestedFileName").answer({{"@type", "text"}, {"text", c.suggested}});
    w.standIn().on("cleanFileName").forClient(-1).answer({{"@type", "text"}, {"text", "stored.bin"}});
    w.standIn().on("getFileMimeType").forClient(-1).answer({{"@type", "text"}, {"text", c.mime}});
    w.standIn().on("getFileExtension").forClient(-1).answer({{"@type", "text"}, {"text", "pdf"}});
    auto sharing = start(shareDownloadedFile(w.navigator, w.account, 7));
    w.settle();
    // Has to hold before files[0] is used below.
    ASSERT_EQ(w.share.files.size(), 1u) << c.suggested;
    const QFileInfo shared(w.share.files[0]);
    EXPECT_EQ(shared.fileName(), c.shared) << shared.fileName().toStdString();
    EXPECT_NE(shared.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath())
        << "not the shared temporary folder";
    // Group and others must not be able to read the folder, so other users of the machine cannot
    // list the copies.
    EXPECT_EQ(QFileInfo(shared.absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // The mask keeps the owner, group and other bits and leaves out 0x0700, the bits Qt reports
    // for the current user. What remains must be exactly 0x6000, read and write for the owner.
    EXPECT_EQ(shared.permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner) << "the copy is 0600";
    QFile copy(w.share.files[0]);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "content");
  }
}

TEST(ShareDownloadedFile, AnUnfinishedFileIsNotSharedAndAPlantedLinkIsNotFollowed) {
  DownloadsWindow w;
  // Only 3 of 7 bytes are there and the download still runs. The share must stop before it even
  // asks for a name, as the count of 0 below shows.
  w.standIn().on("getFile").answer(fileJson(7, 7, 3, false, true));
  auto sharing = start(shareDownloadedFile(w.navigator, w.account, 7));
  w.settle();
  EXPECT_TRUE(w.share.files.empty());
  EXPECT_EQ(w.sent("getSuggestedFileName"), 0u);

  // A first share makes the private folder; a link planted under the next name is replaced,
  // and what it pointed at stays untouched.
  const QString local = w.disk.filePath("stored.bin");
  {
    QFile data(local);
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("new");
  }
  w.standIn().on("getFile").answer(fileJson(7, 3, 3, true, false, 3, local.toStdString()));
  w.standIn().on("getSuggestedFileName").answer({{"@type", "text"}, {"text", "first.txt"}});
  auto first = start(shareDownloadedFile(w.navigator, w.account, 7));
  w.settle();
  ASSERT_EQ(w.share.files.size(), 1u);
  // The folder is learned from the first share, because the link has to be in place before the
  // second share writes there.
  const QString folder = QFileInfo(w.share.files[0]).absolutePath();
  const QString victim = w.disk.filePath("victim.txt");
  {
    QFile target(victim);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("keep");
  }
  // The link has the very name the next share will use. If the copy were written through it,
  // victim.txt would end up holding "new" instead of "keep".
  ASSERT_TRUE(QFile::link(victim, QDir(folder).filePath("second.txt")));
  w.standIn().on("getSuggestedFileName").answer({{"@type", "text"}, {"text", "second.txt"}});
  auto second = start(shareDownloadedFile(w.navigator, w.account, 7));
  w.settle();
  ASSERT_EQ(w.share.files.size(), 2u);
  // The shared path must be a regular file of its own, not the link that was there before.
  EXPECT_FALSE(QFileInfo(w.share.files[1]).isSymLink());
  QFile kept(victim);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "keep");
}

// Draws the screen for people to look at and checks nothing itself. Three languages in two themes
// give six list pictures, the light ones wide and the dark ones narrow, and one picture of the
// empty list follows.
TEST(DownloadsScreen, Pictures) {
  for (const char* language : {"uz", "ru", "en"}) {
    for (const bool dark : {false, true}) {
      const QSize size = dark ? QSize(380, 700) : QSize(1280, 800);
      DownloadsWindow w({.language = language, .dark = dark, .size = size});
      w.standIn().on("getFileDownloadedPrefixSize").answer({{"@type", "fileDownloadedPrefixSize"}, {"size", 3145728}});
      const Json done = fileJson(1, 5242880, 5242880, true, false);
      // 30 of 70 MiB are downloaded, but only the first 3 MiB are contiguous from the start, so
      // the two values can be told apart.
      const Json running = fileJson(2, 73400320, 31457280, false, true, -1, "", 3145728);
      // Has no size and, in the list below, no name, so the picture also shows the fallback title
      // and a row without a fraction.
      const Json paused = fileJson(3, 0, 1024, false, false, 0);
      const Json song = fileJson(4, 8388608, 1048576, false, true);
      w.serve({download(done, documentContent("Annual report with a long name for the narrow window.pdf", done), 1,
                        false, StorageWindow::kAnnChat),
               download(running, documentContent("holiday.mp4", running), 0, false, StorageWindow::kGroupChat),
               download(paused, documentContent("", paused), 0, true, StorageWindow::kChannelChat),
               download(song, audioContent("", "song.mp3", song), 0, false, StorageWindow::kAnnChat)});
      w.openDownloads();
      renderPng(w.window.get(), size, pictureName("downloads", "list", language, dark, size));
    }
  }
  DownloadsWindow w({.language = "ru", .dark = true, .size = {380, 700}});
  w.standIn().on("searchFileDownloads").answer(found({}));
  w.openDownloads();
  renderPng(w.window.get(), {380, 700}, QStringLiteral("downloads_empty_ru_dark_narrow"));
}

TEST(DownloadsScreen, AsAPanelItHasItsOwnCloseButton) {
  DownloadsWindow w({.language = "en", .dark = false, .size = {1280, 800}});
  const Json file = fileJson(1, 2048, 1024, false, true);
  w.serve({download(file, documentContent("a.pdf", file), 0, false, StorageWindow::kAnnChat)});
  auto* page = new DownloadsScreen(*w.container, w.navigator);
  // QPointer turns null when the widget is deleted, so the check after closing is valid even if
  // the page no longer exists.
  QPointer<DownloadsScreen> shown(page);
  auto opening = start(openPanel(w.navigator, page));
  w.settle();
  ASSERT_FALSE(shown.isNull());
  auto* close = page->findChild<QToolButton*>("panel_close");
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->isVisibleTo(page));
  EXPECT_FALSE(page->appBar()->backButton()->isVisibleTo(page)) << "a panel's first page has no way back";
  renderPng(w.window.get(), {1280, 800}, QStringLiteral("downloads_panel_en_light_wide"));
  w.tap(close);
  // Either result counts as closed, deleted or just hidden. The null test comes first because a
  // deleted page must not be asked whether it is visible.
  EXPECT_TRUE(shown.isNull() || !shown->isVisible()) << "the close button closes the panel";
}

}  // namespace
}  // namespace norvel::testing
