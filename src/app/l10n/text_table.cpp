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

std::vector<TextTable::Source> builtInSources() {
  registerTextResources();
  std::vector<TextTable::Source> sources;
  const QDir folder(QString::fromLatin1(kResourceFolder));
  for (const QString& name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
    sources.push_back({name, [path = folder.filePath(name)] {
                         QFile file(path);
                         return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                       }});
  }
  return sources;
}

}  // namespace

const TextTable& TextTable::builtIn() {
  static const TextTable table(builtInSources());
  return table;
}

TextTable::TextTable(const std::vector<TextRecord>& records) {
  auto group = std::make_unique<Group>();
  std::call_once(group->read, [&] { add(group->rows, std::vector<TextRecord>(records)); });
  groups_.push_back(std::move(group));
}

TextTable::TextTable(std::vector<Source> sources) {
  for (Source& source : sources) {
    auto group = std::make_unique<Group>();
    const QString& name = source.name;
    // "a_c.txt": the keys from a to c.
    if (name.size() >= 3 && name[1] == u'_' && name[0] <= name[2] && (name.size() == 3 || name[3] == u'.')) {
      group->first = name[0].unicode();
      group->last = name[2].unicode();
    }
    group->source = std::move(source);
    groups_.push_back(std::move(group));
  }
}

TextTable::~TextTable() = default;

void TextTable::add(Rows& rows, std::vector<TextRecord>&& records) {
  rows.reserve(rows.size() + records.size());
  for (TextRecord& record : records) {
    Row row;
    for (int i = 0; i < kTextLanguageCount; ++i) {
      if (!record.texts[i].isEmpty()) row[i] = std::move(record.texts[i]);
    }
    rows.try_emplace(std::move(record.key), std::move(row));
  }
}

const TextTable::Rows& TextTable::rowsOf(Group& group) {
  std::call_once(group.read, [&group] {
    const QByteArray bytes = group.source.read ? group.source.read() : QByteArray();
    add(group.rows, parseTextFile(bytes).records);
    group.source.read = nullptr;
  });
  return group.rows;
}

const QString* TextTable::findIn(Group& group, int language, QStringView key) {
  const Rows& rows = rowsOf(group);
  const auto it = rows.find(key);
  if (it == rows.end()) return nullptr;
  const Row& row = it->second;
  if (language >= 0 && language < kTextLanguageCount && !row[language].isNull()) return &row[language];
  const QString& english = row[static_cast<int>(TextLanguage::En)];
  return english.isNull() ? nullptr : &english;
}

const QString* TextTable::find(int language, QStringView key) const {
  const char16_t letter = key.isEmpty() ? 0 : key.front().unicode();
  // The file of the key's first letter first, then the files of every key, in name order.
  for (const bool ranged : {true, false}) {
    for (const auto& group : groups_) {
      const bool hasRange = group->last != 0;
      if (hasRange != ranged) continue;
      if (ranged && (letter < group->first || letter > group->last)) continue;
      if (const QString* found = findIn(*group, language, key)) return found;
    }
  }
  return nullptr;
}

std::size_t TextTable::size() const {
  std::size_t keys = 0;
  for (const auto& group : groups_) keys += rowsOf(*group).size();
  return keys;
}

}  // namespace norvel
