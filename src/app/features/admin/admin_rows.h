#pragma once

#include "app/widgets/avatar.h"
#include "app/widgets/icons.h"
#include "app/widgets/painted_delegate.h"

#include <QAbstractListModel>
#include <QListView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace norvel {

class AvatarPictures;
class TelegramAccount;

// A failure in place of what could not be read: its text in the error colour (plain text) and a
// "retry" text button under it (object name "retry") that runs `onRetry`. Hidden at first.
struct RetryBox {
  QWidget* box = nullptr;
  QLabel* text = nullptr;
  void show(const QString& failure) const;
};
RetryBox makeRetryBox(const QWidget* context, const QString& objectName, Qt::Alignment alignment,
                      std::function<void()> onRetry);

// A small icon button at the end of a painted row: its glyph of the icon font, its tooltip
// and whether it is drawn in the primary colour.
struct RowButton {
  Icon glyph;
  QString tooltip;
  bool primary = false;
};

// One row of the administration lists (links, join requests, welcome messages, the people of
// a link): an avatar or a round glyph, a title and a subtitle of up to `subtitleLines` lines,
// and icon buttons at the end. A header row is a section title in the primary colour with an
// optional text action at its end.
struct AdminRow {
  std::int64_t id = 0;
  bool header = false;
  std::optional<Avatar::Data> avatar;
  std::optional<Icon> glyph;  // in a round tile when there is no avatar
  QString title;
  int titleLines = 1;
  QString subtitle;
  int subtitleLines = 1;
  bool error = false;              // the title and glyph in the error colour
  bool glyphError = false;         // the glyph alone
  QString action;                  // a header's text action
  std::vector<RowButton> buttons;  // from the row's end inwards
};

// The rows shown, replaced whole on each load. UI thread only.
class AdminRowModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  void reset(std::vector<AdminRow> rows);
  const AdminRow& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  int count() const { return static_cast<int>(rows_.size()); }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<AdminRow> rows_;
};

// A list of AdminRows: painted rows, a tap on a row or on one of its buttons (or a header's
// action) reported with the row; the tooltip of a button under the pointer.
class AdminRowList final : public QListView {
 public:
  // `account` paints the avatars' photos; it may be null (initials only).
  AdminRowList(std::shared_ptr<TelegramAccount> account, QWidget* parent = nullptr);

  AdminRowModel* rows() const { return model_; }
  // Runs on a tap: the row and the button tapped (-1 for the row itself, -2 for a header's action).
  void setOnTap(std::function<void(const AdminRow& row, int button)> onTap) { onTap_ = std::move(onTap); }
  // Taps row `row` (and `button` of it), as a click there would.
  void tap(int row, int button = -1);
  // Where button `button` of the row at `rect` is drawn; -2: the header's action.
  static QRectF buttonRect(const QRectF& rect, int button);
  static QRectF actionRect(const QRectF& rect, const QString& action, const QFont& font);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  int buttonAt(const QModelIndex& index, QPoint at) const;

  AdminRowModel* model_;
  std::function<void(const AdminRow&, int)> onTap_;
};

}  // namespace norvel
