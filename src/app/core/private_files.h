#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace norvel {

// Files that hold an account's data (its archive, contact log, read marks, settings and keys)
// are the owner's alone: each is created readable and writable by the owner only (0600) and
// each folder holding them is owner-only (0700), whatever the process's umask. On Windows the
// user's profile folder already keeps other users out, and these do what the platform does.

// A failure of the file system while a file is written or moved.
class FileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Replaces the file at `path` with `bytes` so that the file is, at every moment, either the
// old one or the new one in full: the bytes go to `path` + ".tmp" (replacing any such file
// left by an interrupted write), which is owner-only from its creation, flushed to the disk
// and then renamed over `path`. A write that fails removes its ".tmp" again and leaves `path`
// as it was. Throws FileWriteError. Blocking; any thread, one writer per path at a time.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// Moves a file that could not be read out of the way, so that the next save does not destroy
// it: to `path` + ".bad" in the same folder, or, when that exists already, to the first free
// one of ".bad.1", ".bad.2", ... (an earlier copy is never replaced). Returns false when it
// could not be moved; `movedTo`, when given, receives the name it was moved to.
bool moveAside(const QString& path, QString* movedTo = nullptr);

// Creates the folder `path` with every missing parent; each folder it creates is owner-only,
// and `path` itself is made owner-only when it already existed with wider rights. Returns
// false when the folder could not be made or restricted.
bool makePrivateFolder(const QString& path);

// Makes an existing file owner-only, or creates it empty and owner-only; for files that
// another writer (QSettings, TDLib) fills and whose rights that writer keeps. Returns false
// on failure.
bool makePrivateFile(const QString& path);

// The folder this process keeps its temporary files in (converted stickers, pictures scaled
// for an upload, copies handed to another program, synthesized sounds): made on first use
// with a random name under the user's runtime folder ($XDG_RUNTIME_DIR) when there is one, else
// under the system's temporary folder, owner-only (0700) from its creation, and removed with
// everything in it when the process ends. With `area`, a folder of that name inside it, also
// owner-only. Nobody else can make, replace or link anything in it, so its paths need no
// checks of their own; files written there are still made owner-only (0600). Returns an empty
// text when the folder could not be made (the caller then writes nothing). Any thread.
QString privateTempFolder(const QString& area = {});

// A folder at a known path that only this user reaches, for what other processes of the user
// must find there (the single-instance socket): made owner-only when missing; when it exists it
// is used only if it is a folder, not a link, and owned by this user, and its rights are then
// narrowed to 0700. Returns false when it could not be made or is someone else's. The parent
// must exist.
bool makeOwnFolder(const QString& path);

}  // namespace norvel
