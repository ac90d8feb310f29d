#pragma once

#include "app/core/file_guard_settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace td_api {
class Message;
}

namespace norvel {

// The file guard's verdict on a file: why it is dangerous ("kind": a category name, "custom"
// or "disguised") and the file's normalised extension (possibly empty).
struct FileVerdict {
  QString kind;
  QString extension;

  // A verdict whose message may be deleted for the user by auto-delete: the program kinds and
  // "disguised"; not scripts, macros, archives or the user's own extensions.
  bool deletable() const;
  // "FileVerdict(<kind>, <extension>)".
  QString toString() const;

  friend bool operator==(const FileVerdict&, const FileVerdict&) = default;
};
std::size_t qHash(const FileVerdict& verdict, std::size_t seed = 0);

// The categories in the order the settings page lists them, each with its extensions.
const std::vector<std::pair<QString, QStringList>>& fileGuardCategories();

// The normalised extension of a file name: invisible characters and direction controls
// removed, trimmed, a trailing run of dots and spaces removed, lower-cased; the text after the
// last "." (empty without one).
QString fileExtension(const QString& name);

// The verdict on a file by its name and MIME type under `settings`, or nothing. A name that
// carries a direction control (an embedding, override, isolate or direction mark) is
// "disguised", whatever its extension and whatever categories are chosen.
std::optional<FileVerdict> checkFile(const FileGuardSettings& settings, const QString& name, const QString& mimeType);

// The verdict on the file of an incoming message: only videos, documents, audio files and
// animations are checked; nothing for outgoing messages, the user's own Saved Messages
// (`myId` is the signed-in user) and messages the user sent.
std::optional<FileVerdict> checkMessage(const FileGuardSettings& settings, const td_api::Message& message,
                                        std::int64_t myId);

// The program kind ("windows", "linux", "android", "apple") whose signature the first bytes of
// a file begin with, or nothing. A ZIP counts as an Android package only when its head names
// its manifest or its code.
std::optional<QString> sniffProgram(const QByteArray& head);

// The name as it is to be shown: each direction control written out visibly as "<U+202E>" and
// so on, so the name reads in the order of its characters.
QString visibleFileName(const QString& name);

// The fixed settings the opener of local files checks with: every category but archives.
const FileGuardSettings& localFileGuardSettings();

// The custom-extension editor's text as a set: split at white space, commas and semicolons,
// dots removed, lower-cased, pieces of 1 to 16 letters, digits, "_" or "-" kept once each in
// their order.
QStringList parseCustomExtensions(const QString& text);

}  // namespace norvel
