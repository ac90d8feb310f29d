/*
 * Shows emoji in a scrolling grid of fixed columns, the recent ones first and then the groups of
 * the table, and opens a popup with the tones of an emoji that has them. relayout turns the
 * recents and the table into one flat list of cells and a list of sections that point into it;
 * painting, hit testing and scrolling all read these two, so a change of recents or size has to go
 * through it. Positions are kept in content coordinates, and subtracting the scroll value gives
 * viewport coordinates. A click runs from press to release to pick, while a long press or the
 * right button goes through openTones, whose popup ends in the same pick. Grid and popup share one
 * pixmap cache, owned by the grid.
 */
#include "app/features/composer/emoji_grid.h"

#include "app/core/async/unhandled.h"
#include "app/features/composer/emoji_table.h"
#include "app/widgets/label.h"
#include "app/widgets/ui_theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

QFont emojiFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("Noto Color Emoji")});
  // Qt accepts only pixel sizes above zero.
  font.setPixelSize(std::max(1, pixelSize));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// The emoji drawn to fill about `size` x `size`: the colour font's glyphs are wider than their
// pixel size, so the size is fitted to the advance.
QPixmap drawGlyph(const QString& emoji, int size, qreal ratio) {
  // The pixmap is made in device pixels but painted in logical ones: size 28 at ratio 2 gives 56 x
  // 56 pixels, and the painter below still works in 28 x 28.
  QPixmap pixmap(QSize(size, size) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QFont font = emojiFont(size);
  const qreal advance = QFontMetricsF(font).horizontalAdvance(emoji);
  // The advance grows about in step with the pixel size, so scaling by size / advance makes it
  // fit. For size 28 and an advance of 35 this is 784 / 35 = 22.4, rounded down to 22.
  if (advance > size) font.setPixelSize(std::max(1, int(std::floor(size * size / advance))));
  p.setFont(font);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, emoji);
  return pixmap;
}

qreal ratioOf(const QWidget* widget) {
  const qreal ratio = widget->devicePixelRatioF();
  return ratio > 0 ? ratio : 1.0;
}

}  // namespace

EmojiGrid::EmojiGrid(const EmojiTable& table, QWidget* parent) : QAbstractScrollArea(parent), table_(table) {
  setObjectName(QStringLiteral("emoji_grid"));
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPress);
  // Fires while the button is still down on a cell. When the tones open, the press counts as used
  // and the release picks nothing. When the emoji has no tones, the release picks it as usual.
  connect(&longPress_, &QTimer::timeout, this, [this] {
    catchAll("emoji long press", [this] {
      if (pressed_ < 0) return;
      const QRect rect = cellContentRect(pressed_).translated(0, -verticalScrollBar()->value());
      if (openTones(rect.center())) pressConsumed_ = true;
    });
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { catchAll("emoji scroll", [this] { updateCurrent(); }); });
  relayout();
}

EmojiGrid::~EmojiGrid() {
  // The popup is a child that draws through this grid. Left to the base class, it would be deleted
  // only after the grid's own members, the pixmap cache among them, are gone.
  if (tonePopup_) delete tonePopup_.data();
}

void EmojiGrid::setRecents(const QStringList& recents) {
  if (recents == recents_) return;
  // The top of the second section is the height taken by the recent ones, gap included. It counts
  // as 0 when the first section is a group of the table, which means there are no recents.
  const int before = sections_.empty() || sections_.front().group >= 0 ? 0
                     : sections_.size() > 1                            ? sections_[1].top
                                                                       : 0;
  recents_ = recents;
  relayout();
  // Rows below the recent ones stay where the person sees them.
  const int after = sections_.empty() || sections_.front().group >= 0 ? 0 : sections_.size() > 1 ? sections_[1].top : 0;
  // With rows 24 high, one more row of recents moves a scroll value of 200 to 224. At 0 the grid
  // stays at the top, so that new recents come into view.
  if (verticalScrollBar()->value() > 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + after - before);
}

