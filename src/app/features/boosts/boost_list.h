#pragma once

#include "app/features/chat/found_message_rows.h"
#include "app/widgets/painted_delegate.h"

#include <QListView>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace norvel {

class ProviderContainer;
class TelegramAccount;

// One boost of a chat as its row shows it. Boost ids are texts that may repeat, so a row is
// keyed by its place in the list.
struct BoostRow {
  std::int64_t id = 0;
  std::int64_t userId = 0;  // whose avatar leads the row; 0 for the round gift
  QString title;
  QString subtitle;
  QString trailing;  // "×n" for a boost counted more than once, else empty
  bool operator==(const BoostRow&) const = default;
};
using BoostListModel = PlainRowsModel<BoostRow>;

// A boost row: the user's avatar (kAvatar; the photo once on disk, downloaded once when it is
// not, else the initials) or a round gift in the accent colour, the title on one line, the
// subtitle under it in the hint colour and the trailing text at the end, laid out as a
// SettingsRow with a leading view. Users are read from the account's cache at paint time. Owned
// by its view; UI thread.
class BoostRowDelegate final : public PaintedDelegate {
 public:
  static constexpr int kAvatar = 40;

  BoostRowDelegate(QAbstractItemView* view, std::shared_ptr<TelegramAccount> account);

  // The height every row has under `theme`.
  static int rowHeight(const Theme& theme);

 protected:
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override;
  QSize measureRow(const QStyleOptionViewItem& option, const QModelIndex& index, int width,
                   const Theme& theme) const override;

 private:
  void requestPhoto(const Avatar::Data& avatar) const;

  QPointer<QAbstractItemView> view_;
  std::shared_ptr<TelegramAccount> account_;
  RowAvatarPainter* avatars_;
  mutable std::unordered_set<std::int32_t> downloads_;
};

// The boosts of a chat inside a scrolling page: painted rows of one height, no scrolling of its
// own (it is as tall as its rows and the page scrolls it; the wheel goes to the page), no
// selection and no focus. setRows replaces the rows in place. UI thread only.
class BoostList final : public QListView {
 public:
  BoostList(ProviderContainer& container, std::shared_ptr<TelegramAccount> account, QWidget* parent = nullptr);

  BoostListModel* rows() const { return model_; }
  void setRows(std::vector<BoostRow> rows);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  BoostListModel* model_;
  BoostRowDelegate* delegate_;
};

}  // namespace norvel
