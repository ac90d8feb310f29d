// Holds the texts files to the key list: every key has its texts in Uzbek, Russian and English
// (the Russian few-forms of the plural families only in Russian), each text holds exactly the
// placeholders of its key, the program's compiled-in table has them all, and every key the code
// names has its texts.
#include "app/l10n/strings.h"
#include "app/l10n/text_records.h"
#include "app/l10n/text_table.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace norvel {
namespace {

// One line of the key list. An entry without a tab has no placeholders, and russianOnly is settled
// later, once the whole list is known.
struct Key {
  QString name;
  QStringList placeholders;
  bool russianOnly = false;  // the few-form of a plural family
};

// Keeps the file name beside the parsed record so that a failure can say where the text lives.
struct Record {
  TextRecord record;
  QString file;
};

// All that the tests need, gathered in one pass. Defects are collected as ready messages instead
// of failing during the load, so each test reports its own kind and the others still run.
struct Texts {
  std::vector<Key> keys;
  // Position of a key in keys; for a name listed twice it points at the later entry.
  QHash<QString, int> keyIndex;
  // At most one record for a key, the first one found. Records with unknown keys are kept here
  // too.
  std::vector<Record> records;
  std::vector<QString> files;
  std::vector<QString> problems;  // of the files' format
  // Repeats within keys.txt and repeats among the records share this list; the message tells them
  // apart.
  std::vector<QString> duplicates;
  std::vector<QString> unknown;
};

// An unreadable file marks the running test as failed but does not stop it; the caller then gets
// empty bytes and parses nothing.
QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << path.toStdString();
  return file.readAll();
}

// Loads on the first call and returns the same constant object afterwards, so pointers and
// references into it stay valid for the whole run. A read failure is charged to whichever test
// calls first.
const Texts& texts() {
  static const Texts loaded = [] {
    Texts t;
    const QDir folder(QStringLiteral(NORVEL_TEXTS_DIR));
    // The split list owns its strings and lives as long as the loop, so the views stay valid;
    // whatever is kept is copied out with toString.
    for (QStringView line : QString::fromUtf8(readFile(folder.filePath(QStringLiteral("keys.txt")))).split(u'\n')) {
      if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
      const qsizetype tab = line.indexOf(u'\t');
      // The name ends at the first tab and the placeholders follow it, separated by commas:
      // "greeting", a tab and "name, count" give the name "greeting" and, after sorting, the list
      // {"count", "name"}.
      Key key{(tab < 0 ? line : line.left(tab)).trimmed().toString(), {}, false};
      if (tab >= 0) {
        for (QStringView name : line.mid(tab + 1).split(u',', Qt::SkipEmptyParts)) {
          key.placeholders.append(name.trimmed().toString());
        }
        // The later comparison with the placeholders of a text is one of whole lists, where order
        // counts, so the order written in keys.txt must not matter.
        key.placeholders.sort();
      }
      // A repeated name is reported yet still appended, so it also raises the number of keys.
      if (t.keyIndex.contains(key.name)) t.duplicates.push_back(QStringLiteral("keys.txt: ") + key.name);
      t.keyIndex.insert(key.name, static_cast<int>(t.keys.size()));
      t.keys.push_back(std::move(key));
    }
    // This needs a second pass, because the "_one" and "_many" keys may stand below their "_few"
    // key in the list.
    for (Key& key : t.keys) {
      if (!key.name.endsWith(u"_few")) continue;
      // Cuts the four characters of "_few": "days_few" gives "days", and the key is Russian only
      // if "days_one" and "days_many" are both listed. A "_few" key without both of them stays an
      // ordinary key and needs all the languages.
      const QString base = key.name.chopped(4);
      key.russianOnly = t.keyIndex.contains(base + u"_one") && t.keyIndex.contains(base + u"_many");
    }

    // Maps a key to the file and line of its first record, so that a duplicate can name both
    // places.
    QHash<QString, QString> seen;
    // Sorting by name makes it predictable which of two duplicate records counts as the first.
    const QStringList names = folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
      if (name == u"keys.txt") continue;
      t.files.push_back(name);
      TextFile file = parseTextFile(readFile(folder.filePath(name)));
      for (const TextFileProblem& problem : file.problems) {
        t.problems.push_back(name + u':' + QString::number(problem.line) + u": " + problem.what);
      }
      for (TextRecord& record : file.records) {
        const QString where = name + u':' + QString::number(record.line);
        if (seen.contains(record.key)) {
          t.duplicates.push_back(where + u": " + record.key + u" (also " + seen.value(record.key) + u')');
          // The repeat is dropped, so its text is not checked and the size comparison with the
          // compiled-in table counts the key once.
          continue;
        }
        seen.insert(record.key, where);
        if (!t.keyIndex.contains(record.key)) t.unknown.push_back(where + u": " + record.key);
        // The record is moved away here, so this must stay after the lines that read its key.
        t.records.push_back({std::move(record), name});
      }
    }
    return t;
  }();
  return loaded;
}

