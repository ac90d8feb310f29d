/*
 * Builds the emoji tab as a category bar above a grid and passes events between the two. An emoji
 * picked in the grid reaches pick(), which writes it to the input, records it and hands the new
 * recent list back to the grid. A section change in the grid moves the bar's underline, and a
 * click on the bar scrolls the grid. The bar keeps no section list of its own: it reads the grid's
 * sections when it paints, counts or hit-tests, so the grid must be made first.
 */
#include "app/features/composer/emoji_tab.h"

#include "app/core/async/unhandled.h"
#include "app/features/composer/emoji_grid.h"
#include "app/features/composer/emoji_table.h"
#include "app/widgets/icons.h"
#include "app/widgets/ui_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace norvel {

EmojiTab::EmojiTab(const EmojiTable& table, QTextEdit* input, std::shared_ptr<Preferences> preferences, QWidget* parent)
    : QWidget(parent), input_(input), recents_(std::move(preferences)) {
  setObjectName(QStringLiteral("emoji_tab"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  grid_ = new EmojiGrid(table, this);
  grid_->setRecents(recents_.list());
  bar_ = new EmojiCategoryBar(*grid_, table, this);
  column->addWidget(bar_);
  column->addWidget(grid_, 1);
  grid_->setOnPicked([this](const QString& emoji) { pick(emoji); });
  grid_->setOnSectionChanged([this](int section) { bar_->setCurrent(section); });
}

EmojiTab::~EmojiTab() = default;

void EmojiTab::pick(const QString& emoji) {
  if (emoji.isEmpty()) return;
  // The input can be destroyed before this tab, which leaves the QPointer null; the emoji is then
  // still recorded as recent.
  if (input_ != nullptr) {
    // One edit block: Ctrl+Z takes the emoji out again and brings a replaced selection back.
    QTextCursor cursor = input_->textCursor();
    cursor.insertText(emoji);
    // textCursor() hands out a copy, so the cursor has to be set back for the input to take its
    // new position.
    input_->setTextCursor(cursor);
  }
  recents_.add(emoji);
  grid_->setRecents(recents_.list());
  bar_->update();
}

// ---- category bar ----------------------------------------------------------------------------

EmojiCategoryBar::EmojiCategoryBar(EmojiGrid& grid, const EmojiTable& table, QWidget* parent)
    : QWidget(parent), grid_(grid), table_(table) {
  setObjectName(QStringLiteral("emoji_categories"));
  setFixedHeight(EmojiTab::kBarHeight);
  setCursor(Qt::PointingHandCursor);
}

int EmojiCategoryBar::count() const { return int(grid_.sections().size()); }

void EmojiCategoryBar::setCurrent(int section) {
  if (section == current_) return;
  current_ = section;
  update();
}

QRect EmojiCategoryBar::entryRect(int section) const {
  const int n = std::max(1, count());
  // Both edges are rounded the same way, so neighbours meet without a gap and the last entry ends
  // at the full width: 100 pixels for 3 sections give edges 0, 33, 66 and 100.
  const int left = section * width() / n;
  const int right = (section + 1) * width() / n;
  return QRect(left, 0, right - left, height());
}

void EmojiCategoryBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const Theme& theme = themeOf(this);
  p.fillRect(rect(), theme.raised);
  const qreal ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
  constexpr int kIcon = 22;
  const auto& sections = grid_.sections();
  for (int s = 0; s < int(sections.size()); ++s) {
    const QRect box = entryRect(s);
    const QRect iconBox(box.center().x() - kIcon / 2 + 1, (height() - 2 - kIcon) / 2, kIcon, kIcon);
    const int group = sections[std::size_t(s)].group;
    // A negative group marks the section that has no group in the table, so it must not be used as
    // an index.
    if (group < 0) {
      paintIcon(p, Icon::Schedule, iconBox, s == current_ ? theme.scheme.primary : theme.hint);
    } else {
      const EmojiGroup& g = table_.groups()[std::size_t(group)];
      p.setOpacity(s == current_ ? 1.0 : 0.6);
      p.drawPixmap(iconBox.topLeft(), grid_.glyph(table_.entries()[std::size_t(g.first)].emoji, kIcon, ratio));
      p.setOpacity(1.0);
    }
    if (s == current_) {
      // Aims at a 28 pixel underline but keeps 4 pixels free on each side: an entry 40 wide gets
      // 28, one 33 wide gets 25.
      const int inset = std::max(4, (box.width() - 28) / 2);
      p.fillRect(QRect(box.left() + inset, height() - 3, box.width() - 2 * inset, 3), theme.scheme.primary);
    }
  }
  p.fillRect(
      QRectF(0, height() - std::max(0.5, theme.divider.thickness), width(), std::max(0.5, theme.divider.thickness)),
      theme.divider.color);
}

void EmojiCategoryBar::mouseReleaseEvent(QMouseEvent* event) {
  catchAll("emoji category", [&] {
    if (event->button() != Qt::LeftButton) return;
    for (int s = 0; s < count(); ++s) {
      if (!entryRect(s).contains(event->position().toPoint())) continue;
      grid_.scrollToSection(s);
      setCurrent(s);
      return;
    }
  });
}

}  // namespace norvel
