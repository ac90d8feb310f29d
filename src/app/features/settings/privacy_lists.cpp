/*
 * Provides a scrolling page of mixed rows (actions, titles, hints, notes and people) whose
 * neighbours are painted as slices of rounded cards. A page hands its rows to showRows(), which
 * marks where cards begin and end and passes them to the model; the delegate then measures and
 * paints each row from that data. Measuring and painting repeat the same sums, so a change to a
 * height or gap has to be made in both. The page's state is just the current index of its stack:
 * loading, error, empty or list. Taps and button clicks come back through onTap and onButton.
 */
#include "app/features/settings/privacy_lists.h"

#include "app/core/async/unhandled.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/busy_spinner.h"
#include "app/widgets/card_painting.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/painted_avatars.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "tdlib_ex/td_api.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

constexpr double kCardMargin = 12;  // the card's margin from the list's sides
constexpr double kCorner = 18;
constexpr double kCardInset = 16;
constexpr double kAvatarGap = 14;
constexpr double kIconSide = 22;
constexpr int kActionHeight = 52;
constexpr double kTitlePoints = 14.5;
constexpr double kTimePoints = 12.5;
constexpr double kButtonPad = 10;
constexpr double kCheckSide = 20;
constexpr double kHintPoints = 13.5;
// Equal to kCardMargin + kCardInset (12 + 16), so hint text starts on the same vertical line as
// the content of the cards.
constexpr double kHintSide = 28;

using Row = PrivacyListRow;

// Hints and notes stand on the bare page; they end the card above them.
bool inCard(Row::Kind kind) {
  return kind == Row::Kind::Action || kind == Row::Kind::Title || kind == Row::Kind::Person;
}

QStringList linesOf(const Row& row) {
  // Splitting an empty string would give one empty line, and a row without details would be
  // measured a line too tall.
  if (row.lines.isEmpty()) return {};
  return row.lines.split(QLatin1Char('\n'));
}

QFont rowTitleFont(const Theme& theme, const Row& row) { return theme.font(15.5, row.semiBold ? 600 : 500); }
QFont lineFont(const Theme& theme) { return theme.font(13); }
QFont buttonFont(const Theme& theme) { return theme.font(13.5, 600); }

// A wrapped text's height at `width`.
double textHeight(const QFont& font, const QString& text, double width) {
  // The width is kept at 40 or more so that a view not yet laid out, with a zero or negative
  // width, still gives a usable height. The rectangle's height is only a generous limit for the
  // wrapping.
  return QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(40.0, width), 100000), Qt::TextWordWrap, text).height();
}

// A hint as GroupHint sets it: 13.5 pt, 28 from the page's sides, lines 1.35 apart. Lays the
// text out at `width` and, with a painter, draws it from `top`; returns its height.
double layHint(const Theme& theme, const QString& text, double width, QPainter* p = nullptr, double top = 0) {
  const QFont font = theme.font(kHintPoints);
  // Each line takes a fixed step and is centred in it. With a line spacing of 18 the step is 24.3,
  // so three lines return 72.9.
  const double step = QFontMetricsF(font).lineSpacing() * 1.35;
  QTextLayout layout(text, font);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(40.0, width - 2 * kHintSide));
    line.setPosition(QPointF(0, y + (step - line.height()) / 2));
    y += step;
  }
  layout.endLayout();
  if (p != nullptr) {
    p->setPen(theme.hint);
    layout.draw(p, QPointF(kHintSide, top));
  }
  return y;
}

// Gives the row behind an index, or null for an index of another model or one out of range, so
// callers can simply skip it. The pointer leads into the model and must not be kept past a change
// of its rows.
const Row* rowOf(const QModelIndex& index) {
  const auto* model = dynamic_cast<const PrivacyListModel*>(index.model());
  if (model == nullptr || index.row() < 0 || index.row() >= model->rowCount()) return nullptr;
  return &model->rowAt(index.row());
}

}  // namespace