// At least 1, because cellAt divides by it and the viewport may have no width yet.
int EmojiGrid::cellWidth() const { return std::max(1, viewport()->width() / kColumns); }
int EmojiGrid::rowHeight() const { return std::clamp(cellWidth(), 24, kMaxRowHeight); }
// Leaves 4 on each side within the row. Rows are at least 24 high, so there is room for 16 or
// more.
int EmojiGrid::emojiSize() const { return std::min(kEmojiSize, rowHeight() - 8); }

// Rebuilds cells and sections from scratch, then places the sections from top to bottom and fits
// the scroll bar to the new height.
void EmojiGrid::relayout() {
  cells_.clear();
  sections_.clear();
  cells_.reserve(table_.entries().size() + std::size_t(recents_.size()));
  // Takes the current number of cells as the section's first one, so it has to be called before
  // the section's cells are added. The top and the count are filled in later.
  auto addSection = [this](int group) { sections_.push_back(Section{group, int(cells_.size()), 0, 0}); };
  if (!recents_.isEmpty()) {
    addSection(-1);
    for (const QString& emoji : recents_) {
      const EmojiEntry* entry = table_.find(emoji);
      // The entry is the index into the table, from the distance to its first element. A recent
      // emoji that the table does not know gets -1: it is still shown and can be picked, but has
      // no tooltip and no tones.
      cells_.push_back(Cell{emoji, entry != nullptr ? int(entry - table_.entries().data()) : -1});
    }
    sections_.back().cellCount = int(recents_.size());
  }
  for (std::size_t g = 0; g < table_.groups().size(); ++g) {
    const EmojiGroup& group = table_.groups()[g];
    addSection(int(g));
    for (int i = 0; i < group.count; ++i) {
      cells_.push_back(Cell{table_.entries()[std::size_t(group.first + i)].emoji, group.first + i});
    }
    sections_.back().cellCount = group.count;
  }
  const int row = rowHeight();
  int y = 0;
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    if (s > 0) y += kSectionGap;
    sections_[s].top = y;
    // Rounded up to whole rows: with 8 columns, 17 cells give (17 + 7) / 8 = 3 rows.
    y += (sections_[s].cellCount + kColumns - 1) / kColumns * row;
  }
  contentHeight_ = y + kSectionGap;
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(row);
  // The range is set before updateCurrent, which reads the bar's value and maximum.
  verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
  updateCurrent();
  viewport()->update();
}

QRect EmojiGrid::cellContentRect(int cell) const {
  // Finds the first section that starts after the cell; the one before it holds the cell. With
  // sections starting at 0, 20 and 70, cell 25 belongs to the one at 20, with index 5. An empty
  // section shares its start with the next one, and the later of the two is taken.
  const auto it = std::upper_bound(sections_.begin(), sections_.end(), cell,
                                   [](int c, const Section& s) { return c < s.firstCell; });
  if (it == sections_.begin()) return {};
  const Section& section = *std::prev(it);
  const int index = cell - section.firstCell;
  const int width = cellWidth();
  // Columns share what is left of the width evenly on both sides.
  const int left = (viewport()->width() - width * kColumns) / 2;
  // With 8 columns, index 17 is column 1 of row 2.
  return QRect(left + index % kColumns * width, section.top + index / kColumns * rowHeight(), width, rowHeight());
}

// The reverse of cellContentRect: the cell at a content position, or -1 in the side margins, in
// the gap between sections and behind the last emoji of a short row.
int EmojiGrid::cellAt(const QPoint& contentPos) const {
  const int width = cellWidth();
  const int left = (viewport()->width() - width * kColumns) / 2;
  const int column = (contentPos.x() - left) / width;
  // The test against `left` is needed besides the column: integer division rounds toward zero, so
  // a point just left of the grid would otherwise count as column 0.
  if (contentPos.x() < left || column >= kColumns) return -1;
  for (const Section& section : sections_) {
    const int rows = (section.cellCount + kColumns - 1) / kColumns;
    if (contentPos.y() < section.top || contentPos.y() >= section.top + rows * rowHeight()) continue;
    const int index = (contentPos.y() - section.top) / rowHeight() * kColumns + column;
    return index < section.cellCount ? section.firstCell + index : -1;
  }
  return -1;
}

