#pragma once

#include "app/state/actions/text_conversion.h"
#include "app/widgets/list_model_base.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <cstdint>
#include <functional>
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

// Remembers the last word-prefix answer with the texts and query it was asked for, so that a
// rebuild whose names did not change (a status moved) asks TDLib nothing.
class PrefixMatchCache {
 public:
  using Matcher =
      std::function<std::optional<std::set<std::int64_t>>(const std::vector<std::string>&, const std::string&)>;
  explicit PrefixMatchCache(Matcher matcher = prefixMatches) : matcher_(std::move(matcher)) {}

  const std::optional<std::set<std::int64_t>>& matches(std::vector<std::string> texts, const std::string& query);
  // How often TDLib was asked.
  int computed() const { return computed_; }

 private:
  Matcher matcher_;
  bool held_ = false;
  std::vector<std::string> texts_;
  std::string query_;
  std::optional<std::set<std::int64_t>> result_;
  int computed_ = 0;
};

// The users to list for `ids` (TDLib's order): ids without a cached user are left out; with a
// non-empty `query` (trimmed, lower-cased) a user stays when its id is in `found`, its search
// text matches by word prefix (or, when TDLib gives no answer, its lower-cased name contains
// the query) or its phone number contains the query. Ordered by name, or by the last-seen rank
// (higher first) and then by name.
struct ContactQuery {
  QString query;
  const std::unordered_set<std::int64_t>* found = nullptr;
  bool sortByName = false;
  std::int64_t nowSeconds = 0;
};
std::vector<UserPtr> filterAndSort(const std::vector<std::int64_t>& ids, const TelegramAccount& account,
                                   const ContactQuery& query, PrefixMatchCache& prefixes);

// One entry of the list. The header entries have fixed negative ids; a user row's id is the
// user's.
struct ContactsEntry {
  enum class Kind { SearchField, Shortcuts, Birthdays, Caption, Empty, User, Footer };
  std::int64_t id = 0;
  Kind kind = Kind::User;
  UserPtr user;          // User rows
  bool chosen = false;   // User rows of the choosing modes
  bool last = false;     // the last user row: the card's bottom corners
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
