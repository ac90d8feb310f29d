/*
 * Paints the chat and folder rows of the folder pages and turns mouse input on them into reports
 * for the owning page. The models hand out a row's title, id and glyph or check state by role, and
 * the delegates draw from those. One set of rectangle functions places the buttons of an order row
 * for both painting and hit testing. A drop goes from the view through moveRows to the owner,
 * which answers with setRows; until then the old order stays. The check list keeps its checked ids
 * itself, and the sheet around it hands them back when it closes.
 */
#include "app/features/folders/folder_lists.h"

#include "app/core/async/debug_log.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/chat/message_glyphs.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/icons.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/painted_delegate.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr Icon kDragHandle = Icon::DragHandle;
constexpr Icon kShare = Icon::Share;
constexpr Icon kDelete = Icon::Delete;
constexpr Icon kCheck = Icon::Check;
constexpr Icon kRemove = Icon::Close;
constexpr double kAvatar = 40;
constexpr double kInset = 16;
constexpr int kListRowHeight = 56;

// Settings both lists start from. Uniform sizes let the view measure one row for all of them, and
// mouse tracking brings hover without a pressed button. Nothing fills the background here, because
// each list paints its own colour in paintEvent. OrderList replaces the selection mode afterwards
// for the kinds that drag.
void setUpList(QListView* list) {
  list->setUniformItemSizes(true);
  list->setFrameShape(QFrame::NoFrame);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setMouseTracking(true);
  list->setAutoFillBackground(false);
  list->viewport()->setAutoFillBackground(false);
  list->viewport()->setCursor(Qt::PointingHandCursor);
}

// The title is cut with the metrics of the same font it is drawn in, so the ellipsis falls inside
// the box.
void drawTitle(QPainter& p, const QRectF& box, const QString& title, const Theme& theme) {
  const QFont font = theme.font(16);
  p.setFont(font);
  p.setPen(theme.text);
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(title, Qt::ElideRight, box.width()));
}

// The leading avatar of chat `id`, or nothing while the chat is not cached.
void drawAvatar(QPainter& p, const PaintedAvatars& avatars, const QRectF& box, std::int64_t id,
                const std::shared_ptr<TelegramAccount>& account, const Theme& theme, const QWidget* context) {
  if (!account) return;
  const auto chat = account->chats.value(id);
  if (chat) avatars.paintChat(p, box, *chat, account, theme, context, true, theme.raised);
}

}  // namespace

// Call it before the base paintEvent. The painter ends on return, which matters because Qt allows
// only one active painter on a widget at a time and the view opens its own for the rows.
void paintListBackground(QListView* list, const QColor& colour) {
  QPainter p(list->viewport());
  p.fillRect(list->viewport()->rect(), colour);
}

QString listedChatTitle(const TelegramAccount& account, std::int64_t id, const Strings& strings) {
  const auto chat = account.chats.value(id);
  if (!chat) return QString::number(id);
  return chatTitle(*chat, TelegramAccountLookup(account), strings);
}

// ---- the order list --------------------------------------------------------------------------

OrderModel::OrderModel(OnMove onMove, QObject* parent) : QAbstractListModel(parent), onMove_(std::move(onMove)) {}

// Equal rows return early, compared by id, title and glyph. Owners can therefore call this on
// every refresh without a model reset, which would drop the view's selection.
void OrderModel::setRows(std::vector<OrderRow> rows) {
  if (rows == rows_) return;
  // Few rows, changed as a whole when TDLib reports a new order.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// The model is flat: only the invisible root has rows.
int OrderModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant OrderModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const OrderRow& row = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return row.title;
  if (role == Qt::UserRole) return QVariant::fromValue<qint64>(row.id);
  // An invalid variant means the row has no glyph, and the delegate then paints the avatar of the
  // chat with the row's id.
  if (role == Qt::UserRole + 1) return row.glyph ? QVariant::fromValue<int>(static_cast<int>(*row.glyph)) : QVariant();
  return {};
}

