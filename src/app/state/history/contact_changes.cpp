/*
 * Keeps the last known state of each regular contact and, by comparing it with every newer user
 * object, builds a list of profile changes that survives restarts. load() belongs before the first
 * onUser(), since without the stored snapshots a known contact counts as seen for the first time
 * and its change is not logged. From there onUser() updates the snapshots and entries,
 * _scheduleSave() gathers bursts of changes into one delayed save(), and _encode() writes the form
 * that _decode() reads. Records that cannot be read are carried along as raw JSON and written
 * back, so saving does not lose them.
 */
#include "app/state/history/contact_changes.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/private_files.h"
#include "app/state/history/file_saver.h"
#include "tdlib_ex/td_api.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

namespace norvel {

namespace {

using td_api::Json;

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The whole text must be the number: "12a" stops before the end and "+5" or " 5" does not start as
// one, so all give nullopt, as does a value beyond 64 bits. "-5" is accepted.
std::optional<std::int64_t> decimal(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

}  // namespace

// The enum value is the index, so the name table must stay in the order of the enum. These names
// also go into the file: after a renaming, stored entries with the old name no longer decode and
// drop out of entries().
std::string_view nameOf(ContactChangeKind kind) { return kContactChangeKindNames[static_cast<std::size_t>(kind)]; }

std::optional<ContactChangeKind> contactChangeKindNamed(std::string_view name) {
  for (std::size_t i = 0; i < kContactChangeKindNames.size(); ++i) {
    if (kContactChangeKindNames[i] == name) return static_cast<ContactChangeKind>(i);
  }
  return std::nullopt;
}

ContactChangeLog::ContactChangeLog(QString path, Clock& clock)
    : path_(std::move(path)), clock_(clock), saver_(std::make_unique<FileSaver>(path_)) {}

ContactChangeLog::~ContactChangeLog() = default;

// The trim removes the joining space when one name is missing: "Ann" and "" give "Ann". Photo id 0
// stands for no photo, and only the first active username is compared, so a change among the
// others goes unnoticed.
ContactSnapshot ContactChangeLog::_snapshotOf(const td_api::User& user) {
  ContactSnapshot snapshot;
  snapshot.name = trimmed(user.firstName + " " + user.lastName);
  snapshot.phone = user.phoneNumber;
  snapshot.photoId = user.profilePhoto ? user.profilePhoto->id : 0;
  if (user.usernames && !user.usernames->activeUsernames.empty()) {
    snapshot.username = user.usernames->activeUsernames.front();
  }
  return snapshot;
}

void ContactChangeLog::onUser(const UserPtr& user) {
  if (!user || !user->isContact) return;
  if (!user->type || user->type->getConstructor() != td_api::UserTypeRegular::kTypeName) return;

  ContactSnapshot next = _snapshotOf(*user);
  const ContactSnapshot* known = snapshots_.find(user->id);
  // First sight of a contact only sets the base for later comparisons. No entry is made, so the
  // revision stays as it is, but the snapshot still has to be saved.
  if (!known) {
    // A snapshot of this user the program could not read is replaced by the real one.
    const std::string key = std::to_string(user->id);
    std::erase_if(unreadSnapshots_, [&key](const auto& unread) { return unread.first == key; });
    snapshots_.put(user->id, std::move(next));
    _scheduleSave();
    return;
  }
  if (*known == next) return;
  // A copy, because `known` points into the table that the next line writes to.
  const ContactSnapshot previous = *known;
  snapshots_.put(user->id, next);

  const std::int64_t date = clock_.wallMs() / 1000;
  // The empty second member is the raw text, which marks the entry as a readable one. All entries
  // of one update share the same date, in seconds.
  auto log = [&](ContactChangeKind kind, std::string before) {
    entries_.push_back(StoredChange{ContactChange{user->id, kind, std::move(before), date}, {}});
  };
  if (previous.photoId != next.photoId) {
    // Photo id 0 to 5 is an addition, 5 to 0 a removal, 5 to 8 a change; 0 to 0 never gets here.
    log(previous.photoId == 0 ? ContactChangeKind::photoAdded
        : next.photoId == 0   ? ContactChangeKind::photoRemoved
                              : ContactChangeKind::photoChanged,
        {});
  }
  // A number that appears where none was known is not logged, as there is no old value to show.
  // The snapshot has taken it already, so its next change is logged with it.
  if (previous.phone != next.phone && !previous.phone.empty()) {
    log(next.phone.empty() ? ContactChangeKind::phoneHidden : ContactChangeKind::phoneChanged, previous.phone);
  }
  if (previous.name != next.name) log(ContactChangeKind::nameChanged, previous.name);
  if (previous.username != next.username) log(ContactChangeKind::usernameChanged, previous.username);

  // One update can add up to four entries, so the surplus may be more than one; the oldest go
  // first. Raw entries count towards the limit too.
  if (entries_.size() > kEntryLimit) {
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(entries_.size() - kEntryLimit));
  }
  revision.bump();
  _scheduleSave();
}

// Oldest first, without the entries kept as raw text; those stay in entries_ for the next save.
std::vector<ContactChange> ContactChangeLog::entries() const {
  std::vector<ContactChange> readable;
  readable.reserve(entries_.size());
  for (const StoredChange& stored : entries_) {
    if (stored.raw.empty()) readable.push_back(stored.change);
  }
  return readable;
}

std::vector<ContactChange> ContactChangeLog::changes() const {
  std::vector<ContactChange> newestFirst = entries();
  std::reverse(newestFirst.begin(), newestFirst.end());
  return newestFirst;
}

// The snapshots stay, so the next update of a contact is still compared with its last known state.
// Raw entries are dropped with the rest.
void ContactChangeLog::clear() {
  entries_.clear();
  revision.bump();
  _scheduleSave();
}

void ContactChangeLog::_scheduleSave() {
  const Clock::TimePoint now = clock_.now();
  if (!firstUnsaved_) firstUnsaved_ = now;
  // The quiet period, but never past the longest wait of the oldest unsaved change.
  const auto left = std::chrono::duration_cast<Clock::Duration>(*firstUnsaved_ + kSaveLongestWait - now);
  // Suppose a delay of 2 s and a longest wait of 10 s: a change 3 s after the first unsaved one
  // has 7 s left and waits 2 s, one after 9 s waits only 1 s. The lower bound turns an overdue
  // save into an immediate one.
  const Clock::Duration delay = std::clamp(left, Clock::Duration(0), kSaveDelay);
  saveTimer_ = clock_.singleShot(delay, &anchor_, [this] { spawn(save(), "contact change log save"); });
}

QByteArray ContactChangeLog::_encode(const Contents& contents) {
  Json snapshots = Json::object();
  // What could not be read first: a real snapshot of the same key wins.
  for (const auto& [key, raw] : contents.unreadSnapshots) snapshots[key] = Json::parse(raw);
  for (const auto& [userId, s] : contents.snapshots) {
    snapshots[std::to_string(userId)] = Json::array({s.photoId, s.phone, s.name, s.username});
  }
  Json changes = Json::array();
  for (const StoredChange& stored : contents.entries) {
    // Raw entries are written at their own place in the list, so the order of the changes survives
    // a load and a save.
    if (!stored.raw.empty()) {
      changes.push_back(Json::parse(stored.raw));
      continue;
    }
    const ContactChange& c = stored.change;
    changes.push_back(Json::array({c.userId, nameOf(c.kind), c.before, c.date}));
  }
  Json root = Json::object();
  root["s"] = std::move(snapshots);
  root["c"] = std::move(changes);
  return QByteArray::fromStdString(root.dump());
}

QByteArray ContactChangeLog::_encode() const {
  Contents contents;
  contents.snapshots = snapshots_;
  contents.unreadSnapshots = unreadSnapshots_;
  contents.entries = entries_;
  return _encode(contents);
}

QCoro::Task<void> ContactChangeLog::save() {
  saveTimer_.reset();
  // The next change starts a longest wait of its own.
  firstUnsaved_.reset();
  // A copy of the tables is all the UI thread does; the worker encodes and writes it, in the
  // order the saves were made.
  auto contents = std::make_shared<Contents>();
  contents->snapshots = snapshots_;
  contents->unreadSnapshots = unreadSnapshots_;
  contents->entries = entries_;
  Future<std::string> written = saver_->write([contents] { return _encode(*contents); });
  // The log may be gone when the write is answered: only locals from here on.
  const std::string failure = co_await written;
  if (!failure.empty()) debugLog("contact change log not saved: " + failure);
}

void ContactChangeLog::waitForWrites() { saver_->waitForWrites(); }

// Damage is graded: text that is not a JSON object throws, a part of the wrong type sets `damaged`
// and is left out, and a single bad record is kept raw and counted. A missing or null part is
// simply empty.
ContactChangeLog::Contents ContactChangeLog::_decode(const QByteArray& text) {
  Json root;
  try {
    root = Json::parse(text.constData(), text.constData() + text.size());
  } catch (const Json::parse_error& error) {
    // The parser's own text quotes the file, which holds phone numbers: only the place.
    throw std::runtime_error("not JSON at byte " + std::to_string(error.byte));
  } catch (const Json::exception&) {
    // A number no double can hold is the parser's other refusal; its text quotes the number.
    throw std::runtime_error("not JSON: a number out of range");
  }
  if (!root.is_object()) throw std::runtime_error("the top level is not an object");

  Contents contents;
  // Counts each problem but keeps the text of the first alone, so one log line covers them all.
  auto skip = [&](std::string problem) {
    if (contents.skipped++ == 0) contents.firstProblem = std::move(problem);
  };
  auto damaged = [&](std::string problem) {
    contents.damaged = true;
    skip(std::move(problem));
  };

  auto snapshots = root.find("s");
  if (snapshots != root.end() && !snapshots->is_null()) {
    if (!snapshots->is_object()) {
      damaged("\"s\" is not an object");
    } else {
      for (auto entry = snapshots->begin(); entry != snapshots->end(); ++entry) {
        const std::optional<std::int64_t> userId = decimal(entry.key());
        const Json& v = *entry;
        if (!userId) {
          skip("a snapshot key is not a decimal number");
          contents.unreadSnapshots.emplace_back(entry.key(), v.dump());
          continue;
        }
        if (!v.is_array() || v.size() < 4 || !v[0].is_number_integer() || !v[1].is_string() || !v[2].is_string() ||
            !v[3].is_string()) {
          skip("snapshot " + entry.key() + ": not [photo id, phone, name, username]");
          contents.unreadSnapshots.emplace_back(entry.key(), v.dump());
          continue;
        }
        // The file's order differs from the struct's: [7, "123", "Ann", "ann"] becomes name "Ann",
        // phone "123", photo id 7, username "ann".
        contents.snapshots.put(*userId, ContactSnapshot{v[2].get<std::string>(), v[1].get<std::string>(),
                                                        v[0].get<std::int64_t>(), v[3].get<std::string>()});
      }
    }
  }

  auto changes = root.find("c");
  if (changes != root.end() && !changes->is_null()) {
    if (!changes->is_array()) {
      damaged("\"c\" is not a list");
    } else {
      std::size_t index = 0;
      for (const Json& v : *changes) {
        const std::string where = "entry " + std::to_string(index++);
        // Whatever does not decode is kept as it was written.
        const auto keep = [&](std::string problem) {
          skip(where + ": " + std::move(problem));
          contents.entries.push_back(StoredChange{{}, v.dump()});
        };
        if (!v.is_array() || v.size() < 4 || !v[1].is_string()) {
          keep("not [user id, kind, old value, date]");
          continue;
        }
        // Checked before the other fields, so an entry of an unknown kind is reported as such even
        // when its remaining fields have another layout.
        const auto kind = contactChangeKindNamed(v[1].get<std::string>());
        if (!kind) {
          keep("a kind this program does not know");
          continue;
        }
        if (!v[0].is_number_integer() || !v[2].is_string() || !v[3].is_number_integer()) {
          keep("not [user id, kind, old value, date]");
          continue;
        }
        contents.entries.push_back(StoredChange{
            ContactChange{v[0].get<std::int64_t>(), *kind, v[2].get<std::string>(), v[3].get<std::int64_t>()}, {}});
      }
    }
  }
  return contents;
}

QCoro::Task<void> ContactChangeLog::load() {
  if (!QFileInfo::exists(path_)) co_return;
  // Filled apart from the members, so a file that fails halfway leaves the log untouched.
  Contents contents;
  try {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open: " + file.errorString().toStdString());
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
      throw std::runtime_error("cannot read: " + file.errorString().toStdString());
    }
    contents = _decode(text);
  } catch (const std::runtime_error& error) {
    debugLog(std::string("contact change log unreadable: ") + error.what());
    // Moved away so that the next save, which writes to the same path, does not replace the
    // unreadable file.
    if (!moveAside(path_)) debugLog("contact change log unreadable: cannot move it aside");
    co_return;
  }
  for (const auto& [userId, snapshot] : contents.snapshots) snapshots_.put(userId, snapshot);
  unreadSnapshots_ = std::move(contents.unreadSnapshots);
  entries_.insert(entries_.end(), std::make_move_iterator(contents.entries.begin()),
                  std::make_move_iterator(contents.entries.end()));
  if (contents.skipped > 0) {
    debugLog("contact change log: " + std::to_string(contents.skipped) +
             " unreadable entries kept as they were: " + contents.firstProblem);
  }
  // The damaged part is not in memory and the next save would drop it for good, hence the copy.
  // The original stays in place, as the rest of it was loaded.
  if (contents.damaged && !copyAside(path_)) debugLog("contact change log damaged: cannot copy it aside");
  revision.bump();
}

}  // namespace norvel
