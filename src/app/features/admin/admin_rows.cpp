/*
 * Draws the rows of the administration lists and turns clicks on them into calls. Rows enter
 * through the model's reset(), the delegate measures and paints them, and a mouse release goes
 * through buttonAt() and tap() to the handler set on the list. The painter and the hit test take
 * their boxes from the same buttonRect() and actionRect(), so a change there moves the drawing and
 * the click target together. The retry box is a separate helper for pages whose content could not
 * be read.
 */
#include "app/features/admin/admin_rows.h"

#include "app/core/async/unhandled.h"
#include "app/features/chat/topic_screen_parts.h"
#include "app/widgets/avatar_pictures.h"
#include "app/widgets/label.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kInset = 16;
constexpr double kLeading = 42;
// 16 + 42 + 14 = 72 from the row's left edge. Rows with neither avatar nor glyph keep this indent
// too, so titles line up down the list.
constexpr double kTextLeft = kInset + kLeading + 14;
constexpr double kButton = 40;
constexpr int kHeaderHeight = 44;

// `text` laid out in at most `lines` lines of `width`, the last one cut with an ellipsis.
QStringList wrapped(const QString& text, const QFont& font, double width, int lines) {
  // No lines at all for an empty text or no width; callers that need room for a title anyway count
  // at least one.
  QStringList out;
  if (text.isEmpty() || width <= 0) return out;
  QTextLayout layout(text, font);
  layout.beginLayout();
  int start = 0;
  for (int i = 0; i < lines; ++i) {
    QTextLine line = layout.createLine();
    // The text ran out before the allowed number of lines, so the result may be shorter than
    // `lines`.
    if (!line.isValid()) break;
    line.setLineWidth(width);
    start = line.textStart();
    if (i == lines - 1) {
      // The last allowed line takes all the text left from its start, not just what the layout
      // fitted on it; otherwise there would be nothing to cut and no ellipsis to show that text is
      // missing.
      out.append(QFontMetricsF(font).elidedText(oneLine(text.mid(start)), Qt::ElideRight, width));
    } else {
      out.append(oneLine(text.mid(start, line.textLength())).trimmed());
    }
  }
  layout.endLayout();
  return out;
}

// What is left between the text indent and the buttons. A row 400 wide with one button has 400 -
// 16 - 40 - 72 = 272; a row too narrow gives 0, for which wrapped() returns no lines.
double textWidth(const QRectF& rect, const AdminRow& row) {
  return std::max(
      0.0, rect.right() - kInset - static_cast<double>(row.buttons.size()) * kButton - (rect.left() + kTextLeft));
}

class AdminRowDelegate final : public PaintedDelegate {
 public:
  AdminRowDelegate(QListView* view, AdminRowModel& model, std::shared_ptr<TelegramAccount> account)
      : PaintedDelegate(view), model_(model), account_(std::move(account)), pictures_(new AvatarPictures(128, this)) {
    // A picture that arrives late repaints the whole viewport, since the signal is not matched to
    // a row here.
    QObject::connect(pictures_, &AvatarPictures::ready, view, [view] { view->viewport()->update(); });
  }

 protected:
  std::uint64_t sizeKey(const QModelIndex& index) const override {
    // The rows are replaced whole: key each size by what it shows.
    if (index.row() >= model_.count()) return 0;
    const AdminRow& row = model_.at(index.row());
    // The shift keeps the two texts apart: without it a row with equal title and subtitle would
    // cancel to 0, and swapping them would not change the key.
    return qHash(row.title) ^ (qHash(row.subtitle) << 1) ^ static_cast<std::uint64_t>(row.header);
  }

