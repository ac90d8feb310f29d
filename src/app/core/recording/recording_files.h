#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace norvel {

// Where recordings wait until they are sent: a folder of the user's own, since a recording is
// private speech. Nothing here follows a symbolic link or trusts a folder another user owns.

// The program's recordings folder: the cache location + "/recordings".
QString recordingsFolder();

// Makes sure `folder` exists as a real folder (not a symbolic link) owned by this user with
// mode 0700, creating it so; false when it cannot be made so.
bool ensurePrivateRecordingsFolder(const QString& folder);

// A new empty file in `folder` (made private first) under a random name with `suffix`
// (".m4a"), created exclusively with mode 0600, so nobody can have made or opened it before.
// Nothing when the folder is not private or the file cannot be made.
std::optional<QString> newRecordingFile(const QString& folder, const QString& suffix);

// Removes the recording at `path`; a file that is already gone or cannot be removed is left
// to the clean-up at start-up.
void removeRecording(const QString& path);

// Removes the regular files of `folder` last changed more than `age` before `now` (left by
// sends that never completed); returns how many went. A folder that is not private is left
// alone.
int removeOldRecordings(const QString& folder, std::chrono::hours age, const QDateTime& now);

// Leftovers are kept this long, so a send that failed can still be retried.
inline constexpr std::chrono::hours kRecordingKeepTime{24 * 7};

}  // namespace norvel
