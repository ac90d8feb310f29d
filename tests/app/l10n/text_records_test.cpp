/*
 * Checks the parser that turns a text file into records, each a key with its line and one text per
 * language, and the scan for placeholder names in a text. A line outside the format is reported
 * with its number and skipped, and parsing goes on, so one mistake doesn't lose the rest of the
 * file. Texts are indexed in the order the languages must have in the file: 0 Uzbek, 1 Russian, 2
 * English.
 */
#include "app/l10n/text_records.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace norvel {
namespace {

// Mixes both kinds of line end, so a carriage return left at the end of a text would fail the
// comparisons.
TEST(TextFile, ReadsRecordsWithTheirLanguagesAndEscapes) {
  const TextFile file = parseTextFile(
      "# a comment\r\n"
      "\n"
      "[members_one] {n}\r\n"
      "uz: {n} a'zo\r\n"
      "ru: {n} участник\n"
      "en: {n} member\n"
      "   \n"
      "[two_lines]\n"
      "en: first\\nsecond \\\\n and \\t stays\n"
      "[members_few] {n}\n"
      "ru: {n} участника\n"
      "[empty]\n"
      "uz:\n");
  EXPECT_TRUE(file.problems.empty());
  ASSERT_EQ(file.records.size(), 4u);

  const TextRecord& members = file.records[0];
  EXPECT_EQ(members.key, u"members_one");
  // Lines are counted from 1, with comments and blank lines included, so the number matches what
  // an editor shows.
  EXPECT_EQ(members.line, 3);
  EXPECT_EQ(members.texts[0], u"{n} a'zo");
  EXPECT_EQ(members.texts[1], u"{n} участник");
  EXPECT_EQ(members.texts[2], u"{n} member");

  // In the file, `\n` becomes a line break, `\\` becomes one backslash and leaves the `n` after it
  // alone, and `\t` isn't an escape and stays.
  EXPECT_EQ(file.records[1].texts[2], u"first\nsecond \\n and \\t stays");
  EXPECT_TRUE(file.records[1].texts[0].isNull());

  EXPECT_TRUE(file.records[2].texts[0].isNull());
  EXPECT_EQ(file.records[2].texts[1], u"{n} участника");

  // A present empty text differs from a missing one.
  EXPECT_FALSE(file.records[3].texts[0].isNull());
  EXPECT_TRUE(file.records[3].texts[0].isEmpty());
  EXPECT_TRUE(file.records[3].texts[1].isNull());
}

// Escapes are taken from left to right in pairs: three backslashes and an `n` give one backslash
// and a line break. A single backslash at the end stays.
TEST(TextFile, EscapesAnywhereInATextAndBackslashesThatEscapeNothing) {
  struct Case {
    const char* line;
    const char16_t* text;
  };
  const Case cases[] = {
      {"en: plain", u"plain"},
      {"en: \\nstart", u"\nstart"},
      {"en: end\\n", u"end\n"},
      {"en: a\\n\\nb", u"a\n\nb"},
      {"en: \\\\\\\\", u"\\\\"},
      {"en: \\\\\\n", u"\\\n"},
      {"en: ends in \\", u"ends in \\"},
      {"en: \\", u"\\"},
      {"en: \\x and \\t", u"\\x and \\t"},
  };
  for (const Case& c : cases) {
    const QByteArray content = QByteArray("[key]\n") + c.line + "\n";
    const TextFile file = parseTextFile(content);
    ASSERT_EQ(file.records.size(), 1u) << c.line;
    EXPECT_EQ(file.records[0].texts[2], QStringView(c.text)) << c.line;
  }
}

// Every row must give exactly one problem and still read `ok` in English. For a repeated language
// the first text holds, so "Okay" is reported and "OK" kept.
TEST(TextFile, ReportsLinesOutsideTheFormatAndKeepsTheRest) {
  struct Case {
    const char* name;
    const char* content;
    int problemLine;
  };
  const Case cases[] = {
      {"text before any record", "en: stray\n[ok]\nen: OK\n", 1},
      {"second line of one language", "[ok]\nen: OK\nen: Okay\n", 3},
      {"languages out of order", "[ok]\nen: OK\nuz: OK\n", 3},
      {"unknown language", "[ok]\nde: OK\nen: OK\n", 2},
      {"key with a blank", "[bad key]\n[ok]\nen: OK\n", 1},
      {"empty key", "[]\n[ok]\nen: OK\n", 1},
      {"line that is no text", "[ok]\nen: OK\nOK again\n", 3},
  };
  for (const Case& c : cases) {
    const TextFile file = parseTextFile(c.content);
    ASSERT_EQ(file.problems.size(), 1u) << c.name;
    EXPECT_EQ(file.problems[0].line, c.problemLine) << c.name;
    const auto ok =
        std::find_if(file.records.begin(), file.records.end(), [](const TextRecord& r) { return r.key == u"ok"; });
    ASSERT_NE(ok, file.records.end()) << c.name;
    EXPECT_EQ(ok->texts[2], u"OK") << c.name;
  }
}

// A repeated name is listed once. An opening brace that starts no name is passed over, so `{{n}}`
// still gives `n`.
TEST(Placeholders, AreTheBracedNamesOfLettersAndUnderscores) {
  struct Case {
    const char16_t* text;
    QStringList names;
  };
  const Case cases[] = {
      {u"{n} of {total}, again {n}", {QStringLiteral("n"), QStringLiteral("total")}},
      {u"{actor} added {users}", {QStringLiteral("actor"), QStringLiteral("users")}},
      {u"no placeholder", {}},
      {u"{} {1} {a b} {open", {}},
      {u"{{n}}", {QStringLiteral("n")}},
      {u"{first_name}", {QStringLiteral("first_name")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeholdersOf(QStringView(c.text)), c.names) << QString::fromUtf16(c.text).toStdString();
  }
}

}  // namespace
}  // namespace norvel
