#include "app/state/preferences.h"

#include "app/core/async/debug_log.h"
#include "app/core/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace norvel {

// On disk the store is one JSON object; each key holds an object with one member whose name
// gives the kind: {"b": true}, {"i": "42"}, {"d": 1.5}, {"s": "text"}, {"l": ["a", "b"]}.
// Integers are decimal texts so that 64-bit values survive JSON's doubles. A member of any
// other shape is kept as it is and reads as a value of another kind.
std::optional<QVariantMap> decodePreferences(const QByteArray& bytes) {
  QVariantMap map;
  if (bytes.trimmed().isEmpty()) return map;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject root = document.object();
  for (auto it = root.begin(); it != root.end(); ++it) {
    const QVariant asIs = QVariant::fromValue(QJsonValue(it.value()));
    const QJsonObject cell = it.value().toObject();
    if (cell.size() != 1) {
      map.insert(it.key(), asIs);
      continue;
    }
    const QString tag = cell.begin().key();
    const QJsonValue v = cell.begin().value();
    if (tag == u"b" && v.isBool()) {
      map.insert(it.key(), QVariant(v.toBool()));
    } else if (tag == u"i" && v.isString()) {
      bool ok = false;
      const qlonglong n = v.toString().toLongLong(&ok);
      map.insert(it.key(), ok ? QVariant(n) : asIs);
    } else if (tag == u"d" && v.isDouble()) {
      map.insert(it.key(), QVariant(v.toDouble()));
    } else if (tag == u"s" && v.isString()) {
      map.insert(it.key(), QVariant(v.toString()));
    } else if (tag == u"l" && v.isArray()) {
      QStringList list;
      bool ok = true;
      for (const QJsonValue& e : v.toArray()) {
        if (!e.isString()) {
          ok = false;
          break;
        }
        list.append(e.toString());
      }
      map.insert(it.key(), ok ? QVariant(list) : asIs);
    } else {
      map.insert(it.key(), asIs);
    }
  }
  return map;
}

QByteArray encodePreferences(const QVariantMap& map) {
  QJsonObject root;
  for (auto it = map.begin(); it != map.end(); ++it) {
    const QVariant& v = it.value();
    QJsonObject cell;
    switch (v.typeId()) {
      case QMetaType::Bool:
        cell.insert(QStringLiteral("b"), v.toBool());
        break;
      case QMetaType::Int:
      case QMetaType::LongLong:
        cell.insert(QStringLiteral("i"), QString::number(v.toLongLong()));
        break;
      case QMetaType::Double:
        cell.insert(QStringLiteral("d"), v.toDouble());
        break;
      case QMetaType::QString:
        cell.insert(QStringLiteral("s"), v.toString());
        break;
      case QMetaType::QStringList:
        cell.insert(QStringLiteral("l"), QJsonArray::fromStringList(v.toStringList()));
        break;
      default:
        // A cell read in a shape the store does not know: written back unchanged.
        if (v.typeId() == QMetaType::QJsonValue) root.insert(it.key(), v.toJsonValue());
        continue;
    }
    root.insert(it.key(), cell);
  }
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool readPreferencesFile(QIODevice& device, QSettings::SettingsMap& map) {
  std::optional<QVariantMap> decoded = decodePreferences(device.readAll());
  if (!decoded) return false;
  map = std::move(*decoded);
  return true;
}

bool writePreferencesFile(QIODevice& device, const QSettings::SettingsMap& map) {
  const QByteArray bytes = encodePreferences(map);
  return device.write(bytes) == bytes.size();
}

namespace {

Preferences::Kind kindOfVariant(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool:
      return Preferences::Kind::Bool;
    case QMetaType::Int:
    case QMetaType::LongLong:
      return Preferences::Kind::Int;
    case QMetaType::Double:
      return Preferences::Kind::Double;
    case QMetaType::QString:
      return Preferences::Kind::String;
    case QMetaType::QStringList:
      return Preferences::Kind::StringList;
    default:
      return Preferences::Kind::Other;
  }
}

QString backupOf(const QString& path) { return path + QStringLiteral(".bak"); }

// What a file of the store holds: nothing there (absent or empty), a store, or something that
// cannot be read as one (damaged, cut short, not readable at all).
struct FileRead {
  enum class State { Absent, Good, Bad } state = State::Absent;
  QVariantMap values;
};

FileRead readStoreFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) return {FileRead::State::Bad, {}};
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return {FileRead::State::Bad, {}};
  // An empty file is what a store that never wrote leaves (an earlier version made it at open).
  if (bytes.trimmed().isEmpty()) return {};
  std::optional<QVariantMap> decoded = decodePreferences(bytes);
  if (!decoded) return {FileRead::State::Bad, {}};
  return {FileRead::State::Good, std::move(*decoded)};
}

