#pragma once

#include "app/core/api/movie_models.h"
#include "app/core/api/velq_api.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace norvel {

// The paged movie catalogue behind the movies screen, without widgets: the filters in force
// (kind, category, search text), the categories of the kind, the titles loaded so far with the
// server's total, and the last failure. Every reload starts a new generation; a page, a failure
// or the categories of an older one change nothing when they arrive and do not end the loading
// of the newer one. Owned by its screen; its tasks end quietly once it is gone. UI thread;
// emits changed() after every change.
class MoviesFeed final : public QObject {
  Q_OBJECT

 public:
  explicit MoviesFeed(std::shared_ptr<VelqApi> api, QObject* parent = nullptr);

  // None: every title; false: films only; true: series only.
  void setKind(std::optional<bool> kind) { kind_ = kind; }
  const std::optional<bool>& kind() const { return kind_; }
  // Empty: no category.
  void setCategory(QString category) { category_ = std::move(category); }
  const QString& category() const { return category_; }

  // Empties the titles and asks the first page (and, beside it, the categories of the kind)
  // with `search`, trimmed; the later pages of this generation use the same text. Ends when
  // the first page arrived or failed.
  QCoro::Task<void> reload(QString search);
  // The next page, when one is due: nothing loading, no failure, fewer titles than the total
  // and the last page not empty.
  QCoro::Task<void> loadMore();
  bool morePossible() const;

  const std::vector<MovieTitle>& titles() const { return titles_; }
  std::int64_t total() const { return total_; }
  const std::vector<MovieCategory>& categories() const { return categories_; }
  bool loading() const { return loading_; }
  const std::optional<ApiException>& error() const { return error_; }
  int generation() const { return generation_; }
  // The search text of the generation, as sent (trimmed; empty for none).
  const QString& search() const { return search_; }

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<void> fetch(int generation, std::int64_t offset);
  QCoro::Task<void> loadCategories(int generation);

  std::shared_ptr<VelqApi> api_;
  std::optional<bool> kind_;
  QString category_;
  QString search_;
  std::vector<MovieCategory> categories_;
  std::vector<MovieTitle> titles_;
  std::int64_t total_ = 0;
  bool loading_ = false;
  // The last page came back empty: asking at the same offset again would get the same.
  bool drained_ = false;
  std::optional<ApiException> error_;
  int generation_ = 0;
};

}  // namespace norvel
