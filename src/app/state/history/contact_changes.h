#pragma once

#include "app/core/async/clock.h"
#include "app/core/async/observable.h"
#include "app/state/history/linked_map.h"
#include "app/state/telegram/account_journals.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvel {

class FileSaver;

// The last known profile of one contact.
struct ContactSnapshot {
  std::string name;  // first and last name, trimmed
  std::string phone;
  std::int64_t photoId = 0;
  std::string username;  // the first active username
  friend bool operator==(const ContactSnapshot&, const ContactSnapshot&) = default;
};

enum class ContactChangeKind {
  photoAdded,
  photoChanged,
  photoRemoved,
  phoneChanged,
  phoneHidden,
  nameChanged,
  usernameChanged,
};

// The names the file stores, in the order of the enumeration.
inline constexpr std::array<std::string_view, 7> kContactChangeKindNames = {
    "photoAdded", "photoChanged", "photoRemoved", "phoneChanged", "phoneHidden", "nameChanged", "usernameChanged"};
static_assert(kContactChangeKindNames.size() == static_cast<std::size_t>(ContactChangeKind::usernameChanged) + 1);

std::string_view nameOf(ContactChangeKind kind);
std::optional<ContactChangeKind> contactChangeKindNamed(std::string_view name);

// One entry of the log: what changed for whom, the old value (empty for the photo kinds) and
// when it was noticed (Unix seconds).
struct ContactChange {
  std::int64_t userId = 0;
  ContactChangeKind kind = ContactChangeKind::nameChanged;
  std::string before;
  std::int64_t date = 0;
  friend bool operator==(const ContactChange&, const ContactChange&) = default;
};

// The per-account log of contacts' changes of photo, phone, name and username, kept in the
// file "velq_contact_changes.json" of the account's data directory.
//
// Owned by the TelegramAccount (made through its contact log factory, see installJournals),
// which loads it before the first update, hands it every updateUser and saves it at once when
// disposed. The contact-changes screen reads changes() and watches `revision`. Lives on the
// UI thread; the file is encoded and written on its FileSaver. Changes are saved 3 s after the
// last one, and never later than 5 s after the first one not yet saved.
class ContactChangeLog final : public AccountContactLog {
 public:
  using UserPtr = std::shared_ptr<const td_api::User>;

  static constexpr std::size_t kEntryLimit = 500;
  static constexpr Clock::Duration kSaveDelay = std::chrono::seconds(3);
  static constexpr Clock::Duration kSaveLongestWait = std::chrono::seconds(5);

  ContactChangeLog(QString path, Clock& clock);
  ~ContactChangeLog() override;

  // Raised when entries are logged, when the log is cleared and after a load.
  Counter revision;

  const QString& path() const { return path_; }

  // Reads the file. A file that cannot be read at all is moved aside (".bad"), one with a part
  // of the wrong shape copied there; elements that do not decode are kept as they were
  // written, to be saved again, with one debug line. Never fails.
  QCoro::Task<void> load() override;
  // Hands a snapshot to the writer at once and completes when the file holds it; a failure
  // of the file system goes to the debug log.
  QCoro::Task<void> save() override;
  // Blocks until every save handed to the writer is on disk (tests).
  void waitForWrites();
  void onUser(const UserPtr& user) override;

  // The entries, newest first.
  std::vector<ContactChange> changes() const;
  void clear();

  // An entry as stored: `raw` holds, as it was written, one the program cannot decode (a
  // kind of a later program, a broken element); `change` then means nothing.
  struct StoredChange {
    ContactChange change;
    std::string raw;
  };
  // What a file holds, in file order. Snapshots the program cannot decode are kept in
  // `unreadSnapshots` (key, value as written); `damaged`: a part has a shape nothing can be
  // kept of, and the file is copied aside.
  struct Contents {
    LinkedMap<std::int64_t, ContactSnapshot> snapshots;
    std::vector<std::pair<std::string, std::string>> unreadSnapshots;
    std::vector<StoredChange> entries;  // oldest first
    bool damaged = false;
    // Elements that could not be decoded, and the first reason.
    std::size_t skipped = 0;
    std::string firstProblem;
  };
  // Decodes a file's text; any thread. Throws std::runtime_error when it cannot be read at
  // all (not JSON, not an object).
  static Contents _decode(const QByteArray& text);
  // The text of a file that holds `contents`, everything kept as it was read; any thread.
  static QByteArray _encode(const Contents& contents);

  static ContactSnapshot _snapshotOf(const td_api::User& user);
  const LinkedMap<std::int64_t, ContactSnapshot>& snapshots() const { return snapshots_; }
  // The entries it can read, oldest first.
  std::vector<ContactChange> entries() const;
  bool saveScheduled() const { return static_cast<bool>(saveTimer_); }
  QByteArray _encode() const;

 private:
  void _scheduleSave();

  QString path_;
  Clock& clock_;
  LinkedMap<std::int64_t, ContactSnapshot> snapshots_;
  std::vector<std::pair<std::string, std::string>> unreadSnapshots_;
  std::vector<StoredChange> entries_;  // oldest first
  std::optional<Clock::TimePoint> firstUnsaved_;
  Clock::TimerHandle saveTimer_;
  std::unique_ptr<FileSaver> saver_;
  QObject anchor_;
};

}  // namespace norvel
