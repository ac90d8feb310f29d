#pragma once

#include <QString>

namespace norvel {

// The glyph of the program's icon font (icons.h) that a folder of the network's icon `name`
// shows ("Work", "Love", ...: the names TDLib gives chatFolderIcon); the folder glyph for any
// other name, the empty one included. Draw it with paintGlyph or a row's setLeadingGlyph.
char16_t folderIcon(const QString& name);

// Every icon name the network defines with its glyph, in the network's order.
struct FolderIconEntry {
  const char16_t* name;
  char16_t glyph;
};
const FolderIconEntry* folderIconTable(int* count);

// The folder glyph itself.
inline constexpr char16_t kFolderGlyph = 0xe2c7;  // folder

}  // namespace norvel
