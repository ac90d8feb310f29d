#pragma once

#include "app/features/composer/emoji_recents.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QTextEdit;

namespace norvel {

class EmojiCategoryBar;
class EmojiGrid;
class EmojiTable;
class Preferences;

// The emoji tab of the media panel: a bar of the picker's sections above the emoji grid, the
// recent emoji first. A picked emoji goes into `input` at its cursor, in place of a selection,
// as one undo step, and first into the recent emoji. The input keeps its focus state: picking
// never focuses it (that would close the panel). Made and owned by MediaPanel; UI thread only.
class EmojiTab final : public QWidget {
 public:
  static constexpr int kHeight = 260;
  static constexpr int kBarHeight = 40;

  EmojiTab(const EmojiTable& table, QTextEdit* input, std::shared_ptr<Preferences> preferences,
           QWidget* parent = nullptr);
  ~EmojiTab() override;

  EmojiGrid* grid() const { return grid_; }
  EmojiCategoryBar* categoryBar() const { return bar_; }
  const EmojiRecents& recents() const { return recents_; }
  // Writes `emoji` into the input and records it, as a click in the grid does.
  void pick(const QString& emoji);

 private:
  QPointer<QTextEdit> input_;
  EmojiRecents recents_;
  EmojiGrid* grid_ = nullptr;
  EmojiCategoryBar* bar_ = nullptr;
};

// The row of section icons above the emoji grid: a clock for the recent emoji, then the first
// emoji of each group; the section in view is underlined in the primary colour. A click scrolls
// the grid to that section.
class EmojiCategoryBar final : public QWidget {
 public:
  EmojiCategoryBar(EmojiGrid& grid, const EmojiTable& table, QWidget* parent);

  void setCurrent(int section);
  int current() const { return current_; }
  int count() const;
  QRect entryRect(int section) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  EmojiGrid& grid_;
  const EmojiTable& table_;
  int current_ = 0;
};

}  // namespace norvel
