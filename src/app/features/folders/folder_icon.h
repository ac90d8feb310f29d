#pragma once

#include "app/widgets/icons.h"

#include <QString>

namespace norvel {

// The glyph of the program's icon font (icons.h) that a folder of the network's icon `name`
// shows ("Work", "Love", ...: the names TDLib gives chatFolderIcon); the folder glyph for any
// other name, the empty one included. Draw it with paintGlyph or a row's setLeadingGlyph.
Icon folderIcon(const QString& name);

// Every icon name the network defines with its glyph, in the network's order.
struct FolderIconEntry {
  const char16_t* name;
  Icon glyph;
};
const FolderIconEntry* folderIconTable(int* count);

// The folder glyph itself.
inline constexpr Icon kFolderGlyph = Icon::Folder;

}  // namespace norvel
