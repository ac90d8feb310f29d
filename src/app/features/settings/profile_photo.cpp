#include "app/features/settings/profile_photo.h"

#include "app/features/stickers/emoji_photo_sheet.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/avatar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "tdlib_ex/td_api.h"

#include <QImageReader>
#include <QPainter>
#include <QPointer>

namespace norvel {

namespace {

constexpr char16_t kCameraGlyph = 0xe412;

}  // namespace

CameraBadge::CameraBadge(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(kSide, kSide);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(stringsOf(parent).t(u"set_photo"));
}

void CameraBadge::paintEvent(QPaintEvent*) {
  const Theme& theme = themeOf(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(groupedBackground(this), 3));
  p.setBrush(theme.scheme.primary);
  p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
  p.setFont(iconFont(18));
  p.setPen(theme.scheme.onPrimary);
  p.drawText(rect(), Qt::AlignCenter, QString(QChar(kCameraGlyph)));
}

OwnAvatar::OwnAvatar(ProviderContainer& container, QWidget* parent) : QAbstractButton(parent), container_(container) {
  setObjectName(QStringLiteral("avatar"));
  setFixedSize(kSide, kSide);
  camera_ = new CameraBadge(this);
  camera_->setObjectName(QStringLiteral("camera"));
  // Two pixels past the circle's box: the ring meets the avatar's edge.
  camera_->move(kSide - CameraBadge::kSide + 2, kSide - CameraBadge::kSide + 2);
}

void OwnAvatar::showUser(std::int64_t userId) {
  if (userId == userId_) return;
  delete avatar_;
  avatar_ = new UserAvatar(container_, userId, kSide, false, this);
  avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
  avatar_->show();
  camera_->raise();
  userId_ = userId;
}

std::optional<QString> profilePhotoProblem(const QString& path) {
  QImageReader reader(path);
  reader.setAllocationLimit(kPhotoDecodeLimitMb);
  reader.setAutoTransform(true);
  // The format is told by the bytes, not the name: a renamed file is what it really is.
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  if (format != "jpeg" && format != "png" && format != "webp" && format != "bmp") {
    return QStringLiteral("profile_photo_unreadable");
  }
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return QStringLiteral("profile_photo_unreadable");
  constexpr qint64 kBytesPerPixel = 4;
  if (static_cast<qint64>(size.width()) * size.height() * kBytesPerPixel > qint64(kPhotoDecodeLimitMb) * 1024 * 1024) {
    return QStringLiteral("profile_photo_too_large");
  }
  // A header alone proves little: the whole picture must decode.
  if (reader.read().isNull()) return QStringLiteral("profile_photo_unreadable");
  return std::nullopt;
}

QCoro::Task<void> changeProfilePhoto(QWidget* context, ProviderContainer& container) {
  QPointer<QWidget> view(context);
  const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  auto picking = pickPhotoSource(context, account);
  const std::optional<QString> path = co_await picking;
  if (!path || !isStillShown(view)) co_return;
  if (const std::optional<QString> problem = profilePhotoProblem(*path)) {
    showToast(view, stringsOf(view).t(*problem));
    co_return;
  }
  auto photo = std::make_shared<const td_api::InputChatPhotoStatic>(
      std::make_shared<const td_api::InputFileLocal>(path->toStdString()));
  auto setting = guard(view, [&] { return account->send(td_api::SetProfilePhoto(photo, false)); });
  co_await setting;
}

}  // namespace norvel
