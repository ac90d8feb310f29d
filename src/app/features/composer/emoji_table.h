#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace norvel {

// One cell of the emoji picker: the emoji, its English (CLDR) name and, for an emoji that takes
// a skin tone, its five variants from light to dark.
struct EmojiEntry {
  QString emoji;
  QString name;
  QStringList tones;  // empty or five
};

// A group of the picker ("Smileys & Emotion", ...) as a range of the table's entries.
struct EmojiGroup {
  QString name;
  int first = 0;
  int count = 0;
};

// The picker's emoji, made at build time from the Unicode emoji list and compiled in as a
// resource: fully-qualified entries only, no "Component" group, skin-tone variants folded
// under their base, nothing newer than the installed colour font draws. Immutable once built;
// builtIn() loads it on first use (UI thread), parse() reads any table text.
class EmojiTable {
 public:
  static constexpr int kToneCount = 5;

  static const EmojiTable& builtIn();
  // An empty table for text that is not a table.
  static EmojiTable parse(const QByteArray& text);

  const std::vector<EmojiEntry>& entries() const { return entries_; }
  const std::vector<EmojiGroup>& groups() const { return groups_; }
  // The newest emoji version the installed colour font draws, which the table was cut at.
  static QString fontVersion();
  // The newest emoji version the table holds ("15.0").
  const QString& version() const { return version_; }
  // The entry of a base emoji or of one of its tone variants; null for anything else.
  const EmojiEntry* find(const QString& emoji) const;

 private:
  std::vector<EmojiEntry> entries_;
  std::vector<EmojiGroup> groups_;
  QString version_;
  QHash<QString, int> index_;  // base and tone variants -> entry
};

}  // namespace norvel
