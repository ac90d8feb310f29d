/*
 * Judges files by name, MIME type, carrying message and leading bytes, and compares the results
 * with expected verdicts. checkFile reduces a name to a lower-case extension and, with the MIME
 * type and a set of settings, gives a FileVerdict of kind and extension, or nullopt when the file
 * passes. checkMessage gives the same verdict for the file inside an incoming message, while
 * sniffProgram works on bytes alone. The tests share only constants and small builders, so they
 * can run in any order.
 */
#include "app/core/file_guard.h"

#include "tdlib_ex/td_api.h"

#include <QSet>

#include <gtest/gtest.h>

namespace norvel {
namespace {

// Text after this control is drawn reversed: "photo", the control and "gpj.exe" appear as
// "photoexe.jpg", though the file is still an exe.
const QString kRlo = QString(QChar(0x202E));  // right-to-left override
const QString kZwsp = QString(QChar(0x200B));

// Replaces the default category list instead of adding to it, so a category left out here is off.
FileGuardSettings withCategories(QStringList categories, QStringList custom = {}) {
  FileGuardSettings s;
  s.categories = std::move(categories);
  s.customExtensions = std::move(custom);
  return s;
}

TEST(FileExtension, NormalisesTheName) {
  // Trailing dots and spaces go before the last dot is looked for, so "Report.PDF.exe. " gives
  // "exe" and "name." gives an empty string. A leading dot does count, which makes "bashrc" an
  // extension. Invisible characters are dropped, or "ex", a zero-width space and "e" would not
  // equal "exe".
  const std::pair<QString, QString> cases[] = {
      {"Report.PDF.exe. ", "exe"},
      {"readme", ""},
      {".bashrc", "bashrc"},
      {"archive.tar.GZ", "gz"},
      {"  setup.apk...  ", "apk"},
      {"photo" + kRlo + "gpj.exe", "exe"},
      {"inv" + kZwsp + "oice.ex" + kZwsp + "e", "exe"},
      {"name.", ""},
      {"", ""},
  };
  for (const auto& [name, ext] : cases) EXPECT_EQ(fileExtension(name), ext) << name.toStdString();
}

TEST(FileGuard, ChecksNamesAndTypesInOrder) {
  // The cases below rely on the defaults holding windows, android, macros and linux, and leaving
  // out scripts and archives.
  const FileGuardSettings defaults;
  const FileGuardSettings withArchives = withCategories({"android", "windows", "archives"});
  const FileGuardSettings noWindows = withCategories({"android", "apple", "linux", "macros"});
  const FileGuardSettings custom = withCategories({"android"}, {"bin", "zip"});
  // An unknown name must be passed over and not end the search, or a.deb would get no verdict.
  const FileGuardSettings unknownFirst = withCategories({"games", "linux"});
  FileGuardSettings off;
  off.enabled = false;
  // A nullopt verdict means the file passes. The settings are held by pointer, so the objects
  // above must outlive the table.
  struct Case {
    const char* what;
    const FileGuardSettings* settings;
    QString name;
    QString mime;
    std::optional<FileVerdict> verdict;
  };
  // The rows fix an order of precedence. With the guard off nothing is reported, not even a
  // direction control. Next comes the direction control, which gives disguised even where the
  // extension is chosen: with archives on, photos.zip is archives, but a zip with the control in
  // its name is disguised. The MIME type can flag a file whose extension is not chosen, and the
  // verdict then pairs the MIME type's category with the name's extension, as in windows and "bin"
  // for setup.bin.
  const Case cases[] = {
      {"windows program", &defaults, "Setup.EXE", "", FileVerdict{"windows", "exe"}},
      {"android package", &defaults, "game.apk", "", FileVerdict{"android", "apk"}},
      {"macro document", &defaults, "invoice.docm", "", FileVerdict{"macros", "docm"}},
      {"guard off", &off, "Setup.exe", "application/x-msdownload", std::nullopt},
      {"plain document", &defaults, "notes.pdf", "application/pdf", std::nullopt},
      {"script not chosen by default", &defaults, "tool.py", "", std::nullopt},
      {"archive not chosen", &defaults, "photos.zip", "application/zip", std::nullopt},
      {"archive chosen", &withArchives, "photos.zip", "", FileVerdict{"archives", "zip"}},
      {"trailing dot and space", &defaults, "Report.PDF.exe. ", "", FileVerdict{"windows", "exe"}},
      {"direction control, program", &noWindows, "invoice" + kRlo + "fdp.exe", "", FileVerdict{"disguised", "exe"}},
      {"direction control, script off", &defaults, "a" + kRlo + "yp.py", "", FileVerdict{"disguised", "py"}},
      // A direction control shows another name than the desktop reads, whatever the extension.
      {"direction control, archive", &withArchives, "a" + kRlo + "piz.zip", "", FileVerdict{"disguised", "zip"}},
      {"direction control, custom", &custom, "a" + kRlo + "nib.bin", "", FileVerdict{"disguised", "bin"}},
      {"direction control, document", &defaults, "a" + kRlo + "txt.pdf", "", FileVerdict{"disguised", "pdf"}},
      {"direction control, launcher", &defaults, "invoice" + kRlo + "fdp.desktop", "", FileVerdict{"disguised", "desktop"}},
      {"direction control, no extension", &defaults, "readme" + kRlo, "", FileVerdict{"disguised", ""}},
      {"left-to-right embedding", &defaults, "a" + QString(QChar(0x202A)) + "b.pdf", "", FileVerdict{"disguised", "pdf"}},
      {"pop directional formatting", &defaults, "a" + QString(QChar(0x202C)) + "b.pdf", "", FileVerdict{"disguised", "pdf"}},
      {"right-to-left isolate", &defaults, "a" + QString(QChar(0x2067)) + "b.png", "", FileVerdict{"disguised", "png"}},
      {"pop directional isolate", &defaults, "a" + QString(QChar(0x2069)) + "b.png", "", FileVerdict{"disguised", "png"}},
      {"left-to-right mark", &defaults, "a" + QString(QChar(0x200E)) + "b.txt", "", FileVerdict{"disguised", "txt"}},
      {"right-to-left mark", &defaults, "a" + QString(QChar(0x200F)) + "b.txt", "", FileVerdict{"disguised", "txt"}},
      {"arabic letter mark", &defaults, "a" + QString(QChar(0x061C)) + "b.txt", "", FileVerdict{"disguised", "txt"}},
      {"direction control, guard off", &off, "a" + kRlo + "fdp.exe", "", std::nullopt},
      // The desktops' launchers are programs.
      {"desktop entry", &defaults, "Invoice.desktop", "", FileVerdict{"linux", "desktop"}},
      {"old desktop link", &defaults, "x.kdelnk", "", FileVerdict{"linux", "kdelnk"}},
      {"app image", &defaults, "Tool.AppImage", "", FileVerdict{"linux", "appimage"}},
      {"installer run file", &defaults, "setup.run", "", FileVerdict{"linux", "run"}},
      {"custom extension", &custom, "data.BIN", "", FileVerdict{"custom", "bin"}},
      {"category before custom", &custom, "x.apk", "", FileVerdict{"android", "apk"}},
      {"mime type in capitals", &defaults, "setup.bin", "Application/X-MSDownload", FileVerdict{"windows", "bin"}},
      {"mime type of a category not chosen", &noWindows, "setup.bin", "application/x-msdownload", std::nullopt},
      {"mime type of scripts", &defaults, "run.txt", "application/x-sh", std::nullopt},
      {"unknown category is skipped", &unknownFirst, "a.deb", "", FileVerdict{"linux", "deb"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(checkFile(*c.settings, c.name, c.mime), c.verdict) << c.what;
  }
}

TEST(FileGuard, LocalFilesAreCheckedWithScriptsButWithoutArchives) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's argument in
  // two.
  EXPECT_EQ(checkFile(localFileGuardSettings(), "tool.py", ""), (FileVerdict{"scripts", "py"}));
  // The shells' scripts and programs a desktop runs when opened.
  for (const char* name : {"a.sh", "a.csh", "a.tcsh", "a.ksh", "a.fish", "a.bash", "a.zsh", "a.pl", "a.rb", "a.jar",
                           "a.bin", "a.pyz", "a.desktop", "a.AppImage", "a.run"}) {
    EXPECT_TRUE(checkFile(localFileGuardSettings(), name, "").has_value()) << name;
  }
  EXPECT_EQ(checkFile(localFileGuardSettings(), "photos.zip", ""), std::nullopt);
  EXPECT_EQ(checkFile(FileGuardSettings(), "tool.py", ""), std::nullopt);
}

TEST(FileGuard, ShowsDirectionControlsVisibly) {
  // Left as it is, this name would be drawn as "invoicepotksed.pdf"; the visible code takes the
  // control's place and so ends the reversal.
  EXPECT_EQ(visibleFileName("invoice" + kRlo + "fdp.desktop"), "invoice<U+202E>fdp.desktop");
  EXPECT_EQ(visibleFileName(QString(QChar(0x2067)) + "a" + QChar(0x061C) + QChar(0x200F)),
            "<U+2067>a<U+061C><U+200F>");
  EXPECT_EQ(visibleFileName("plain name.pdf"), "plain name.pdf");
  EXPECT_EQ(visibleFileName("отчёт.pdf"), "отчёт.pdf");
}

TEST(FileVerdict, OnlyProgramsAndDisguisedFilesAreDeletable) {
  for (const char* kind : {"android", "windows", "apple", "linux", "disguised"}) {
    EXPECT_TRUE((FileVerdict{kind, "x"}).deletable()) << kind;
  }
  // These kinds flag a file without making it deletable, so matching a custom extension is not
  // enough.
  for (const char* kind : {"scripts", "macros", "archives", "custom"}) {
    EXPECT_FALSE((FileVerdict{kind, "x"}).deletable()) << kind;
  }
  EXPECT_EQ((FileVerdict{"windows", "exe"}).toString(), "FileVerdict(windows, exe)");
  // Both values share the kind, so the hashes can differ only if the extension takes part in them.
  EXPECT_NE(qHash(FileVerdict{"windows", "exe"}), qHash(FileVerdict{"windows", "msi"}));
}

TEST(FileGuard, EveryExtensionBelongsToOneCategory) {
  // Kept across the categories, so an extension repeated in a second category is caught as well as
  // one repeated within a list.
  QSet<QString> seen;
  int programs = 0;
  for (const auto& [category, extensions] : fileGuardCategories()) {
    for (const QString& e : extensions) {
      EXPECT_FALSE(seen.contains(e)) << e.toStdString();
      seen.insert(e);
      if (category != "archives") ++programs;
    }
  }
  // Scripts and macros are in this total, archives are not. Adding or removing an extension
  // outside archives changes it, so update it together with the lists.
  EXPECT_EQ(programs, 94);
}

// Chat 500 and sender 77 both differ from the user id 42 used below, and isOutgoing keeps its
// default, so the result counts as incoming. The content may be null.
std::shared_ptr<td_api::Message> message(std::shared_ptr<const td_api::MessageContent> content) {
  auto m = std::make_shared<td_api::Message>();
  m->chatId = 500;
  m->senderId = std::make_shared<td_api::MessageSenderUser>(77);
  m->content = std::move(content);
  return m;
}

std::shared_ptr<td_api::MessageDocument> document(const char* name, const char* mime) {
  auto d = std::make_shared<td_api::MessageDocument>();
  auto doc = std::make_shared<td_api::Document>();
  doc->fileName = name;
  doc->mimeType = mime;
  d->document = doc;
  return d;
}

TEST(FileGuard, ChecksTheFilesOfIncomingMessagesOnly) {
  const FileGuardSettings settings;
  const std::int64_t me = 42;
  EXPECT_EQ(checkMessage(settings, *message(document("setup.exe", "")), me), (FileVerdict{"windows", "exe"}));

  auto video = std::make_shared<td_api::MessageVideo>();
  auto v = std::make_shared<td_api::Video>();
  v->fileName = "clip.apk";
  video->video = v;
  EXPECT_EQ(checkMessage(settings, *message(video), me), (FileVerdict{"android", "apk"}));
  auto audio = std::make_shared<td_api::MessageAudio>();
  auto a = std::make_shared<td_api::Audio>();
  a->fileName = "song.mp3";
  // The name alone would pass; the MIME type makes the verdict windows, while the extension stays
  // "mp3".
  a->mimeType = "application/x-msdownload";
  audio->audio = a;
  EXPECT_EQ(checkMessage(settings, *message(audio), me), (FileVerdict{"windows", "mp3"}));
  auto animation = std::make_shared<td_api::MessageAnimation>();
  auto an = std::make_shared<td_api::Animation>();
  an->fileName = "fun.dmg";
  animation->animation = an;
  EXPECT_EQ(checkMessage(settings, *message(animation), me), (FileVerdict{"apple", "dmg"}));

  auto outgoing = message(document("setup.exe", ""));
  // Three exemptions are tried one at a time: the outgoing flag here, then a chat whose id is the
  // user's own, then the user as sender. The same document is flagged above, where none of them
  // applies.
  outgoing->isOutgoing = true;
  EXPECT_EQ(checkMessage(settings, *outgoing, me), std::nullopt);
  auto saved = message(document("setup.exe", ""));
  saved->chatId = me;
  EXPECT_EQ(checkMessage(settings, *saved, me), std::nullopt);
  auto mine = message(document("setup.exe", ""));
  mine->senderId = std::make_shared<td_api::MessageSenderUser>(me);
  EXPECT_EQ(checkMessage(settings, *mine, me), std::nullopt);
  EXPECT_EQ(checkMessage(settings, *message(std::make_shared<td_api::MessagePhoto>()), me), std::nullopt);
  EXPECT_EQ(checkMessage(settings, *message(std::make_shared<td_api::MessageVoiceNote>()), me), std::nullopt);
  EXPECT_EQ(checkMessage(settings, *message(std::make_shared<td_api::MessageSticker>()), me), std::nullopt);
  EXPECT_EQ(checkMessage(settings, *message(nullptr), me), std::nullopt);
  FileGuardSettings off;
  off.enabled = false;
  EXPECT_EQ(checkMessage(off, *message(document("setup.exe", "")), me), std::nullopt);
}

TEST(SniffProgram, KnowsTheSignatures) {
  // An archive counts as android only when it starts with the ZIP header and a marker name follows
  // unbroken. The header without a marker, or a marker without the header, gives nullopt.
  QByteArray zipWithManifest = QByteArray::fromHex("504B0304") + QByteArray(30, '\0') + "AndroidManifest.xml";
  // The literals stay apart because a hex escape takes in every hex digit after it: "\x02classes"
  // would begin with the byte 0x2C and lose its c.
  QByteArray zipWithCode = QByteArray::fromHex("504B0304140000") + "\x01\x02" + "classes.dex";
  QByteArray plainZip = QByteArray::fromHex("504B0304") + QByteArray(100, 'a') + "document.xml";
  QByteArray splitMarker = QByteArray::fromHex("504B0304") + "Android\x01Manifest.xml";
  // A signature must be complete: one byte of the two for windows, or three of the four for linux,
  // gives nullopt.
  const std::pair<QByteArray, std::optional<QString>> cases[] = {
      {QByteArray::fromHex("4D"), std::nullopt},
      {QByteArray::fromHex("4D5A"), "windows"},
      {QByteArray::fromHex("4D5A900003"), "windows"},
      {QByteArray::fromHex("7F454C460201"), "linux"},
      {QByteArray::fromHex("7F454C"), std::nullopt},
      {QByteArray::fromHex("6465780A30333500"), "android"},
      {QByteArray::fromHex("CFFAEDFE07000001"), "apple"},
      {QByteArray::fromHex("CEFAEDFE"), "apple"},
      {QByteArray::fromHex("FEEDFACF"), "apple"},
      {QByteArray::fromHex("FEEDFACE"), std::nullopt},
      {zipWithManifest, "android"},
      {zipWithCode, "android"},
      {plainZip, std::nullopt},
      {splitMarker, std::nullopt},
      {QByteArray("AndroidManifest.xml"), std::nullopt},
      {QByteArray(), std::nullopt},
  };
  for (const auto& [head, kind] : cases) EXPECT_EQ(sniffProgram(head), kind) << head.toHex().left(16).toStdString();
}

TEST(CustomExtensions, KeepsValidPiecesOnceInOrder) {
  // Spaces, commas and semicolons split the text, then each piece is lower-cased and loses its
  // dots, so "exe .exe" is one entry. A piece with a character that is not allowed is dropped
  // whole: "a+b" leaves nothing. Sixteen characters are accepted, seventeen are not.
  const std::pair<QString, QStringList> cases[] = {
      {".EXE; bat,, my-ext", {"exe", "bat", "my-ext"}},
      {"abcdefghijklmnopq ok", {"ok"}},  // 17 characters is too long
      {"abcdefghijklmnop", {"abcdefghijklmnop"}},
      {"exe exe .exe", {"exe"}},
      {"a+b c/d e_f", {"e_f"}},
      {"", {}},
      {" ;, ", {}},
      {"tar.gz", {"targz"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseCustomExtensions(text), expected) << text.toStdString();
}

}  // namespace
}  // namespace norvel
