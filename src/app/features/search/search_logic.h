#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The rules of the account-wide search that need no view: the query patterns, how the answers
// of one search merge into its results, and the public post pages kept per query. Patterns
// match as ECMA-262 does without its Unicode flag (\w is an ASCII letter, digit or "_", \d an
// ASCII digit); lengths are QString lengths (UTF-16 units). UI thread, no widgets.
namespace norvel::search {

using MessagePtr = std::shared_ptr<const td_api::Message>;
using SponsoredPtr = std::shared_ptr<const td_api::SponsoredChat>;
using LimitsPtr = std::shared_ptr<const td_api::PublicPostSearchLimits>;

// The digits of a query written as a phone number (white space and "(", ")", "+", "-"
// removed) when 7 to 15 ASCII digits are all that is left; nothing otherwise.
std::optional<QString> phoneDigits(const QString& query);
// The text after "#" when the query is "#" followed by word characters only (possibly none).
std::optional<QString> hashtagPrefix(const QString& query);
// "#" or "$" followed by at least one word character and nothing else.
bool isTagQuery(const QString& query);

// The ids of `first`, then those of `second` not yet present; each once, in first-seen order,
// none of `excluded`.
std::vector<std::int64_t> mergeIds(const std::vector<std::int64_t>& first, const std::vector<std::int64_t>& second,
                                   const std::vector<std::int64_t>& excluded = {});
// `found` followed by the messages of `tagged` whose (chat id, id) is not in `found`.
std::vector<MessagePtr> appendUnseen(const std::vector<MessagePtr>& found, const std::vector<MessagePtr>& tagged);
// The hashtag suggestions to offer for `query`: TDLib's order, without the query's own tag.
QStringList suggestionsFor(const std::vector<std::string>& hashtags, const QString& query);

// What the result list shows; every search replaces it whole.
struct SearchResults {
  std::vector<std::int64_t> knownChats;
  std::vector<std::int64_t> publicChats;
  std::vector<MessagePtr> foundMessages;
  std::vector<SponsoredPtr> sponsoredChats;
  QStringList hashtags;
  LimitsPtr postLimits;

  SearchResults withPostLimits(LimitsPtr limits) const;
  // Whether the "nothing found" line applies: no chat and no message.
  bool nothingFound() const { return knownChats.empty() && publicChats.empty() && foundMessages.empty(); }
};

// Whether a post search under `limits` costs nothing.
bool isFreeQuery(const td_api::PublicPostSearchLimits& limits);

// The public post pages loaded per query while the search page lives. A paid page has cost the
// user Stars, so the pages of a query with a paid page are never thrown away: they are shown
// again, with no new request, when the field returns to that query. The pages of a query that
// cost nothing are forgotten once no request for them runs and the field moved on.
class PostPages {
 public:
  struct Pages {
    std::vector<MessagePtr> posts;
    QString nextOffset;
    bool paid = false;
  };

  // A request for a page of `query` starts; false (and nothing starts) while one runs for it.
  bool begin(const QString& query);
  // Its answer: the page is appended to the query's pages; gives them.
  const Pages& add(const QString& query, const std::vector<MessagePtr>& page, const QString& nextOffset, bool paid);
  // Its failure.
  void fail(const QString& query);
  bool running(const QString& query) const { return running_.contains(query); }
  // The field was edited and now holds `query`: the pages without a paid one and with no
  // request running are forgotten; gives the query's pages when a paid page is among them.
  const Pages* edited(const QString& query);
  const Pages* find(const QString& query) const;

 private:
  std::map<QString, Pages> pages_;
  std::set<QString> running_;
};

}  // namespace norvel::search
