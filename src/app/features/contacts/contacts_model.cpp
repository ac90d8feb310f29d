#include "app/features/contacts/contacts_model.h"

#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel {

namespace {

constexpr std::int64_t kOnlineScore = std::int64_t{1} << 40;

}  // namespace

std::int64_t lastSeenScore(const td_api::User& user, std::int64_t nowSeconds) {
  const td_api::UserStatus* status = user.status.get();
  if (const auto* online = dynamic_cast<const td_api::UserStatusOnline*>(status)) {
    return online->expires > nowSeconds ? kOnlineScore : -4;
  }
  if (const auto* offline = dynamic_cast<const td_api::UserStatusOffline*>(status)) return offline->wasOnline;
  if (dynamic_cast<const td_api::UserStatusRecently*>(status)) return -1;
  if (dynamic_cast<const td_api::UserStatusLastWeek*>(status)) return -2;
  if (dynamic_cast<const td_api::UserStatusLastMonth*>(status)) return -3;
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

const std::optional<std::set<std::int64_t>>& PrefixMatchCache::matches(std::vector<std::string> texts,
                                                                       const std::string& query) {
  if (held_ && query == query_ && texts == texts_) return result_;
  result_ = matcher_(texts, query);
  ++computed_;
  texts_ = std::move(texts);
  query_ = query;
  held_ = true;
  return result_;
}

std::vector<UserPtr> filterAndSort(const std::vector<std::int64_t>& ids, const TelegramAccount& account,
                                   const ContactQuery& query, PrefixMatchCache& prefixes) {
  std::vector<UserPtr> users;
  users.reserve(ids.size());
  for (const std::int64_t id : ids) {
    if (const UserPtr* user = account.users.find(id); user != nullptr && *user) users.push_back(*user);
  }
  if (!query.query.isEmpty()) {
    std::vector<std::string> texts;
    texts.reserve(users.size());
    for (const UserPtr& user : users) texts.push_back(searchTextOf(*user));
    const std::string wanted = query.query.toStdString();
    const std::optional<std::set<std::int64_t>>& matched = prefixes.matches(std::move(texts), wanted);
    std::vector<UserPtr> kept;
    for (std::size_t i = 0; i < users.size(); ++i) {
      const td_api::User& user = *users[i];
      const bool found = query.found != nullptr && query.found->contains(user.id);
      const bool named = matched ? matched->contains(static_cast<std::int64_t>(i))
                                 : lowerNameOf(user).contains(query.query);
      const bool dialled = user.phoneNumber.find(wanted) != std::string::npos;
      if (found || named || dialled) kept.push_back(users[i]);
    }
    users = std::move(kept);
  }
  // Each user's name and rank once, not once per comparison.
  struct Keyed {
    QString name;
    std::int64_t score;
    UserPtr user;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(users.size());
  for (UserPtr& user : users) {
    const std::int64_t score = query.sortByName ? 0 : lastSeenScore(*user, query.nowSeconds);
    keyed.push_back({lowerNameOf(*user), score, std::move(user)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.name < b.name;
  });
  std::vector<UserPtr> sorted;
  sorted.reserve(keyed.size());
  for (Keyed& k : keyed) sorted.push_back(std::move(k.user));
  return sorted;
}

void ContactsModel::set(std::vector<ContactsEntry> entries) { apply(std::move(entries)); }

QVariant ContactsModel::rowData(const ContactsEntry& row, int role) const {
  if (role == KindRole) return static_cast<int>(row.kind);
  return {};
}

}  // namespace norvel
