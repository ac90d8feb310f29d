/*
 * Parses the texts files into records and keeps the rules for language codes and placeholder names
 * that lookup and substitution rely on. The parser walks the decoded text line by line, carrying
 * the open record, the highest language seen in it and the line number. A key line opens a record
 * and the text lines after it fill its slots by language index. Problems are collected beside the
 * records, so a bad line does not stop the reading.
 */
#include "app/l10n/text_records.h"

#include <algorithm>

namespace norvel {

namespace {

// The order must match the values of TextLanguage, since codes and text slots are both reached by
// that index.
constexpr std::array<QStringView, kTextLanguageCount> kCodes = {u"uz", u"ru", u"en"};

// Digits are allowed here, unlike in placeholder names.
bool isKeyChar(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// `\n` is a line break and `\\` a backslash; any other backslash stands for itself.
QString unescape(QStringView raw) {
  // Most texts hold no backslash: they are copied whole, the rest copied in runs between escapes.
  qsizetype slash = raw.indexOf(u'\\');
  if (slash < 0) return raw.toString();
  QString out;
  out.reserve(raw.size());
  qsizetype from = 0;
  // A backslash at the very end stops the loop and goes out with the last run.
  for (; slash >= 0 && slash + 1 < raw.size(); slash = raw.indexOf(u'\\', from)) {
    const QChar next = raw[slash + 1];
    if (next != u'n' && next != u'\\') {
      // A backslash before anything else stands for itself.
      out += raw.mid(from, slash + 1 - from);
      from = slash + 1;
      continue;
    }
    out += raw.mid(from, slash - from);
    out += next == u'n' ? QChar(u'\n') : QChar(u'\\');
    // Skips both characters, so the second backslash of `\\n` cannot start a line break: the
    // result is a backslash and an n.
    from = slash + 2;
  }
  out += raw.mid(from);
  return out;
}

}  // namespace

QStringView languageCodeOf(TextLanguage language) { return kCodes[static_cast<int>(language)]; }

// The match is exact: "RU" or "ru_RU" gives -1.
int textLanguageIndex(QStringView code) {
  for (int i = 0; i < kTextLanguageCount; ++i) {
    if (code == kCodes[i]) return i;
  }
  return -1;
}

TextFile parseTextFile(QByteArrayView utf8) {
  TextFile file;
  const QString content = QString::fromUtf8(utf8);
  const QStringView all(content);
  // A record takes four or five lines of about 50 bytes.
  file.records.reserve(static_cast<std::size_t>(utf8.size() / 200) + 1);
  TextRecord* current = nullptr;
  int lastLanguage = -1;
  int lineNumber = 0;
  // After a final line break one more, empty line is read and skipped; from then passes the size
  // and the loop ends.
  for (qsizetype from = 0; from <= all.size();) {
    qsizetype end = all.indexOf(u'\n', from);
    if (end < 0) end = all.size();
    QStringView line = all.sliced(from, end - from);
    from = end + 1;
    ++lineNumber;
    if (line.endsWith(u'\r')) line.chop(1);
    // Only a line that starts with white space can be blank.
    if (line.isEmpty() || line.front() == u'#' || (line.front().isSpace() && line.trimmed().isEmpty())) continue;

    if (line.front() == u'[') {
      const qsizetype close = line.indexOf(u']');
      const QStringView key = close > 0 ? line.mid(1, close - 1) : QStringView();
      // "[]" and an unclosed "[key" both arrive here as an empty key.
      if (key.isEmpty() || !std::all_of(key.begin(), key.end(), isKeyChar)) {
        file.problems.push_back({lineNumber, QStringLiteral("not a key: ") + line.toString()});
        // Without this, the text lines below a bad key would land in the record before it.
        current = nullptr;
        continue;
      }
      file.records.push_back({key.toString(), lineNumber, {}});
      // Growing the vector can move the records, so this pointer is good only until the next
      // push_back, after which it is set anew.
      current = &file.records.back();
      lastLanguage = -1;
      continue;
    }

    const int language = line.size() >= 3 && line[2] == u':' ? textLanguageIndex(line.left(2)) : -1;
    if (language < 0) {
      file.problems.push_back({lineNumber, QStringLiteral("neither a key nor a text line")});
      // The open record stays open, so the text lines that follow still reach it.
      continue;
    }
    if (current == nullptr) {
      file.problems.push_back({lineNumber, QStringLiteral("text line outside a record")});
      continue;
    }
    // The first text of a language holds, even an empty one, because a filled slot is never null.
    if (!current->texts[language].isNull()) {
      file.problems.push_back(
          {lineNumber, QStringLiteral("second ") + kCodes[language] + QStringLiteral(" line of ") + current->key});
      continue;
    }
    // Reported, yet the text is kept. With ru before uz, 0 < 1 is a problem; lastLanguage stays 1,
    // so en after them passes.
    if (language < lastLanguage) {
      file.problems.push_back({lineNumber, QStringLiteral("languages out of the order uz, ru, en in ") + current->key});
    }
    lastLanguage = std::max(lastLanguage, language);
    QStringView text = line.mid(3);
    // Just one space belongs to the format; further ones are part of the text.
    if (text.startsWith(u' ')) text = text.mid(1);
    // A present text is never null, even when it is empty.
    QString value = unescape(text);
    if (value.isNull()) value = QStringLiteral("");
    current->texts[language] = std::move(value);
  }
  return file;
}

bool isPlaceholderChar(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }

QStringList placeholdersOf(QStringView text) {
  QStringList names;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'{') continue;
    qsizetype end = i + 1;
    while (end < text.size() && isPlaceholderChar(text[end])) ++end;
    // Accepts the same names as substitute() in strings.cpp, so the two must change together.
    if (end > i + 1 && end < text.size() && text[end] == u'}') {
      names.append(text.mid(i + 1, end - i - 1).toString());
      i = end;
    }
  }
  names.sort();
  names.removeDuplicates();
  return names;
}

}  // namespace norvel
