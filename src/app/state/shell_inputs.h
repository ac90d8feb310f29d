#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The smallest forms of what the shell's holders read from the parts of the program that are
// built elsewhere: the network credentials, the account slots and the settings record. Those
// parts fill these and plug into the holders through the container's root overrides (see
// providers.h).
namespace norvel {

// The messaging network's application credentials.
struct TelegramCredentials {
  std::int64_t apiId = 0;
  QString apiHash;
  // The id is from 1 to 2^31 - 1 and the hash is 32 lowercase hexadecimal digits.
  bool isValid() const;
  friend bool operator==(const TelegramCredentials&, const TelegramCredentials&) = default;
};

// The account slots: ids in the order they were added, the active one and their labels.
struct AccountSlots {
  std::vector<int> slots{1};
  int active = 1;
  std::map<int, QString> labels;
  friend bool operator==(const AccountSlots&, const AccountSlots&) = default;
};

// The fields of the settings record that the shell reads.
struct ShellSettings {
  enum class ThemeMode { System, Light, Dark };
  ThemeMode themeMode = ThemeMode::System;
  QColor accent = QColor::fromRgba(0xFF0B7A75u);
  QString fontFamily;
  QString localeCode = QStringLiteral("uz");
  double textScale = 1.0;
  bool transitions = true;
  std::vector<std::int64_t> hiddenChatIds;  // insertion order
  friend bool operator==(const ShellSettings&, const ShellSettings&) = default;
};

}  // namespace norvel
