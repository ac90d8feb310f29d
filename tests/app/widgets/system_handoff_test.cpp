/*
 * Checks what the program hands to the system and what it gets back: addresses for other programs,
 * texts and files for the clipboard or a share sheet, and files picked in a dialog. The address
 * tests replace the launcher with one that records each address, so nothing is really opened and a
 * refusal shows as an empty record. The dialog tests start a pick, spin events so that the dialog
 * appears, act on it, spin again and then read the finished task.
 */
#include "app/widgets/system_handoff.h"

#include "app/widgets/feedback.h"
#include "app/widgets/platform_services.h"
#include "support/await_task.h"
#include "widget_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// Must stay where it was built: the launcher it installs holds its address, so a copy would still
// record into the first one.
struct HandoffFixture {
  TestWindow w;
  std::vector<QUrl> launched;
  bool answer = true;
  HandoffFixture() {
    w.scope->services().handoff.launch = [this](const QUrl& url) {
      launched.push_back(url);
      return answer;
    };
  }
  bool open(const QUrl& url) { return openAddress(w.home, url); }
};

// The launcher would answer true here, so a false result has to come from a check made before it,
// and the empty record shows that it was not called.
TEST(OpenAddress, RefusesEverySchemeButWebMailAndPhoneWithoutAskingTheLauncher) {
  const char* refused[] = {
      "javascript:alert(1)",
      "file:///etc/passwd",
      "tg://x",
      "data:text/html,<script>alert(1)</script>",
      "vbscript:msgbox(1)",
      "myapp://open?cmd=rm",
      "ftp://example.com/file",
      "https:///etc/passwd",  // no host
      "http://",              // no host
      "mailto:",              // no address
      "tel:",                 // no number
      "tel://example.com/1",  // a host where the number belongs
      "example.com",          // no scheme
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    HandoffFixture f;
    EXPECT_FALSE(f.open(QUrl(QString::fromUtf8(text))));
    EXPECT_TRUE(f.launched.empty());
  }
}

TEST(OpenAddress, HandsWebMailAndPhoneAddressesOverAndPassesTheSystemsAnswerBack) {
  const char* accepted[] = {"https://example.com/a?b=c", "HTTP://Example.com", "mailto:ann@example.com",
                            "tel:+998901234567"};
  for (const char* text : accepted) {
    // Both answers are tried, since a function that returned true after any launch would pass with
    // the first alone.
    for (const bool answer : {true, false}) {
      SCOPED_TRACE(std::string(text) + (answer ? " opened" : " refused"));
      HandoffFixture f;
      f.answer = answer;
      const QUrl url(QString::fromUtf8(text));
      EXPECT_EQ(f.open(url), answer);
      ASSERT_EQ(f.launched.size(), 1u);
      EXPECT_EQ(f.launched[0], url);
    }
  }
}

TEST(OpenAddress, APhoneNumberWithAQueryInItStaysOneTelAddress) {
  HandoffFixture f;
  const QString typed = QStringLiteral("+998 90 123-45-67?x=1");
  // The typed text becomes the path as a whole, with spaces written as %20 and the question mark
  // as %3F. Left bare, the question mark would end the number when the address is read back and
  // make x=1 a query.
  const QUrl tel = telAddress(typed);
  EXPECT_EQ(tel.scheme(), "tel");
  EXPECT_FALSE(tel.hasQuery());
  EXPECT_FALSE(tel.hasFragment());
  EXPECT_EQ(tel.path(QUrl::FullyDecoded), typed);
  EXPECT_EQ(tel.toString(QUrl::FullyEncoded), "tel:+998%2090%20123-45-67%3Fx=1");
  // Read back from its text it is still the same single address.
  EXPECT_EQ(QUrl(tel.toString(QUrl::FullyEncoded)).path(QUrl::FullyDecoded), typed);
  EXPECT_TRUE(f.open(tel));
  ASSERT_EQ(f.launched.size(), 1u);
  EXPECT_EQ(f.launched[0], tel);
}

TEST(OpenAddress, AMailAddressCannotAddHeadersOrAnotherScheme) {
  // The same rule for mail: the typed question mark and hash sign are part of the path, so the
  // mail program gets one odd address and no extra recipient.
  const QUrl mail = mailtoAddress(QStringLiteral("ann@example.com?cc=eve@example.com#x"));
  EXPECT_EQ(mail.scheme(), "mailto");
  EXPECT_FALSE(mail.hasQuery());
  EXPECT_FALSE(mail.hasFragment());
  EXPECT_EQ(mail.path(QUrl::FullyDecoded), "ann@example.com?cc=eve@example.com#x");
  // The scheme is set apart from the typed text, so a scheme typed in front is just more path.
  const QUrl sneaky = telAddress(QStringLiteral("javascript:alert(1)"));
  EXPECT_EQ(sneaky.scheme(), "tel");
}

