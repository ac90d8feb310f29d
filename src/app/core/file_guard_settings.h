#pragma once

#include <QString>
#include <QStringList>

namespace norvel {

// The file guard's settings as the settings record keeps them (four preference keys). The
// guard's checks that read them belong to the file guard itself.
struct FileGuardSettings {
  bool enabled = true;
  bool autoDelete = true;
  // Category names ("android", "windows", "apple", "linux", "scripts", "macros", "archives"),
  // a set in insertion order.
  QStringList categories{QStringLiteral("android"), QStringLiteral("windows"), QStringLiteral("apple"),
                         QStringLiteral("linux"), QStringLiteral("macros")};
  // File extensions, a set in insertion order.
  QStringList customExtensions;

  friend bool operator==(const FileGuardSettings&, const FileGuardSettings&) = default;
};

}  // namespace norvel
