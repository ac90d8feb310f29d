#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

namespace norvel {

// The key-value preference store: booleans, integers, doubles, texts and lists of texts, each
// read back as the kind it was written as. A plain QSettings file reads everything back as text
// (and a one-element list as a single text), so the store keeps its file in a format of its own
// (see `open`) in which every value carries its kind.
//
// A typed read of a key that holds a value of another kind gives nothing, as an absent key
// does, so the caller falls back to its default; the first such read of each key writes one
// debug line naming the key and both kinds (never the value).
//
// Writes change the values in memory at once and reach the file later (QSettings' own
// flushing, or `sync`). Created once by main before the first screen, or by a test; UI thread
// only.
class Preferences {
 public:
  enum class Kind { Bool, Int, Double, String, StringList, Other };

  // Opens (or creates) the store file at `path`.
  static std::shared_ptr<Preferences> open(const QString& path);
  // Over an existing QSettings object; values it holds in another format are read as their
  // QVariant kinds (a text stays a text).
  explicit Preferences(std::shared_ptr<QSettings> settings);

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

  // Writes what changed to the file now.
  void sync();
  QSettings& settings() { return *settings_; }

  static const char* kindName(Kind kind);

 private:
  // The value when it is of `wanted` kind; else nothing, reported once per key.
  std::optional<QVariant> typed(const QString& key, Kind wanted) const;

  std::shared_ptr<QSettings> settings_;
  mutable std::set<QString> reported_;
};

// The store file's format, as QSettings reads and writes it (any thread). Reading never
// fails: a file that is not a JSON object reads as empty, so that the next write replaces it.
bool readPreferencesFile(QIODevice& device, QSettings::SettingsMap& map);
bool writePreferencesFile(QIODevice& device, const QSettings::SettingsMap& map);

}  // namespace norvel
