#pragma once

#include "app/state/actions/text_conversion.h"
#include "app/widgets/list_model_base.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// What the contacts list shows, without a widget: the last-seen rank, the filter and order of
// the contacts for a query, and the list model of the page (its header entries, then one row
// per user). UI thread only.
namespace norvel {

class TelegramAccount;

using UserPtr = std::shared_ptr<const td_api::User>;

// The rank of the last-seen order: 2^40 while online (not expired at `nowSeconds`), the
// was-online time when offline, -1 recently, -2 last week, -3 last month, -4 otherwise (no
// status, or an online status that expired).
std::int64_t lastSeenScore(const td_api::User& user, std::int64_t nowSeconds);
// "first last", lower-cased: the by-name order and the substring fallback of the search.
QString lowerNameOf(const td_api::User& user);
// "first last", trimmed: the name the rows show.
QString displayNameOf(const td_api::User& user);
// "first last usernames…": the text TDLib's word-prefix search looks at.
std::string searchTextOf(const td_api::User& user);

// Each listed user's search texts, kept from one rebuild to the next: a user's texts are built
// again only when what they are built from (first and last name, active usernames, phone
// number) changed, so a status update costs no string work. The search texts of all listed
// users, in list order, are one shared vector that stays the same object while neither the
// list nor any of its texts changed; so does each user's place in the by-name order.
class ContactTexts {
 public:
  struct Texts {
    std::int64_t id = 0;
    // What the texts are built from.
    std::string firstName;
    std::string lastName;
    std::vector<std::string> usernames;
    std::string phone;
    // The texts.
    std::string search;  // searchTextOf
    QString lowerName;   // lowerNameOf
    int nameRank = 0;    // the place in the by-name order of the listed users
  };

  // Brings the texts up to `users`, the listed users in list order.
  void update(const std::vector<UserPtr>& users);
  // The listed users' texts, in list order.
  const std::vector<Texts>& listed() const { return listed_; }
  const std::shared_ptr<const std::vector<std::string>>& searchTexts() const { return searchTexts_; }
  // Moves on whenever the list or a text in it changed.
  std::uint64_t revision() const { return revision_; }
  // How many users' texts were built.
  int built() const { return built_; }

 private:
  std::vector<Texts> listed_;
  std::shared_ptr<const std::vector<std::string>> searchTexts_ = std::make_shared<const std::vector<std::string>>();
  std::uint64_t revision_ = 0;
  int built_ = 0;
};

// Remembers TDLib's word-prefix answers for the last kQueries queries together with the texts
// they were asked over, so that a rebuild whose names did not change (a status moved) asks
// TDLib nothing, and neither does a query typed again (a letter taken back). New texts drop
// every answer. The texts are compared by content; the same shared vector is known equal at
// once.
class PrefixMatchCache {
 public:
  static constexpr std::size_t kQueries = 16;
  using Texts = std::shared_ptr<const std::vector<std::string>>;
  using Answer = std::optional<std::set<std::int64_t>>;
  using Matcher = std::function<Answer(const std::vector<std::string>&, const std::string&)>;
  explicit PrefixMatchCache(Matcher matcher = prefixMatches) : matcher_(std::move(matcher)) {}

  // The answer for `query` over `texts`, asked of the matcher when it is not kept.
  const Answer& matches(const Texts& texts, const std::string& query);
  // The kept answer for `query` over `texts`, or null; nothing is asked.
  const Answer* find(const Texts& texts, const std::string& query);
  // Keeps an answer that was asked elsewhere; one over other texts than the latest is dropped
  // (false).
  bool store(const Texts& texts, const std::string& query, Answer answer);
  // How often TDLib was asked.
  int computed() const { return computed_; }

 private:
  // Drops every answer when `texts` are not the texts the answers were asked over.
  void askedOver(const Texts& texts);
  const Answer& keep(const std::string& query, Answer answer);

