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

#include <cmath>
#include <limits>

namespace norvel {

// On disk the store is one JSON object; each key holds an object with one member whose name
// gives the kind: {"b": true}, {"i": "42"}, {"d": 1.5}, {"s": "text"}, {"l": ["a", "b"]}.
// Integers are decimal texts so that 64-bit values survive JSON's doubles. A member of any
// other shape is kept as it is and reads as a value of another kind.
bool readPreferencesFile(QIODevice& device, QSettings::SettingsMap& map) {
  const QByteArray bytes = device.readAll();
  if (bytes.trimmed().isEmpty()) return true;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    // Reported as read, so that the next write replaces the broken file instead of failing.
    debugLog("preferences: the store file is not readable, starting empty");
    return true;
  }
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
  return true;
}

bool writePreferencesFile(QIODevice& device, const QSettings::SettingsMap& map) {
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
  return device.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) >= 0;
}

namespace {

QSettings::Format storeFormat() {
  static const QSettings::Format format =
      QSettings::registerFormat(QStringLiteral("json"), readPreferencesFile, writePreferencesFile);
  return format;
}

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

}  // namespace

std::shared_ptr<Preferences> Preferences::open(const QString& path) {
  // The settings name the user's accounts and protection choices: the owner's alone. The
  // store replaces its file through a new one that takes the old file's rights, so the file
  // is made owner-only before the first write.
  const QString folder = QFileInfo(path).absolutePath();
  if (!makePrivateFolder(folder) || !makePrivateFile(path)) {
    debugLog("preferences: the store file could not be made private");
  }
  return std::make_shared<Preferences>(std::make_shared<QSettings>(path, storeFormat()));
}

Preferences::Preferences(std::shared_ptr<QSettings> settings) : settings_(std::move(settings)) {}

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

bool Preferences::contains(const QString& key) const { return settings_->contains(key); }

std::optional<Preferences::Kind> Preferences::kindOf(const QString& key) const {
  if (!settings_->contains(key)) return std::nullopt;
  return kindOfVariant(settings_->value(key));
}

std::optional<QVariant> Preferences::typed(const QString& key, Kind wanted) const {
  if (!settings_->contains(key)) return std::nullopt;
  QVariant v = settings_->value(key);
  const Kind kind = kindOfVariant(v);
  if (kind == wanted) return v;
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
  settings_->setValue(key, QVariant(value));
}

void Preferences::setInt(const QString& key, std::int64_t value) {
  reported_.erase(key);
  settings_->setValue(key, QVariant(static_cast<qlonglong>(value)));
}

void Preferences::setDouble(const QString& key, double value) {
  reported_.erase(key);
  settings_->setValue(key, QVariant(value));
}

void Preferences::setString(const QString& key, const QString& value) {
  reported_.erase(key);
  settings_->setValue(key, QVariant(value));
}

void Preferences::setStringList(const QString& key, const QStringList& value) {
  reported_.erase(key);
  // Through QVariant(QStringList) so that an empty or one-element list stays a list.
  settings_->setValue(key, QVariant(value));
}

void Preferences::remove(const QString& key) {
  reported_.erase(key);
  settings_->remove(key);
}

void Preferences::sync() { settings_->sync(); }

}  // namespace norvel
