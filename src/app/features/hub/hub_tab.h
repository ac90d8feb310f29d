#pragma once

#include "app/features/hub/hub_catalog.h"
#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <span>
#include <vector>

class QFont;
class QFontMetrics;
class QLabel;
class QScrollArea;

namespace norvel {

struct Theme;

// A section's tiles in a grid: each at most 112 wide (unless that would make them narrower
// than 94, when a column fewer is used) at a width to height ratio of 0.82, its
// glyph on a 58-unit tile above its label (two lines at most). A tap runs `onTap` with the
// entry. Painted from the window's theme; one widget for all tiles.
class HubTileGrid final : public QWidget {
 public:
  HubTileGrid(std::span<const HubItem> items, std::function<void(const HubItem&)> onTap, QWidget* parent = nullptr);
  // The rectangle of tile `index` at the current width.
  QRect tileRect(int index) const;
  int columns() const;
  void tap(int index);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // The label's font: 13 points, smaller (to 10.5) until the longest word fits `width`.
  static QFont tileLabelFont(const Theme& theme, const QString& text, double width);
  // The label in at most two lines of `width`: words fill the first, the rest is elided on
  // the second; a word too long even alone is elided.
  static QString tileLabelLines(const QFontMetrics& metrics, const QString& text, double width);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int columnsFor(int width) const;
  double tileWidthFor(int width) const;

  std::span<const HubItem> items_;
  std::function<void(const HubItem&)> onTap_;
  int hovered_ = -1;
};

// The hub tab of the home: the region's banners, then the places, fun and tools sections of
// the catalogue. The places header shows the chosen region and opens the places list; each
// tile opens what its entry stands for (openHubItem). Keeps no state of its own. UI thread.
class HubTab final : public QWidget {
 public:
  HubTab(ProviderContainer& container, const QWidget* context, int bottomInset = 0);

  QWidget* placesHeader() const { return placesHeader_; }
  QString regionShown() const;
  std::vector<HubTileGrid*> grids() const { return grids_; }
  // The trailing texts of the fun and tools headers.
  QString funCount() const;
  QString toolsCount() const;
  // The pull to refresh (the bar's refresh button, the refresh key): the chosen region's
  // banners load again; returns at once.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ProviderContainer& container_;
  QScrollArea* scroll_ = nullptr;
  QWidget* placesHeader_ = nullptr;
  QLabel* region_ = nullptr;
  QLabel* funCount_ = nullptr;
  QLabel* toolsCount_ = nullptr;
  std::vector<HubTileGrid*> grids_;
};

// Opens what `item` stands for from `from`; does not wait for the page to close. The support
// chat is looked up first and opens only while `from` is still shown.
QCoro::Task<void> openHubItem(QWidget* from, ProviderContainer& container, HubItem item);

}  // namespace norvel