// A mail link fills in the mail program's fields and nothing else: a file to attach, or any
// header of the program's own, never reaches it.
TEST(OpenAddress, AMailLinkKeepsOnlyItsRecipientsSubjectAndBody) {
  // Each pair is the link given and the text expected at the launcher. CC and Bcc pass in their
  // own spelling, while the escaped attach in the last link goes like a plain one. In the link
  // with body=a%26attach%3Dx the ampersand belongs to the value, so it must stay escaped or one
  // field would split into two. Where no field is left, the question mark goes too.
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:ann@example.com?attach=/home/ann/.ssh/id_rsa", "mailto:ann@example.com"},
      {"mailto:ann@example.com?subject=Hi%20there&attach=%2Fetc%2Fpasswd&body=See%20you",
       "mailto:ann@example.com?subject=Hi%20there&body=See%20you"},
      {"mailto:ann@example.com?ATTACHMENT=x&CC=bob@example.com&Bcc=eve@example.com&to=joe@example.com",
       "mailto:ann@example.com?CC=bob@example.com&Bcc=eve@example.com&to=joe@example.com"},
      {"mailto:ann@example.com?x-mozilla-html=1&reply-to=eve@example.com&in-reply-to=1", "mailto:ann@example.com"},
      {"mailto:ann@example.com?body=a%26attach%3Dx", "mailto:ann@example.com?body=a%26attach%3Dx"},
      {"mailto:ann@example.com?subject=x#attach=y", "mailto:ann@example.com?subject=x"},
      {"MAILTO:ann@example.com?%61ttach=y", "mailto:ann@example.com"},
  };
  for (const auto& [given, handed] : cases) {
    SCOPED_TRACE(given);
    HandoffFixture f;
    EXPECT_TRUE(f.open(QUrl(QString::fromUtf8(given))));
    ASSERT_EQ(f.launched.size(), 1u);
    EXPECT_EQ(f.launched[0].toString(QUrl::FullyEncoded), QString::fromUtf8(handed));
  }
  // Web addresses keep their query and fragment.
  HandoffFixture web;
  EXPECT_TRUE(web.open(QUrl(QStringLiteral("https://example.com/?attach=1#x"))));
  ASSERT_EQ(web.launched.size(), 1u);
  EXPECT_EQ(web.launched[0].toString(QUrl::FullyEncoded), "https://example.com/?attach=1#x");
}

