// A mini-app's downloads: the saved name, the save beside existing files, and the screen's way
// from the page view's finished file through the file guard and the user's answer to the
// Downloads folder, on a recording page view that plays the engine's part.

#include "app/features/webapp/web_app_downloads.h"

#include "app/core/private_files.h"
#include "webapp_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace norvel::testing {
namespace {

// An unreadable file and an empty one both give an empty array, so callers compare against
// non-empty content to tell a missing file apart.
QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates an existing file. A short write counts as failure, not just a failed open.
bool write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Qt reports the owner's rights a second time as User rights when the current user owns the file,
// so both sets are needed for an exact comparison. With executable set this is rwx------, which a
// folder needs to be entered; without it, rw-------.
QFileDevice::Permissions ownerOnly(bool executable) {
  QFileDevice::Permissions p =
      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
  if (executable) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
  return p;
}

TEST(WebAppDownloadName, NothingOfThePagesNameChoosesTheFolderOrHidesTheFile) {
  const QString longStem(300, u'a');
  // Both slash kinds separate folders and the last part is kept, so "dir/" leaves nothing and
  // falls back to "download". Leading dots go, so the file is not hidden. Forbidden characters
  // become underscores, a run of line breaks and tabs becomes one space, and invisible or
  // direction-changing characters vanish. Windows device names get an underscore, but
  // "console.txt" merely begins like one and stays. The long name loses letters from its stem, not
  // its extension: kMaxWebAppDownloadName - 4 letters plus ".pdf" reach the cap exactly.
  const struct {
    QString suggested;
    QString saved;
  } cases[] = {
      {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
      {QStringLiteral("../../.config/autostart/x.desktop"), QStringLiteral("x.desktop")},
      {QStringLiteral("..\\..\\Windows\\boot.ini"), QStringLiteral("boot.ini")},
      {QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
      {QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
      {QStringLiteral("...  .hidden.txt. . "), QStringLiteral("hidden.txt")},
      {QStringLiteral("a<b>c:d\"e|f?g*.txt"), QStringLiteral("a_b_c_d_e_f_g_.txt")},
      {QStringLiteral("line\n\tbreak\x01.txt"), QStringLiteral("line break.txt")},
      {QStringLiteral("invoice\u202Etxt.exe"), QStringLiteral("invoicetxt.exe")},
      {QStringLiteral("zero\u200Bwidth\uFEFF.png"), QStringLiteral("zerowidth.png")},
      {QStringLiteral("CON.txt"), QStringLiteral("_CON.txt")},
      {QStringLiteral("nul"), QStringLiteral("_nul")},
      {QStringLiteral("console.txt"), QStringLiteral("console.txt")},
      {longStem + QStringLiteral(".pdf"), QString(kMaxWebAppDownloadName - 4, u'a') + QStringLiteral(".pdf")},
      {QString(), QStringLiteral("download")},
      {QStringLiteral("../.."), QStringLiteral("download")},
      {QStringLiteral("dir/"), QStringLiteral("download")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested.toStdString());
    const QString saved = webAppDownloadName(c.suggested);
    EXPECT_EQ(saved, c.saved);
    EXPECT_LE(saved.size(), kMaxWebAppDownloadName);
  }
}

TEST(WebAppDownloadSave, ATakenNameGetsANumberAndNoFileIsReplaced) {
  QTemporaryDir folder;
  QTemporaryDir source;
  const QString first = source.filePath(QStringLiteral("one"));
  const QString second = source.filePath(QStringLiteral("two"));
  // The two sources differ in content, so the checks at the end can tell which copy landed under
  // which name.
  ASSERT_TRUE(write(first, "first"));
  ASSERT_TRUE(write(second, "second"));
  ASSERT_TRUE(write(folder.filePath(QStringLiteral("notes.txt")), "the user's own"));
  // The number goes before the extension. With notes.txt taken the first save becomes "notes
  // (1).txt", and the next finds both taken and becomes "notes (2).txt".
  EXPECT_EQ(saveWebAppDownload(first, folder.path(), QStringLiteral("notes.txt")),
            folder.filePath(QStringLiteral("notes (1).txt")));
  EXPECT_EQ(saveWebAppDownload(second, folder.path(), QStringLiteral("notes.txt")),
            folder.filePath(QStringLiteral("notes (2).txt")));
  EXPECT_EQ(saveWebAppDownload(first, folder.path(), QStringLiteral("README")),
            folder.filePath(QStringLiteral("README")));
  // Without an extension the number goes at the very end.
  EXPECT_EQ(saveWebAppDownload(second, folder.path(), QStringLiteral("README")),
            folder.filePath(QStringLiteral("README (1)")));
  EXPECT_EQ(contentOf(folder.filePath(QStringLiteral("notes.txt"))), "the user's own");
  EXPECT_EQ(contentOf(folder.filePath(QStringLiteral("notes (1).txt"))), "first");
  EXPECT_EQ(contentOf(folder.filePath(QStringLiteral("notes (2).txt"))), "second");
  // A source that cannot be read leaves nothing behind.
  EXPECT_EQ(saveWebAppDownload(source.filePath(QStringLiteral("missing")), folder.path(), QStringLiteral("x.txt")),
            QString());
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("x.txt"))));
}

// A mini-app screen on the recording page view; `offer` plays the engine's download of a file.
struct DownloadScreen {
  WebAppWindow t;
  WebAppScreen* screen = nullptr;
  // Gives every offer its own id; end() must be called with the id that offer() handed back.
  std::uint32_t nextId = 1;

  // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed opening leaves screen
  // null and each test checks it first.
  DownloadScreen() {
    t.run(pushWebApp(t.page, QString::fromStdString(MiniAppBots::pageUrl()), MiniAppBots::appBotId));
    screen = t.screen();
  }
  // These are the callbacks the screen gave the page view; calling them is how the tests act as
  // the engine.
  const WebAppPageHooks& hooks() const { return t.pages->setup->hooks; }
  // The page starts a download: the folder the screen gave, with `bytes` written into it.
  QString offer(const QString& name, const QString& mimeType, const QByteArray& bytes, std::uint32_t* id) {
    *id = nextId++;
    // The declared size is the true size of the bytes. An empty folder means the screen refused,
    // and then nothing is written. The bytes go under the fixed name kWebAppDownloadFile, so the
    // page's suggested name plays no part in the temporary path.
    const QString folder = hooks().downloadOffered(WebAppDownloadOffer{*id, name, mimeType, bytes.size()});
    if (!folder.isEmpty()) write(QDir(folder).filePath(QLatin1String(kWebAppDownloadFile)), bytes);
    return folder;
  }
  void end(std::uint32_t id, WebAppDownloadEnd how) {
    hooks().downloadEnded(id, how);
    t.settle();
  }
  // Hidden files are listed too, otherwise a file wrongly saved as ".profile" would go unnoticed.
  QStringList saved() const { return QDir(t.saved.path()).entryList(QDir::Files | QDir::Hidden); }
  // Returns void because ASSERT_TRUE and FAIL need it. A failure here ends just this helper, not
  // the test that called it.
  void answer(bool yes) {
    if (yes) {
      ASSERT_TRUE(t.press("confirm"));
      return;
    }
    const QString cancel = stringsOf(t.page).t(u"cancel");
    for (QPushButton* button : t.top()->findChildren<QPushButton*>()) {
      if (button->text() == cancel) {
        // Closing the dialog may destroy its buttons, so the function returns without touching the
        // list again.
        button->click();
        t.settle();
        return;
      }
    }
    FAIL() << "no cancel button";
  }
};

TEST(WebAppDownloadScreen, TheFileGuardAndTheUserDecideWhatIsSaved) {
  enum class Asked { No, Plain, Program };
  // The explicit length of 5 keeps the NUL byte, which would otherwise end the literal early. "MZ"
  // is the opening mark of a Windows executable, so the content gives it away whatever the name
  // says.
  const QByteArray program = QByteArray("MZ\x90\x00\x03", 5) + QByteArray(200, '\0');
  // The same program bytes appear twice: as setup.exe they earn a warning the user may accept, as
  // photo.jpg they are refused without a question, because there the name hides what the file is.
  // The invoice name contains a right-to-left override, so "fdp.exe" is displayed as "exe.pdf";
  // its bytes look like a PDF, which leaves the name as the giveaway.
  const struct {
    const char* what;
    QString name;
    QString mimeType;
    QByteArray bytes;
    Asked asked;
    bool yes;
    const char* saved;   // null: nothing saved
    const char* notice;  // the text key of the notice at the end; null: none
  } cases[] = {
      {"passed, saved", QStringLiteral("notes.txt"), QStringLiteral("text/plain"), "salom", Asked::Plain, true,
       "notes.txt", "webapp_download_saved"},
      {"passed, declined", QStringLiteral("notes.txt"), QStringLiteral("text/plain"), "salom", Asked::Plain, false,
       nullptr, nullptr},
      {"a script passes the default categories", QStringLiteral("run.sh"), QStringLiteral("application/x-sh"),
       "#!/bin/sh\n", Asked::Plain, true, "run.sh", "webapp_download_saved"},
      {"flagged by name, saved past the warning", QStringLiteral("setup.exe"), QStringLiteral("text/plain"), program,
       Asked::Program, true, "setup.exe", "webapp_download_saved"},
      {"flagged by MIME type, declined", QStringLiteral("tool"), QStringLiteral("application/x-msdownload"), "x",
       Asked::Program, false, nullptr, nullptr},
      {"a program under a harmless name is refused", QStringLiteral("photo.jpg"), QStringLiteral("image/jpeg"), program,
       Asked::No, false, nullptr, "file_blocked"},
      {"a disguised program is refused", QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("application/pdf"),
       "%PDF", Asked::No, false, nullptr, "file_blocked"},
      {"a path in the name is dropped", QStringLiteral("../../.profile"), QString(), "export X=1", Asked::Plain, true,
       "profile", "webapp_download_saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new screen per case keeps toasts and saved files of one case out of the next.
    DownloadScreen d;
    ASSERT_NE(d.screen, nullptr);
    const Strings strings = stringsOf(d.t.page);
    std::uint32_t id = 0;
    const QString folder = d.offer(c.name, c.mimeType, c.bytes, &id);
    ASSERT_FALSE(folder.isEmpty());
    // The slash matters: the download must get a folder of its own inside the private one, not the
    // shared folder itself.
    EXPECT_TRUE(folder.startsWith(privateTempFolder(QStringLiteral("webapp-downloads")) + u'/'));
    EXPECT_EQ(QFileInfo(folder).permissions(), ownerOnly(true));
    d.end(id, WebAppDownloadEnd::Completed);
    // The dialog must show the name as it will be saved, not as the page wrote it:
    // "../../.profile" is shown as "profile".
    const QString shownName = webAppDownloadName(c.name);
    if (c.asked == Asked::No) {
      EXPECT_FALSE(d.t.dialogShown());
    } else {
      ASSERT_TRUE(d.t.dialogShown());
      // Checked while the question is open, because the temporary file is gone after the answer.
      // offer() created it with default permissions, so the screen has to narrow them before
      // asking.
      EXPECT_EQ(QFileInfo(QDir(folder).filePath(QLatin1String(kWebAppDownloadFile))).permissions(), ownerOnly(false));
      EXPECT_EQ(d.t.dialogText("body"),
                c.asked == Asked::Program
                    ? strings.t(u"webapp_download_program", {{QStringLiteral("file"), shownName}})
                    : strings.t(u"webapp_download_ask",
                                {{QStringLiteral("bot"), d.screen->title()}, {QStringLiteral("file"), shownName}}));
      d.answer(c.yes);
      // The copy runs off the UI thread; its notice says it is done.
      if (c.saved != nullptr) {
        // qWaitFor keeps the event loop running, so the result can reach the UI thread; it gives
        // up after ten seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.t.toast().isEmpty(); }, 10000));
      }
    }
    // Whatever the outcome, the dialog is closed and the mini-app itself stays open.
    EXPECT_EQ(d.t.top(), d.screen);
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the temporary copy is gone";
    if (c.saved != nullptr) {
      // Comparing the whole listing also catches a stray second file.
      ASSERT_EQ(d.saved(), QStringList{QString::fromUtf8(c.saved)});
      EXPECT_EQ(contentOf(QDir(d.t.saved.path()).filePath(QString::fromUtf8(c.saved))), c.bytes);
    } else {
      EXPECT_EQ(d.saved(), QStringList{});
    }
    // Three outcomes: no notice gives an empty string, a saved file gives a text with its final
    // name, and a refusal gives the bare text.
    const QString notice = c.notice == nullptr  ? QString()
                           : c.saved != nullptr ? strings.t(QString::fromLatin1(c.notice),
                                                            {{QStringLiteral("file"), QString::fromUtf8(c.saved)}})
                                                : strings.t(QString::fromLatin1(c.notice));
    EXPECT_EQ(d.t.toast(), notice);
  }
}

// Whatever ends a download before the user said yes, nothing of it stays.
TEST(WebAppDownloadScreen, ADownloadEndedMidwayOrLeftByItsScreenIsRemoved) {
  const struct {
    const char* what;
    std::function<void(DownloadScreen&, std::uint32_t)> then;
    const char* notice;  // the text key of the notice; null: none
  } cases[] = {
      {"the page cancels it", [](DownloadScreen& d, std::uint32_t id) { d.end(id, WebAppDownloadEnd::Cancelled); },
       nullptr},
      {"it grows past the cap", [](DownloadScreen& d, std::uint32_t id) { d.end(id, WebAppDownloadEnd::TooLarge); },
       "webapp_download_too_big"},
      {"the engine cannot finish it",
       [](DownloadScreen& d, std::uint32_t id) { d.end(id, WebAppDownloadEnd::Interrupted); },
       "webapp_download_failed"},
      {"the page closes its screen while it runs",
       [](DownloadScreen& d, std::uint32_t) {
         // No downloadEnded call follows here, so closing the screen must by itself remove the
         // folder of a running download.
         d.hooks().message(QStringLiteral("web_app_close"), QJsonValue());
         d.t.settle();
       },
       nullptr},
      {"the screen goes while the user is asked",
       [](DownloadScreen& d, std::uint32_t id) {
         // The download completes first so that the question is open when the screen beneath it
         // goes.
         d.end(id, WebAppDownloadEnd::Completed);
         ASSERT_TRUE(d.t.dialogShown());
         Navigator::close(d.screen);
         d.t.settle();
         // Whether the dialog outlives the screen is left open; if it does, even a yes must save
         // nothing.
         if (d.t.dialogShown()) d.answer(true);
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DownloadScreen d;
    ASSERT_NE(d.screen, nullptr);
    std::uint32_t id = 0;
    // Name, MIME type and the opening ZIP bytes agree, so the file guard has no reason to step in
    // and the completed case reaches the question.
    const QString folder = d.offer(QStringLiteral("big.zip"), QStringLiteral("application/zip"), "PK\x03\x04", &id);
    // Without this, the later check that the folder is gone would also pass if it had never been
    // made.
    ASSERT_TRUE(QFileInfo::exists(folder));
    c.then(d, id);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(d.saved(), QStringList{});
    EXPECT_FALSE(d.t.dialogShown());
    const QString notice =
        c.notice == nullptr ? QString()
                            : stringsOf(d.t.page).t(QString::fromLatin1(c.notice),
                                                    {{QStringLiteral("mb"), QString::number(kMaxWebAppDownloadMiB)}});
    EXPECT_EQ(d.t.toast(), notice);
  }
}

// A download the page says is larger than the cap is refused before anything is written; the
// page view enforces the same cap on the bytes that arrive.
TEST(WebAppDownloadScreen, ADownloadSaidToBeTooLargeGetsNoFolder) {
  DownloadScreen d;
  ASSERT_NE(d.screen, nullptr);
  // Calls the hook directly because offer() declares the real size of its bytes. One byte over the
  // cap is the smallest size that must be refused.
  const QString folder = d.hooks().downloadOffered(WebAppDownloadOffer{
      7, QStringLiteral("movie.mkv"), QStringLiteral("video/x-matroska"), kMaxWebAppDownloadBytes + 1});
  EXPECT_EQ(folder, QString());
  d.t.settle();
  EXPECT_EQ(d.t.toast(), stringsOf(d.t.page).t(u"webapp_download_too_big",
                                               {{QStringLiteral("mb"), QString::number(kMaxWebAppDownloadMiB)}}));
  // The page view is handed the same limit, so a page that declares too small a size, or none,
  // still meets it.
  EXPECT_EQ(d.t.pages->setup->downloadCap, kMaxWebAppDownloadBytes);
}

}  // namespace
}  // namespace norvel::testing
