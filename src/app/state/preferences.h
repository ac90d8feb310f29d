#pragma once

#include <QIODevice>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QTimer;

namespace norvel {

// The key-value preference store: booleans, integers, doubles, texts and lists of texts, each
// read back as the kind it was written as, kept in one JSON file of the profile (see `open`).
//
// A typed read of a key that holds a value of another kind gives nothing, as an absent key
// does, so the caller falls back to its default; the first such read of each key writes one
// debug line naming the key and both kinds (never the value).
//
// Writes change the values in memory at once and reach the file on the next turn of the event
// loop (or at `sync`, or when the store goes). The file is replaced whole: the new text goes
// to a ".tmp" beside it, is flushed to the disk and renamed over the file; then the same is
// done for ".bak", the last good copy, a file of its own. A write that fails is reported in
// the debug log and tried again (after 1 s, then up to a minute apart) until it succeeds; the
// changes stay pending meanwhile and nothing takes them as written.
//
// Created once by main before the first screen, or by a test; UI thread only.
class Preferences {
 public:
  enum class Kind { Bool, Int, Double, String, StringList, Other };
  // What `open` found on disk.
  enum class Opened {
    Fresh,       // no settings yet (a new profile)
    Read,        // the file, as it was
    FromBackup,  // the file could not be read; the last good copy was
    Reset,       // neither could be read: the store starts empty
  };
  // Writes the file's new text in place of the old (writeFileAtomically); throws FileWriteError.
  using Writer = std::function<void(const QString& path, const QByteArray& bytes)>;

  // Opens the store of the file at `path`. A file that cannot be read (not a JSON object:
  // damaged, cut short) is moved aside as numbered ".bad" copies (never replacing an earlier
  // one) and the last good copy (".bak") is read instead; when that cannot be read either it is
  // moved aside too and the store starts empty (`opened` tells which). While a store of the
  // same path is open in this process, the same store is answered.
  static std::shared_ptr<Preferences> open(const QString& path);

  explicit Preferences(QString path);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  Opened opened() const { return opened_; }
  const QString& path() const { return path_; }

  bool contains(const QString& key) const;
  // The kind of the stored value; nothing when the key is absent.
  std::optional<Kind> kindOf(const QString& key) const;

  std::optional<bool> getBool(const QString& key) const;
  std::optional<std::int64_t> getInt(const QString& key) const;
  std::optional<double> getDouble(const QString& key) const;
  std::optional<QString> getString(const QString& key) const;
  std::optional<QStringList> getStringList(const QString& key) const;

  void setBool(const QString& key, bool value);
  void setInt(const QString& key, std::int64_t value);
  void setDouble(const QString& key, double value);
  void setString(const QString& key, const QString& value);
  void setStringList(const QString& key, const QStringList& value);
  void remove(const QString& key);

  // Writes what changed to the file now: true when the file holds every change (also when
  // nothing was pending), false when the write failed (reported; it is tried again later).
  bool sync();
  // True while changes wait for a write that has not succeeded yet.
  bool pending() const { return dirty_; }
  // Puts `writer` in place of the file system's (tests: a full disk, a failing rename).
  void setWriter(Writer writer) { writer_ = std::move(writer); }

  static const char* kindName(Kind kind);

 private:
  void load();
  void changed();
  void scheduleRetry();
  // The value when it is of `wanted` kind; else nothing, reported once per key.
  std::optional<QVariant> typed(const QString& key, Kind wanted) const;

  QString path_;
  QVariantMap values_;
  Opened opened_ = Opened::Fresh;
  bool dirty_ = false;
  int failedWrites_ = 0;
  Writer writer_;
  std::unique_ptr<QTimer> flush_;
  mutable std::set<QString> reported_;
};

// The store file's format. `decodePreferences` gives nothing for bytes that are not a JSON
// object (a damaged or cut-short file); empty bytes are an empty store.
std::optional<QVariantMap> decodePreferences(const QByteArray& bytes);
QByteArray encodePreferences(const QVariantMap& map);

// The same over a device: false when the bytes are not a store file (`map` is then left empty).
bool readPreferencesFile(QIODevice& device, QSettings::SettingsMap& map);
bool writePreferencesFile(QIODevice& device, const QSettings::SettingsMap& map);

}  // namespace norvel
