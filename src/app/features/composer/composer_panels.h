#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QAbstractListModel>
#include <QListView>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace norvel {

class InlineResultsDelegate;
class LocalVideoPlayer;
class MediaHost;

// The results of one inline query as rows: appending a further page inserts its rows after the
// held ones (one beginInsertRows), anything else starts over. UI thread only.
class InlineResultsModel final : public QAbstractListModel {
 public:
  using ResultPtr = std::shared_ptr<const td_api::InlineQueryResult>;
  using QAbstractListModel::QAbstractListModel;

  // Returns true when the rows were appended, false when the model was reset.
  bool setResults(std::vector<ResultPtr> results);
  const td_api::InlineQueryResult* at(int row) const;
  const std::vector<ResultPtr>& results() const { return results_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<ResultPtr> results_;
};

// The results an inline bot gave for the composer's text, shown in the composer's suggestion
// area: nothing for no results, a strip of square pictures kStripHeight high that scrolls
// sideways when more than half of the results are media (animations, photos, stickers, videos),
// else a list kListHeight high of rows with a 44 px thumbnail, a title on one line and a
// subtitle on up to two. Cells and rows are painted by one delegate; no widget per result.
//
// A tap runs onPick with the result's id. Whenever fewer than kLoadAhead pixels are left to
// scroll (after a scroll and after each layout, so a first page that fits the view asks too)
// and the results have a next offset, onLoadMore runs; it runs once per offset, so a fling does
// not ask again for the page already asked for. Only cells in view follow and fetch their
// files; MPEG-4 thumbnails play, muted and looping, once their file is complete, at most
// kMaxPlayers at a time, each player released as soon as its cell leaves the view.
//
// Made and owned by the composer; UI thread only.
class InlineResultsPanel final : public QListView {
 public:
  enum class Form { None, Strip, List };
  static constexpr int kStripHeight = 110;
  static constexpr int kListHeight = 220;
  static constexpr int kStripSpacing = 4;
  static constexpr int kThumb = 44;
  static constexpr double kRadius = 6;
  static constexpr int kLoadAhead = 300;
  static constexpr int kMaxPlayers = 6;

  InlineResultsPanel(ProviderContainer& container, QWidget* parent = nullptr);
  ~InlineResultsPanel() override;

  void setOnPick(std::function<void(QString)> pick) { onPick_ = std::move(pick); }
  void setOnLoadMore(std::function<void()> more) { onLoadMore_ = std::move(more); }

  // The composer's results, each time they change (a new query, or a further page appended).
  void setResults(std::shared_ptr<const td_api::InlineQueryResults> results);
  const std::shared_ptr<const td_api::InlineQueryResults>& results() const { return results_; }
  InlineResultsModel* resultsModel() const { return model_; }
  Form form() const { return form_; }

  static bool isMedia(const td_api::InlineQueryResult& result);
  // The title and the subtitle a row shows (empty for none).
  static std::pair<QString, QString> texts(const td_api::InlineQueryResult& result);
  static Form formOf(const std::vector<std::shared_ptr<const td_api::InlineQueryResult>>& results);

  // The rows whose cells are at least partly in view, in order.
  std::vector<int> visibleRows() const;
  int players() const { return int(players_.size()); }
  int mostPlayers() const { return mostPlayers_; }
  MediaHost& host() const { return *host_; }
  // Pixels left to scroll towards the end, at least 0.
  int remaining() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Used by the delegate while it paints a row.
  void paintThumb(QPainter& painter, const QRect& box, int row) const;

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void applyForm();
  void checkEnd();
  void scheduleCheck();
  void updatePlayers();
  void releasePlayers();

  ProviderContainer& container_;
  std::unique_ptr<MediaHost> host_;
  InlineResultsModel* model_ = nullptr;
  InlineResultsDelegate* delegate_ = nullptr;
  std::shared_ptr<const td_api::InlineQueryResults> results_;
  Form form_ = Form::None;
  std::function<void(QString)> onPick_;
  std::function<void()> onLoadMore_;
  // The offset onLoadMore last ran for: the same offset is not asked for twice.
  std::optional<std::string> askedOffset_;
  bool checkPending_ = false;
  std::map<int, std::unique_ptr<LocalVideoPlayer>> players_;
  int mostPlayers_ = 0;
  std::uint64_t listSeq_ = 0;
};

}  // namespace norvel
