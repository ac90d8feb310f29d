#include "app/features/contacts/prefix_search.h"

#include "app/core/async/debug_log.h"
#include "app/state/actions/text_conversion.h"
#include "app/widgets/thread_pools.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace norvel {

QThreadPool& PooledPrefixSearch::pool() {
  static QThreadPool* const shared = lastingPool(1, QStringLiteral("prefix-search"));
  return *shared;
}

void PooledPrefixSearch::start(Texts texts, std::string query, QObject* context, Done done) {
  // The watcher belongs to the context: once the context is gone, so is the answer's delivery.
  auto* watcher = new QFutureWatcher<Answer>(context);
  QObject::connect(watcher, &QFutureWatcher<Answer>::finished, context, [watcher, done = std::move(done)] {
    watcher->deleteLater();
    done(watcher->future().result());
  });
  watcher->setFuture(QtConcurrent::run(&pool(), [texts = std::move(texts), query = std::move(query)]() -> Answer {
    try {
      return prefixMatches(*texts, query);
    } catch (const std::exception& error) {
      // No answer: the caller falls back to its own matching, as when TDLib answers nothing.
      debugLog(std::string("prefix search failed: ") + error.what());
      return std::nullopt;
    }
  }));
}

const Provider<std::shared_ptr<PrefixSearch>> prefixSearchProvider("prefixSearchProvider",
                                                                   [](Ref&) -> std::shared_ptr<PrefixSearch> {
                                                                     return std::make_shared<PooledPrefixSearch>();
                                                                   });

}  // namespace norvel
