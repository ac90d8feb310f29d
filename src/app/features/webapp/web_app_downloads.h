#pragma once

#include "app/core/file_guard_settings.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>

namespace norvel {

// The largest file a mini-app may hand over, in MiB and in bytes; the page view cancels a
// download beyond it.
inline constexpr int kMaxWebAppDownloadMiB = 100;
inline constexpr std::int64_t kMaxWebAppDownloadBytes = std::int64_t{kMaxWebAppDownloadMiB} * 1024 * 1024;
// The longest name a download is saved under, in UTF-16 code units (the extension included).
inline constexpr int kMaxWebAppDownloadName = 120;

// The name a download is saved under, from the name the page suggested. Nothing of it can
// choose the folder: only the text after the last "/" or "\" counts; control, invisible and
// direction characters go, the characters file systems reserve (<>:"|?*) become "_", leading
// dots and spaces and trailing dots and spaces go, a device name of Windows (CON, NUL, COM1…)
// gets a leading "_", and a name longer than kMaxWebAppDownloadName is cut before its
// extension. "download" when nothing is left. Pure.
QString webAppDownloadName(const QString& suggested);

// What the file guard makes of a finished download.
enum class WebAppDownloadCheck {
  Passed,   // no verdict: the user is asked whether to save it
  Flagged,  // a verdict under the user's settings: saved only past a warning
  Refused,  // a disguised program, or a program's signature under a harmless name: never saved
};

// The guard's checks on a finished download: checkFile with the user's settings over the name
// and MIME type the page gave ("disguised" refuses), then, without a verdict, sniffProgram over
// the file's first bytes (a program refuses, whatever the settings). Pure.
WebAppDownloadCheck checkWebAppDownload(const FileGuardSettings& settings, const QString& suggestedName,
                                        const QString& mimeType, const QByteArray& head);

// Copies the file `source` into `folder` as `name`, or as "name (1).ext", "name (2).ext"… when
// that is taken; an existing file is never replaced. The path written, or an empty text when
// the copy failed (nothing of it is left then). Blocking; any thread.
QString saveWebAppDownload(const QString& source, const QString& folder, const QString& name);

// The downloads of one mini-app screen from the page's start until the user's answer: each has
// a folder of its own, owner-only, in the private temporary folder "webapp-downloads", which the
// page view writes the file into as kWebAppDownloadFile. Removing a download removes its folder
// with everything in it; the destructor removes every folder still held, so nothing outlives
// the screen that owns this object. UI thread.
class WebAppDownloads {
 public:
  struct Entry {
    QString folder;
    QString suggestedName;
    QString mimeType;
  };

  WebAppDownloads() = default;
  WebAppDownloads(const WebAppDownloads&) = delete;
  WebAppDownloads& operator=(const WebAppDownloads&) = delete;
  ~WebAppDownloads();

  // Makes the folder of download `id` (replacing one of the same id); its path, or an empty text
  // when it could not be made.
  QString start(std::uint32_t id, QString suggestedName, QString mimeType);
  // The download `id`, or null when it is not held.
  const Entry* find(std::uint32_t id) const;
  // Where the page view wrote the file of download `id`; empty when it is not held.
  QString filePath(std::uint32_t id) const;
  void remove(std::uint32_t id);
  std::size_t count() const { return entries_.size(); }

 private:
  std::map<std::uint32_t, Entry> entries_;
};

}  // namespace norvel
