#pragma once

#include "app/state/holder_container.h"

#include <QObject>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvel {

// TDLib's word-prefix search of a query over a list of texts (prefixMatches), answered later
// on the UI thread, so that a list of thousands of texts is searched without holding up a
// keystroke. The answer is prefixMatches' own: the positions of the matching texts, or nothing
// when TDLib gives no answer.
class PrefixSearch {
 public:
  using Texts = std::shared_ptr<const std::vector<std::string>>;
  using Answer = std::optional<std::set<std::int64_t>>;
  using Done = std::function<void(Answer)>;

  virtual ~PrefixSearch() = default;
  // Starts the search of `query` over `texts`. `done` runs once on the thread of `context`,
  // never inside start(), and not at all once `context` is destroyed.
  virtual void start(Texts texts, std::string query, QObject* context, Done done) = 0;
};

// Runs each search on a thread of its own pool (td_execute may be called from any thread),
// one search at a time, in the order started.
class PooledPrefixSearch final : public PrefixSearch {
 public:
  void start(Texts texts, std::string query, QObject* context, Done done) override;
  // The pool the searches run on, for a caller that waits for them to finish.
  static QThreadPool& pool();
};

// The contacts page's word-prefix search: a PooledPrefixSearch; tests put their own in.
extern const Provider<std::shared_ptr<PrefixSearch>> prefixSearchProvider;

}  // namespace norvel