  Matcher matcher_;
  Texts texts_;
  std::map<std::string, Answer> answers_;
  std::deque<std::string> asked_;  // the queries of answers_, the oldest first
  int computed_ = 0;
};

// What a rebuild lists: `query` trimmed and lower-cased (empty: everybody), the ids the server's
// contact search found for it, the order and the time the last-seen rank is taken at.
struct ContactQuery {
  QString query;
  const std::unordered_set<std::int64_t>* found = nullptr;
  bool sortByName = false;
  std::int64_t nowSeconds = 0;
};

// The filter and order of the contacts page, kept between rebuilds: the users' texts
// (ContactTexts), the word-prefix answers (PrefixMatchCache) and which users passed the filter,
// which is worked out again only when the texts, the query, the server's found ids or the
// word-prefix answer changed. A rebuild after a status update therefore only orders the users
// anew.
//
// A query with no kept word-prefix answer is handed to the asker, once per query and texts,
// and filtered at once as if TDLib had no answer (the lower-cased name holding the query);
// answered() takes the answer when it comes, and the next run for that query shows it.
class ContactFilter {
 public:
  // Starts TDLib's word-prefix search of a query over the listed users' search texts; its
  // answer comes back through answered(), never inside run().
  using Asker = std::function<void(const PrefixMatchCache::Texts& texts, const std::string& query)>;
  explicit ContactFilter(Asker asker) : asker_(std::move(asker)) {}

  // The users to list for `ids` (TDLib's order): ids without a cached user are left out; with
  // a non-empty query a user stays when its id is in `found`, its search text matches by word
  // prefix (or, while the word-prefix answer is awaited or when TDLib gives no answer, its
  // lower-cased name contains the query) or its phone number contains the query. Ordered by
  // name, or by the last-seen rank (higher first) and then by name.
  std::vector<UserPtr> run(const std::vector<std::int64_t>& ids, const TelegramAccount& account,
                           const ContactQuery& query);
  // The asker's answer for `query` over `texts`. Kept while the texts are still the listed
  // users' ones; true when it is for the query of the last run, which then should run again to
  // show it. An answer for another query is only kept for when that query comes again.
  bool answered(const PrefixMatchCache::Texts& texts, const std::string& query, PrefixMatchCache::Answer answer);
  // Whether the last run's query waits for its word-prefix answer.
  bool awaitingPrefixes() const { return awaited_; }
  // How often TDLib's word-prefix search was asked, how many users' texts were built, and how
  // often the filter itself ran.
  int prefixSearches() const { return asked_; }
  int textsBuilt() const { return texts_.built(); }
  int filtersRun() const { return filtersRun_; }

 private:
  Asker asker_;
  ContactTexts texts_;
  PrefixMatchCache prefixes_;
  // The queries asked and not yet answered, with the texts they were asked over.
  std::map<std::string, PrefixMatchCache::Texts> asking_;
  int asked_ = 0;
  // What the kept positions (into the listed users) were worked out for.
  bool filtered_ = false;
  bool awaited_ = false;  // worked out without the word-prefix answer, which was asked
  std::uint64_t filteredRevision_ = 0;
  QString filteredQuery_;
  std::unordered_set<std::int64_t> filteredFound_;
  std::vector<std::size_t> kept_;
  int filtersRun_ = 0;
};

// One entry of the list. The header entries have fixed negative ids; a user row's id is the
// user's.
struct ContactsEntry {
  enum class Kind { SearchField, Shortcuts, Birthdays, Caption, Empty, User, Footer };
  std::int64_t id = 0;
  Kind kind = Kind::User;
  UserPtr user;         // User rows
  bool chosen = false;  // User rows of the choosing modes
  bool last = false;    // the last user row: the card's bottom corners
  bool operator==(const ContactsEntry& other) const {
    return id == other.id && kind == other.kind && user.get() == other.user.get() && chosen == other.chosen &&
           last == other.last;
  }
  static std::int64_t idOf(Kind kind) { return -1 - static_cast<std::int64_t>(kind); }
};

// The page's list: what set() is given, in order, as inserts, removes, moves and changes.
class ContactsModel final : public RowListModel<ContactsEntry> {
 public:
  static constexpr int KindRole = Qt::UserRole + 1;

  using RowListModel::RowListModel;
  void set(std::vector<ContactsEntry> entries);
  // The row of a header entry, or -1.
  int rowOfKind(ContactsEntry::Kind kind) const { return rowOf(ContactsEntry::idOf(kind)); }

 protected:
  void rebuild() override {}
  QVariant rowData(const ContactsEntry& row, int role) const override;
};

}  // namespace norvel