// Moves a file that could not be read aside, reporting where (never the content).
void setAside(const QString& path, const char* what) {
  QString movedTo;
  if (moveAside(path, &movedTo)) {
    debugLog(std::string("preferences: ") + what + " is not readable; kept as " +
             QFileInfo(movedTo).fileName().toStdString());
  } else {
    debugLog(std::string("preferences: ") + what + " is not readable and could not be moved aside");
  }
}

// The stores open in this process, by path: a second open of the same file shares the first
// store's values and its writes.
std::map<QString, std::weak_ptr<Preferences>>& openStores() {
  static std::map<QString, std::weak_ptr<Preferences>> stores;
  return stores;
}

constexpr int kFirstRetryMs = 1000;
constexpr int kLongestRetryMs = 60'000;

}  // namespace

std::shared_ptr<Preferences> Preferences::open(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  auto& stores = openStores();
  if (auto it = stores.find(absolute); it != stores.end()) {
    if (auto alive = it->second.lock()) return alive;
  }
  // The settings name the user's accounts and protection choices: the owner's alone.
  if (!makePrivateFolder(QFileInfo(absolute).absolutePath())) {
    debugLog("preferences: the store's folder could not be made private");
  }
  for (const QString& existing : {absolute, backupOf(absolute)}) {
    if (QFileInfo::exists(existing) && !QFile::setPermissions(existing, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      debugLog("preferences: the store file could not be made private");
    }
  }
  auto store = std::make_shared<Preferences>(absolute);
  stores[absolute] = store;
  return store;
}

Preferences::Preferences(QString path) : path_(std::move(path)), writer_(writeFileAtomically) { load(); }

Preferences::~Preferences() {
  if (dirty_ && !sync()) debugLog("preferences: changes that could not be written are lost");
  auto& stores = openStores();
  if (auto it = stores.find(path_); it != stores.end() && it->second.expired()) stores.erase(it);
}

void Preferences::load() {
  const FileRead main = readStoreFile(path_);
  if (main.state == FileRead::State::Good) {
    values_ = main.values;
    opened_ = Opened::Read;
    return;
  }
  if (main.state == FileRead::State::Bad) setAside(path_, "the store file");
  const QString backup = backupOf(path_);
  const FileRead kept = readStoreFile(backup);
  if (kept.state == FileRead::State::Good) {
    values_ = kept.values;
    opened_ = Opened::FromBackup;
    debugLog("preferences: the store file was lost; its last good copy is read");
    // Written again at once, so that the file is whole before anything else changes.
    dirty_ = true;
    sync();
    return;
  }
  if (kept.state == FileRead::State::Bad) setAside(backup, "the last good copy");
  const bool lost = main.state == FileRead::State::Bad || kept.state == FileRead::State::Bad;
  opened_ = lost ? Opened::Reset : Opened::Fresh;
  if (lost) debugLog("preferences: no readable copy is left; starting empty");
  // The file is there from the start, owner-only, as the profile's mark.
  dirty_ = true;
  sync();
}

const char* Preferences::kindName(Kind kind) {
  switch (kind) {
    case Kind::Bool:
      return "a bool";
    case Kind::Int:
      return "an integer";
    case Kind::Double:
      return "a double";
    case Kind::String:
      return "a text";
    case Kind::StringList:
      return "a text list";
    case Kind::Other:
      return "a value of unknown kind";
  }
  return "a value of unknown kind";
}

bool Preferences::contains(const QString& key) const { return values_.contains(key); }

std::optional<Preferences::Kind> Preferences::kindOf(const QString& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return kindOfVariant(*it);
}

std::optional<QVariant> Preferences::typed(const QString& key, Kind wanted) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  const Kind kind = kindOfVariant(*it);
  if (kind == wanted) return *it;
  if (reported_.insert(key).second) {
    debugLog("preferences: " + key.toStdString() + " holds " + kindName(kind) + ", not " + kindName(wanted) +
             "; the default is used");
  }
  return std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString& key) const {
  auto v = typed(key, Kind::Bool);
  return v ? std::optional<bool>(v->toBool()) : std::nullopt;
}

