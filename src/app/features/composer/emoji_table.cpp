/*
 * Parses the tab-separated emoji table into entries, groups and a hash index in one pass over the
 * bytes. Groups hold no entries themselves, only a range of rows, so the order of the lines
 * decides which group an entry belongs to. Lines of an unknown kind or with too few fields are
 * skipped, not reported.
 */
#include "app/features/composer/emoji_table.h"

#include <QFile>

namespace norvel {

const EmojiTable& EmojiTable::builtIn() {
  // Built once, on the first call; if the resource can't be opened, the empty table stays for the
  // rest of the run.
  static const EmojiTable table = [] {
    QFile file(QStringLiteral(":/norvel/emoji/emoji_table.txt"));
    return file.open(QIODevice::ReadOnly) ? parse(file.readAll()) : EmojiTable();
  }();
  return table;
}

QString EmojiTable::fontVersion() { return QStringLiteral(NORVEL_EMOJI_FONT_VERSION); }

EmojiTable EmojiTable::parse(const QByteArray& text) {
  EmojiTable table;
  table.entries_.reserve(2048);
  table.index_.reserve(4096);
  const char* at = text.constData();
  const char* const end = at + text.size();
  // The fields of one line, split at tabs, without copying the line.
  std::vector<QByteArrayView> fields;
  while (at < end) {
    const char* eol = static_cast<const char*>(memchr(at, '\n', std::size_t(end - at)));
    if (eol == nullptr) eol = end;
    fields.clear();
    // Running up to and including eol keeps an empty last field after a trailing tab.
    for (const char* f = at; f <= eol;) {
      const char* tab = static_cast<const char*>(memchr(f, '\t', std::size_t(eol - f)));
      if (tab == nullptr) tab = eol;
      fields.emplace_back(f, tab - f);
      f = tab + 1;
    }
    at = eol + 1;
    if (fields.size() < 2 || fields[0].size() != 1) continue;
    switch (fields[0][0]) {
      case 'V':
        table.version_ = QString::fromUtf8(fields[1]);
        break;
      case 'G':
        // The range starts at the next free row: after 10 entries first is 10, and three E lines
        // make it rows 10 to 12.
        table.groups_.push_back(EmojiGroup{QString::fromUtf8(fields[1]), int(table.entries_.size()), 0});
        break;
      case 'E': {
        if (fields.size() < 3 || table.groups_.empty()) break;
        EmojiEntry entry{QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]), {}};
        // Tones are taken only as a full set, 8 fields in all; with another number the entry is
        // kept without them.
        if (fields.size() == 3 + kToneCount) {
          for (std::size_t i = 3; i < fields.size(); ++i) entry.tones.push_back(QString::fromUtf8(fields[i]));
        }
        const int row = int(table.entries_.size());
        table.index_.insert(entry.emoji, row);
        for (const QString& tone : entry.tones) table.index_.insert(tone, row);
        table.entries_.push_back(std::move(entry));
        ++table.groups_.back().count;
        break;
      }
      default:
        break;
    }
  }
  // Without empty groups, each group's first is a valid row, which the category bar relies on for
  // its icons.
  std::erase_if(table.groups_, [](const EmojiGroup& g) { return g.count == 0; });
  return table;
}

const EmojiEntry* EmojiTable::find(const QString& emoji) const {
  const auto it = index_.constFind(emoji);
  return it == index_.constEnd() ? nullptr : &entries_[std::size_t(*it)];
}

}  // namespace norvel
