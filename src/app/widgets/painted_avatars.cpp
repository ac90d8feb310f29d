/*
 * Paints avatars straight into a painter, choosing the best picture at hand on each paint. The two
 * public paint methods get a picture from pictureOf, then draw the base and, over it, the online
 * dot. Painting also starts the work: a photo not yet on disk begins its download from within the
 * paint. The end of that download and a picture becoming ready both call the repaint callback, so
 * a later paint can pick up the better picture.
 */
#include "app/widgets/painted_avatars.h"

#include "app/core/async/task_helpers.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/avatar_pictures.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace norvel {

namespace {

constexpr int kCacheSize = 160;

// The account is taken by value, so the coroutine keeps it alive across the wait. The owner is
// held weakly and checked afterwards: if it is gone by then, the callback does not run.
QCoro::Task<void> downloadThenRepaint(std::shared_ptr<TelegramAccount> account, std::int64_t fileId,
                                      QPointer<const PaintedAvatars> owner, std::function<void()> repaint) {
  auto download = account->downloadFile(fileIdOf(fileId), 1);
  co_await download;
  if (owner != nullptr && repaint) repaint();
}

}  // namespace

PaintedAvatars::PaintedAvatars(std::function<void()> repaint, QObject* parent)
    : QObject(parent), repaint_(std::move(repaint)), pictures_(new AvatarPictures(kCacheSize, this)) {
  QObject::connect(pictures_, &AvatarPictures::ready, this, [this](const QString&) {
    if (repaint_) repaint_();
  });
}

PaintedAvatars::~PaintedAvatars() = default;

// Tries the photo, then the minithumbnail; a null pixmap means neither gave a picture, and
// paintBase then draws from the name and seed.
QPixmap PaintedAvatars::pictureOf(std::int64_t seed, const std::shared_ptr<const td_api::File>& small,
                                  const td_api::Minithumbnail* minithumbnail,
                                  const std::shared_ptr<TelegramAccount>& account, int size, double dpr) const {
  std::shared_ptr<const td_api::File> file = small;
  if (file) {
    // The account's own entry for this file id wins over the one passed in, since its download
    // state picks the branch below.
    if (auto cached = account->files.value(file->id)) file = cached;
  }
  // Size and pixel ratio are part of the key, so a picture made for one size is not taken for
  // another: file 42 at size 40 and ratio 2 has the key "a:42:40:2".
  const QString scale = QStringLiteral(":%1:%2").arg(size).arg(dpr);
  if (isDownloaded(file.get())) {
    const QPixmap photo = pictures_->file(QStringLiteral("a:%1").arg(file->id) + scale,
                                          QString::fromStdString(file->local->path), size, dpr);
    // A null photo falls through to the minithumbnail, which stands in until `ready` brings a
    // repaint.
    if (!photo.isNull()) return photo;
  } else if (file && file->local && file->local->canBeDownloaded && downloads_.insert(file->id).second) {
    // The id stays in downloads_ for this object's lifetime, so later paints of the same file do
    // not start it again.
    spawnIgnoringFailure(guarded(account.get(), downloadThenRepaint(account, file->id, this, repaint_)));
  }
  if (minithumbnail == nullptr) return {};
  // The file id is in the key beside the seed, so a new photo for the same chat or user does not
  // meet the old thumbnail's key.
  return pictures_->minithumbnail(QStringLiteral("m:%1:%2").arg(seed).arg(file ? file->id : 0) + scale,
                                  QByteArray::fromStdString(minithumbnail->data), size, dpr);
}

void PaintedAvatars::paintBase(QPainter& p, const QRectF& box, const QString& name, std::int64_t seed, bool bookmark,
                               const QPixmap& picture, const Theme& theme) const {
  if (!picture.isNull()) {
    // Drawn unscaled at the box's corner, as pictureOf was already asked for this width and pixel
    // ratio.
    p.drawPixmap(box.topLeft(), picture);
    return;
  }
  Avatar::Data data;
  data.name = name;
  data.seed = seed;
  data.size = box.width();
  if (bookmark) data.icon = AvatarIcon::Bookmark;
  paintAvatarBase(p, box, data, theme.font(theme.typography.bodyMedium), theme.textScale);
}

void PaintedAvatars::paintDot(QPainter& p, const QRectF& box, const Theme& theme, const QColor& ring) const {
  // About a quarter of the avatar, held between 8 and 14: a box 40 wide gives 10.8, one 24 wide
  // gives 6.48 and so 8.
  const double side = std::clamp(box.width() * 0.27, 8.0, 14.0);
  p.save();
  p.setPen(QPen(ring, 2));
  p.setBrush(chatColors(theme).online);
  p.drawEllipse(QRectF(box.right() - side, box.bottom() - side, side, side));
  p.restore();
}

void PaintedAvatars::paintChat(QPainter& p, const QRectF& box, const td_api::Chat& chat,
                               const std::shared_ptr<TelegramAccount>& account, const Theme& theme,
                               const QWidget* context, bool online, const QColor& ring) const {
  const double dpr = context != nullptr ? context->devicePixelRatioF() : 1.0;
  const auto person = account->privateUser(chat);
  const bool saved = account->isSavedMessages(chat);
  // Saved messages get no picture even when the chat has a photo, so that paintBase reaches the
  // bookmark.
  const QPixmap picture = saved || !chat.photo ? QPixmap()
                                               : pictureOf(chat.id, chat.photo->small, chat.photo->minithumbnail.get(),
                                                           account, static_cast<int>(box.width()), dpr);
  // With a private user the seed is that user's id, as in paintUser, so the same person has the
  // same seed in both.
  paintBase(p, box, QString::fromStdString(chat.title), person ? person->id : chat.id, saved, picture, theme);
  if (online && person && !saved && !isBot(*person) && userIsOnline(person.get(), context))
    paintDot(p, box, theme, ring);
}

// The account must not be null. An id it has no user for is fine: the row gets the drawn fallback
// and no dot.
void PaintedAvatars::paintUser(QPainter& p, const QRectF& box, std::int64_t userId,
                               const std::shared_ptr<TelegramAccount>& account, const Theme& theme,
                               const QWidget* context, bool online, const QColor& ring) const {
  const double dpr = context != nullptr ? context->devicePixelRatioF() : 1.0;
  const auto user = account->users.value(userId);
  const QPixmap picture = user && user->profilePhoto
                              ? pictureOf(userId, user->profilePhoto->small, user->profilePhoto->minithumbnail.get(),
                                          account, static_cast<int>(box.width()), dpr)
                              : QPixmap();
  paintBase(p, box, QString::fromStdString(account->userName(UserId(userId))), userId, false, picture, theme);
  if (online && user && !isBot(*user) && userIsOnline(user.get(), context)) paintDot(p, box, theme, ring);
}

}  // namespace norvel
