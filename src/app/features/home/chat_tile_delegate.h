#pragma once

#include "app/widgets/painted_delegate.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCache>
#include <QPixmap>
#include <QPointer>

class QAbstractItemView;

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace norvel {

class AvatarPictures;
class ChatListModel;
class ProviderContainer;
class TelegramAccount;
struct ChatRow;

// Paints the rows of a ChatListModel, 66 px each: the avatar with its story ring, the kind
// icon, title, marks, tick and time on the top line, and the chat action, draft or last
// message with its counters below; the archive row as an archive circle with the first
// archived titles and the number of archived chats with unread messages. Everything is read
// from the account's caches and the theme at paint time, so only the visible rows cost
// anything. Avatar pictures are decoded off the UI thread (AvatarPictures) and kept in a cache
// of at most kAvatarCacheSize pictures: a row shows the minithumbnail or the initials until its
// photo is in, then repaints; a photo not yet on disk is downloaded once and the row repaints
// when it arrives. Owned by its view; UI thread.
class ChatTileDelegate final : public PaintedDelegate {
 public:
  static constexpr int kRowHeight = 66;
  static constexpr int kAvatarSize = 48;
  static constexpr int kAvatarCacheSize = 256;

  ChatTileDelegate(ProviderContainer& container, const ChatListModel* model, QObject* parent = nullptr);
  ~ChatTileDelegate() override;

  int cachedAvatars() const;
  const AvatarPictures& avatarPictures() const { return *pictures_; }
  // The view whose rows repaint when a photo arrives.
  void setView(QAbstractItemView* view) { view_ = view; }
  // Repaints the row of `chatId` when it is in sight.
  void repaintChat(std::int64_t chatId) const;

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const UiTheme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const UiTheme& theme) const override;

 private:
  void paintChat(QPainter& painter, const QStyleOptionViewItem& option, const ChatRow& row, TelegramAccount& account,
                 const UiTheme& theme) const;
  void paintArchive(QPainter& painter, const QStyleOptionViewItem& option, const ChatRow& row,
                    TelegramAccount& account, const UiTheme& theme) const;
  // The chat's round picture at `size`: its photo when on disk, else its minithumbnail, else
  // null (the caller paints the initials).
  QPixmap avatarOf(const td_api::Chat& chat, TelegramAccount& account, int size, double dpr) const;
  void requestDownload(std::int32_t fileId, std::int64_t chatId, TelegramAccount& account) const;
  // Repaints the row of the chat whose picture `key` came in.
  void pictureReady(const QString& key);

  ProviderContainer& container_;
  const ChatListModel* model_;
  QPointer<QAbstractItemView> view_;
  // Mutable: filled while painting, which Qt's interface makes const.
  AvatarPictures* pictures_;
  mutable std::unordered_map<QString, std::int64_t> waiting_;  // picture key -> chat
  mutable QCache<QString, QPixmap> thumbnails_;
  mutable std::unordered_set<std::int32_t> downloads_;
};

}  // namespace norvel
