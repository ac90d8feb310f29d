#pragma once

#include "app/core/api/movie_models.h"
#include "app/core/async/clock.h"
#include "app/features/hub/movies_feed.h"
#include "app/state/holder_container.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QHBoxLayout;
class QLineEdit;
class QStackedLayout;

namespace norvel {

class AppBar;
class NetImage;
class ServerStateView;

// A stadium-shaped choice with a bold label: filled with the primary colour when selected,
// else with the group card colour, or left clear with a thin outline when it is outlined.
class MovieChip final : public QAbstractButton {
 public:
  MovieChip(const QString& label, bool outlined, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool outlined_;
  bool selected_ = false;
};

// One title of the catalogue as a card: the poster cropped to fill (a film glyph until it is
// there, or without one) with the series badge, the title on at most two lines and the year and
// first category. Announced as a button named after the title.
class PosterCard final : public QAbstractButton {
 public:
  PosterCard(MovieTitle title, QWidget* parent = nullptr);
  const MovieTitle& title() const { return title_; }
  // The line under the title: the year and the first category, joined with " · ".
  static QString metaLine(const MovieTitle& title);
  // The height of the text below the poster.
  static double textHeight(const QWidget* context);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  MovieTitle title_;
  NetImage* poster_ = nullptr;
  QWidget* badge_ = nullptr;
};

// The posters in rows: as many columns as cells of at most 170 fit, width to height 0.52, 14
// between rows and 10 between columns. Cards of titles already shown stay when more are added.
class PosterGrid final : public QWidget {
 public:
  static constexpr int kMaxCellWidth = 170;
  static constexpr int kRowGap = 14;
  static constexpr int kColumnGap = 10;
  static constexpr double kAspect = 0.52;

  explicit PosterGrid(QWidget* parent = nullptr);
  // Shows `titles` of `generation`: the cards of another generation go, new titles are added.
  void show(int generation, const std::vector<MovieTitle>& titles);
  const std::vector<PosterCard*>& cards() const { return cards_; }
  int columnsFor(int width) const;
  void setOnTap(std::function<void(const MovieTitle&)> onTap) { onTap_ = std::move(onTap); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  std::vector<PosterCard*> cards_;
  int generation_ = -1;
  std::function<void(const MovieTitle&)> onTap_;
};

// The poster grid in a scroll area of the catalogue's margins, scrolled up and down. The grid
// keeps the room of the vertical scroll bar free whether or not the bar shows, so its cells
// stay the same when the bar comes or goes: rows that fit only beside the bar would otherwise
// hide it and, wider again, call it back without end.
class PosterScroll final : public QScrollArea {
 public:
  explicit PosterScroll(QWidget* parent = nullptr);
  PosterGrid* grid() const { return grid_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The width of the viewport beside a shown scroll bar.
  int roomBesideBar() const;

  PosterGrid* grid_ = nullptr;
};

// The catalogue of the maker's films and series: the search field, the kind chips (all, films,
// series), the categories of the kind with their counts and the poster grid, which loads
// further pages as the end comes near and opens a title's page on a tap. Records the day's
// "movies_open" mark when it opens. Owns its loads and its search timer; their answers change
// nothing once it is closed. UI thread.
class MoviesScreen final : public QWidget {
 public:
  MoviesScreen(ProviderContainer& container, QWidget* parent = nullptr);
  ~MoviesScreen() override;

  MoviesFeed& feed() const { return *feed_; }
  QLineEdit* searchField() const { return search_; }
  // The kind chips in order: all, films, series.
  MovieChip* kindChip(int index) const { return kindChips_.at(std::size_t(index)); }
  // The chip of a category by name; null when the row does not show it.
  MovieChip* categoryChip(const QString& name) const;
  const std::vector<MovieChip*>& categoryChips() const { return categoryChips_; }
  PosterGrid* grid() const { return grid_; }
  QScrollArea* scroll() const { return scroll_; }
  // "loading", "error", "empty", "empty_search" or "grid".
  QString shownState() const;
  QAction* clearAction() const { return clear_; }

  void reload();
  void onSearch(const QString& text);
  void selectKind(std::optional<bool> kind);
  void selectCategory(const QString& name);
  void clearSearch();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void fillCategories();
  void maybeLoadMore();
  void openTitle(const MovieTitle& title);

  ProviderContainer& container_;
  std::unique_ptr<MoviesFeed> feed_;
  Clock::TimerHandle debounce_;

  AppBar* bar_ = nullptr;
  QLineEdit* search_ = nullptr;
  QAction* clear_ = nullptr;
  std::vector<MovieChip*> kindChips_;
  QScrollArea* categoryScroll_ = nullptr;
  QHBoxLayout* categoryRow_ = nullptr;
  std::vector<MovieChip*> categoryChips_;
  std::vector<MovieCategory> shownCategories_;
  ServerStateView* state_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  PosterGrid* grid_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* emptySearch_ = nullptr;
};

}  // namespace norvel
