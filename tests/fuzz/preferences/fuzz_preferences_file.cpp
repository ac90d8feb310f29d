// Arbitrary bytes as the preference store's file: reading never crashes (bytes that are not a
// store file are refused), and what it read, written and read again, gives the same values of
// the same kinds.
#include "app/state/preferences.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// What the bytes hold; nothing when they are refused (and then refused with nothing read).
std::optional<QSettings::SettingsMap> readAll(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QSettings::SettingsMap map;
  if (!norvel::readPreferencesFile(buffer, map)) {
    if (!map.isEmpty()) std::abort();
    return std::nullopt;
  }
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<QSettings::SettingsMap> read =
      readAll(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (!read) return 0;
  const QSettings::SettingsMap& map = *read;
  QByteArray written;
  {
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    if (!norvel::writePreferencesFile(buffer, map)) std::abort();
  }
  const std::optional<QSettings::SettingsMap> writtenBack = readAll(written);
  if (!writtenBack) std::abort();
  const QSettings::SettingsMap& again = *writtenBack;
  if (again.keys() != map.keys()) std::abort();
  for (auto it = map.begin(); it != map.end(); ++it) {
    const QVariant& before = it.value();
    const QVariant& after = again.value(it.key());
    if (before.typeId() != after.typeId() || before != after) std::abort();
  }
  return 0;
}