Qt::ItemFlags OrderModel::flags(const QModelIndex& index) const {
  // Rows are dropped between rows, never onto one another.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// `destinationChild` is the gap the row is dropped into, counted while the row is still in its old
// place. It may equal the row count, which is the gap after the last row. The gaps directly above
// and below the row leave it where it is.
bool OrderModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                          const QModelIndex& destinationParent, int destinationChild) {
  const int rows = rowCount();
  if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 || sourceRow >= rows ||
      destinationChild < 0 || destinationChild > rows) {
    return false;
  }
  // Taken as done either way, so the view does not fall back to copying the row's data.
  if (destinationChild == sourceRow || destinationChild == sourceRow + 1) return true;
  // Moving down, the row's own removal shifts the target up by one. With four rows, row 1 dropped
  // into gap 3 gets `to` = 2, while row 3 dropped into gap 1 keeps `to` = 1.
  const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
  // rows_ is left alone, so the view shows the old order until the owner calls setRows.
  if (onMove_) catchAll("row moved", [&] { onMove_(sourceRow, to); });
  return true;
}

namespace {

// The painting both lists share: rows of one height as wide as the view, the background of a
// hover, and avatars that repaint the view once decoded. A subclass paints the row's content.
class RowDelegate : public PaintedDelegate {
 public:
  RowDelegate(QListView* list, std::shared_ptr<TelegramAccount> account)
      : PaintedDelegate(list),
        list_(list),
        account_(std::move(account)),
        avatars_(new PaintedAvatars([list] { list->viewport()->update(); }, this)) {}

 protected:
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex&, int width, const Theme&) const override {
    return {width, kListRowHeight};
  }
  // Subclasses cannot override this: it sets up the painter, paints the background and leaves only
  // paintContent to them. The save and restore around it keep their pens and brushes out of the
  // next row.
  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const final {
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The row reaches the right edge of the viewport whatever width the item was laid out with.
    // OrderList::rowRect widens rows in the same way, so clicks land on what is painted here.
    const QRectF r(option.rect.left(), option.rect.top(), list_->viewport()->width() - option.rect.left(),
                   option.rect.height());
    QStyleOptionViewItem whole(option);
    whole.rect = r.toRect();
    // A row is selected only to be dragged; it is not marked for it.
    whole.state &= ~QStyle::State_Selected;
    paintRowBackground(&p, whole, theme);
    paintContent(p, r, index, theme);
    p.restore();
  }
  // Called with antialiasing on and the background already painted; `r` is the full row in
  // viewport coordinates.
  virtual void paintContent(QPainter& p, const QRectF& r, const QModelIndex& index, const Theme& theme) const = 0;
  void avatar(QPainter& p, const QRectF& box, std::int64_t id, const Theme& theme) const {
    drawAvatar(p, *avatars_, box, id, account_, theme, list_);
  }

 private:
  QListView* list_;
  std::shared_ptr<TelegramAccount> account_;
  PaintedAvatars* avatars_;
};

// The delegate measures rows with one constant, while the lists and the sheet compute heights with
// the public ones. If they drifted apart, an OrderList, which takes its height from its row count
// and has no scroll bar, would cut rows off or leave a gap.
static_assert(kListRowHeight == OrderList::kRowHeight && kListRowHeight == ChatCheckList::kRowHeight);

}  // namespace

// Paints an order row from both ends towards the middle: the glyph or avatar on the left, the
// handle and buttons on the right, and the title in what remains.
class OrderList::Delegate final : public RowDelegate {
 public:
  Delegate(OrderList* list, std::shared_ptr<TelegramAccount> account, Kind kind)
      : RowDelegate(list, std::move(account)), kind_(kind) {}