std::optional<std::int64_t> Preferences::getInt(const QString& key) const {
  auto v = typed(key, Kind::Int);
  return v ? std::optional<std::int64_t>(v->toLongLong()) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString& key) const {
  auto v = typed(key, Kind::Double);
  return v ? std::optional<double>(v->toDouble()) : std::nullopt;
}

std::optional<QString> Preferences::getString(const QString& key) const {
  auto v = typed(key, Kind::String);
  return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString& key) const {
  auto v = typed(key, Kind::StringList);
  return v ? std::optional<QStringList>(v->toStringList()) : std::nullopt;
}

void Preferences::setBool(const QString& key, bool value) {
  reported_.erase(key);
  values_.insert(key, QVariant(value));
  changed();
}

void Preferences::setInt(const QString& key, std::int64_t value) {
  reported_.erase(key);
  values_.insert(key, QVariant(static_cast<qlonglong>(value)));
  changed();
}

void Preferences::setDouble(const QString& key, double value) {
  reported_.erase(key);
  values_.insert(key, QVariant(value));
  changed();
}

void Preferences::setString(const QString& key, const QString& value) {
  reported_.erase(key);
  values_.insert(key, QVariant(value));
  changed();
}

void Preferences::setStringList(const QString& key, const QStringList& value) {
  reported_.erase(key);
  // Through QVariant(QStringList) so that an empty or one-element list stays a list.
  values_.insert(key, QVariant(value));
  changed();
}

void Preferences::remove(const QString& key) {
  reported_.erase(key);
  if (values_.remove(key) > 0) changed();
}

void Preferences::changed() {
  dirty_ = true;
  // Changes of one turn of the event loop go to the file together; a retry already waiting
  // takes them along.
  if (!flush_) {
    flush_ = std::make_unique<QTimer>();
    flush_->setSingleShot(true);
    QObject::connect(flush_.get(), &QTimer::timeout, [this] { sync(); });
  }
  if (!flush_->isActive()) flush_->start(0);
}

void Preferences::scheduleRetry() {
  if (!flush_) {
    flush_ = std::make_unique<QTimer>();
    flush_->setSingleShot(true);
    QObject::connect(flush_.get(), &QTimer::timeout, [this] { sync(); });
  }
  const int shift = std::min(failedWrites_ - 1, 6);
  flush_->start(std::min(kLongestRetryMs, kFirstRetryMs << shift));
}

bool Preferences::sync() {
  if (!dirty_) return true;
  const QByteArray bytes = encodePreferences(values_);
  try {
    writer_(path_, bytes);
  } catch (const std::exception& failure) {
    ++failedWrites_;
    debugLog(std::string("preferences: writing the store file failed; trying again: ") + failure.what());
    scheduleRetry();
    return false;
  }
  if (failedWrites_ > 0) debugLog("preferences: the store file is written again");
  failedWrites_ = 0;
  dirty_ = false;
  if (flush_) flush_->stop();
  // The last good copy: a file of its own, so that whatever damages the store file in place
  // leaves it whole. Until it is written the one before stays.
  try {
    writer_(backupOf(path_), bytes);
  } catch (const std::exception& failure) {
    debugLog(std::string("preferences: the last good copy could not be updated: ") + failure.what());
  }
  return true;
}

}  // namespace norvel
