/*
 * Turns the account's contact ids into the filtered and ordered users the page lists.
 * ContactFilter::run() looks up the users, has ContactTexts refresh their texts, works out which
 * positions pass the query and then sorts those positions. Texts, word-prefix answers and kept
 * positions live on between runs, so what did not change is not worked out again. The shared
 * search-text vector ties the parts together: PrefixMatchCache keeps answers only for that
 * vector's content, and answered() takes an answer only for the vector listed now.
 */
#include "app/features/contacts/contacts_model.h"

#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>
#include <unordered_map>

namespace norvel {

namespace {

// 2^40 is 1,099,511,627,776, far above a was-online time in Unix seconds (about 1.7 billion), so
// an online user sorts before the offline ones.
constexpr std::int64_t kOnlineScore = std::int64_t{1} << 40;

const std::vector<std::string>& activeUsernamesOf(const td_api::User& user) {
  static const std::vector<std::string> none;
  return user.usernames ? user.usernames->activeUsernames : none;
}

// The id is not compared: both callers have matched it before.
bool builtFrom(const ContactTexts::Texts& texts, const td_api::User& user) {
  return texts.firstName == user.firstName && texts.lastName == user.lastName && texts.phone == user.phoneNumber &&
         texts.usernames == activeUsernamesOf(user);
}

ContactTexts::Texts textsOf(const td_api::User& user) {
  ContactTexts::Texts texts;
  texts.id = user.id;
  texts.firstName = user.firstName;
  texts.lastName = user.lastName;
  texts.usernames = activeUsernamesOf(user);
  texts.phone = user.phoneNumber;
  texts.search = searchTextOf(user);
  texts.lowerName = lowerNameOf(user);
  return texts;
}

}  // namespace

std::int64_t lastSeenScore(const td_api::User& user, std::int64_t nowSeconds) {
  const td_api::UserStatus* status = user.status.get();
  if (const auto* online = td_api::as<td_api::UserStatusOnline>(status)) {
    return online->expires > nowSeconds ? kOnlineScore : -4;
  }
  if (const auto* offline = td_api::as<td_api::UserStatusOffline>(status)) return offline->wasOnline;
  if (td_api::is<td_api::UserStatusRecently>(status)) return -1;
  if (td_api::is<td_api::UserStatusLastWeek>(status)) return -2;
  if (td_api::is<td_api::UserStatusLastMonth>(status)) return -3;
  return -4;
}

QString lowerNameOf(const td_api::User& user) {
  return QString(QString::fromStdString(user.firstName) + u' ' + QString::fromStdString(user.lastName)).toLower();
}

QString displayNameOf(const td_api::User& user) {
  return QString(QString::fromStdString(user.firstName) + u' ' + QString::fromStdString(user.lastName)).trimmed();
}

std::string searchTextOf(const td_api::User& user) {
  std::string text = user.firstName + ' ' + user.lastName + ' ';
  if (user.usernames) {
    bool first = true;
    for (const std::string& name : user.usernames->activeUsernames) {
      if (!first) text += ' ';
      text += name;
      first = false;
    }
  }
  return text;
}

// The same ids in the same order are refreshed in place; any other list is put together anew,
// reusing texts by id. `users` must hold no null pointer, which run() sees to.
void ContactTexts::update(const std::vector<UserPtr>& users) {
  bool sameList = users.size() == listed_.size();
  for (std::size_t i = 0; sameList && i < users.size(); ++i) sameList = listed_[i].id == users[i]->id;
  bool changed = !sameList;
  if (sameList) {
    for (std::size_t i = 0; i < users.size(); ++i) {
      if (builtFrom(listed_[i], *users[i])) continue;
      listed_[i] = textsOf(*users[i]);
      ++built_;
      changed = true;
    }
  } else {
    std::unordered_map<std::int64_t, Texts> before;
    before.reserve(listed_.size());
    // The texts are moved out, so listed_ holds emptied entries until it is replaced below. Should
    // an id come twice, its second entry finds nothing left and is built anew.
    for (Texts& texts : listed_) before.emplace(texts.id, std::move(texts));
    std::vector<Texts> next;
    next.reserve(users.size());
    for (const UserPtr& user : users) {
      auto kept = before.find(user->id);
      if (kept != before.end() && builtFrom(kept->second, *user)) {
        next.push_back(std::move(kept->second));
        before.erase(kept);
      } else {
        next.push_back(textsOf(*user));
        ++built_;
      }
    }
    listed_ = std::move(next);
  }
  // Leaving searchTexts_ as the same object lets PrefixMatchCache and ContactFilter see by the
  // pointer that nothing moved.
  if (!changed) return;
  ++revision_;
  // A new vector is made, as the cache and searches still running may hold the old one and expect
  // its content to stay.
  auto search = std::make_shared<std::vector<std::string>>();
  search->reserve(listed_.size());
  for (const Texts& texts : listed_) search->push_back(texts.search);
  searchTexts_ = std::move(search);
  std::vector<std::size_t> byName(listed_.size());
  for (std::size_t i = 0; i < byName.size(); ++i) byName[i] = i;
  // Ranks follow the lowered names, and the stable sort keeps list order among equal ones. Names
  // "ben", "anna", "ben" get the ranks 1, 0 and 2, so no two users share a rank.
  std::stable_sort(byName.begin(), byName.end(),
                   [this](std::size_t a, std::size_t b) { return listed_[a].lowerName < listed_[b].lowerName; });
  for (std::size_t rank = 0; rank < byName.size(); ++rank) listed_[byName[rank]].nameRank = static_cast<int>(rank);
}

void PrefixMatchCache::askedOver(const Texts& texts) {
  static const std::vector<std::string> none;
  const std::vector<std::string>& asked = texts ? *texts : none;
  if (!texts_ || (texts_ != texts && *texts_ != asked)) {
    answers_.clear();
    asked_.clear();
  }
  // An equal vector at another address is taken over, so the next call compares pointers only.
  // Null becomes an empty vector, so matches() can dereference texts_.
  texts_ = texts ? texts : std::make_shared<const std::vector<std::string>>();
}

// Age counts from the first asking, not the last use: with 16 queries kept, a 17th drops the one
// asked first, and replacing a known answer leaves its place as it is.
const PrefixMatchCache::Answer& PrefixMatchCache::keep(const std::string& query, Answer answer) {
  if (const auto known = answers_.find(query); known != answers_.end()) return known->second = std::move(answer);
  if (asked_.size() >= kQueries) {
    answers_.erase(asked_.front());
    asked_.pop_front();
  }
  asked_.push_back(query);
  return answers_[query] = std::move(answer);
}

const PrefixMatchCache::Answer& PrefixMatchCache::matches(const Texts& texts, const std::string& query) {
  if (const Answer* known = find(texts, query)) return *known;
  Answer answer = matcher_(*texts_, query);
  ++computed_;
  return keep(query, std::move(answer));
}

const PrefixMatchCache::Answer* PrefixMatchCache::find(const Texts& texts, const std::string& query) {
  askedOver(texts);
  const auto known = answers_.find(query);
  return known != answers_.end() ? &known->second : nullptr;
}

// Unlike find(), this does not take over `texts`, so a late answer for an older list cannot drop
// the current answers.
bool PrefixMatchCache::store(const Texts& texts, const std::string& query, Answer answer) {
  if (!texts || !texts_ || (texts != texts_ && *texts != *texts_)) return false;
  keep(query, std::move(answer));
  return true;
}

std::vector<UserPtr> ContactFilter::run(const std::vector<std::int64_t>& ids, const TelegramAccount& account,
                                        const ContactQuery& query) {
  std::vector<UserPtr> users;
  users.reserve(ids.size());
  for (const std::int64_t id : ids) {
    if (const UserPtr* user = account.users.find(id); user != nullptr && *user) users.push_back(*user);
  }
  // From here position i means the same user in `users`, `listed` and the search texts.
  texts_.update(users);
  const std::vector<ContactTexts::Texts>& listed = texts_.listed();
  static const std::unordered_set<std::int64_t> nobody;
  const std::unordered_set<std::int64_t>& found = query.found != nullptr ? *query.found : nobody;
  std::vector<std::size_t> everybody;
  const std::vector<std::size_t>* kept = &kept_;
  if (query.query.isEmpty()) {
    everybody.resize(users.size());
    for (std::size_t i = 0; i < everybody.size(); ++i) everybody[i] = i;
    kept = &everybody;
  } else if (const std::string wanted = query.query.toStdString();
             !filtered_ || filteredRevision_ != texts_.revision() || filteredQuery_ != query.query ||
             filteredFound_ != found || (awaited_ && prefixes_.find(texts_.searchTexts(), wanted) != nullptr)) {
    const PrefixMatchCache::Texts& searched = texts_.searchTexts();
    const PrefixMatchCache::Answer* answer = prefixes_.find(searched, wanted);
    // A kept answer that holds no value still counts as answered: the name test below stays in
    // force, but TDLib is not asked again.
    awaited_ = answer == nullptr;
    if (awaited_) {
      const auto asking = asking_.find(wanted);
      // The same query over newer texts is asked again, since the entry in asking_ is for another
      // vector.
      if (asking == asking_.end() || asking->second != searched) {
        asking_[wanted] = searched;
        ++asked_;
        asker_(searched, wanted);
      }
    }
    static const PrefixMatchCache::Answer unanswered;
    const PrefixMatchCache::Answer& matched = answer != nullptr ? *answer : unanswered;
    kept_.clear();
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const ContactTexts::Texts& texts = listed[i];
      // `matched` holds positions in the search texts, not user ids: {0, 2} names the first and
      // third listed user.
      const bool named =
          matched ? matched->contains(static_cast<std::int64_t>(i)) : texts.lowerName.contains(query.query);
      if (named || found.contains(texts.id) || texts.phone.find(wanted) != std::string::npos) kept_.push_back(i);
    }
    filtered_ = true;
    filteredRevision_ = texts_.revision();
    filteredQuery_ = query.query;
    filteredFound_ = found;
    ++filtersRun_;
  }
  // The by-name place stands for the name: the ranks are unique, so the order is total.
  struct Keyed {
    std::int64_t score;
    int rank;
    std::size_t at;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(kept->size());
  for (const std::size_t at : *kept) {
    // By name each score is 0, so the rank alone decides.
    keyed.push_back({query.sortByName ? 0 : lastSeenScore(*users[at], query.nowSeconds), listed[at].nameRank, at});
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.rank < b.rank;
  });
  std::vector<UserPtr> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& k : keyed) sorted.push_back(std::move(users[k.at]));
  return sorted;
}

bool ContactFilter::answered(const PrefixMatchCache::Texts& texts, const std::string& query,
                             PrefixMatchCache::Answer answer) {
  // An answer over older texts leaves the newer asking in place.
  if (const auto asking = asking_.find(query); asking != asking_.end() && asking->second == texts)
    asking_.erase(asking);
  if (texts != texts_.searchTexts() || !prefixes_.store(texts, query, std::move(answer))) return false;
  // Running again is worth it only when the filter last ran without an answer for this very query.
  return awaited_ && filteredQuery_.toStdString() == query;
}

void ContactsModel::set(std::vector<ContactsEntry> entries) { apply(std::move(entries)); }

QVariant ContactsModel::rowData(const ContactsEntry& row, int role) const {
  if (role == KindRole) return static_cast<int>(row.kind);
  return {};
}

}  // namespace norvel
