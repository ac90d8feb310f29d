/*
 * Checks which picture, receipt and video uploads are refused, and how a picture is made ready for
 * sending. A helper writes each sample into a temporary folder, and tables pair its path with the
 * refusal expected, an empty optional meaning none. Names often contradict the bytes, so a check
 * that went by the suffix would fail. The last test runs the asynchronous preparation to its end
 * and inspects the resulting file.
 */
#include "app/features/market/upload_check.h"

#include "app/core/private_files.h"
#include "owner_window.h"
#include "support/await_task.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvel::testing {
namespace {

// The folder and its contents go when this object is destroyed, so it has to outlive each check
// that reads one of its paths.
struct Files {
  QTemporaryDir dir;
  QString picture(const QString& name, QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = dir.filePath(name);
    // The format is passed explicitly because save would otherwise go by the suffix; that is how
    // b.png comes to hold JPEG bytes.
    EXPECT_TRUE(image.save(path, format));
    return path;
  }
  QString bytes(const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
  }
};

TEST(UploadCheck, PicturesAreToldByTheirBytes) {
  Files f;
  struct Case {
    const char* what;
    QString path;
    std::optional<QString> picture;
    std::optional<QString> receipt;
  };
  const std::optional<QString> ok;
  const QString notAllowed = QStringLiteral("api_MEDIA_TYPE_NOT_SUPPORTED");
  const QString tooLarge = QStringLiteral("api_FILE_TOO_LARGE");
  const QString notImage = QStringLiteral("api_RECEIPT_NOT_AN_IMAGE");
  const QString receiptLarge = QStringLiteral("api_RECEIPT_TOO_LARGE");
  // Size is judged before type: 11 MiB of 'x' is no picture, yet both checks call it too large. At
  // 6 MiB only the receipt check still objects to the size, so its limit is the lower one.
  const Case cases[] = {
      {"png", f.picture(QStringLiteral("a.png"), QSize(40, 30), "PNG"), ok, ok},
      {"jpeg under a png name", f.picture(QStringLiteral("b.png"), QSize(40, 30), "JPEG"), ok, ok},
      {"bmp", f.picture(QStringLiteral("c.bmp"), QSize(40, 30), "BMP"), notAllowed, notImage},
      // WebP is a picture the server takes for products and ads, but never as a receipt.
      {"webp", f.picture(QStringLiteral("c.webp"), QSize(40, 30), "WEBP"), ok, notImage},
      {"a script named jpg", f.bytes(QStringLiteral("d.jpg"), "#!/bin/sh\necho hi\n"), notAllowed, notImage},
      {"empty", f.bytes(QStringLiteral("e.png"), {}), notAllowed, notImage},
      {"missing", f.dir.filePath(QStringLiteral("none.png")), notAllowed, notImage},
      {"too many pixels", f.bytes(QStringLiteral("f.png"), OwnerWindow::hugePng()), tooLarge, receiptLarge},
      {"too many bytes", f.bytes(QStringLiteral("g.png"), QByteArray(11 * 1024 * 1024, 'x')), tooLarge, receiptLarge},
      {"more than a receipt may have", f.bytes(QStringLiteral("h.png"), QByteArray(6 * 1024 * 1024, 'x')), notAllowed,
       receiptLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(imageUploadRefusal(c.path), c.picture);
    EXPECT_EQ(receiptUploadRefusal(c.path), c.receipt);
  }
}

TEST(UploadCheck, VideosAreMp4ByTheirBytes) {
  Files f;
  const auto video = [](const char* brand) {
    // The literal is split because \x18 would otherwise take the f of ftyp as another hex digit.
    // The length is given because a leading zero byte would end a plain C string.
    QByteArray bytes(
        "\x00\x00\x00\x18"
        "ftyp",
        8);
    bytes.append(brand, 4);
    // This completes the 24 bytes (0x18) that the size field announces: 8 + 4 + 4 + 4 + 4. The
    // isom at the end is in the quicktime sample too, and does not get it accepted.
    bytes.append(QByteArray("\x00\x00\x00\x00", 4)).append(brand, 4).append("isom");
    return bytes.append(QByteArray(1024, '\0'));
  };
  const QString notAllowed = QStringLiteral("api_MEDIA_TYPE_NOT_SUPPORTED");
  const struct {
    const char* what;
    QString path;
    std::int64_t limit;
    std::optional<QString> refusal;
  } cases[] = {
      {"mp4 under another name", f.bytes(QStringLiteral("v.bin"), video("mp42")), 1 << 20, std::nullopt},
      {"plain text named mp4", f.bytes(QStringLiteral("t.mp4"), "plain text"), 1 << 20, notAllowed},
      {"quicktime named mp4", f.bytes(QStringLiteral("q.mp4"), video("qt  ")), 1 << 20, notAllowed},
      {"matroska named mp4",
       f.bytes(QStringLiteral("m.mp4"),
               QByteArray("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01", 9).append(QByteArray(64, '\0'))),
       1 << 20, notAllowed},
      {"a picture", f.picture(QStringLiteral("p.mp4"), QSize(40, 30), "PNG"), 1 << 20, notAllowed},
      {"missing", f.dir.filePath(QStringLiteral("none.mp4")), 1 << 20, notAllowed},
      {"too large", f.bytes(QStringLiteral("w.mp4"), video("mp42")), 100, QStringLiteral("api_FILE_TOO_LARGE")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(videoUploadRefusal(c.path, c.limit), c.refusal);
  }
}

TEST(UploadCheck, WidePicturesAreScaledIntoAnOwnerOnlyCopy) {
  Files f;
  const QString narrow = f.picture(QStringLiteral("narrow.png"), QSize(800, 600), "PNG");
  const std::optional<PreparedPicture> same = test::awaitTask(preparePicture(narrow, 85, 1600));
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(same->path, narrow);
  EXPECT_FALSE(same->temporary);

  const QString wide = f.picture(QStringLiteral("wide.png"), QSize(4000, 1000), "PNG");
  // The width comes down from 4000 to 1600, a factor of 0.4, so the height goes from 1000 to 400.
  const std::optional<PreparedPicture> scaled = test::awaitTask(preparePicture(wide, 85, 1600));
  ASSERT_TRUE(scaled.has_value());
  EXPECT_TRUE(scaled->temporary);
  EXPECT_NE(scaled->path, wide);
  QImageReader reader(scaled->path);
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(1600, 400));
  EXPECT_EQ(QFile::permissions(scaled->path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
  EXPECT_EQ(QFileInfo(scaled->path).absolutePath(),
            QFileInfo(privateTempFolder(QStringLiteral("uploads"))).absoluteFilePath())
      << "in the process's own folder, not the shared temporary one";
  // The copy lies outside the test's own folder, so the destructor of Files would leave it behind.
  QFile::remove(scaled->path);

  EXPECT_FALSE(test::awaitTask(preparePicture(f.bytes(QStringLiteral("x.png"), "text"), 85, 1600)).has_value());
}

}  // namespace
}  // namespace norvel::testing