// Serves the plain texts for display and accessibility. The delegate does not use these roles; it
// reads the whole row through rowOf().
QVariant PrivacyListModel::rowData(const PrivacyListRow& row, int role) const {
  if (role == Qt::DisplayRole) return row.text;
  if (role == Qt::AccessibleDescriptionRole) return row.lines;
  return {};
}

// ---- the delegate ---------------------------------------------------------------------------

PrivacyListDelegate::PrivacyListDelegate(ProviderContainer& container, QListView* view)
    : PaintedDelegate(view),
      container_(container),
      view_(view),
      avatars_(new PaintedAvatars(
          [this] {
            // An avatar may become available after its row was painted; repainting the viewport
            // lets it appear without touching the model.
            if (view_) view_->viewport()->update();
          },
          this)) {}

// Returns the full width and a height that includes the card's padding: 6 more at the top of a
// first row and 6 more at the bottom of a last one. An action row alone in its card is 52 + 6 + 6
// = 64 high, one in the middle of a card 52.
QSize PrivacyListDelegate::measureRow(const QStyleOptionViewItem&, const QModelIndex& index, int width,
                                      const Theme& theme) const {
  const Row* row = rowOf(index);
  if (row == nullptr) return {width, 0};
  const double inner = width - 2 * (kCardMargin + kCardInset);
  switch (row->kind) {
    case Row::Kind::Action:
      return {width, kActionHeight + (row->first ? 6 : 0) + (row->last ? 6 : 0)};
    case Row::Kind::Title: {
      const double h = textHeight(theme.font(kTitlePoints, 600), row->text, inner + 8);
      return {width, static_cast<int>(std::ceil(h)) + 16 + (row->first ? 6 : 0)};
    }
    case Row::Kind::Hint:
      // The 2 is the gap above the text that paintRow() also applies; the 10 leaves room below it.
      return {width, static_cast<int>(std::ceil(layHint(theme, row->text, width))) + 2 + 10};
    case Row::Kind::Note: {
      const double h = textHeight(theme.font(15), row->text, inner);
      return {width, static_cast<int>(std::ceil(h)) + 48};
    }
    case Row::Kind::Person: {
      // The height of the name and detail lines, as paintRow() computes it again to centre them.
      // With a name 19 high and two lines of 16 it is 19 + 2 * 17 + 2 = 55; beside an avatar of 40
      // the text decides, and the row gets 55 + 20 = 75 before card padding.
      const double block = QFontMetricsF(rowTitleFont(theme, *row)).height() +
                           static_cast<double>(linesOf(*row).size()) * (QFontMetricsF(lineFont(theme)).height() + 1) +
                           2;
      const int h = static_cast<int>(std::ceil(std::max<double>(row->avatarSize, block))) + 20;
      return {width, h + (row->first ? 6 : 0) + (row->last ? 6 : 0)};
    }
  }
  return {width, 0};
}

// The one source for the button's place, shared by painting, hit testing and buttonRect(), so the
// clickable area follows the drawn text. Rows without a button give an empty rectangle, which
// contains no point.
QRectF PrivacyListDelegate::buttonBox(const Row& row, const QRectF& rect, const Theme& theme) const {
  if (row.kind != Row::Kind::Person || row.end != Row::End::Button) return {};
  const double w = QFontMetricsF(buttonFont(theme)).horizontalAdvance(row.endText) + 2 * kButtonPad;
  const double top = rect.top() + (row.first ? 6 : 0);
  const double bottom = rect.bottom() - (row.last ? 6 : 0);
  const double h = 34;
  // Half of the padding reaches into the card's inset. In a row 400 wide the right edge is at 400
  // - 12 - 16 + 5 = 377; a text 60 wide makes the box 80 wide, from 297 to 377.
  const double right = rect.right() - kCardMargin - kCardInset + kButtonPad / 2;
  return QRectF(right - w, (top + bottom - h) / 2.0, w, h);
}

QRect PrivacyListDelegate::buttonRect(const QModelIndex& index) const {
  const Row* row = rowOf(index);
  if (row == nullptr || view_ == nullptr) return {};
  return buttonBox(*row, QRectF(view_->visualRect(index)), themeOf(view_)).toAlignedRect();
}