// In viewport coordinates, so the result may lie outside the visible part. An emoji that is also
// among the recents is found there first.
QRect EmojiGrid::cellRect(const QString& emoji) const {
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i].emoji == emoji) return cellContentRect(int(i)).translated(0, -verticalScrollBar()->value());
  }
  return {};
}

QString EmojiGrid::emojiAt(const QPoint& viewportPos) const {
  const int cell = cellAt(viewportPos + QPoint(0, verticalScrollBar()->value()));
  return cell < 0 ? QString() : cells_[std::size_t(cell)].emoji;
}

// `section` is a place in sections_, not a group number: when there are recents they are 0 and the
// first group is 1.
void EmojiGrid::scrollToSection(int section) {
  if (section < 0 || section >= int(sections_.size())) return;
  // When this moves the bar, updateCurrent runs at once through valueChanged and may settle on
  // another section, so the one asked for is set afterwards.
  verticalScrollBar()->setValue(sections_[std::size_t(section)].top);
  // The last sections may not reach the top; the one asked for is still the current one.
  if (current_ != section) {
    current_ = section;
    if (onSectionChanged_) onSectionChanged_(current_);
  }
}

void EmojiGrid::updateCurrent() {
  const int y = verticalScrollBar()->value();
  int current = 0;
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    // A section becomes current once its top has reached the middle of the first visible row. With
    // rows 24 high and a scroll value of 100 the limit is 112: a section at 110 is current, one at
    // 115 is not yet. Tops ascend, so the last match wins.
    if (sections_[s].top <= y + rowHeight() / 2) current = int(s);
  }
  if (y >= verticalScrollBar()->maximum() && verticalScrollBar()->maximum() > 0) {
    // At the end the last section is the one being looked at, even when it starts lower.
    current = std::max(current, int(sections_.size()) - 1);
    if (current_ > current) current = current_;
  }
  // Runs on each scroll step and each relayout, but the listener hears only of a change.
  if (current == current_) return;
  current_ = current;
  if (onSectionChanged_) onSectionChanged_(current_);
}

// Draws an emoji on first use and keeps it by size. A new pixel ratio, as after a move to another
// screen, empties the cache, because the old pixmaps would look blurred or too fine. Use the
// returned reference before the next call, which may clear or regrow the cache.
const QPixmap& EmojiGrid::glyph(const QString& emoji, int size, qreal ratio) {
  if (!qFuzzyCompare(ratio, glyphRatio_)) {
    glyphs_.clear();
    glyphRatio_ = ratio;
  }
  QHash<QString, QPixmap>& cache = glyphs_[size];
  auto it = cache.find(emoji);
  if (it == cache.end()) it = cache.insert(emoji, drawGlyph(emoji, size, ratio));
  return *it;
}

int EmojiGrid::cachedGlyphs() const {
  int n = 0;
  for (const auto& [size, cache] : glyphs_) n += int(cache.size());
  return n;
}

// Paints only the rows that the event touches, so glyphs are made as they are scrolled into view
// and not all at once.
void EmojiGrid::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const Theme& theme = themeOf(this);
  p.fillRect(event->rect(), theme.raised);
  const int offset = verticalScrollBar()->value();
  const QRect visible = event->rect().translated(0, offset);
  const int size = emojiSize();
  const qreal ratio = ratioOf(this);
  const int row = rowHeight();
  for (const Section& section : sections_) {
    const int rows = (section.cellCount + kColumns - 1) / kColumns;
    const int bottom = section.top + rows * row;
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1 to compare it
    // with a top.
    if (bottom <= visible.top() || section.top >= visible.bottom() + 1) continue;
    // For a section at 100 with rows 24 high and a visible top of 160, 60 / 24 makes row 2 the
    // first. A section that starts below the visible top gives a negative value, raised to 0.
    const int firstRow = std::max(0, (visible.top() - section.top) / row);
    const int lastRow = std::min(rows - 1, (visible.bottom() - section.top) / row);
    for (int r = firstRow; r <= lastRow; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const int index = r * kColumns + c;
        if (index >= section.cellCount) break;
        const int cell = section.firstCell + index;
        const QRect box = cellContentRect(cell).translated(0, -offset);
        // Compared by cell and not by emoji, so an emoji shown both as a recent and in its group
        // lights up only where it is pressed.
        if (cell == pressed_) {
          p.setRenderHint(QPainter::Antialiasing);
          p.setPen(Qt::NoPen);
          p.setBrush(theme.selection.selection);
          p.drawRoundedRect(QRectF(box).adjusted(2, 2, -2, -2), 8, 8);
        }
        const QPixmap& picture = glyph(cells_[std::size_t(cell)].emoji, size, ratio);
        p.drawPixmap(box.x() + (box.width() - size) / 2, box.y() + (box.height() - size) / 2, picture);
      }
    }
  }
}

void EmojiGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Cell width, row height and the scroll range all follow from the viewport's size.
  relayout();
}

// Moves the pixels already painted, so that just the strip coming into view needs painting.
void EmojiGrid::scrollContentsBy(int, int dy) { viewport()->scroll(0, dy); }

bool EmojiGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int cell = cellAt(help->pos() + QPoint(0, verticalScrollBar()->value()));
    if (cell >= 0 && cells_[std::size_t(cell)].entry >= 0) {
      // The rectangle limits the tooltip to this cell: it hides when the mouse leaves it.
      QToolTip::showText(help->globalPos(), plainToolTip(table_.entries()[std::size_t(cells_[std::size_t(cell)].entry)].name),
                         viewport(), cellContentRect(cell).translated(0, -verticalScrollBar()->value()));
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

void EmojiGrid::mousePressEvent(QMouseEvent* event) {
  const int cell = cellAt(event->position().toPoint() + QPoint(0, verticalScrollBar()->value()));
  if (event->button() == Qt::RightButton) {
    openTones(event->position().toPoint());
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Pressing beside the cells stores -1, which the move and release handlers take as no press.
  pressed_ = cell;
  pressConsumed_ = false;
  if (cell >= 0) {
    longPress_.start();
    viewport()->update();
  }
}

void EmojiGrid::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ < 0) return;
  const int cell = cellAt(event->position().toPoint() + QPoint(0, verticalScrollBar()->value()));
  // Leaving the cell gives up the press for good: coming back with the button still down neither
  // restarts the long press nor picks.
  if (cell != pressed_) {
    longPress_.stop();
    pressed_ = -1;
    viewport()->update();
  }
}

void EmojiGrid::mouseReleaseEvent(QMouseEvent* event) {
  longPress_.stop();
  const int pressed = std::exchange(pressed_, -1);
  viewport()->update();
  // A click counts only if it began on a cell, was not used up by the tones and, as checked below,
  // ends on the same cell.
  if (event->button() != Qt::LeftButton || pressed < 0 || pressConsumed_) return;
  const int cell = cellAt(event->position().toPoint() + QPoint(0, verticalScrollBar()->value()));
  if (cell == pressed) pick(cells_[std::size_t(cell)].emoji);
}

void EmojiGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Theme colours are read while painting, so a repaint is enough and the cached glyphs are kept.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) viewport()->update();
}

// Opens the tones of the emoji at this position and tells whether it did. It needs an entry in the
// table with the full set of tones; otherwise nothing happens and a popup already open stays.
bool EmojiGrid::openTones(const QPoint& viewportPos) {
  const int cell = cellAt(viewportPos + QPoint(0, verticalScrollBar()->value()));
  if (cell < 0 || cells_[std::size_t(cell)].entry < 0) return false;
  const EmojiEntry& entry = table_.entries()[std::size_t(cells_[std::size_t(cell)].entry)];
  if (entry.tones.size() != EmojiTable::kToneCount) return false;
  if (tonePopup_) tonePopup_->close();
  auto* popup = new EmojiTonePopup(*this, entry.tones, rowHeight(), [this](const QString& tone) { pick(tone); });
  tonePopup_ = popup;
  const QRect box = cellContentRect(cell).translated(0, -verticalScrollBar()->value());
  // Above the cell, centred on it, kept inside the grid's screen.
  QPoint at = viewport()->mapToGlobal(QPoint(box.center().x() - popup->width() / 2, box.top() - popup->height()));
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    // A popup 200 wide over a cell centred at x = 50 would start at -50 and is moved to the left
    // edge at 0. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires, when the popup is wider than the screen.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
    // Without room above, the popup opens at the bottom edge of the cell instead.
    if (at.y() < area.top()) at.setY(viewport()->mapToGlobal(box.bottomLeft()).y());
  }
  popup->move(at);
  popup->show();
  return true;
}