TEST(Clipboard, CopyTextPutsThePlainTextOnTheClipboard) {
  TestWindow w;
  copyText(w.home, QStringLiteral("Salom, dunyo"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Salom, dunyo");
}

TEST(Share, WithoutAShareSheetAFileGoesOnTheClipboardForFileManagers) {
  TestWindow w;
  QTemporaryDir dir;
  const QString path = dir.filePath("lake photo.jpg");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("jpeg");
  file.close();
  shareFile(w.home, path);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls()[0], QUrl::fromLocalFile(path));
  // GNOME file managers read this format: the operation on the first line, then the addresses.
  // With cut in place of copy, a paste would move the user's file.
  EXPECT_EQ(data->data("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(path).toEncoded());
  EXPECT_EQ(w.snacks->currentText(), stringsOf(w.home).t(u"copied"));
}

TEST(Share, ATextGoesOnTheClipboardWithTheCopiedToast) {
  TestWindow w;
  shareText(w.home, QStringLiteral("https://example.com/post/1"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://example.com/post/1");
  EXPECT_EQ(w.snacks->currentText(), stringsOf(w.home).t(u"copied"));
}

TEST(Share, AWindowWithAShareSheetUsesItInsteadOfTheClipboard) {
  // Declared before the window, so it is destroyed after the services that point to it.
  struct Sheet final : ShareService {
    QStringList offered;
    void shareText(QWidget*, const QString& text) override { offered << "text:" + text; }
    void shareFile(QWidget*, const QString& path) override { offered << "file:" + path; }
  } sheet;
  TestWindow w;
  w.scope->services().handoff.share = &sheet;
  QGuiApplication::clipboard()->setText("before");
  shareText(w.home, "hello");
  shareFile(w.home, "/tmp/a.jpg");
  EXPECT_EQ(sheet.offered, QStringList({"text:hello", "file:/tmp/a.jpg"}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  EXPECT_TRUE(w.snacks->currentText().isEmpty());
}

// Searches the window's children at any depth by object name and gives null when there is none, so
// it also serves to show that no dialog was opened.
QFileDialog* openDialog(QWidget* window) {
  return window->findChild<QFileDialog*>(QStringLiteral("norvel.fileDialog"));
}

TEST(FileDialog, ACancelledDialogAnswersNone) {
  TestWindow w;
  auto files = start(pickFiles(w.home));
  spinEvents();
  QFileDialog* dialog = openDialog(w.window.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  dialog->reject();
  spinEvents();
  ASSERT_TRUE(files->done);
  EXPECT_FALSE(files->error);
  // Two layers: the outer value says that the task returned, the inner one holds the choice. A
  // cancelled pick is a returned task with an empty inner value, not an error.
  ASSERT_TRUE(files->value.has_value());
  EXPECT_FALSE(files->value->has_value());
}

// The photo picker takes one file when one place is free and keeps no more than the free
// places of several; the video picker offers the named video types only.
TEST(FileDialog, PicturePicksKeepToTheirLimitAndVideoPicksToTheirTypes) {
  TestWindow w;
  const QStringList chosen{"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"};
  struct Case {
    int limit;
    QFileDialog::FileMode mode;
    QStringList kept;
  };
  for (const Case& c : {Case{1, QFileDialog::ExistingFile, {"/tmp/a.png"}},
                        Case{2, QFileDialog::ExistingFiles, {"/tmp/a.png", "/tmp/b.png"}},
                        Case{5, QFileDialog::ExistingFiles, chosen}}) {
    SCOPED_TRACE(c.limit);
    auto files = start(pickPictureFiles(w.home, c.limit));
    spinEvents();
    QFileDialog* dialog = openDialog(w.window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), c.mode);
    const QString filter = dialog->nameFilters().join(QLatin1Char(' '));
    EXPECT_TRUE(filter.contains(QStringLiteral("*.png")));
    EXPECT_FALSE(filter.contains(QStringLiteral("*.mp4")));
    // Sent by hand with three files whatever the dialog's mode, so the limit has to be applied to
    // the result: a limit of 2 keeps a and b, a limit of 5 keeps the three.
    Q_EMIT dialog->filesSelected(chosen);
    // Closing a visible dialog rejects it, and that must not replace the answer already given.
    dialog->close();
    spinEvents();
    ASSERT_TRUE(files->done);
    ASSERT_TRUE(files->value.has_value());
    EXPECT_EQ(files->value->value_or(QStringList()), c.kept);
  }
  // No free place: nothing is asked.
  auto none = start(pickPictureFiles(w.home, 0));
  spinEvents();
  EXPECT_EQ(openDialog(w.window.get()), nullptr);
  ASSERT_TRUE(none->done);
  EXPECT_FALSE(none->value->has_value());

  // The type is turned into name patterns: video/mp4 gives *.mp4, and *.mkv stays out as its type
  // was not named.
  auto video = start(pickVideoFile(w.home, {QStringLiteral("video/mp4")}));
  spinEvents();
  QFileDialog* dialog = openDialog(w.window.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  const QString filter = dialog->nameFilters().join(QLatin1Char(' '));
  EXPECT_TRUE(filter.contains(QStringLiteral("*.mp4")));
  EXPECT_FALSE(filter.contains(QStringLiteral("*.png")));
  EXPECT_FALSE(filter.contains(QStringLiteral("*.mkv")));
  dialog->reject();
  spinEvents();
  ASSERT_TRUE(video->done);
  EXPECT_FALSE(video->value->has_value());
}

TEST(FileDialog, AClosedWindowEndsThePickWithNone) {
  auto w = std::make_unique<TestWindow>();
  auto media = start(pickMedia(w->home));
  spinEvents();
  ASSERT_NE(openDialog(w->window.get()), nullptr);
  // The dialog is a child of the window and dies with it, so no button can answer any more. The
  // pick has to notice this, or its task would wait for good.
  w.reset();
  spinEvents();
  ASSERT_TRUE(media->done);
  EXPECT_FALSE(media->error);
  ASSERT_TRUE(media->value.has_value());
  EXPECT_FALSE(media->value->has_value());
}

}  // namespace
}  // namespace norvel::testing