// Handles left presses and releases that fall on the button and leaves other events to the base
// class. onButton runs on the release only.
bool PrivacyListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonPress) {
    const Row* row = rowOf(index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (row != nullptr && view_ != nullptr && mouse->button() == Qt::LeftButton &&
        buttonBox(*row, QRectF(option.rect), themeOf(view_)).contains(mouse->position())) {
      // The press is taken too, so the row under the button is not tapped.
      if (event->type() == QEvent::MouseButtonRelease && onButton) onButton(index.row());
      return true;
    }
  }
  return PaintedDelegate::editorEvent(event, model, option, index);
}

// Mixes the row's id, its texts and its place in the card into one number. The place counts
// because a row that becomes first or last changes height by 6 while its texts stay the same. The
// two flags use separate bits above the low 32, so first and last give different keys.
std::uint64_t PrivacyListDelegate::sizeKey(const QModelIndex& index) const {
  const Row* row = rowOf(index);
  if (row == nullptr) return PaintedDelegate::sizeKey(index);
  const std::size_t text = qHash(row->text) ^ (qHash(row->lines) << 1);
  return static_cast<std::uint64_t>(row->id) * 1000003u ^ text ^ (row->first ? 0x100000000ull : 0) ^
         (row->last ? 0x200000000ull : 0);
}

