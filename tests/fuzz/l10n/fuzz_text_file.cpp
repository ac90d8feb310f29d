// Arbitrary bytes as a texts file: the reader never fails, every record and problem names a
// line of the file in rising order, every key follows the key rule, and the placeholders of
// every text come out sorted, each once. A table built from the records gives each key's texts
// as its first record holds them.
#include "app/l10n/text_records.h"
#include "app/l10n/text_table.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvel;
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const TextFile file = parseTextFile(bytes);
  const int lines = static_cast<int>(QString::fromUtf8(bytes).count(u'\n')) + 1;
  int last = 0;
  for (const TextRecord& record : file.records) {
    check(record.line > last && record.line <= lines);
    last = record.line;
    check(!record.key.isEmpty());
    for (const QChar c : record.key) {
      check((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_');
    }
    for (const QString& text : record.texts) {
      const QStringList names = placeholdersOf(text);
      for (qsizetype i = 1; i < names.size(); ++i) check(names[i - 1] < names[i]);
    }
  }
  last = 0;
  for (const TextFileProblem& problem : file.problems) {
    check(problem.line >= last && problem.line >= 1 && problem.line <= lines);
    last = problem.line;
  }
  // The first record of a key holds.
  const TextTable table(file.records);
  QSet<QString> seen;
  for (const TextRecord& record : file.records) {
    if (seen.contains(record.key)) continue;
    seen.insert(record.key);
    for (int language = 0; language < kTextLanguageCount; ++language) {
      const QString* found = table.find(language, record.key);
      if (!record.texts[language].isEmpty()) check(found != nullptr && *found == record.texts[language]);
    }
  }
  return 0;
}
