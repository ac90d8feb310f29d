#pragma once

#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

class QPainter;
class QRectF;
class QWidget;

namespace norvel {

class AvatarPictures;
class TelegramAccount;

// Round avatars of chats and users painted into a list's rows, not one widget each: the photo
// once it is on disk (decoded off the UI thread), its minithumbnail until then, else the
// seed's gradient with the initials (a bookmark for saved messages); a small photo not on disk
// is downloaded once. The online dot at the bottom right for a person online who is no bot.
// `repaint` runs when a picture became ready. Owned by the view or delegate that paints; UI
// thread.
class PaintedAvatars final : public QObject {
 public:
  PaintedAvatars(std::function<void()> repaint, QObject* parent);
  ~PaintedAvatars() override;

  // `ring`: the colour the online dot is cut out of (the row's background).
  void paintChat(QPainter& p, const QRectF& box, const td_api::Chat& chat,
                 const std::shared_ptr<TelegramAccount>& account, const Theme& theme, const QWidget* context,
                 bool online, const QColor& ring) const;
  void paintUser(QPainter& p, const QRectF& box, std::int64_t userId, const std::shared_ptr<TelegramAccount>& account,
                 const Theme& theme, const QWidget* context, bool online, const QColor& ring) const;

 private:
  QPixmap pictureOf(std::int64_t seed, const std::shared_ptr<const td_api::File>& small,
                    const td_api::Minithumbnail* minithumbnail, const std::shared_ptr<TelegramAccount>& account,
                    int size, double dpr) const;
  void paintBase(QPainter& p, const QRectF& box, const QString& name, std::int64_t seed, bool bookmark,
                 const QPixmap& picture, const Theme& theme) const;
  void paintDot(QPainter& p, const QRectF& box, const Theme& theme, const QColor& ring) const;

  std::function<void()> repaint_;
  AvatarPictures* pictures_;
  mutable std::unordered_set<std::int64_t> downloads_;
};

}  // namespace norvel