// Paints one row in a single pass: hints and notes directly on the page, the other kinds on their
// slice of the card. Each return after the save() needs its own restore(), or the changed pen,
// font and translation would leak into the next row.
void PrivacyListDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const Theme& theme) const {
  const Row* row = rowOf(index);
  if (row == nullptr) return;
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF rect(option.rect);
  const double inner = rect.width() - 2 * (kCardMargin + kCardInset);

  if (!inCard(row->kind)) {
    if (row->kind == Row::Kind::Hint) {
      // layHint() places text at a fixed distance from x = 0, so the painter is moved to the row's
      // left side first. The vertical position is passed as an argument instead.
      p.translate(rect.left(), 0);
      layHint(theme, row->text, rect.width(), &p, rect.top() + 2);
    } else {
      p.setFont(theme.font(15));
      p.setPen(theme.hint);
      p.drawText(rect.adjusted(kCardMargin + kCardInset, 0, -(kCardMargin + kCardInset), 0),
                 Qt::TextWordWrap | Qt::AlignCenter, row->text);
    }
    p.restore();
    return;
  }

  const QColor card = option.widget != nullptr ? groupCardColor(option.widget) : theme.raised;
  // The slice reaches one pixel into the next row, so no seam shows between rows.
  const QRectF box(rect.left() + kCardMargin, rect.top(), rect.width() - 2 * kCardMargin,
                   rect.height() + (row->last ? 0 : 1));
  const QPainterPath slice = cardSlicePath(box, row->first, row->last, kCorner);
  p.fillPath(slice, card);
  const double top = rect.top() + (row->first ? 6 : 0);
  const double bottom = rect.bottom() + 1 - (row->last ? 6 : 0);
  // Titles do not react to a tap, so they get no hover tint.
  const bool hover = (option.state & QStyle::State_MouseOver) && row->kind != Row::Kind::Title;
  if (hover) {
    p.save();
    // Clipping to the slice keeps the tint inside the card's rounded corners.
    p.setClipPath(slice);
    p.fillRect(QRectF(box.left(), top, box.width(), bottom - top), withOpacity(theme.scheme.onSurface, 0.05));
    p.restore();
  }
  const double left = box.left() + kCardInset;
  const double right = box.right() - kCardInset;

  if (row->kind == Row::Kind::Title) {
    p.setFont(theme.font(kTitlePoints, 600));
    p.setPen(theme.scheme.primary);
    p.drawText(QRectF(left + 4, top + 10, inner - 4, bottom - top - 10),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, row->text);
    p.restore();
    return;
  }

  if (row->kind == Row::Kind::Action) {
    const QColor ink = row->error ? theme.error : theme.scheme.primary;
    const double cy = (top + bottom) / 2.0;
    if (row->glyph.has_value()) paintGlyph(p, *row->glyph, QRectF(left, cy - kIconSide / 2, kIconSide, kIconSide), ink);
    // With a glyph the text starts 22 + 18 = 40 to the right of the inset; without one it starts
    // at the inset itself.
    const double textLeft = left + (row->glyph.has_value() ? kIconSide + 18 : 0);
    const QFont font = theme.font(15, 500);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(textLeft, top, right - textLeft, bottom - top), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(row->text, Qt::ElideRight, right - textLeft));
    p.restore();
    return;
  }

  // A person.
  const double size = row->avatarSize;
  // The avatar's rectangle is computed even if nothing can be drawn in it, because the text is
  // placed from its right edge. Names therefore stay aligned when no account is ready.
  const QRectF avatar(left, (top + bottom - size) / 2.0, size, size);
  if (const std::shared_ptr<TelegramAccount> account = readyAccount(container_)) {
    // A user id takes precedence; only a row with userId 0 is looked up as a chat, and an unknown
    // chat leaves the space blank.
    if (row->userId != 0) {
      avatars_->paintUser(p, avatar, row->userId, account, theme, option.widget, row->online, card);
    } else if (const auto* chat = account->chats.find(row->chatId); chat != nullptr && *chat) {
      avatars_->paintChat(p, avatar, **chat, account, theme, option.widget, row->online, card);
    }
  }
  double textRight = right;
  if (row->end == Row::End::Button) {
    const QRectF button = buttonBox(*row, rect, theme);
    p.setFont(buttonFont(theme));
    p.setPen(theme.scheme.primary);
    p.drawText(button, Qt::AlignCenter, row->endText);
    // A button or check box is centred on the whole row, so it shortens both the name and the
    // detail lines.
    textRight = button.left() - 6;
  } else if (row->end == Row::End::Check) {
    const double cy = (top + bottom) / 2.0;
    paintCheckBox(p, QRectF(right - kCheckSide, cy - kCheckSide / 2, kCheckSide, kCheckSide), row->checked, theme);
    textRight = right - kCheckSide - 12;
  }
  const QFont nameFont = rowTitleFont(theme, *row);
  const QFont small = lineFont(theme);
  const QFontMetricsF nameMetrics(nameFont);
  const QFontMetricsF lineMetrics(small);
  const double textLeft = avatar.right() + kAvatarGap;
  const QStringList lines = linesOf(*row);
  const double block = nameMetrics.height() + static_cast<double>(lines.size()) * (lineMetrics.height() + 1) + 2;
  double y = (top + bottom - block) / 2.0;
  double nameRight = textRight;
  // The time sits on the name's line and shortens only that. With the right edge at 372 and a time
  // 30 wide, the name ends at 332 while the detail lines still run to 372.
  if (row->end == Row::End::Time && !row->endText.isEmpty()) {
    const QFont timeFont = theme.font(kTimePoints);
    const double w = QFontMetricsF(timeFont).horizontalAdvance(row->endText);
    p.setFont(timeFont);
    p.setPen(theme.hint);
    p.drawText(QRectF(right - w - 1, y, w + 1, nameMetrics.height()), Qt::AlignRight | Qt::AlignVCenter, row->endText);
    nameRight = right - w - 10;
  }
  // In a very narrow view the time may leave less than nothing; zero keeps the rectangle and the
  // eliding from getting a negative width.
  const double nameRoom = std::max(0.0, nameRight - textLeft);
  p.setFont(nameFont);
  p.setPen(theme.text);
  p.drawText(QRectF(textLeft, y, nameRoom, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
             nameMetrics.elidedText(row->text, Qt::ElideRight, nameRoom));
  y += nameMetrics.height() + 2;
  p.setFont(small);
  p.setPen(theme.hint);
  const double lineRoom = std::max(0.0, textRight - textLeft);
  for (const QString& line : lines) {
    p.drawText(QRectF(textLeft, y, lineRoom, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lineMetrics.elidedText(line, Qt::ElideRight, lineRoom));
    y += lineMetrics.height() + 1;
  }
  p.restore();
}

// ---- the page -------------------------------------------------------------------------------

PrivacyListPage::PrivacyListPage(ProviderContainer& container, PageTitle title, const QWidget* context)
    : SettingsPage(std::move(title), context), container_(container), strings_(stringsOf(context)) {
  empty_ = new QWidget;
  const CardListStack parts = addCardListStack(this, empty_, QStringLiteral("privacy"));
  stack_ = parts.stack;
  error_ = parts.error;
  view_ = parts.view;
  Clock* clock = nullptr;
  if (AppScope* scope = AppScope::of(context)) clock = &scope->clock();
  // Used when `context` has no AppScope. It is static because the model gets the clock at
  // construction and may use it after this constructor returns.
  static SystemClock system;
  model_ = new PrivacyListModel(clock != nullptr ? *clock : system, view_);
  delegate_ = new PrivacyListDelegate(container, view_);
  view_->setModel(model_);
  view_->setItemDelegate(delegate_);
  delegate_->onButton = [this](int at) {
    if (at < 0 || at >= model_->rowCount() || !onButton) return;
    // A copy, because the callback may replace the model's rows while it still reads this one. The
    // tap handler below does the same.
    const PrivacyListRow row = model_->rowAt(at);
    catchAll("privacy list button", [&] { onButton(row); });
  };
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid() || !onTap) return;
    const PrivacyListRow row = model_->rowAt(index.row());
    // Titles, hints and notes are ordinary rows to the view, so their clicks are dropped here and
    // pages need not filter them.
    if (row.kind == PrivacyListRow::Kind::Action || row.kind == PrivacyListRow::Kind::Person) {
      catchAll("privacy list tap", [&] { onTap(row); });
    }
  });
}

