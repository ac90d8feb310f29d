#include "app/features/settings/profile_photo.h"

#include "app/features/stickers/emoji_photo_sheet.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/avatar.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QPainter>
#include <QPointer>

namespace norvel {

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
