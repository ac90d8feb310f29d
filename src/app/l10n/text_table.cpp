#include "app/l10n/text_table.h"

#include <QDir>
#include <QFile>

// The texts' resources register themselves during static initialisation, in an order no one
// controls; a Strings made then (a constant at namespace scope) would read an empty folder and
// keep it. Registering them here first is harmless when they already are.
static void registerTextResources() { Q_INIT_RESOURCE(norvel_texts); }

namespace norvel {

namespace {

// The folder of the compiled-in texts files (see this folder's CMakeLists.txt).
constexpr auto kResourceFolder = ":/norvel/l10n/texts";

std::vector<TextRecord> readBuiltInRecords() {
  registerTextResources();
  std::vector<TextRecord> records;
  const QDir folder(QString::fromLatin1(kResourceFolder));
  for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    TextFile parsed = parseTextFile(file.readAll());
    records.insert(records.end(), std::make_move_iterator(parsed.records.begin()),
                   std::make_move_iterator(parsed.records.end()));
  }
  return records;
}

}  // namespace

const TextTable& TextTable::builtIn() {
  static const TextTable table(readBuiltInRecords());
  return table;
}

TextTable::TextTable(const std::vector<TextRecord>& records) {
  rows_.reserve(records.size());
  for (const TextRecord& record : records) {
    Row row;
    for (int i = 0; i < kTextLanguageCount; ++i) {
      if (!record.texts[i].isEmpty()) row[i] = record.texts[i];
    }
    rows_.try_emplace(record.key, std::move(row));
  }
}

const QString* TextTable::find(int language, QStringView key) const {
  const auto it = rows_.find(key);
  if (it == rows_.end()) return nullptr;
  const Row& row = it->second;
  if (language >= 0 && language < kTextLanguageCount && !row[language].isNull()) return &row[language];
  const QString& english = row[static_cast<int>(TextLanguage::En)];
  return english.isNull() ? nullptr : &english;
}

}  // namespace norvel