PrivacyListPage::Showing PrivacyListPage::showing() const {
  switch (stack_->currentIndex()) {
    case CardListStack::Loading:
      return Showing::Loading;
    case CardListStack::Error:
      return Showing::Error;
    case CardListStack::Empty:
      return Showing::Empty;
    default:
      return Showing::List;
  }
}

// Finds a row in the model whichever page of the stack is showing. After showLoading() or
// showFailure() the rows from before are still there; showEmpty() clears them.
const PrivacyListRow* PrivacyListPage::rowById(std::int64_t id) const {
  const int at = model_->rowOf(id);
  return at < 0 ? nullptr : &model_->rowAt(at);
}

// A card is a run of neighbouring in-card rows, and a title starts a new one. For Action, Hint,
// Title, Person, Person the action is both first and last, the title is first and the second
// person is last. Only in-card rows are written to.
void PrivacyListPage::markCards(std::vector<PrivacyListRow>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!inCard(rows[i].kind)) continue;
    rows[i].first = i == 0 || !inCard(rows[i - 1].kind) || rows[i].kind == Row::Kind::Title;
    rows[i].last = i + 1 == rows.size() || !inCard(rows[i + 1].kind) || rows[i + 1].kind == Row::Kind::Title;
  }
}

void PrivacyListPage::showRows(std::vector<PrivacyListRow> rows) {
  // Marking comes before the rows go to the model, since their heights and shapes depend on these
  // flags.
  markCards(rows);
  model_->apply(std::move(rows));
  stack_->setCurrentIndex(CardListStack::List);
}

// Takes over the given widget and drops the old one, which removeWidget() alone would not delete.
void PrivacyListPage::setEmptyView(QWidget* empty) {
  stack_->removeWidget(empty_);
  empty_->deleteLater();
  empty_ = empty;
  // The new widget has to go back in at the same index, because showing() and the show methods
  // identify pages by position alone.
  stack_->insertWidget(CardListStack::Empty, empty_);
}

void PrivacyListPage::showEmpty() {
  model_->apply({});
  stack_->setCurrentIndex(CardListStack::Empty);
}

void PrivacyListPage::showLoading() { stack_->setCurrentIndex(CardListStack::Loading); }

void PrivacyListPage::showFailure(const QString& text) {
  error_->setText(text);
  stack_->setCurrentIndex(CardListStack::Error);
}

}  // namespace norvel