 protected:
  void paintContent(QPainter& p, const QRectF& r, const QModelIndex& index, const Theme& theme) const override {
    const QVariant glyph = index.data(Qt::UserRole + 1);
    // A glyph takes 24 pixels and an avatar 40, so the title starts 56 or 72 pixels from the row's
    // left edge: 16 + 24 + 16 or 16 + 40 + 16.
    QRectF lead(r.left() + kInset, r.center().y() - 12, 24, 24);
    if (glyph.isValid()) {
      paintGlyph(p, static_cast<Icon>(glyph.toInt()), lead, theme.hint);
    } else {
      lead = QRectF(r.left() + kInset, r.center().y() - kAvatar / 2, kAvatar, kAvatar);
      avatar(p, lead, index.data(Qt::UserRole).toLongLong(), theme);
    }
    const QRectF handle = handleRect(r);
    // Where the title must stop: 8 before the handle or, with folder buttons, 4 before the share
    // button.
    double end = handle.left() - 8;
    // The remove glyph takes the place of the drag handle, as removable rows are not dragged.
    paintGlyph(p, kind_ == Kind::Removable ? kRemove : kDragHandle, handle, theme.hint);
    if (kind_ == Kind::Folders) {
      // The button is 40 wide for the finger; 8 off each side leaves a 24 pixel glyph.
      paintGlyph(p, kShare, shareRect(r).adjusted(8, 8, -8, -8), theme.scheme.primary);
      paintGlyph(p, kDelete, deleteRect(r).adjusted(8, 8, -8, -8), theme.error);
      end = shareRect(r).left() - 4;
    }
    const double left = lead.right() + kInset;
    // A row too narrow for its buttons gives the title zero width, never a negative one.
    drawTitle(p, QRectF(left, r.top(), std::max(0.0, end - left), r.height()), index.data(Qt::DisplayRole).toString(),
              theme);
  }

 private:
  Kind kind_;
};

OrderList::OrderList(std::shared_ptr<TelegramAccount> account, Kind kind, OrderModel::OnMove onMove, QWidget* parent)
    : QListView(parent), model_(new OrderModel(std::move(onMove), this)), kind_(kind) {
  setUpList(this);
  setModel(model_);
  setItemDelegate(new Delegate(this, std::move(account), kind));
  // Removable lists keep the NoSelection mode of setUpList and get no drag and drop.
  if (kind_ != Kind::Removable) {
    // The view drags the selected row: a press selects the one under it.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setMovement(QListView::Snap);
  }
  // The list grows with its rows instead of scrolling, and has no height until setRows gives it
  // some.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(0);
}

// The model goes first, because sizeHint counts the model's rows: three rows make 168 pixels.
void OrderList::setRows(std::vector<OrderRow> rows) {
  model_->setRows(std::move(rows));
  setFixedHeight(sizeHint().height());
}

void OrderList::setTooltips(QString share, QString remove) {
  shareTip_ = std::move(share);
  deleteTip_ = std::move(remove);
}

QSize OrderList::sizeHint() const { return {QListView::sizeHint().width(), model_->rowCount() * kRowHeight}; }

// These three build on one another from the right edge. In a row 400 wide and 56 high the handle
// spans x 360 to 384, the delete button 312 to 352 and the share button 272 to 312. Moving the
// handle moves both buttons.
QRectF OrderList::handleRect(const QRectF& row) { return {row.right() - kInset - 24, row.center().y() - 12, 24, 24}; }
QRectF OrderList::deleteRect(const QRectF& row) {
  return {handleRect(row).left() - 8 - 40, row.center().y() - 20, 40, 40};
}
QRectF OrderList::shareRect(const QRectF& row) { return deleteRect(row).translated(-40, 0); }

// visualRect can be narrower than the viewport, so the width is taken from the viewport to match
// paintRow.
QRect OrderList::rowRect(const QModelIndex& index) const {
  const QRect shown = visualRect(index);
  return {shown.left(), shown.top(), viewport()->width() - shown.left(), shown.height()};
}

void OrderList::paintEvent(QPaintEvent* event) {
  paintListBackground(this, groupCardColor(this));
  QListView::paintEvent(event);
}