QString join(const std::vector<QString>& lines) {
  QString out;
  for (const QString& line : lines) out += u"\n  " + line;
  return out;
}

// The file that holds a key: "d_l.txt" holds the keys from d to l.
QString fileOf(const QString& key) {
  // Compares the first letter of the key with the two letters of the file name, both ends
  // included: for "d_l.txt" a key starting with "l" matches and one starting with "m" does not.
  for (const QString& file : texts().files) {
    if (file.size() >= 3 && file[1] == u'_' && key[0] >= file[0] && key[0] <= file[2]) return file;
  }
  return QStringLiteral("(no file)");
}

TEST(TextsCheck, TheKeyListNamesEveryKeyOnceWithNineteenPluralFamilies) {
  // Every text of the interface, "period_year" (the singular of "period_years") included.
  const Texts& t = texts();
  // An exact count, so adding or removing a key means changing this number too.
  EXPECT_EQ(t.keys.size(), 2344u);
  int families = 0;
  // Each family is counted through its few-form.
  for (const Key& key : t.keys) families += key.russianOnly ? 1 : 0;
  EXPECT_EQ(families, 19);
}

TEST(TextsCheck, FilesFollowTheRecordFormat) {
  EXPECT_TRUE(texts().problems.empty()) << join(texts().problems).toStdString();
}

TEST(TextsCheck, EveryRecordIsAKeyOfTheListAndAppearsOnce) {
  EXPECT_TRUE(texts().unknown.empty()) << "unknown keys:" << join(texts().unknown).toStdString();
  EXPECT_TRUE(texts().duplicates.empty()) << "duplicate keys:" << join(texts().duplicates).toStdString();
}

TEST(TextsCheck, EveryKeyHasItsTextsInAllThreeLanguages) {
  const Texts& t = texts();
  QHash<QString, const TextRecord*> byKey;
  for (const Record& r : t.records) byKey.insert(r.record.key, &r.record);

  struct Missing {
    int texts = 0;
    std::array<int, kTextLanguageCount> byLanguage{};
    std::vector<QString> examples;
  };
  std::map<QString, Missing> missing;
  std::vector<QString> extra;
  for (const Key& key : t.keys) {
    const TextRecord* record = byKey.value(key.name);
    for (int language = 0; language < kTextLanguageCount; ++language) {
      // Languages are walked by index, which must match the values of TextLanguage.
      const bool wanted = !key.russianOnly || language == static_cast<int>(TextLanguage::Ru);
      // A null text means the record has no line for that language; a blank one is present but
      // still counts as missing where a text is wanted.
      const bool present = record && !record->texts[language].isNull();
      if (wanted && (!present || record->texts[language].trimmed().isEmpty())) {
        Missing& m = missing[fileOf(key.name)];
        ++m.texts;
        ++m.byLanguage[language];
        if (m.examples.size() < 8) m.examples.push_back(key.name + u' ' + languageCodeOf(TextLanguage(language)));
      } else if (!wanted && present) {
        extra.push_back(key.name + u": the " + languageCodeOf(TextLanguage(language)) + u" line of a Russian few-form");
      }
    }
  }

  int total = 0;
  for (const QString& file : t.files) {
    // Indexing creates a zero entry for a file with no gaps, so the report has a line for it as
    // well.
    const Missing& m = missing[file];
    total += m.texts;
    std::cout << file.toStdString() << ": " << m.texts << " texts missing (uz " << m.byLanguage[0] << ", ru "
              << m.byLanguage[1] << ", en " << m.byLanguage[2] << ")";
    if (!m.examples.empty())
      std::cout << ", e.g. " << QStringList(m.examples.begin(), m.examples.end()).join(u", ").toStdString();
    std::cout << "\n";
  }
  // Keys whose letter no file covers are not reached by the loop over the files; without this line
  // their gaps would leave the total at zero.
  if (missing.count(QStringLiteral("(no file)")) != 0) total += missing[QStringLiteral("(no file)")].texts;
  EXPECT_EQ(total, 0) << "texts are missing or empty (counts per file above)";
  EXPECT_TRUE(extra.empty()) << join(extra).toStdString();
}

