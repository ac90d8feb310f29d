#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;

#include "app/l10n/strings.h"
#include "app/widgets/icons.h"

namespace norvel {

class PaintedAvatars;
class TelegramAccount;

// The painted lists of the folder pages, never a widget per row.

// One row of a list the user puts in order: a chat (its avatar) or a folder (its glyph).
struct OrderRow {
  std::int64_t id = 0;
  QString title;
  std::optional<Icon> glyph;  // none: the avatar of chat `id`
  bool operator==(const OrderRow&) const = default;
};

// The rows of an OrderList. QListView's internal move of a dropped row lands in moveRows,
// which moves nothing itself: it reports (from, to), `to` being the index the row has after
// the move, and the owner sets the rows it then wants shown. UI thread.
class OrderModel final : public QAbstractListModel {
 public:
  using OnMove = std::function<void(int from, int to)>;
  explicit OrderModel(OnMove onMove, QObject* parent = nullptr);

  void setRows(std::vector<OrderRow> rows);
  const std::vector<OrderRow>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                int destinationChild) override;

 private:
  std::vector<OrderRow> rows_;
  OnMove onMove_;
};

// A list of OrderRows: the glyph in the hint colour or the chat's avatar, the title on one line
// cut with an ellipsis, and at the end what `kind` says: a share and a delete button and the
// drag handle (Folders), the drag handle (Pinned), or a remove button and no dragging
// (Removable). Rows are dragged by their handle or anywhere on the row. As high as its rows:
// it does not scroll by itself. A click on a row or one of its buttons is reported with the
// row's id (the remove button as Delete). UI thread.
// An OrderList lies on a settings card and takes its colour.
class OrderList final : public QListView {
 public:
  enum class Kind { Folders, Pinned, Removable };
  enum class Part { Row, Share, Delete };
  static constexpr int kRowHeight = 56;

  OrderList(std::shared_ptr<TelegramAccount> account, Kind kind, OrderModel::OnMove onMove, QWidget* parent = nullptr);

  OrderModel* orderModel() const { return model_; }
  void setRows(std::vector<OrderRow> rows);
  void setOnClick(std::function<void(std::int64_t id, Part part)> onClick) { onClick_ = std::move(onClick); }
  void setTooltips(QString share, QString remove);
  // The part of the row at `pos` (viewport coordinates) that a click there reaches.
  Part partAt(const QPoint& pos) const;
  // A click on `part` of the row of `id`, as a tap there does.
  void click(std::int64_t id, Part part);
  // The whole width of the row at `index` (the view's width, whatever width it was measured at).
  QRect rowRect(const QModelIndex& index) const;
  // The rectangles of the row's buttons and handle inside its rectangle.
  static QRectF handleRect(const QRectF& row);
  static QRectF deleteRect(const QRectF& row);
  static QRectF shareRect(const QRectF& row);

  QSize sizeHint() const override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class Delegate;
  OrderModel* model_;
  Kind kind_;
  QString shareTip_;
  QString deleteTip_;
  std::function<void(std::int64_t, Part)> onClick_;
};

// A check list of chats: each row the chat's avatar (with the online mark), its title (or the
// id in decimal while the chat is not cached) on one line cut with an ellipsis, and a check
// box. The checked ids keep the order they were checked in: the initial ones first, a chat
// checked again at the end. UI thread.
class ChatCheckList final : public QListView {
 public:
  static constexpr int kRowHeight = 56;

  ChatCheckList(std::shared_ptr<TelegramAccount> account, std::vector<std::int64_t> ids,
                std::vector<std::int64_t> checked, Strings strings, QWidget* parent = nullptr);

  const std::vector<std::int64_t>& ids() const { return ids_; }
  const std::vector<std::int64_t>& checked() const { return checked_; }
  bool isChecked(std::int64_t id) const;
  void toggle(std::int64_t id);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class Model;
  class Delegate;
  std::shared_ptr<TelegramAccount> account_;
  std::vector<std::int64_t> ids_;
  std::vector<std::int64_t> checked_;
  Strings strings_;
  Model* model_;
};

// A bottom sheet's content: a check list of chats and a button under it that closes the sheet
// with the checked ids (a std::vector<std::int64_t>). As high as its rows need but at most
// `fraction` of the window's height; with `fixed`, exactly that fraction. UI thread.
class ChatCheckSheet final : public QWidget {
 public:
  ChatCheckSheet(const QString& objectName, ChatCheckList* list, const QString& buttonText, double fraction,
                 bool fixed);
  ChatCheckList* list() const { return list_; }
  QPushButton* button() const { return button_; }
  QSize sizeHint() const override;

 private:
  ChatCheckList* list_;
  QPushButton* button_;
  double fraction_;
  bool fixed_;
};

// Fills the viewport of `list` with `colour` (the card's or sheet's it lies on), under its rows.
void paintListBackground(QListView* list, const QColor& colour);

// The title of chat `id` as lists show it: chatTitle of the cached chat, else the id in decimal.
QString listedChatTitle(const TelegramAccount& account, std::int64_t id, const Strings& strings);

}  // namespace norvel
