#pragma once

#include "app/core/ids.h"
#include "app/widgets/avatar.h"
#include "app/widgets/list_model_base.h"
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
class QLabel;
class QAbstractScrollArea;
class QListView;
class QPainter;

namespace norvel {

class AvatarPictures;
class TelegramAccount;

// What the painted lists of single messages (the search results, the scheduled and the marked
// messages of a chat) share: their models and look, their avatars as UserAvatar and ChatAvatar
// show them, the thin busy bar under a search field and the pull-to-refresh control over a list.

// A list of rows set whole (RowListModel::apply); a delegate reads the row an index shows.
template <ListRow Row>
class PlainRowsModel final : public RowListModel<Row> {
 public:
  static constexpr int RowRole = Qt::UserRole + 1;
  using RowListModel<Row>::RowListModel;
  void setRows(std::vector<Row> rows) { this->apply(std::move(rows)); }
  // The row `index` shows, valid until the next setRows; null for an index of no row.
  static const Row* shownAt(const QModelIndex& index) {
    return static_cast<const Row*>(index.data(RowRole).template value<const void*>());
  }

 protected:
  void rebuild() override {}
  QVariant rowData(const Row& row, int role) const override {
    return role == RowRole ? QVariant::fromValue(static_cast<const void*>(&row)) : QVariant();
  }
};

// One message of a list, keyed by its id (unique within one chat's list).
struct FoundMessageRow {
  std::int64_t id = 0;
  std::shared_ptr<const td_api::Message> message;
  bool operator==(const FoundMessageRow&) const = default;
};
using FoundMessagesModel = PlainRowsModel<FoundMessageRow>;
// The row id of a message in a list that mixes chats: message ids repeat across chats.
std::int64_t chatMessageRowId(ChatId chatId, MessageId messageId);
// The message a row of a FoundMessagesModel shows, or null.
const td_api::Message* foundMessageAt(const QModelIndex& index);

// The look the lists share: no frame, pixel scrolling, no horizontal bar, no selection, the
// pointer tracked for the hover, the page showing through.
void setUpMessageList(QListView* list);
// The centred text a page shows in place of its list (an error, "nothing found"): word-wrapped,
// its lines centred, in the hint colour, `margin` around it.
QLabel* newBodyMessage(QWidget* parent, const QString& objectName, int margin);

// The avatar of a message sender with its online dot: UserAvatar's for a user, ChatAvatar's for
// a chat, from the account's caches; an empty box for a sender it does not hold.
Avatar::Data senderAvatarData(const TelegramAccount& account, const td_api::MessageSender* sender, double size,
                              const QWidget* context);

// Paints avatars into the rows of one list view: the photo once it is on disk (decoded off the
// UI thread), else its minithumbnail, else the initials on the seed's gradient, and the online
// dot ringed in the page colour. Repaints the view when a picture is ready. Owned by the
// delegate that paints with it; UI thread.
class RowAvatarPainter final : public QObject {
 public:
  RowAvatarPainter(QAbstractItemView* view, std::shared_ptr<TelegramAccount> account, QObject* parent);

  void paint(QPainter& painter, const QRectF& box, const Avatar::Data& data, const Theme& theme,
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
