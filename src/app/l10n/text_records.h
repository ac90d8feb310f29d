#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <vector>

namespace norvel {

// The interface languages, in table order. Their codes are languageCodeOf(index).
enum class TextLanguage { Uz = 0, Ru = 1, En = 2 };
inline constexpr int kTextLanguageCount = 3;

QStringView languageCodeOf(TextLanguage language);
// The language of a canonical code ("uz", "ru", "en"); -1 for any other code.
int textLanguageIndex(QStringView code);

// One record of a texts file: the key and its text in each language. A language without a
// line has a null text.
struct TextRecord {
  QString key;
  int line = 0;  // of the key, from 1
  std::array<QString, kTextLanguageCount> texts;
};

// A line of a texts file that does not follow the record format.
struct TextFileProblem {
  int line = 0;
  QString what;
};

struct TextFile {
  std::vector<TextRecord> records;
  std::vector<TextFileProblem> problems;
};

// Reads the record format of the texts files (src/app/l10n/texts/README.md) from UTF-8.
// Never fails: a line that fits no rule is reported as a problem and skipped, so the rest
// of the file still loads. Any thread.
TextFile parseTextFile(QByteArrayView utf8);

// The placeholder names a text holds ("{n}" gives "n"), each once, sorted.
QStringList placeholdersOf(QStringView text);
// Whether `c` may stand in a placeholder's name: an ASCII letter or "_".
bool isPlaceholderChar(QChar c);

}  // namespace norvel
