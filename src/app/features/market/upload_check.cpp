/*
 * Checks a picked file on this machine before it goes up and shrinks wide pictures. The picture
 * checks share one routine that reads the file's facts and the image header, cheapest test first,
 * while each caller supplies its own text keys and limits. Reading a video's length and scaling a
 * picture can be slow, so those two are coroutines that hand the work to a thread pool and resume
 * with the result.
 */
#include "app/features/market/upload_check.h"

#include "app/core/calls/webrtc/call_media_module.h"
#include "app/core/private_files.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

namespace norvel {

namespace {

struct PictureKeys {
  const char16_t* notAllowed;
  const char16_t* tooLarge;
  bool webp;
};

// The first failing test decides the text, so a file that is both too big and of a wrong type is
// reported as too large. Sizes equal to a limit pass.
std::optional<QString> refusal(const QString& path, UploadLimits limits, PictureKeys keys) {
  const QFileInfo file(path);
  if (!file.isFile() || !file.isReadable()) return QString::fromUtf16(keys.notAllowed);
  if (file.size() > limits.maxBytes) return QString::fromUtf16(keys.tooLarge);
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format().toLower();
  if (format != "jpeg" && format != "jpg" && format != "png" && (format != "webp" || !keys.webp)) {
    return QString::fromUtf16(keys.notAllowed);
  }
  // The size comes without decoding the pixels, so an oversized picture is turned away before it
  // can take up memory.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return QString::fromUtf16(keys.notAllowed);
  // Widened before multiplying: 50000 x 50000 is 2,500,000,000, which would overflow a 32-bit int.
  if (static_cast<std::int64_t>(size.width()) * size.height() > limits.maxPixels) {
    return QString::fromUtf16(keys.tooLarge);
  }
  return std::nullopt;
}

std::optional<PreparedPicture> scaledCopy(const QString& path, int quality, int maxWidth) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;
  if (maxWidth <= 0 || size.width() <= maxWidth) return PreparedPicture{path, false};
  // Keeps the proportions: 4000 x 3000 with a maxWidth of 1600 gives 1600 x 1200. A very flat
  // picture could round down to height 0, hence the minimum of 1.
  reader.setScaledSize(QSize(
      maxWidth, std::max(1, static_cast<int>(static_cast<std::int64_t>(size.height()) * maxWidth / size.width()))));
  const QImage picture = reader.read();
  if (picture.isNull()) return std::nullopt;
  // In the process's private temporary folder; QTemporaryFile makes the file readable by its
  // owner only.
  const QString folder = privateTempFolder(QStringLiteral("uploads"));
  if (folder.isEmpty()) return std::nullopt;
  QTemporaryFile file(QDir(folder).filePath(QStringLiteral("upload-XXXXXX.jpg")));
  // The file must outlive this object, since the caller uploads it by path; a failed write
  // therefore has to remove it by hand.
  file.setAutoRemove(false);
  if (!file.open()) return std::nullopt;
  QImageWriter writer(&file, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(picture)) {
    file.remove();
    return std::nullopt;
  }
  return PreparedPicture{file.fileName(), true};
}

}  // namespace

std::optional<QString> imageUploadRefusal(const QString& path, UploadLimits limits) {
  return refusal(path, limits, {u"api_MEDIA_TYPE_NOT_SUPPORTED", u"api_FILE_TOO_LARGE", true});
}

std::optional<QString> receiptUploadRefusal(const QString& path, UploadLimits limits) {
  return refusal(path, limits, {u"api_RECEIPT_NOT_AN_IMAGE", u"api_RECEIPT_TOO_LARGE", false});
}

std::optional<QString> videoUploadRefusal(const QString& path, std::int64_t maxBytes) {
  const QFileInfo file(path);
  if (!file.isFile() || !file.isReadable()) return QStringLiteral("api_MEDIA_TYPE_NOT_SUPPORTED");
  if (file.size() > maxBytes) return QStringLiteral("api_FILE_TOO_LARGE");
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
  if (!type.inherits(QStringLiteral("video/mp4"))) return QStringLiteral("api_MEDIA_TYPE_NOT_SUPPORTED");
  return std::nullopt;
}

QCoro::Task<std::optional<QString>> videoLengthRefusal(QString path, std::int64_t maxMs) {
  const auto lengthOf = webrtc::callMediaModule().videoLengthMs;
  if (lengthOf == nullptr) co_return std::nullopt;
  // The path is captured by value, so the worker keeps its own copy whatever happens to this
  // coroutine.
  auto reading = QtConcurrent::run([lengthOf, path] { return lengthOf(path); });
  const std::int64_t length = co_await reading;
  if (length > maxMs) co_return QStringLiteral("ad_spec_video_limit");
  co_return std::nullopt;
}

bool isPicture(const QString& path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  return reader.canRead();
}

QCoro::Task<std::optional<PreparedPicture>> preparePicture(QString path, int quality, int maxWidth) {
  auto future = QtConcurrent::run([path, quality, maxWidth] { return scaledCopy(path, quality, maxWidth); });
  co_return co_await future;
}

}  // namespace norvel
