#pragma once

#include "app/core/async/clock.h"
#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace norvel {

class LocalVideoPlayer;
class MediaHost;
class PanelGrid;
class TelegramAccount;

// The GIFs tab of the media panel: the account's saved GIFs, and a search through the inline
// bot TDLib names for GIF searches, 450 ms after the last change of the search field. A tap on
// a saved GIF hands it to `sendAnimation`, a tap on a found one hands its query and result ids
// to `sendInlineResult`; a long press or right click on a saved GIF asks to remove it.
//
// Saved GIFs without a still thumbnail play their animation, found ones with an MPEG-4
// thumbnail play that: only cells in view fetch their files, at most kMaxPlayers play at once
// and a player goes as soon as its cell leaves the view; a cell without a player shows its
// thumbnail or minithumbnail. Answers for an older query, or after the tab is gone, are
// dropped; failures of loading go to the debug log, the removal goes through `guard`. Made by
// MediaPanel the first time the tab is chosen and kept until the panel goes; UI thread only.
class GifTab final : public QWidget {
 public:
  using AnimationPtr = std::shared_ptr<const td_api::Animation>;

  static constexpr Clock::Duration kSearchDelay{450};
  static constexpr int kMaxPlayers = 8;

  GifTab(ProviderContainer& container, std::int64_t chatId, std::function<void(AnimationPtr)> sendAnimation,
         std::function<void(std::int64_t, QString)> sendInlineResult, QWidget* parent = nullptr);
  ~GifTab() override;

  QCoro::Task<void> loadSaved();
  void onQuery(const QString& text);
  QCoro::Task<void> runSearch(QString query);
  QCoro::Task<void> removeSaved(AnimationPtr animation);

  const std::vector<AnimationPtr>& saved() const { return saved_; }
  const std::shared_ptr<const td_api::InlineQueryResults>& results() const { return results_; }
  QLineEdit* searchField() const { return field_; }
  PanelGrid* grid() const { return grid_; }
  QLabel* nothingHere() const { return nothing_; }
  MediaHost& host() const { return *host_; }
  // Players running now, by row.
  int players() const { return int(players_.size()); }
  // The most that ever ran at once.
  int mostPlayers() const { return mostPlayers_; }

 private:
  struct Cell;
  void show();
  void updatePlayers();
  void paintCell(QPainter& painter, const QRect& cell, int row);
  int rowCount() const;
  // What the row shows: a still picture, a file to play, or a plain box.
  Cell cellOf(int row) const;
  QString botUsername() const;

  ProviderContainer& container_;
  const std::int64_t chatId_;
  std::function<void(AnimationPtr)> sendAnimation_;
  std::function<void(std::int64_t, QString)> sendInlineResult_;
  std::shared_ptr<TelegramAccount> account_;
  std::unique_ptr<MediaHost> host_;

  std::vector<AnimationPtr> saved_;
  std::shared_ptr<const td_api::InlineQueryResults> results_;
  std::shared_ptr<const td_api::User> bot_;
  Clock::TimerHandle timer_;
  std::map<int, std::unique_ptr<LocalVideoPlayer>> players_;
  int mostPlayers_ = 0;
  std::uint64_t listSeq_ = 0;

  QLineEdit* field_ = nullptr;
  QStackedWidget* content_ = nullptr;
  PanelGrid* grid_ = nullptr;
  QLabel* nothing_ = nullptr;
};

}  // namespace norvel