void ChatCheckList::paintEvent(QPaintEvent* event) {
  paintListBackground(this, themeOf(this).raised);
  QListView::paintEvent(event);
}

// Also answers Row for a point below the last row, so a caller that needs a real row must check
// indexAt itself, as mouseReleaseEvent does. In a Folders list the drag handle counts as Row too.
OrderList::Part OrderList::partAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid() || kind_ == Kind::Pinned) return Part::Row;
  const QRectF row = rowRect(index);
  // Grows the 24 pixel glyph to a 40 pixel target.
  if (kind_ == Kind::Removable) return handleRect(row).adjusted(-8, -8, 8, 8).contains(pos) ? Part::Delete : Part::Row;
  // Share and delete touch, and QRectF::contains includes the edges, so a point on the common edge
  // goes to share, which is tested first.
  if (shareRect(row).contains(pos)) return Part::Share;
  if (deleteRect(row).contains(pos)) return Part::Delete;
  return Part::Row;
}

void OrderList::click(std::int64_t id, Part part) {
  if (onClick_) catchAll("folder row", [&] { onClick_(id, part); });
}

void OrderList::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  // A press that became a drag ends in the drop, not here.
  const bool tap = event->button() == Qt::LeftButton && index.isValid() && state() != DraggingState;
  // The base handler resets the view's state, so the drag test above has to come before it. The
  // click is reported last, once the view has finished with the event.
  QListView::mouseReleaseEvent(event);
  if (tap) click(index.data(Qt::UserRole).toLongLong(), partAt(pos));
}

// Shows the tip of the button under the pointer. Pinned rows have no buttons, and the rest of a
// row falls through to the view's own handling.
bool OrderList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip && kind_ != Kind::Pinned) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Part part = partAt(help->pos());
    if (part != Part::Row) {
      QToolTip::showText(help->globalPos(), plainToolTip(part == Part::Share ? shareTip_ : deleteTip_), viewport());
      return true;
    }
  }
  return QListView::viewportEvent(event);
}

// ---- the chat check list ---------------------------------------------------------------------

class ChatCheckList::Model final : public QAbstractListModel {
 public:
  // Holds no rows of its own but reads the list's ids and checks directly. The ids are fixed at
  // construction, so the model needs no reset.
  explicit Model(ChatCheckList* list) : QAbstractListModel(list), list_(list) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(list_->ids_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const std::int64_t id = list_->ids_[static_cast<std::size_t>(index.row())];
    if (role == Qt::UserRole) return QVariant::fromValue<qint64>(id);
    if (role == Qt::CheckStateRole) return list_->isChecked(id) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole)
      return list_->account_ ? listedChatTitle(*list_->account_, id, list_->strings_) : QString::number(id);
    return {};
  }
  // Makes the view repaint one row after toggle has changed its check.
  void changed(int row) { Q_EMIT dataChanged(index(row), index(row)); }

 private:
  ChatCheckList* list_;
};

// Paints a check row: avatar, title, and a 20 pixel box at the end. In a row 400 wide the box
// spans 364 to 384 and the title 68 to 352.
class ChatCheckList::Delegate final : public RowDelegate {
 public:
  using RowDelegate::RowDelegate;

 protected:
  void paintContent(QPainter& p, const QRectF& r, const QModelIndex& index, const Theme& theme) const override {
    const QRectF box(r.right() - kInset - 20, r.center().y() - 10, 20, 20);
    const QRectF face(r.left() + kInset, r.center().y() - kAvatar / 2, kAvatar, kAvatar);
    avatar(p, face, index.data(Qt::UserRole).toLongLong(), theme);
    if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.scheme.primary);
      p.drawRoundedRect(box, 4, 4);
      paintGlyph(p, kCheck, box.adjusted(2, 2, -2, -2), theme.scheme.onPrimary);
    } else {
      // A pen 2 wide straddles the line it draws. One pixel of inset keeps the outline inside the
      // same 20 pixel square the filled box covers.
      p.setPen(QPen(theme.hint, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    }
    const double left = face.right() + 12;
    drawTitle(p, QRectF(left, r.top(), std::max(0.0, box.left() - 12 - left), r.height()),
              index.data(Qt::DisplayRole).toString(), theme);
  }
};