  // Wraps with the same fonts and width rule as paintRow(), so the two must change together or
  // text would leave its row. One title and one subtitle line need 20 + 22 + 19 = 61 and are
  // raised to 64; a second subtitle line makes it 80.
  QSize measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                   const Theme& theme) const override {
    if (index.row() >= model_.count()) return {width, 0};
    const AdminRow& row = model_.at(index.row());
    if (row.header) return {width, kHeaderHeight};
    const QRectF rect(0, 0, width, 0);
    const double w = textWidth(rect, row);
    const int titleLines = std::max<qsizetype>(1, wrapped(row.title, theme.font(16), w, row.titleLines).size());
    const int subtitleLines = static_cast<int>(wrapped(row.subtitle, theme.font(14), w, row.subtitleLines).size());
    const double height = 20 + titleLines * 22 + subtitleLines * 19;
    return {width, static_cast<int>(std::max(64.0, std::ceil(height)))};
  }

  void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                const Theme& theme) const override {
    if (index.row() >= model_.count()) return;
    const AdminRow& row = model_.at(index.row());
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = option.rect;
    if (row.header) {
      const QFont font = theme.font(14, 600);
      p.setFont(font);
      p.setPen(theme.scheme.primary);
      double right = r.right() - kInset;
      if (!row.action.isEmpty()) {
        // The action is placed first because the title may only use what remains, ending 8 pixels
        // before it.
        const QRectF action = AdminRowList::actionRect(r, row.action, font);
        p.drawText(action, Qt::AlignCenter, row.action);
        right = action.left() - 8;
      }
      p.drawText(QRectF(r.left() + kInset, r.top(), right - r.left() - kInset, r.height()),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetricsF(font).elidedText(row.title, Qt::ElideRight, right - r.left() - kInset));
      // A header leaves early, so it has to undo the save() itself.
      p.restore();
      return;
    }
    paintRowBackground(&p, option, theme);
    const QColor ink = row.error ? theme.scheme.error : theme.scheme.onSurface;
    const QRectF leading(r.left() + kInset, r.center().y() - kLeading / 2, kLeading, kLeading);
    // Without an account an avatar can't be painted here; the row then falls back to its glyph, or
    // leaves the leading space empty.
    if (row.avatar && account_) {
      const double dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
      paintRowAvatar(p, leading, *row.avatar, *account_, *pictures_, theme, dpr);
    } else if (row.glyph.has_value()) {
      const QColor tone = row.error || row.glyphError ? theme.scheme.error : theme.scheme.primary;
      QColor fill = tone;
      fill.setAlphaF(0.14);
      p.setPen(Qt::NoPen);
      p.setBrush(fill);
      p.drawEllipse(leading);
      paintGlyph(p, *row.glyph, leading.adjusted(10, 10, -10, -10), tone);
    }
    const double w = textWidth(r, row);
    const QFont titleFont = theme.font(16);
    const QFont subtitleFont = theme.font(14);
    const QStringList title = wrapped(row.title, titleFont, w, row.titleLines);
    const QStringList subtitle = wrapped(row.subtitle, subtitleFont, w, row.subtitleLines);
    const double block = std::max<qsizetype>(1, title.size()) * 22 + subtitle.size() * 19;
    // The text block is centred in the row: in a row 64 high, one title and one subtitle line make
    // 41, so the title starts 11.5 below the top.
    double y = r.center().y() - block / 2;
    p.setFont(titleFont);
    p.setPen(ink);
    for (const QString& line : title) {
      p.drawText(QRectF(r.left() + kTextLeft, y, w, 22), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += 22;
    }
    p.setFont(subtitleFont);
    p.setPen(theme.hint);
    for (const QString& line : subtitle) {
      p.drawText(QRectF(r.left() + kTextLeft, y, w, 19), Qt::AlignLeft | Qt::AlignVCenter, line);
      y += 19;
    }
    for (std::size_t i = 0; i < row.buttons.size(); ++i) {
      // The glyph is inset by 9 on each side, 22 pixels in a box of 40, and the whole box takes
      // the click.
      const QRectF box = AdminRowList::buttonRect(r, static_cast<int>(i));
      paintGlyph(p, row.buttons[i].glyph, box.adjusted(9, 9, -9, -9),
                 row.buttons[i].primary ? theme.scheme.primary : theme.hint);
    }
    paintRowDivider(p, r, kTextLeft, theme);
    p.restore();
  }

 private:
  // Borrowed from the list, which makes both the model and this delegate.
  AdminRowModel& model_;
  std::shared_ptr<TelegramAccount> account_;
  AvatarPictures* pictures_;
};

}  // namespace

