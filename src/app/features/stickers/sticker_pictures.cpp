#include "app/features/stickers/sticker_pictures.h"

#include "app/core/async/task_helpers.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/picture_cache.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/sticker_thumb.h"
#include "app/widgets/td_image.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace norvel {

namespace {

QCoro::Task<void> downloadThenRepaint(std::shared_ptr<TelegramAccount> account, std::int64_t fileId,
                                      QPointer<StickerPictures> owner, std::function<void()> repaint) {
  auto download = account->downloadFile(fileIdOf(fileId), 8);
  co_await download;
  if (owner != nullptr) repaint();
}

}  // namespace

StickerPictures::StickerPictures(ProviderContainer& container, QWidget* target, QObject* parent)
    : QObject(parent), target_(target) {
  try {
    account_ = container.read(accountProvider);
  } catch (...) {
    // Without a signed-in account there is nothing to download: the emoji stand in.
  }
  try {
    cache_ = container.read(pictureCacheProvider);
  } catch (...) {
  }
  if (cache_) connect(cache_.get(), &PictureCache::ready, this, [this](const QString&) { repaintSoon(); });
}

StickerPictures::~StickerPictures() = default;

void StickerPictures::repaintSoon() {
  // Many pictures of one screen arrive together: one repaint for all of them.
  if (repaintQueued_) return;
  repaintQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    repaintQueued_ = false;
    if (target_ != nullptr) target_->update();
  });
}

void StickerPictures::paint(QPainter& painter, const td_api::Sticker& sticker, const QRectF& box,
                            const Theme& theme) {
  std::shared_ptr<const td_api::File> file = stickerThumbFile(sticker);
  if (file && account_) {
    if (auto cached = account_->files.value(file->id)) file = cached;
  }
  const bool onDisk = file && file->local && file->local->isDownloadingCompleted && !file->local->path.empty();
  if (onDisk && cache_) {
    const double dpr = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize device = (box.size() * dpr).toSize();
    const QImage picture =
        cache_->picture(QString::fromStdString(file->local->path), device, PictureCache::Fit::Contain);
    if (!picture.isNull()) {
      // Proportions kept, centred in the box.
      const QSizeF natural = QSizeF(picture.size()) / dpr;
      QSizeF shown = natural;
      shown.scale(box.size(), Qt::KeepAspectRatio);
      if (std::abs(shown.width() - natural.width()) * dpr < 1 &&
          std::abs(shown.height() - natural.height()) * dpr < 1) {
        // Decoded at the box's size: drawn pixel for pixel on whole device pixels, which copies
        // it instead of resampling it on every paint.
        const QPointF corner(std::round((box.center().x() - natural.width() / 2) * dpr) / dpr,
                             std::round((box.center().y() - natural.height() / 2) * dpr) / dpr);
        painter.drawImage(QRectF(corner, natural), picture);
        return;
      }
      const QRectF at(box.center().x() - shown.width() / 2, box.center().y() - shown.height() / 2, shown.width(),
                      shown.height());
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(at, picture);
      painter.restore();
      return;
    }
  } else if (file && file->local && file->local->canBeDownloaded && account_ && asked_.insert(file->id).second) {
    QPointer<StickerPictures> self(this);
    spawnIgnoringFailure(guarded(this, downloadThenRepaint(account_, file->id, self, [this] { repaintSoon(); })));
  }
  // Until the picture is there: the emoji, faint, at half the box.
  const QString emoji = QString::fromStdString(sticker.emoji);
  if (emoji.isEmpty()) return;
  painter.save();
  painter.setOpacity(0.35);
  painter.setFont(theme.font(std::max(8.0, std::min(box.width(), box.height()) * 0.4)));
  painter.setPen(theme.hint);
  painter.drawText(box, Qt::AlignCenter, emoji);
  painter.restore();
}

}  // namespace norvel