ChatCheckList::ChatCheckList(std::shared_ptr<TelegramAccount> account, std::vector<std::int64_t> ids,
                             std::vector<std::int64_t> checked, Strings strings, QWidget* parent)
    : QListView(parent),
      account_(std::move(account)),
      ids_(std::move(ids)),
      checked_(std::move(checked)),
      strings_(std::move(strings)) {
  setObjectName(QStringLiteral("chat_checks"));
  setUpList(this);
  // Made in the body, once the members it reads are initialised.
  model_ = new Model(this);
  setModel(model_);
  // Takes the member, since the parameter `account` has already been moved from.
  setItemDelegate(new Delegate(this, account_));
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A click anywhere on the row toggles it, not just one on the box.
  connect(this, &QListView::clicked, this,
          [this](const QModelIndex& index) { toggle(index.data(Qt::UserRole).toLongLong()); });
}

bool ChatCheckList::isChecked(std::int64_t id) const {
  return std::find(checked_.begin(), checked_.end(), id) != checked_.end();
}

// Unchecking erases the id and checking appends it: with 5, 7 checked, toggling 5 twice gives 7,
// 5. An id that is not among the rows still changes the checked ids; there is just no row to
// repaint.
void ChatCheckList::toggle(std::int64_t id) {
  const auto at = std::find(checked_.begin(), checked_.end(), id);
  if (at != checked_.end()) {
    checked_.erase(at);
  } else {
    checked_.push_back(id);
  }
  const auto row = std::find(ids_.begin(), ids_.end(), id);
  if (row != ids_.end()) model_->changed(static_cast<int>(row - ids_.begin()));
}

ChatCheckSheet::ChatCheckSheet(const QString& objectName, ChatCheckList* list, const QString& buttonText,
                               double fraction, bool fixed)
    : list_(list), fraction_(fraction), fixed_(fixed) {
  setObjectName(objectName);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 12);
  column->setSpacing(8);
  // The sheet becomes the parent of the list the caller made, and so deletes it with itself.
  list_->setParent(this);
  column->addWidget(list_, 1);
  button_ = new QPushButton(buttonText, this);
  button_->setObjectName(QStringLiteral("confirm"));
  button_->setMinimumHeight(44);
  button_->setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, 0, 16, 0);
  row->addWidget(button_);
  column->addLayout(row);
  // The ids are copied at the moment of the click. Whoever reads the result must cast the std::any
  // to exactly std::vector<std::int64_t>.
  connect(button_, &QPushButton::clicked, this, [this] { Navigator::close(this, std::any(list_->checked())); });
}

QSize ChatCheckSheet::sizeHint() const {
  int width = 640;
  int most = 100000;
  // A sheet not yet placed in a window is its own window(), whose height says nothing about the
  // room available. The defaults of 640 wide and practically no height limit then stand.
  if (const QWidget* w = window(); w != nullptr && w != this && w->height() > 0) {
    width = std::min(width, w->width());
    most = static_cast<int>(w->height() * fraction_);
  }
  if (fixed_) return {width, most};
  // The sheet's drag handle sits above the content, inside the height asked for.
  const int needed = 28 + 8 + static_cast<int>(list_->ids().size()) * ChatCheckList::kRowHeight + 8 + 44 + 12;
  // Three rows need 28 + 8 + 168 + 8 + 44 + 12 = 268 pixels. Ten need 660, which a window 800 high
  // with a fraction of 0.5 cuts to 400, and the list scrolls. The constants repeat the
  // constructor's margins, spacing and button height, so change them together.
  return {width, std::min(needed, most)};
}

}  // namespace norvel
