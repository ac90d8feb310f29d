#pragma once

#include "app/widgets/avatar.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAbstractItemView;
class QAbstractScrollArea;
class QPainter;

namespace norvel {

class AvatarPictures;
class TelegramAccount;

// What the painted lists of single messages (the search results, the scheduled and the marked
// messages of a chat) share: their avatars as UserAvatar and ChatAvatar show them, the thin
// busy bar under a search field and the pull-to-refresh control over a list.

// The avatar of a message sender: a user's (their colours, photo and online dot), a chat's as
// chatAvatarData gives it; an empty box for an unknown sender.
Avatar::Data senderAvatarData(const TelegramAccount& account, const td_api::MessageSender* sender, double size,
                              const QWidget* context);
// The avatar of a chat: Saved Messages as a bookmark, a person's colours those of their user
// id, the online dot for the user of a private chat who is online and no bot; an empty box for
// a chat the account does not hold.
Avatar::Data chatAvatarData(const TelegramAccount& account, std::int64_t chatId, double size, const QWidget* context);

// Paints avatars into the rows of one list view: the photo once it is on disk (decoded off the
// UI thread), else its minithumbnail, else the initials on the seed's gradient, and the online
// dot ringed in the page colour. Repaints the view when a picture is ready. Owned by the
// delegate that paints with it; UI thread.
class RowAvatarPainter final : public QObject {
 public:
  RowAvatarPainter(QAbstractItemView* view, std::shared_ptr<TelegramAccount> account, QObject* parent);

  void paint(QPainter& painter, const QRectF& box, const Avatar::Data& data, const UiTheme& theme,
             const QWidget* widget) const;

 private:
  QPixmap pictureOf(const Avatar::Data& data, double dpr) const;

  std::shared_ptr<TelegramAccount> account_;
  AvatarPictures* pictures_;
};

// A thin bar (kHeight) that runs a band of the primary colour across itself while busy and
// keeps its height, painted empty, while idle, so the page under it does not jump. UI thread.
class BusyBar final : public QWidget {
 public:
  static constexpr int kHeight = 2;
  explicit BusyBar(QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool busy() const { return busy_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int phase_ = 0;
  bool busy_ = false;
};

// Pull-to-refresh over a scrolled list: a pull past the top (the wheel turned up, or a drag
// down, while the list is at its top) shows a circle that fills as the pull grows; past
// kThreshold it calls `onRefresh` and turns until finished() is called. Sits over the list's
// viewport as its child; a list that is not at its top is not pulled. UI thread.
class PullRefresh final : public QWidget {
 public:
  static constexpr int kThreshold = 72;  // logical pixels of pull that start a refresh
  static constexpr int kSize = 36;
  static constexpr double kStroke = 2.5;

  PullRefresh(QAbstractScrollArea* list, std::function<void()> onRefresh);

  bool refreshing() const { return refreshing_; }
  // Starts a refresh as a full pull does (tests; the keyboard).
  void trigger();
  // The refresh ended: the circle goes away.
  void finished();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool atTop() const;
  void pull(double by);
  void release();
  void place();

  QPointer<QAbstractScrollArea> list_;
  std::function<void()> onRefresh_;
  QTimer turning_;
  QTimer settle_;
  double pulled_ = 0;
  double dragFrom_ = -1;
  int angle_ = 0;
  bool refreshing_ = false;
};

}  // namespace norvel
