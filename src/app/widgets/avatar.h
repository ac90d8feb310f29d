#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <utility>

namespace norvel {

class TdImage;
class TelegramAccount;

// The seven two-colour vertical gradients of avatars without a photo (top, bottom).
std::pair<QColor, QColor> avatarGradient(int index);
// The gradient of a colour seed (a user or chat id): |seed| modulo 7, for every 64-bit seed.
int avatarPaletteIndex(std::int64_t seed);

enum class AvatarIcon { None, Bookmark };

// A circular picture of a person or chat: the seed's gradient with the name's initials (or an
// icon), the photo over it once it downloaded (its minithumbnail until then), and an online dot
// at the bottom right. Child of the view that shows it; UI thread only.
class Avatar final : public QWidget {
 public:
  struct Data {
    QString name;
    std::int64_t seed = 0;
    std::shared_ptr<const td_api::File> photo;                   // optional
    std::shared_ptr<const td_api::Minithumbnail> minithumbnail;  // optional
    double size = 40;
    bool online = false;
    AvatarIcon icon = AvatarIcon::None;
    bool empty = false;  // the chat or user is not known yet: an empty box
  };
  Avatar(ProviderContainer& container, Data data, QWidget* parent = nullptr);

  void setData(Data data);
  const Data& data() const { return data_; }
  TdImage* photoView() const;
  bool showsDot() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild(bool keepPhoto);

  ProviderContainer& container_;
  Data data_;
  QPointer<TdImage> photo_;
  QPointer<QWidget> dot_;
};

// Paints the gradient circle with the initials or icon of `data` into `box`.
void paintAvatarBase(QPainter& painter, const QRectF& box, const Avatar::Data& data, const QFont& base,
                     double textScale);
// The parts paintAvatarBase draws, for painters that keep them apart: the gradient circle of
// `seed`'s colours, and the font of the initials in a box `size` wide.
void paintAvatarDisc(QPainter& painter, const QRectF& box, std::int64_t seed);
QFont avatarInitialsFont(const QFont& base, double size, double textScale);

// What ChatAvatar shows for `chat` (null, or no account: an empty box) and UserAvatar for
// `user`; the online dot only when `onlineWanted`. For painted rows that draw avatars themselves.
Avatar::Data chatAvatarData(const TelegramAccount* account, const td_api::Chat* chat, double size, bool onlineWanted,
                            const QWidget* context);
Avatar::Data userAvatarData(const td_api::User* user, double size, bool onlineWanted, const QWidget* context);

// The avatar of a chat id, following the chat: saved messages show a bookmark; a person's colours
// are those of their user id; the online dot only for a private user who is online and no bot.
class ChatAvatar final : public QWidget {
 public:
  ChatAvatar(ProviderContainer& container, std::int64_t chatId, double size, bool onlineWanted,
             QWidget* parent = nullptr);
  Avatar* avatar() const { return avatar_; }
  QSize sizeHint() const override { return avatar_->sizeHint(); }

 private:
  Avatar* avatar_;
};

// The avatar of a user id, following the user.
class UserAvatar final : public QWidget {
 public:
  UserAvatar(ProviderContainer& container, std::int64_t userId, double size, bool onlineWanted,
             QWidget* parent = nullptr);
  Avatar* avatar() const { return avatar_; }
  QSize sizeHint() const override { return avatar_->sizeHint(); }

 private:
  Avatar* avatar_;
};

// Whether the user is online now (their online status has not expired), by the clock of the
// window `context` sits in; false outside a window.
bool userIsOnline(const td_api::User* user, const QWidget* context);

// What the headers of the signed-in user show: the first name, a blank and the last name,
// trimmed; and "+phone", with "  •  @username" after it when the user has an active username.
QString ownNameOf(const td_api::User& user);
QString contactLineOf(const td_api::User& user);

}  // namespace norvel
