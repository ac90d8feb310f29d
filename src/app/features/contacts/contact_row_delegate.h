#pragma once

#include "app/widgets/painted_delegate.h"

#include <QCache>
#include <QPixmap>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>

class QAbstractItemView;

namespace norvel {

class AvatarPictures;
class ProviderContainer;
class TelegramAccount;
struct ContactsEntry;

// Paints the entries of a ContactsModel that are no widgets: the order caption (the top slice
// of the card, in the primary colour), the "no contacts" line, the user rows (the card's middle
// slices, the last one with the bottom corners: the avatar with its online dot, the name cut
// with an ellipsis, the status in the primary colour while the user is online, a tick box in
// the choosing modes) and the space at the end. A header entry is as high as `headerHeight`
// says and paints nothing (its widget lies over it). Users are read from the account's cache at
// paint time. Avatars come from AvatarPictures (decoded off the UI thread; a photo not on disk
// is downloaded once). Owned by its view; UI thread.
class ContactRowDelegate final : public PaintedDelegate {
 public:
  static constexpr int kRowHeight = 62;
  static constexpr int kAvatarSize = 46;
  static constexpr int kSide = 12;  // the card's margin from the list's sides
  static constexpr int kCorner = 18;
  static constexpr int kCardGap = 6;  // above the caption and below the last row
  static constexpr int kCaptionHeight = 34;
  static constexpr int kEmptyHeight = 96;

  ContactRowDelegate(ProviderContainer& container, QObject* parent = nullptr);
  ~ContactRowDelegate() override;

  void setView(QAbstractItemView* view) { view_ = view; }
  void setCaption(const QString& caption) { caption_ = caption; }
  void setEmptyText(const QString& text) { empty_ = text; }
  void setTicks(bool ticks) { ticks_ = ticks; }
  void setFooterHeight(int height) { footer_ = height; }
  // The height of a header entry's widget at a width.
  void setHeaderHeight(std::function<int(int kind, int width)> height) { headerHeight_ = std::move(height); }
  // The tick box's rectangle in a row's rectangle.
  static QRectF tickRect(const QRect& row);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;
  std::uint64_t sizeKey(const QModelIndex& index) const override;

 private:
  void paintUser(QPainter& p, const QStyleOptionViewItem& option, const ContactsEntry& entry, TelegramAccount& account,
                 const Theme& theme) const;
  QPixmap avatarOf(const ContactsEntry& entry, TelegramAccount& account, int size, double dpr) const;
  void requestDownload(std::int32_t fileId, TelegramAccount& account) const;
  void repaintAll() const;

  ProviderContainer& container_;
  QPointer<QAbstractItemView> view_;
  AvatarPictures* pictures_;
  mutable QCache<QString, QPixmap> initials_;
  mutable std::unordered_set<std::int32_t> downloads_;
  QString caption_;
  QString empty_;
  bool ticks_ = false;
  int footer_ = 12;
  std::function<int(int, int)> headerHeight_;
};

}  // namespace norvel
