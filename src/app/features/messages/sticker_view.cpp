/*
 * Draws stickers and animated emoji inside the message list and answers taps on them. Painting
 * picks the best form available at that moment, from the real picture or animation down to a
 * thumbnail or an outline, and takes files, decoded images and players from the MediaHost, so the
 * views hold only their message or sticker data and layout settings. AnimatedEmojiView delegates
 * its painting to an inner StickerView but has its own tap. Taps start detached coroutines, which
 * is why the effect path holds guarded pointers and checks them again after each wait.
 */
#include "app/features/messages/sticker_view.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/links/link_services.h"
#include "app/features/messages/media_host.h"
#include "app/features/messages/media_painting.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/lottie_animation.h"
#include "app/widgets/sticker_outline.h"
#include "app/widgets/td_image.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

// Compares the TDLib type id, so it matches the exact type only. A null object matches nothing,
// which sends a sticker without a format to the thumbnail or outline.
template <typename T>
bool is(const td_api::TdObject* object) {
  return object != nullptr && object->getId() == T::ID;
}

// The thumbnail drawn while the sticker itself is not: a still picture only.
std::shared_ptr<const td_api::File> stillThumbnail(const td_api::Sticker& sticker) {
  const td_api::Thumbnail* thumb = sticker.thumbnail.get();
  if (thumb == nullptr || thumb->file == nullptr) return nullptr;
  // The three moving formats are turned down because the result is handed to host->picture() as a
  // single image. A thumbnail with no format object passes as still.
  if (is<td_api::ThumbnailFormatTgs>(thumb->format.get()) || is<td_api::ThumbnailFormatWebm>(thumb->format.get()) ||
      is<td_api::ThumbnailFormatMpeg4>(thumb->format.get())) {
    return nullptr;
  }
  return thumb->file;
}

// Falls back to true when the provider cannot be read, so a failing setting leaves stickers moving
// instead of stopping the paint with an exception.
bool animatedStickers(MediaHost& host) {
  try {
    return host.container().read(motionProvider).stickers;
  } catch (const std::exception&) {
    return true;
  }
}

// The window-wide overlay of an emoji's effect: the sticker played once, centred, every input
// passing through to what is under it. Removed by its timer.
class EffectOverlay final : public QWidget {
 public:
  // The window is the parent and so the owner: closing it early destroys the overlay too. The
  // geometry is taken once, here, and does not follow a later resize.
  EffectOverlay(QWidget* window, const QString& path, Clock& clock) : QWidget(window) {
    setObjectName(QString::fromLatin1(kEmojiEffectOverlay));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    auto* player = new LottieView(path, this);
    player->player().setExempt(true);
    player->setLooping(false);
    const int side = static_cast<int>(AnimatedEmojiView::kEffectSide);
    // Centres the square using the overlay's own size, so it must come after setGeometry above. In
    // an 800 x 600 window the 320 square lands at (240, 140); in a window narrower or lower than
    // 320 the offset turns negative and the edges are clipped.
    player->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    raise();
    show();
    QPointer<EffectOverlay> self(this);
    timer_ = clock.singleShot(std::chrono::milliseconds(AnimatedEmojiView::kEffectMs), this, [self] {
      // The deletion is deferred because timer_ is a member: deleting at once would destroy the
      // timer's handle from inside its own callback.
      if (self) self->deleteLater();
    });
  }

 private:
  Clock::TimerHandle timer_;
};

// Runs in two waits, first for the effect sticker and then for its file. The list or its host can
// be destroyed during either, hence the QPointers, while the shared pointers keep the account and
// message alive. The host is never called here; its life only tells whether the list still exists.
QCoro::Task<void> playEffect(QPointer<QWidget> context, QPointer<MediaHost> host,
                             std::shared_ptr<TelegramAccount> account, std::shared_ptr<const td_api::Message> message) {
  std::shared_ptr<const td_api::Sticker> effect;
  try {
    auto clicking = account->send(td_api::ClickAnimatedEmojiMessage(message->chatId, message->id));
    effect = co_await clicking;
  } catch (const TdException&) {
    co_return;  // no effect for this emoji: nothing to say
  }
  if (effect == nullptr || effect->sticker == nullptr || context.isNull() || host.isNull()) co_return;
  std::shared_ptr<const td_api::File> file;
  try {
    // Offset 0 and limit 0 ask for the whole file, and the last argument makes TDLib answer only
    // when the download has ended, so the path can be used right after the wait.
    auto downloading = account->send(td_api::DownloadFile(effect->sticker->id, 32, 0, 0, true));
    file = co_await downloading;
  } catch (const TdException& e) {
    debugLog(std::string("emoji effect download failed: ") + e.what());
    co_return;
  }
  // Only over the list that still shows the message.
  if (!isOnDisk(file.get()) || context.isNull() || !context->isVisible() || host.isNull()) co_return;
  AppScope* scope = AppScope::of(context.data());
  QWidget* window = context->window();
  if (scope == nullptr || window == nullptr) co_return;
  new EffectOverlay(window, QString::fromStdString(file->local->path), scope->clock());
}

}  // namespace

StickerView::StickerView(std::int64_t owner, std::shared_ptr<const td_api::Sticker> sticker, double side, bool repeat,
                         bool tappable)
    : owner_(owner), sticker_(std::move(sticker)), side_(side), repeat_(repeat), tappable_(tappable) {
  size_ = QSizeF(side_, side_);
}