void EmojiGrid::pick(const QString& emoji) {
  if (onPicked_) onPicked_(emoji);
}

// ---- tone popup ------------------------------------------------------------------------------

EmojiTonePopup::EmojiTonePopup(EmojiGrid& grid, QStringList tones, int size, std::function<void(const QString&)> picked)
    : QWidget(&grid, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      grid_(grid),
      tones_(std::move(tones)),
      size_(size),
      picked_(std::move(picked)) {
  setObjectName(QStringLiteral("emoji_tones"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  // Without tracking, moves would arrive only while a button is held and the tone under the mouse
  // would not light up.
  setMouseTracking(true);
  constexpr int kPadding = 4;
  // Six tones in cells of 24 give 6 * 24 + 8 = 152 by 32.
  resize(int(tones_.size()) * size_ + 2 * kPadding, size_ + 2 * kPadding);
}

// The 4 is the padding used for the size in the constructor; the two have to change together.
QRect EmojiTonePopup::toneRect(int i) const { return QRect(4 + i * size_, 4, size_, size_); }

void EmojiTonePopup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Theme& theme = themeOf(&grid_);
  p.setPen(QPen(theme.outline, 1));
  p.setBrush(theme.popupMenu.background);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  // The same formula as the grid's emojiSize, and size_ is the grid's row height, so both use the
  // same pixmaps from the cache.
  const int size = std::min(EmojiGrid::kEmojiSize, size_ - 8);
  const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
  for (int i = 0; i < tones_.size(); ++i) {
    const QRect box = toneRect(i);
    if (i == hover_) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme.selection.selection);
      p.drawRoundedRect(QRectF(box).adjusted(2, 2, -2, -2), 8, 8);
    }
    p.drawPixmap(box.x() + (box.width() - size) / 2, box.y() + (box.height() - size) / 2,
                 grid_.glyph(tones_[i], size, ratio));
  }
}

void EmojiTonePopup::mouseMoveEvent(QMouseEvent* event) {
  int hover = -1;
  for (int i = 0; i < tones_.size(); ++i) {
    if (toneRect(i).contains(event->position().toPoint())) hover = i;
  }
  // Repaints only when the mouse passes to another tone or off the tones, where hover is -1.
  if (hover != hover_) {
    hover_ = hover;
    update();
  }
}

// Picks the tone under the mouse. A release on the padding matches none and leaves the popup open.
void EmojiTonePopup::mouseReleaseEvent(QMouseEvent* event) {
  catchAll("emoji tone", [&] {
    for (int i = 0; i < tones_.size(); ++i) {
      if (!toneRect(i).contains(event->position().toPoint())) continue;
      const QString tone = tones_[i];
      // Tone and callback are copied before close(), because closing also schedules the popup's
      // deletion and the callback may run code that destroys it sooner. Nothing of the popup is
      // used after that.
      auto picked = picked_;
      close();
      if (picked) picked(tone);
      return;
    }
  });
}

bool EmojiTonePopup::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    for (int i = 0; i < tones_.size(); ++i) {
      if (!toneRect(i).contains(help->pos())) continue;
      // A tone without an entry in the table shows no tooltip, but the event still counts as
      // handled.
      if (const EmojiEntry* entry = EmojiTable::builtIn().find(tones_[i])) {
        QToolTip::showText(help->globalPos(), plainToolTip(entry->name), this, toneRect(i));
      }
      return true;
    }
  }
  return QWidget::event(event);
}

}  // namespace norvel
