#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

namespace norvel {

class EmojiTable;
class EmojiTonePopup;

// The emoji picker's grid: the recent emoji, then every group of an EmojiTable, ten to a row.
// One widget for all of them: it paints the rows in view from a cache of glyph pictures, each
// drawn once per emoji at the cell's size and the screen's density.
//
// A click picks the emoji under the mouse (onPicked). A right click, or holding the button for
// kLongPress, on an emoji with skin tones opens a popup of its five tones instead, whose choice
// is picked. onSectionChanged reports the section at the top of the view as the grid scrolls.
// Made and owned by EmojiTab; UI thread only.
class EmojiGrid final : public QAbstractScrollArea {
 public:
  static constexpr int kColumns = 10;
  static constexpr int kEmojiSize = 30;
  static constexpr int kMaxRowHeight = 44;
  static constexpr int kSectionGap = 8;
  static constexpr int kLongPress = 500;  // ms

  // A part of the grid: the recent emoji (group -1) or a group of the table.
  struct Section {
    int group = -1;
    int firstCell = 0;
    int cellCount = 0;
    int top = 0;  // in content coordinates
  };

  EmojiGrid(const EmojiTable& table, QWidget* parent = nullptr);
  ~EmojiGrid() override;

  // The recent emoji, newest first; an empty list leaves their section out.
  void setRecents(const QStringList& recents);
  void setOnPicked(std::function<void(const QString&)> picked) { onPicked_ = std::move(picked); }
  void setOnSectionChanged(std::function<void(int)> changed) { onSectionChanged_ = std::move(changed); }

  const std::vector<Section>& sections() const { return sections_; }
  // The section whose rows are at the top of the view.
  int currentSection() const { return current_; }
  // Scrolls so that the section's first row is at the top (as far as the grid goes).
  void scrollToSection(int section);

  // Where the cell of `emoji` is in the viewport's coordinates, in the first section holding it;
  // an empty rect when no section does.
  QRect cellRect(const QString& emoji) const;
  QString emojiAt(const QPoint& viewportPos) const;
  // The tone popup while it is open.
  EmojiTonePopup* tonePopup() const { return tonePopup_; }
  // Opens the tone popup for the cell under `viewportPos` when its emoji has tones.
  bool openTones(const QPoint& viewportPos);

  // The glyph picture of `emoji` at `size` logical pixels and `ratio`, from the cache or drawn.
  const QPixmap& glyph(const QString& emoji, int size, qreal ratio);
  int cachedGlyphs() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Cell {
    QString emoji;
    int entry = -1;  // in the table; -1 for a recent emoji the table does not hold
  };
  void relayout();
  int cellWidth() const;
  int rowHeight() const;
  int emojiSize() const;
  // The cell index at a content point, or -1.
  int cellAt(const QPoint& contentPos) const;
  QRect cellContentRect(int cell) const;
  void updateCurrent();
  void pick(const QString& emoji);

  const EmojiTable& table_;
  QStringList recents_;
  std::vector<Cell> cells_;
  std::vector<Section> sections_;
  int contentHeight_ = 0;
  int current_ = 0;
  std::map<int, QHash<QString, QPixmap>> glyphs_;  // by size
  qreal glyphRatio_ = 0;
  std::function<void(const QString&)> onPicked_;
  std::function<void(int)> onSectionChanged_;
  QTimer longPress_;
  int pressed_ = -1;
  bool pressConsumed_ = false;
  QPointer<EmojiTonePopup> tonePopup_;
};

// The five skin tones of one emoji in a small popup over the grid; a click on one picks it and
// closes the popup. Made by EmojiGrid, deleted when it closes.
class EmojiTonePopup final : public QWidget {
 public:
  EmojiTonePopup(EmojiGrid& grid, QStringList tones, int size, std::function<void(const QString&)> picked);

  const QStringList& tones() const { return tones_; }
  // The cell of tone `i` in the popup's coordinates.
  QRect toneRect(int i) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  EmojiGrid& grid_;
  QStringList tones_;
  int size_;
  int hover_ = -1;
  std::function<void(const QString&)> picked_;
};

}  // namespace norvel
