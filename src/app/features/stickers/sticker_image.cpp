#include "app/features/stickers/sticker_image.h"

#include "app/core/private_files.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/picture_picker.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace norvel {

namespace {

constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The other side for the longer one at 512: rounded half away from zero, never 0.
int scaledSide(qint64 side, qint64 longer) {
  const double exact = static_cast<double>(side) * kStickerSide / static_cast<double>(longer);
  return std::clamp(static_cast<int>(std::round(exact)), 1, kStickerSide);
}

}  // namespace

QSize stickerSize(int width, int height) {
  if (width <= 0 || height <= 0) return {kStickerSide, kStickerSide};
  if (width < height) return {scaledSide(width, height), kStickerSide};
  return {kStickerSide, scaledSide(height, width)};
}

QString stickerImageFolder() { return privateTempFolder(QStringLiteral("stickers")); }

void removeStickerImage(const QString& path) {
  if (path.isEmpty()) return;
  const QFileInfo file(path);
  // Only what this program wrote: the caller's path could be any file.
  const QString folder = stickerImageFolder();
  if (folder.isEmpty() || file.absoluteDir() != QDir(folder) ||
      !file.fileName().startsWith(QStringLiteral("sticker_"))) {
    return;
  }
  QFile::remove(path);
}

StickerImage makeStickerImage(const QString& source) {
  QImageReader reader(source);
  reader.setAllocationLimit(kStickerDecodeLimitMb);
  reader.setAutoTransform(true);
  // The header's size: nothing is decoded yet.
  const QSize stored = reader.size();
  if (!stored.isValid() || stored.isEmpty()) return {{}, StickerImageFault::Unreadable};
  if (stored.width() > kStickerSourceMaxSide || stored.height() > kStickerSourceMaxSide ||
      static_cast<qint64>(stored.width()) * stored.height() > kStickerSourceMaxPixels) {
    return {{}, StickerImageFault::TooLarge};
  }
  // The scaled size is that of the stored picture, before its orientation turns it.
  const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  const QSize shown = turned ? stored.transposed() : stored;
  const QSize target = stickerSize(shown.width(), shown.height());
  reader.setScaledSize(turned ? target.transposed() : target);
  QImage image = reader.read();
  if (image.isNull()) return {{}, StickerImageFault::Unreadable};
  if (image.size() != target) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return {{}, StickerImageFault::NotWritten};
  }
  image = QImage();
  if (bytes.isEmpty()) return {{}, StickerImageFault::NotWritten};

  const QString place = stickerImageFolder();
  if (place.isEmpty()) {
    qWarning().noquote() << "sticker image: no private folder to write into";
    return {{}, StickerImageFault::NotWritten};
  }
  const QDir folder(place);
  const qint64 micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Two pictures in the same instant get names of their own.
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString name = QStringLiteral("sticker_%1").arg(micros + attempt);
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
      if (QFileInfo::exists(path)) continue;
      qWarning().noquote() << "sticker image: cannot write" << path;
      return {{}, StickerImageFault::NotWritten};
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
      file.close();
      QFile::remove(path);
      return {{}, StickerImageFault::NotWritten};
    }
    return {path, StickerImageFault::None};
  }
  return {{}, StickerImageFault::NotWritten};
}

QCoro::Task<std::optional<QString>> pickStickerImage(QWidget* context) {
  QPointer<QWidget> view(context);
  auto picking = pickOriginalImage(context);
  const std::optional<QString> source = co_await picking;
  if (!source || source->isEmpty() || !isStillShown(view)) co_return std::nullopt;
  const StickerImage made = makeStickerImage(*source);
  if (made.fault == StickerImageFault::None) co_return made.path;
  const Strings strings = stringsOf(view);
  switch (made.fault) {
    case StickerImageFault::TooLarge:
      showToast(view, strings.t(u"sticker_image_too_large"));
      break;
    case StickerImageFault::Unreadable:
      showToast(view, strings.t(u"sticker_image_unreadable"));
      break;
    default:
      showToast(view, strings.t(u"err_GENERIC"));
      break;
  }
  co_return std::nullopt;
}

QCoro::Task<std::shared_ptr<const td_api::NewSticker>> newSticker(QWidget* context) {
  using Made = std::shared_ptr<const td_api::NewSticker>;
  QPointer<QWidget> view(context);
  auto picking = pickStickerImage(context);
  const std::optional<QString> path = co_await picking;
  if (!path) co_return Made();
  if (!isStillShown(view)) {
    removeStickerImage(*path);
    co_return Made();
  }
  const Strings strings = stringsOf(view);
  auto asking = promptText(view, strings.t(u"sticker_emoji_hint"), strings.t(u"sticker_emoji"),
                           {.initial = QString::fromUtf8("\xF0\x9F\x99\x82")});
  const std::optional<QString> emoji = co_await asking;
  if (!emoji || emoji->trimmed().isEmpty() || !isStillShown(view)) {
    removeStickerImage(*path);
    co_return Made();
  }
  co_return std::make_shared<const td_api::NewSticker>(
      std::make_shared<td_api::InputFileLocal>(path->toStdString()), std::make_shared<td_api::StickerFormatWebp>(),
      emoji->trimmed().toStdString(), nullptr, std::vector<std::string>{});
}

QString localStickerPath(const td_api::NewSticker& sticker) {
  if (const auto* local = td_api::as<td_api::InputFileLocal>(sticker.sticker.get())) {
    return QString::fromStdString(local->path);
  }
  return {};
}

}  // namespace norvel
