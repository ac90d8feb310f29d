// Arbitrary bytes as the preference store's file: reading never fails and never crashes, and
// what it read, written and read again, gives the same values of the same kinds.
#include "app/state/preferences.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QSettings::SettingsMap readAll(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  QSettings::SettingsMap map;
  if (!norvel::readPreferencesFile(buffer, map)) std::abort();
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QSettings::SettingsMap map =
      readAll(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  QByteArray written;
  {
    QBuffer buffer(&written);
    buffer.open(QIODevice::WriteOnly);
    if (!norvel::writePreferencesFile(buffer, map)) std::abort();
  }
  const QSettings::SettingsMap again = readAll(written);
  if (again.keys() != map.keys()) std::abort();
  for (auto it = map.begin(); it != map.end(); ++it) {
    const QVariant& before = it.value();
    const QVariant& after = again.value(it.key());
    if (before.typeId() != after.typeId() || before != after) std::abort();
  }
  return 0;
}