// A set id of 0 means the sticker belongs to no set, so there would be no sheet to open.
bool StickerView::tappable() const { return tappable_ && sticker_ != nullptr && sticker_->setId != 0; }

// Follows the same order of choices as paint() but draws nothing, and looks up an existing player
// with findLottie() where paint() passes size and playback settings to lottie(). A TGS sticker
// therefore counts as an animation only once its player has a frame; without a host the answer can
// only be Thumbnail or Outline.
StickerView::Shows StickerView::shows(MediaHost* host) const {
  if (sticker_ == nullptr) return Shows::Outline;
  const td_api::StickerFormat* format = sticker_->format.get();
  if (host != nullptr && sticker_->sticker != nullptr) {
    if (is<td_api::StickerFormatWebp>(format)) {
      const auto file = host->file(sticker_->sticker, true, owner_);
      if (isOnDisk(file.get())) return Shows::Picture;
    } else if (is<td_api::StickerFormatTgs>(format)) {
      const auto file = host->file(sticker_->sticker, true, owner_);
      if (isOnDisk(file.get())) {
        const LottiePlayer* player = host->findLottie(owner_, QString::fromStdString(file->local->path));
        if (player != nullptr && !player->hasFailed() && !player->frame().isNull()) return Shows::Animation;
      }
    }
  }
  return stillThumbnail(*sticker_) != nullptr ? Shows::Thumbnail : Shows::Outline;
}

void StickerView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  if (sticker_ == nullptr) return;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // Images are requested at the painter's device size, not the logical box size, so they stay
  // sharp on scaled displays.
  const QSize device = deviceSize(p, box);
  const td_api::StickerFormat* format = sticker_->format.get();
  bool drawn = false;
  if (host != nullptr && sticker_->sticker != nullptr) {
    if (is<td_api::StickerFormatWebp>(format)) {
      const auto file = host->file(sticker_->sticker, true, owner_);
      if (isOnDisk(file.get())) {
        const QImage image = host->picture(QString::fromStdString(file->local->path), device);
        if (!image.isNull()) {
          drawFitted(p, image, box, ImageFit::Contain, true);
          drawn = true;
        }
      }
    } else if (is<td_api::StickerFormatTgs>(format)) {
      const auto file = host->file(sticker_->sticker, true, owner_);
      if (isOnDisk(file.get())) {
        LottiePlayer* player =
            host->lottie(owner_, QString::fromStdString(file->local->path), device, repeat_, animatedStickers(*host));
        if (!player->hasFailed() && !player->frame().isNull()) {
          drawFitted(p, player->frame(), box, ImageFit::Contain, true);
          drawn = true;
        }
      }
    }
  }
  // Reached by WEBM stickers, by files not yet on disk and by pictures or players with nothing to
  // show. A still thumbnail that exists but is not local yet leaves the box empty for this paint;
  // the outline is kept for stickers that have no still thumbnail.
  if (!drawn) {
    const auto thumb = stillThumbnail(*sticker_);
    if (thumb != nullptr && host != nullptr) {
      const auto file = host->file(thumb, true, owner_);
      const QImage image =
          isOnDisk(file.get()) ? host->picture(QString::fromStdString(file->local->path), device) : QImage();
      if (!image.isNull()) drawFitted(p, image, box, ImageFit::Contain, true);
    } else if (thumb == nullptr) {
      const QPainterPath outline = host != nullptr && sticker_->sticker != nullptr
                                       ? host->stickerOutline(static_cast<std::int32_t>(sticker_->sticker->id), owner_)
                                       : QPainterPath();
      paintStickerOutline(p, box, outline, QString::fromStdString(sticker_->emoji), theme);
    }
  }
  p.restore();
}

// Returns false only when the sticker is not tappable. Once it is, the result is true even if the
// account or the sheet service is absent and nothing opens.
bool StickerView::tap(QPointF, const QRectF&, MediaHost& host, QWidget* context) const {
  if (!tappable()) return false;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = host.container().read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("sticker set: no account: ") + e.what());
    return true;
  }
  const LinkServices services = linkServicesOf(context);
  if (services.showStickerSetSheet && account != nullptr) {
    spawn(services.showStickerSetSheet(context, std::move(account), sticker_->setId), "sticker set sheet");
  }
  return true;
}

AnimatedEmojiView::AnimatedEmojiView(std::shared_ptr<const td_api::Message> message,
                                     std::shared_ptr<const td_api::Sticker> sticker)
    : message_(std::move(message)),
      sticker_(message_ != nullptr ? message_->id : 0, std::move(sticker), kSide, true, false) {
  size_ = sticker_.size();
}

void AnimatedEmojiView::paint(QPainter& p, const QRectF& box, MediaHost* host, const Theme& theme) const {
  sticker_.paint(p, box, host, theme);
}

// The inner sticker's tap is not used, since it was built as not tappable. The result is true
// before the effect is known, because the request and download go on in the spawned coroutine.
bool AnimatedEmojiView::tap(QPointF, const QRectF&, MediaHost& host, QWidget* context) const {
  if (message_ == nullptr) return false;
  std::shared_ptr<TelegramAccount> account;
  try {
    account = host.container().read(accountProvider);
  } catch (const std::exception& e) {
    debugLog(std::string("emoji effect: no account: ") + e.what());
    return true;
  }
  if (account == nullptr) return true;
  spawn(playEffect(QPointer<QWidget>(context), QPointer<MediaHost>(&host), std::move(account), message_),
        "emoji effect");
  return true;
}

}  // namespace norvel
