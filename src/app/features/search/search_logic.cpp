/*
 * Classifies search queries by pattern, merges answers without duplicates and keeps pages of posts
 * per query. The functions are pure; only PostPages holds state. For it a request runs from
 * begin() to add() or fail(), and one of these two must follow, or the query stays marked as
 * running and begin() keeps refusing it.
 */
#include "app/features/search/search_logic.h"

#include "tdlib_ex/td_api.h"

#include <QRegularExpression>

#include <unordered_set>
#include <utility>

namespace norvel::search {

namespace {

// Without UseUnicodePropertiesOption, \w and \d are ASCII only, as in ECMA-262.
const QRegularExpression& phonePattern() {
  static const QRegularExpression pattern(QStringLiteral("^\\d{7,15}$"));
  return pattern;
}
const QRegularExpression& hashtagPattern() {
  static const QRegularExpression pattern(QStringLiteral("^#(\\w*)$"));
  return pattern;
}
const QRegularExpression& tagPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[#$]\\w+$"));
  return pattern;
}

// A message's place: (chat id, message id).
struct MessageKey {
  std::int64_t chatId;
  std::int64_t id;
  bool operator==(const MessageKey&) const = default;
};
struct MessageKeyHash {
  std::size_t operator()(const MessageKey& key) const {
    // Without the factor, a message whose id equals its chat id would always hash to 0.
    return std::hash<std::int64_t>()(key.chatId) ^ (std::hash<std::int64_t>()(key.id) * 31);
  }
};

}  // namespace

// "+1 (234) 567-89" gives "123456789". Other characters are kept, so a letter makes the pattern
// fail.
std::optional<QString> phoneDigits(const QString& query) {
  QString digits;
  digits.reserve(query.size());
  for (const QChar c : query) {
    if (c.isSpace() || c == u'(' || c == u')' || c == u'+' || c == u'-') continue;
    digits += c;
  }
  if (!phonePattern().match(digits).hasMatch()) return std::nullopt;
  return digits;
}

// "#new" gives "new" and "#" alone an empty string, which is not the same as no value: "new" or
// "#a b" give none.
std::optional<QString> hashtagPrefix(const QString& query) {
  const QRegularExpressionMatch match = hashtagPattern().match(query);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

bool isTagQuery(const QString& query) { return tagPattern().match(query).hasMatch(); }

std::vector<std::int64_t> mergeIds(const std::vector<std::int64_t>& first, const std::vector<std::int64_t>& second,
                                   const std::vector<std::int64_t>& excluded) {
  // Starting with the excluded ids lets one set do both jobs: first {1, 2}, second {2, 3, 4} and
  // excluded {3} give {1, 2, 4}.
  std::unordered_set<std::int64_t> seen(excluded.begin(), excluded.end());
  std::vector<std::int64_t> merged;
  merged.reserve(first.size() + second.size());
  for (const auto* list : {&first, &second}) {
    for (const std::int64_t id : *list) {
      if (seen.insert(id).second) merged.push_back(id);
    }
  }
  return merged;
}

std::vector<MessagePtr> appendUnseen(const std::vector<MessagePtr>& found, const std::vector<MessagePtr>& tagged) {
  std::unordered_set<MessageKey, MessageKeyHash> seen;
  std::vector<MessagePtr> merged;
  merged.reserve(found.size() + tagged.size());
  for (const MessagePtr& message : found) {
    if (!message) continue;
    // The insert result is ignored here, so repeats inside `found` stay; only `tagged` is
    // filtered. Null messages are dropped from both.
    seen.insert({message->chatId, message->id});
    merged.push_back(message);
  }
  for (const MessagePtr& message : tagged) {
    if (message && seen.insert({message->chatId, message->id}).second) merged.push_back(message);
  }
  return merged;
}

QStringList suggestionsFor(const std::vector<std::string>& hashtags, const QString& query) {
  QStringList offered;
  for (const std::string& tag : hashtags) {
    const QString text = QString::fromStdString(tag);
    // The tags come without "#", so it is added for the comparison, which is case-sensitive.
    if (u'#' + text == query) continue;
    offered.push_back(text);
  }
  return offered;
}

SearchResults SearchResults::withPostLimits(LimitsPtr limits) const {
  SearchResults copy = *this;
  copy.postLimits = std::move(limits);
  return copy;
}

bool isFreeQuery(const td_api::PublicPostSearchLimits& limits) {
  return limits.isCurrentQueryFree || limits.remainingFreeQueryCount > 0;
}

bool PostPages::begin(const QString& query) { return running_.insert(query).second; }

// The offset of the newest page replaces the old one, while `paid` stays true once any page was
// paid. The returned reference is valid until edited() forgets the query.
const PostPages::Pages& PostPages::add(const QString& query, const std::vector<MessagePtr>& page,
                                       const QString& nextOffset, bool paid) {
  running_.erase(query);
  Pages& pages = pages_[query];
  pages.posts.insert(pages.posts.end(), page.begin(), page.end());
  pages.nextOffset = nextOffset;
  pages.paid = pages.paid || paid;
  return pages;
}

// Pages already loaded and their offset stay, so the same page can be asked for again.
void PostPages::fail(const QString& query) { running_.erase(query); }

// Take "a" paid, "b" free and idle, "c" free and running: "b" is forgotten, even if it is the
// query itself. "a" gives its pages; "c" is kept but gives null.
const PostPages::Pages* PostPages::edited(const QString& query) {
  std::erase_if(pages_, [&](const auto& entry) { return !entry.second.paid && !running_.contains(entry.first); });
  const auto found = pages_.find(query);
  if (found == pages_.end() || !found->second.paid) return nullptr;
  return &found->second;
}

// Gives free pages as well, unlike edited().
const PostPages::Pages* PostPages::find(const QString& query) const {
  const auto found = pages_.find(query);
  return found == pages_.end() ? nullptr : &found->second;
}

}  // namespace norvel::search
