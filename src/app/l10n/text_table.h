#pragma once

#include "app/l10n/text_records.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace norvel {

// The texts of every key in the three interface languages. The program's own table is read
// from the texts compiled in as resources, once, on first use; tests build small tables of
// their own from records. Immutable once built, so any thread may read it.
class TextTable {
 public:
  // The texts compiled into the program.
  static const TextTable& builtIn();

  // The first record of a key holds; an empty text counts as missing, so that language falls
  // back to English.
  explicit TextTable(const std::vector<TextRecord>& records);

  // The text of `key` in the language of index `language` (textLanguageIndex; -1 for none),
  // else in English; null when neither has one. One hash lookup.
  const QString* find(int language, QStringView key) const;

  std::size_t size() const { return rows_.size(); }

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

  std::unordered_map<QString, Row, KeyHash, KeyEqual> rows_;
};

}  // namespace norvel
