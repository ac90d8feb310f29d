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
  group->split = true;
  std::array<std::vector<TextRecord>, kPartCount> byPart;
  for (const TextRecord& record : records) {
    byPart[partOf(record.key.isEmpty() ? u'\0' : record.key.front().unicode())].push_back(record);
  }
  for (int i = 0; i < kPartCount; ++i) {
    add(group->parts[i].rows, std::move(byPart[i]));
    group->parts[i].read.store(true, std::memory_order_release);
  }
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

int TextTable::partOf(char16_t first) {
  if (first >= u'0' && first <= u'9') return first - u'0';
  if (first >= u'A' && first <= u'Z') return 10 + (first - u'A');
  if (first >= u'a' && first <= u'z') return 36 + (first - u'a');
  if (first == u'_') return 62;
  return kPartCount - 1;
}

const TextTable::Rows& TextTable::rowsOf(Group& group, int part) {
  Part& wanted = group.parts[part];
  if (wanted.read.load(std::memory_order_acquire)) return wanted.rows;
  const std::lock_guard<std::mutex> lock(group.mutex);
  if (!group.split) {
    group.split = true;
    const QByteArray bytes = group.source.read ? group.source.read() : QByteArray();
    group.source.read = nullptr;
    // Each line goes to the part of the record it belongs to, the part of its key's first
    // letter; lines before the first key go to the last part, where the reader skips them as
    // it would in the whole file.
    int current = kPartCount - 1;
    for (qsizetype from = 0; from < bytes.size();) {
      qsizetype end = bytes.indexOf('\n', from);
      end = end < 0 ? bytes.size() : end + 1;
      if (bytes[from] == '[') {
        const char first = from + 1 < bytes.size() ? bytes[from + 1] : '\0';
        current = partOf(static_cast<unsigned char>(first) < 0x80 ? static_cast<char16_t>(first) : u'\0');
      }
      group.parts[current].bytes.append(bytes.constData() + from, end - from);
      from = end;
    }
  }
  if (!wanted.read.load(std::memory_order_relaxed)) {
    add(wanted.rows, parseTextFile(wanted.bytes).records);
    wanted.bytes = QByteArray();
    wanted.read.store(true, std::memory_order_release);
  }
  return wanted.rows;
}

const QString* TextTable::findIn(Group& group, int language, QStringView key) {
  const Rows& rows = rowsOf(group, partOf(key.isEmpty() ? u'\0' : key.front().unicode()));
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

std::size_t TextTable::partsRead() const {
  std::size_t read = 0;
  for (const auto& group : groups_) {
    for (const Part& part : group->parts) read += part.read.load(std::memory_order_acquire) ? 1 : 0;
  }
  return read;
}

std::size_t TextTable::size() const {
  std::size_t keys = 0;
  for (const auto& group : groups_) {
    for (int part = 0; part < kPartCount; ++part) keys += rowsOf(*group, part).size();
  }
  return keys;
}

}  // namespace norvel
