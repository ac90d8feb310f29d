#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace norvel {

// A failure of the file system while a journal file is written or moved.
class FileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the file at `path` with `bytes` so that the file is, at every moment, either the
// old one or the new one in full: the bytes go to `path` + ".tmp" (replacing any such file
// left by an interrupted write), which is flushed to the disk and then renamed over `path`.
// Throws FileWriteError. Blocking; any thread, one writer per path at a time.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Moves a file that could not be read out of the way, to `path` + ".bad" in the same folder
// (replacing an older one), so that the next save does not destroy it. Returns false when it
// could not be moved.
bool moveAside(const QString& path);

}  // namespace norvel
