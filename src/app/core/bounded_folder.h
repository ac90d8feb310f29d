#pragma once

#include <QString>
#include <QStringList>

namespace norvel {

// Keeps a folder of cached files within bounds, least recently written first out: removes its
// oldest regular files (by last modification) until at most `maxFiles` are left and they take
// at most `maxBytes` together. The files named in `keep` are never removed,
// nor are folders or links. Returns how many files it removed; a file that cannot be removed
// is passed over. Blocking; any thread, one caller per folder at a time.
int trimFolder(const QString& folder, int maxFiles, qint64 maxBytes, const QStringList& keep = {});

}  // namespace norvel
