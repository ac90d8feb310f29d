#pragma once

#include "app/l10n/text_records.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace norvel {

// The texts of every key in the three interface languages. The program's own table reads the
// texts compiled in as resources lazily: a file is split by the first letters of its keys on the
// first lookup of a key it holds, and the records of one first letter are read on the first
// lookup of a key with that letter. Tests build small tables of their own from records or from
// files. Thread-safe: any thread may read it, and each part is read once however many threads
// look into it at once.
class TextTable {
 public:
  // One texts file of a table read on first use: its name ("d_l.txt" holds the keys whose first
  // letter is d to l; a name that names no such range is read for every key) and how to read
  // its UTF-8 bytes.
  struct Source {
    QString name;
    std::function<QByteArray()> read;
  };

  // The texts compiled into the program.
  static const TextTable& builtIn();

  // The first record of a key holds; an empty text counts as missing, so that language falls
  // back to English.
  explicit TextTable(const std::vector<TextRecord>& records);
  // A table over `sources`, each read once, when a key it holds is first looked up. A key is
  // looked for in the source of its first letter, then in those whose names name no range.
  explicit TextTable(std::vector<Source> sources);
  ~TextTable();
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;

  // The text of `key` in the language of index `language` (textLanguageIndex; -1 for none),
  // else in English; null when neither has one. One hash lookup once the key's file is read.
  const QString* find(int language, QStringView key) const;

  // The number of keys; reads every source.
  std::size_t size() const;
  // How many parts of the sources (the keys of one first letter of one source) are read.
  std::size_t partsRead() const;

 private:
  using Row = std::array<QString, kTextLanguageCount>;
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(QStringView key) const noexcept { return qHash(key); }
    std::size_t operator()(const QString& key) const noexcept { return qHash(QStringView(key)); }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
  };
  using Rows = std::unordered_map<QString, Row, KeyHash, KeyEqual>;

  // The records of one first letter of a source, read on first use.
  struct Part {
    std::atomic<bool> read{false};  // set, with release, once `rows` is complete
    QByteArray bytes;               // the records' lines, until read; guarded by the group's mutex
    Rows rows;                      // written once, under the group's mutex, before `read`
  };
  // The parts of a key's first letter: the digits, the capitals, the small letters and "_";
  // the last part holds any other first character.
  static constexpr int kPartCount = 64;
  static int partOf(char16_t first);

  // One source, split into parts by the first letters of its keys on first use.
  struct Group {
    Source source;
    char16_t first = 0, last = 0;  // the range of first letters; both 0: every key
    std::mutex mutex;              // guards the reading of the source and of each part
    bool split = false;            // guarded by mutex
    std::array<Part, kPartCount> parts;
  };

  static void add(Rows& rows, std::vector<TextRecord>&& records);
  // The rows of `group` for keys whose first character is in part `part`, read first if they
  // were not yet.
  static const Rows& rowsOf(Group& group, int part);
  static const QString* findIn(Group& group, int language, QStringView key);

  std::vector<std::unique_ptr<Group>> groups_;
};

}  // namespace norvel
