/*
 * Checks that TextTable reads its files only when a lookup needs them, each at most once even when
 * threads compete, and that it then answers as a table of already parsed records does. A source is
 * a name and a function that returns the file's bytes. A name such as `a_c.txt` gives the range of
 * first letters its keys have, so a lookup goes to that file first and then to files whose names
 * give no range.
 */
#include "app/l10n/text_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace norvel {
namespace {

constexpr int kEn = static_cast<int>(TextLanguage::En);
constexpr int kRu = static_cast<int>(TextLanguage::Ru);

// Sources whose reads are counted by name.
struct CountedSources {
  // A map keeps its elements in place as it grows, which matters because the sources hold pointers
  // to these counters. The object has to outlive the table that calls them, so the tests declare
  // it first.
  std::map<QString, std::atomic<int>> reads;

  std::vector<TextTable::Source> make(const std::vector<std::pair<QString, QByteArray>>& files) {
    std::vector<TextTable::Source> sources;
    for (const auto& [name, bytes] : files) {
      std::atomic<int>* counter = &reads[name];
      // The counter goes up when the table calls the function, not when the source is made. The
      // function keeps its own copy of the bytes.
      sources.push_back({name, [counter, bytes = bytes] {
                           ++*counter;
                           return bytes;
                         }});
    }
    return sources;
  }
  int of(const QString& name) { return reads[name].load(); }
};

// Seven record heads but not seven keys: `apple` appears twice and counts once, which leaves five
// in all. `apple_extra` starts with a letter of `a_c.txt` but is in the file without a range.
const std::vector<std::pair<QString, QByteArray>> kFiles = {
    {QStringLiteral("a_c.txt"), "[apple]\nru: Яблоко\nen: Apple\n[apple]\nen: Second apple\n[cat]\nen: Cat\n"},
    {QStringLiteral("d_l.txt"), "[dog]\nen: Dog\n"},
    {QStringLiteral("extra.txt"), "[zebra]\nen: Zebra\n[apple_extra]\nen: Extra apple\n"},
};

TEST(TextTable, ReadsAFileOnceOnTheFirstLookupOfAKeyItHolds) {
  CountedSources counted;
  const TextTable table(counted.make(kFiles));
  // Building the table reads nothing.
  EXPECT_EQ(counted.of("a_c.txt") + counted.of("d_l.txt") + counted.of("extra.txt"), 0);

  const QString* apple = table.find(kRu, u"apple");
  ASSERT_NE(apple, nullptr);
  EXPECT_EQ(*apple, u"Яблоко");
  // The first record of a key holds.
  EXPECT_EQ(*table.find(kEn, u"apple"), u"Apple");
  EXPECT_EQ(*table.find(kEn, u"cat"), u"Cat");
  EXPECT_EQ(counted.of("a_c.txt"), 1);
  EXPECT_EQ(counted.of("d_l.txt"), 0);
  EXPECT_EQ(counted.of("extra.txt"), 0);

  EXPECT_EQ(*table.find(kEn, u"dog"), u"Dog");
  EXPECT_EQ(counted.of("d_l.txt"), 1);

  // A key outside every range, and a key its range's file lacks, are looked for in the files
  // that name no range.
  EXPECT_EQ(*table.find(kEn, u"zebra"), u"Zebra");
  EXPECT_EQ(*table.find(kEn, u"apple_extra"), u"Extra apple");
  // `bee` falls in the range of `a_c.txt`, isn't there, and isn't in `extra.txt` either. Both
  // files have been read by now, so a failed lookup must not read them again.
  EXPECT_EQ(table.find(kEn, u"bee"), nullptr);
  EXPECT_EQ(table.find(kEn, u""), nullptr);
  EXPECT_EQ(counted.of("a_c.txt"), 1);
  EXPECT_EQ(counted.of("extra.txt"), 1);

  // Counting keys needs every file, but all three are already in memory, so the total stays at
  // three reads.
  EXPECT_EQ(table.size(), 5u);
  EXPECT_EQ(counted.of("a_c.txt") + counted.of("d_l.txt") + counted.of("extra.txt"), 3);
}

TEST(TextTable, SizeReadsEveryFile) {
  CountedSources counted;
  const TextTable table(counted.make(kFiles));
  EXPECT_EQ(table.size(), 5u);
  EXPECT_EQ(counted.of("a_c.txt"), 1);
  EXPECT_EQ(counted.of("d_l.txt"), 1);
  EXPECT_EQ(counted.of("extra.txt"), 1);
}

// Four threads ask for the same unread file. All must get the text, so none may see a half-read
// table, and the counter shows that just one of them did the reading.
TEST(TextTable, ThreadsLookingUpAtOnceReadTheFileOnce) {
  CountedSources counted;
  const TextTable table(counted.make(kFiles));
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      const QString* text = table.find(kEn, u"dog");
      if (text != nullptr && *text == u"Dog") ++found;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(found.load(), 4);
  EXPECT_EQ(counted.of("d_l.txt"), 1);
}

// A file read in parts, by the first letters of its keys, gives what the whole file gives to a
// table of its records, the lines the reader skips included.
TEST(TextTable, AFileReadInPartsGivesWhatItsRecordsGive) {
  struct Case {
    const char* name;
    QByteArray content;
  };
  const Case cases[] = {
      {"letters, digits, capitals and underscores",
       "[apple]\nen: Apple\n[Bee]\nen: Bee\n[_hidden]\nen: Hidden\n[9lives]\nen: Nine\n[avocado]\nru: Авокадо\n"},
      {"text before any record", "en: stray\n[apple]\nen: Apple\n"},
      {"the texts after a key that is no key belong to no record",
       "[apple]\nru: Яблоко\n[bad key]\nen: Bad\n[]\nen: Empty\n[cat]\nen: Cat\n"},
      {"comments, blank lines and carriage returns", "# head\r\n\r\n[apple]\r\n  \r\nen: Apple\r\n# tail"},
      {"a key twice", "[apple]\nen: First\n[cat]\nen: Cat\n[apple]\nen: Second\n"},
      {"no end of line", "[apple]\nen: Apple"},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TextRecord> records = parseTextFile(c.content).records;
    const TextTable whole(records);
    // `all.txt` names no range, so any key may be looked for in it. The function refers to `c`,
    // which outlives this table.
    const TextTable parts(std::vector<TextTable::Source>{{QStringLiteral("all.txt"), [&c] { return c.content; }}});
    EXPECT_EQ(parts.size(), whole.size());
    // Adds two keys that no record has, so that failed lookups are compared as well.
    std::vector<QString> keys = {QStringLiteral("bad"), QStringLiteral("nokey")};
    for (const TextRecord& record : records) keys.push_back(record.key);
    for (const QString& key : keys) {
      // Starts at -1, which is no language, so both tables must also agree on an index outside the
      // range.
      for (int language = -1; language < kTextLanguageCount; ++language) {
        const QString* expected = whole.find(language, key);
        const QString* found = parts.find(language, key);
        // Compares found with not found first, and stops the test on a difference, so the texts
        // below are read only when both pointers are set.
        ASSERT_EQ(found == nullptr, expected == nullptr) << key.toStdString() << " " << language;
        if (expected) {
          EXPECT_EQ(*found, *expected) << key.toStdString() << " " << language;
        }
      }
    }
  }
}

// Looks up keys with four different first letters in the table that ships with the program, in
// English, the language other lookups fall back to.
TEST(TextTable, TheBuiltInTableFindsKeysOfEveryFile) {
  const TextTable& table = TextTable::builtIn();
  for (const char16_t* key : {u"account", u"next", u"cancel", u"settings"}) {
    EXPECT_NE(table.find(kEn, key), nullptr) << QString::fromUtf16(key).toStdString();
  }
}

}  // namespace
}  // namespace norvel
