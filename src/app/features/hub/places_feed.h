#pragma once

#include "app/core/api/place_models.h"
#include "app/core/api/velq_api.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

// The paged list of places behind the places screen, without widgets: the filters in force,
// the places loaded so far, the next offset, the counts by category and the last failure.
// Every reload starts a new generation; a page or a count of an older generation changes
// nothing when it arrives, and does not end the loading of the newer one. Owned by its screen;
// its tasks end quietly once it is gone. UI thread; emits changed() after every change.
class PlacesFeed final : public QObject {
  Q_OBJECT

 public:
  struct Area {
    QString region;
    std::optional<QString> district;
  };
  struct Position {
    double latitude = 0;
    double longitude = 0;
  };

  // `area` is read at the start of every request (the chosen region and district).
  PlacesFeed(std::shared_ptr<VelqApi> api, std::function<Area()> area, QObject* parent = nullptr);

  void setCategory(std::optional<QString> category) { category_ = std::move(category); }
  const std::optional<QString>& category() const { return category_; }
  void setQuery(QString query) { query_ = std::move(query); }
  const QString& query() const { return query_; }
  void setPosition(std::optional<Position> position) { position_ = position; }
  const std::optional<Position>& position() const { return position_; }

  // Empties the list and asks the first page (and, beside it, the counts) again; ends when the
  // first page arrived or failed.
  QCoro::Task<void> reload();
  // The next page. Without a generation nothing happens while a page is on its way; with one
  // (from a reload) it goes on. Nothing happens once the server said no more follow.
  QCoro::Task<void> loadMore(std::optional<int> generation = std::nullopt);

  const std::vector<Place>& items() const { return items_; }
  // None once the server said no more follow.
  std::optional<std::int64_t> nextOffset() const { return nextOffset_; }
  bool loading() const { return loading_; }
  const std::optional<ApiException>& error() const { return error_; }
  const std::map<QString, std::int64_t>& counts() const { return counts_; }
  int generation() const { return generation_; }

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<void> loadCounts(int generation, Area area);

  std::shared_ptr<VelqApi> api_;
  std::function<Area()> area_;
  std::optional<QString> category_;
  QString query_;
  std::optional<Position> position_;
  std::vector<Place> items_;
  std::optional<std::int64_t> nextOffset_ = 0;
  bool loading_ = false;
  std::optional<ApiException> error_;
  std::map<QString, std::int64_t> counts_;
  int generation_ = 0;
};

}  // namespace norvel
