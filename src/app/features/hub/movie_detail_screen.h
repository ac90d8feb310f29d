#pragma once

#include "app/core/api/movie_models.h"
#include "app/state/holder_container.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class QPushButton;
class QScrollArea;

namespace norvel {

class AppBar;
class Preferences;
class Strings;

// A video's length as the title's page writes it: above 59 seconds the whole minutes
// ("movies_minutes"), else m:ss.
QString movieLength(const Strings& strings, std::int64_t seconds);

// Widgets in rows from the left, wrapping onto further rows as the width runs out.
class WrapBox final : public QWidget {
 public:
  WrapBox(int spacing, int rowSpacing, QWidget* parent = nullptr);
  void add(QWidget* child);
  const std::vector<QWidget*>& children() const { return children_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;

  int spacing_;
  int rowSpacing_;
  std::vector<QWidget*> children_;
};

// One video of a series in the episode list: the episode number in a circle, the name, the
// length and the saved position, and a play glyph at the end.
class EpisodeRow final : public QAbstractButton {
 public:
  EpisodeRow(const MovieVideo& video, const QString& name, const QString& subtitle, QWidget* parent = nullptr);
  const QString& subtitle() const { return subtitle_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::int64_t episode_;
  QString subtitle_;
};

// The page of one film or series: the poster, the facts and categories, the description, and
// the play button of a film (which offers to continue where the first video stopped) or the
// seasons and episodes of a series. Shows the catalogue's record at once and the server's full
// one once it is in. Two columns from 680 wide. Every start of playback opens the movie
// player; when it closes the page shows the saved positions as they are now. UI thread.
class MovieDetailScreen final : public QWidget {
 public:
  static constexpr int kWideWidth = 680;

  MovieDetailScreen(ProviderContainer& container, QString id, MovieTitle title, QWidget* parent = nullptr);

  // The record shown: the server's once it came, else the catalogue's.
  const MovieTitle& record() const { return loaded_ ? *loaded_ : handed_; }
  bool loaded() const { return loaded_.has_value(); }
  // The season whose episodes are listed.
  std::int64_t currentSeason() const;
  std::vector<std::int64_t> seasons() const;
  void chooseSeason(std::int64_t season);
  bool wide() const { return wide_; }

  // Null for a series or a film without videos.
  QPushButton* playButton() const { return play_; }
  // The season chips in ascending order of season; empty with fewer than two seasons.
  const std::vector<QAbstractButton*>& seasonChips() const { return seasonChips_; }
  const std::vector<EpisodeRow*>& episodeRows() const { return episodes_; }
  // The facts line under the title; empty when it has no part.
  QString factsLine() const;
  QWidget* episodesHeader() const { return episodesHeader_; }

  QCoro::Task<void> play(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<void> load();
  void rebuild();
  QWidget* info(bool wide);
  QWidget* videos();
  std::optional<std::chrono::seconds> savedPosition(const QString& videoId) const;

  ProviderContainer& container_;
  QString id_;
  MovieTitle handed_;
  std::optional<MovieTitle> loaded_;
  std::optional<std::int64_t> chosenSeason_;
  bool wide_ = false;
  bool built_ = false;

  AppBar* bar_ = nullptr;
  QWidget* body_ = nullptr;
  std::vector<QScrollArea*> scrolls_;
  QPushButton* play_ = nullptr;
  std::vector<QAbstractButton*> seasonChips_;
  std::vector<EpisodeRow*> episodes_;
  QWidget* episodesHeader_ = nullptr;
};

}  // namespace norvel