TEST(TextsCheck, EveryTextHoldsExactlyThePlaceholdersOfItsKey) {
  const Texts& t = texts();
  std::vector<QString> wrong;
  for (const Record& r : t.records) {
    const int index = t.keyIndex.value(r.record.key, -1);
    // Unknown keys have no list to compare with and are reported by another test.
    if (index < 0) continue;
    const QStringList& listed = t.keys[index].placeholders;
    for (int language = 0; language < kTextLanguageCount; ++language) {
      const QString& text = r.record.texts[language];
      if (text.isNull()) continue;
      const QStringList held = placeholdersOf(text);
      if (held != listed) {
        wrong.push_back(r.file + u": " + r.record.key + u' ' + languageCodeOf(TextLanguage(language)) + u" holds {" +
                        held.join(u"} {") + u"}, the key lists {" + listed.join(u"} {") + u'}');
      }
    }
  }
  EXPECT_TRUE(wrong.empty()) << join(wrong).toStdString();
}

TEST(TextsCheck, UzbekTextsAreInLatinScript) {
  std::vector<QString> cyrillic;
  for (const Record& r : texts().records) {
    const QString& uz = r.record.texts[static_cast<int>(TextLanguage::Uz)];
    const bool hasCyrillic =
        std::any_of(uz.begin(), uz.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
    if (hasCyrillic) cyrillic.push_back(r.file + u": " + r.record.key + u": " + uz);
  }
  EXPECT_TRUE(cyrillic.empty()) << join(cyrillic).toStdString();
}

TEST(TextsCheck, TheCompiledInTableHoldsEveryRecord) {
  const Texts& t = texts();
  // The loop below looks from the files to the table, so it cannot notice an entry that exists in
  // the table alone; the size comparison can.
  EXPECT_EQ(TextTable::builtIn().size(), t.records.size());
  for (const Record& r : t.records) {
    for (int language = 0; language < kTextLanguageCount; ++language) {
      const QString& text = r.record.texts[language];
      if (text.isEmpty()) continue;
      const QString* found = TextTable::builtIn().find(language, r.record.key);
      ASSERT_NE(found, nullptr) << r.record.key.toStdString();
      EXPECT_EQ(*found, text) << r.record.key.toStdString();
    }
  }
}

// Every key the code names in a lookup — `t(u"key")`, `strings.count(u"base", n)` (the base's
// plural forms) and `strings.error(u"CODE")` ("err_" and the code) — has its texts in Uzbek,
// Russian and English, so no screen shows a raw key.
TEST(TextsCheck, EveryKeyTheCodeNamesHasItsTexts) {
  const Texts& t = texts();
  QHash<QString, const TextRecord*> byKey;
  for (const Record& r : t.records) byKey.insert(r.record.key, &r.record);

  // The first group is empty for a plain t call. strings.count(u"days", n) gives "count" and
  // "days". The name must be a literal on the same line as the call, so names put together at run
  // time are not found.
  static const QRegularExpression lookup(QStringLiteral(R"re((?:\bt|[.>](count|error))\(u"([A-Za-z0-9_]+)")re"));
  const QString root = QStringLiteral(NORVEL_CODE_DIR);
  std::vector<QString> missing;
  int named = 0;
  QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    const QStringList lines = QString::fromUtf8(readFile(path)).split(u'\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
      for (const QRegularExpressionMatch& m : lookup.globalMatch(lines[number])) {
        const QString call = m.captured(1);
        const QString name = m.captured(2);
        // A key and the languages it needs: a plural family's few-form is Russian only.
        std::vector<std::pair<QString, std::vector<TextLanguage>>> wanted;
        const std::vector<TextLanguage> all{TextLanguage::Uz, TextLanguage::Ru, TextLanguage::En};
        if (call == u"count") {
          // A count of "days" asks for "days_one" and "days_many" in three languages and
          // "days_few" in Russian.
          wanted = {{name + u"_one", all}, {name + u"_many", all}, {name + u"_few", {TextLanguage::Ru}}};
        } else if (call == u"error") {
          wanted = {{u"err_" + name, all}};
        } else {
          wanted = {{name, all}};
        }
        for (const auto& [key, languages] : wanted) {
          // Counts keys, not calls: one count lookup adds three.
          ++named;
          const TextRecord* record = byKey.value(key);
          for (const TextLanguage language : languages) {
            if (record != nullptr && !record->texts[static_cast<int>(language)].trimmed().isEmpty()) continue;
            missing.push_back(QDir(root).relativeFilePath(path) + u':' + QString::number(number + 1) + u": " + key +
                              u' ' + languageCodeOf(language));
          }
        }
      }
    }
  }
  // With a wrong folder or a pattern that matches nothing, the check below would pass without
  // having looked at a single key.
  ASSERT_GT(named, 0) << "no lookups found under " << root.toStdString();
  EXPECT_TRUE(missing.empty()) << "keys without their texts:" << join(missing).toStdString();
}

}  // namespace
}  // namespace norvel