// The box is made without a parent: the caller must put it in a layout, which then owns it.
// `context` is only asked for the strings.
RetryBox makeRetryBox(const QWidget* context, const QString& objectName, Qt::Alignment alignment,
                      std::function<void()> onRetry) {
  RetryBox retry;
  retry.box = new QWidget;
  retry.box->setObjectName(objectName);
  auto* column = new QVBoxLayout(retry.box);
  column->setContentsMargins(16, 12, 16, 12);
  retry.text = new Label(retry.box);
  retry.text->setAlignment(alignment);
  retry.text->setWordWrap(true);
  // Failure texts are shown as they are, so characters that look like markup are not interpreted.
  retry.text->setTextFormat(Qt::PlainText);
  setInk(retry.text, Ink::Error);
  column->addWidget(retry.text);
  auto* button = new QPushButton(stringsOf(context).t(u"retry"), retry.box);
  button->setObjectName(QStringLiteral("retry"));
  setLook(button, Look::TextButton);
  QObject::connect(button, &QPushButton::clicked, retry.box,
                   [onRetry = std::move(onRetry)] { catchAll("retry", onRetry); });
  // Only the horizontal part is passed on; Qt::AlignCenter, for example, centres the button across
  // the column without a vertical alignment.
  column->addWidget(button, 0, alignment & Qt::AlignHorizontal_Mask);
  retry.box->setVisible(false);
  return retry;
}

void RetryBox::show(const QString& failure) const {
  text->setText(failure);
  box->setVisible(true);
}

// The begin and end calls must enclose the swap, as views drop their old indexes on them.
// References taken from at() before this are no longer valid afterwards.
void AdminRowModel::reset(std::vector<AdminRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int AdminRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant AdminRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  if (role == Qt::UserRole) return QVariant::fromValue<qint64>(at(index.row()).id);
  if (role == Qt::DisplayRole) return at(index.row()).title;
  return {};
}

AdminRowList::AdminRowList(std::shared_ptr<TelegramAccount> account, QWidget* parent)
    : QListView(parent), model_(new AdminRowModel(this)) {
  setModel(model_);
  // The model must exist by now, because the delegate keeps a reference to it.
  setItemDelegate(new AdminRowDelegate(this, *model_, std::move(account)));
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
}

// Button 0 is the outermost. In a row whose right edge is at 400 it spans 352 to 392 and button 1
// spans 312 to 352. The shift of 8 past the inset makes up for the glyph's own margin in its box.
QRectF AdminRowList::buttonRect(const QRectF& rect, int button) {
  const double right = rect.right() - kInset + 8;
  return QRectF(right - (button + 1) * kButton, rect.center().y() - kButton / 2, kButton, kButton);
}

// The width adds 8 on each side of the text and the box is moved out by 8, so the centred text
// ends right at the inset. The full row height can be clicked.
QRectF AdminRowList::actionRect(const QRectF& rect, const QString& action, const QFont& font) {
  const double width = QFontMetricsF(font).horizontalAdvance(action) + 16;
  return QRectF(rect.right() - kInset - width + 8, rect.top(), width, rect.height());
}

// Gives a button's index, -1 for the row itself, -2 for a header's action and -3 for the rest of a
// header, which does nothing. An invalid index also gives -1, so callers that act on -1 must check
// the index too.
int AdminRowList::buttonAt(const QModelIndex& index, QPoint at) const {
  if (!index.isValid() || index.row() >= model_->count()) return -1;
  const AdminRow& row = model_->at(index.row());
  const QRectF rect = visualRect(index);
  if (row.header) {
    if (row.action.isEmpty()) return -3;
    // Must be the font the header is painted with, as the action's box is measured from it.
    return actionRect(rect, row.action, themeOf(this).font(14, 600)).contains(at) ? -2 : -3;
  }
  for (std::size_t i = 0; i < row.buttons.size(); ++i) {
    if (buttonRect(rect, static_cast<int>(i)).contains(at)) return static_cast<int>(i);
  }
  return -1;
}

void AdminRowList::tap(int row, int button) {
  if (row < 0 || row >= model_->count() || !onTap_) return;
  // A copy, because the handler may reset the model, which would leave a reference to the row
  // dangling while it is still in use.
  const AdminRow tapped = model_->at(row);
  catchAll("admin row tap", [&] { onTap_(tapped, button); });
}

void AdminRowList::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  const int button = buttonAt(index, event->position().toPoint());
  if (!index.isValid() || button == -3) return;
  tap(index.row(), button);
}

// Tooltips are answered here since the buttons are only painted and have no widget to carry one.
// Returning true keeps the view's own tooltip handling out; a result of 0 or more already implies
// a valid row.
bool AdminRowList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const int button = buttonAt(index, help->pos());
    if (button >= 0) {
      QToolTip::showText(help->globalPos(), plainToolTip(model_->at(index.row()).buttons[static_cast<std::size_t>(button)].tooltip),
                         this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QListView::viewportEvent(event);
}

}  // namespace norvel
