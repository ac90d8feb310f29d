/*
 * Takes a file from a mini-app's page to the folder the caller chooses, in separate steps.
 * WebAppDownloads gives each download a private folder and remembers the name and type the page
 * suggested; free functions then judge the finished file, turn the suggested name into one fit for
 * saving, and copy the file out under a name not yet taken. The suggested name is stored as it
 * came, because checkWebAppDownload() needs the characters that webAppDownloadName() removes.
 */
#include "app/features/webapp/web_app_downloads.h"

#include "app/core/file_guard.h"
#include "app/core/private_files.h"
#include "app/features/webapp/web_app_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace norvel {

namespace {

constexpr char kFallbackName[] = "download";

// Characters that never belong in a saved name: controls, the invisible ones and the direction
// controls that disguise an extension.
bool dropped(QChar c) {
  // Surrogate halves are neither control nor format characters, so an emoji passes whole.
  const char16_t u = c.unicode();
  if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return true;
  return (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x2060 ||
         u == 0xFEFF;
}

bool reserved(QChar c) { return QStringView(u"<>:\"|?*").contains(c); }

bool isDeviceName(const QString& name) {
  // The name counts with any extension: "con.txt" and "COM1" match, "console" does not.
  static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
  return device.match(name).hasMatch();
}

// `name` without dots and spaces at either end.
QString trimmed(QString name) {
  qsizetype start = 0;
  while (start < name.size() && (name[start] == u'.' || name[start].isSpace())) ++start;
  qsizetype end = name.size();
  while (end > start && (name[end - 1] == u'.' || name[end - 1].isSpace())) --end;
  return name.mid(start, end - start);
}

// `name` cut to `limit` code units, its extension kept whole when it is short, never inside a
// surrogate pair.
QString limited(const QString& name, int limit) {
  if (name.size() <= limit) return name;
  const qsizetype dot = name.lastIndexOf(u'.');
  QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
  // A 200-unit name ending in ".pdf" under a limit of 120 keeps 116 units and the 4 of the
  // extension.
  qsizetype keep = limit - extension.size();
  if (keep > 0 && name[keep - 1].isHighSurrogate()) --keep;
  return trimmed(name.left(keep)) + extension;
}

// "stem (n).ext" for a name and a number.
QString numbered(const QString& name, int n) {
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  return QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
}

}  // namespace

QString webAppDownloadName(const QString& suggested) {
  // Without a separator both searches give -1, so the text is taken from 0.
  const qsizetype cut = std::max(suggested.lastIndexOf(u'/'), suggested.lastIndexOf(u'\\'));
  QString name;
  for (const QChar c : QStringView(suggested).mid(cut + 1)) {
    // Tested before dropped(): a tab or line break is a control character too and would vanish,
    // joining two words.
    if (c.isSpace()) {
      name.append(u' ');
      continue;
    }
    if (dropped(c)) continue;
    name.append(reserved(c) ? QChar(u'_') : c);
  }
  name = trimmed(name.simplified());
  if (name.isEmpty()) return QString::fromLatin1(kFallbackName);
  // Before the cut, so the added character counts towards the limit.
  if (isDeviceName(name)) name.prepend(u'_');
  name = limited(name, kMaxWebAppDownloadName);
  return name.isEmpty() ? QString::fromLatin1(kFallbackName) : name;
}

WebAppDownloadCheck checkWebAppDownload(const FileGuardSettings& settings, const QString& suggestedName,
                                        const QString& mimeType, const QByteArray& head) {
  // The page's own name: its direction controls are what makes a program "disguised".
  const std::optional<FileVerdict> verdict = checkFile(settings, suggestedName, mimeType);
  if (verdict) return verdict->kind == u"disguised" ? WebAppDownloadCheck::Refused : WebAppDownloadCheck::Flagged;
  return sniffProgram(head) ? WebAppDownloadCheck::Refused : WebAppDownloadCheck::Passed;
}

QString saveWebAppDownload(const QString& source, const QString& folder, const QString& name) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly) || !QDir().mkpath(folder)) return {};
  const QDir target(folder);
  for (int n = 0; n < 1000; ++n) {
    QFile out(target.filePath(n == 0 ? name : numbered(name, n)));
    // NewOnly: the name is taken at the moment of creation, so no file is ever replaced.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      // A taken name leads to the next number; another cause, such as a folder without write
      // permission, would fail for each number alike.
      if (out.exists()) continue;
      return {};
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
      const QByteArray chunk = in.read(1 << 20);
      // An empty read before the end is an error, and a short write means the disk took less than
      // it was given.
      ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    // Buffered data may first meet a full disk here, so success is settled only after the flush.
    ok = ok && out.flush() && in.error() == QFileDevice::NoError;
    out.close();
    if (!ok) {
      out.remove();
      return {};
    }
    return out.fileName();
  }
  return {};
}

WebAppDownloads::~WebAppDownloads() {
  for (const auto& [id, entry] : entries_) QDir(entry.folder).removeRecursively();
}

QString WebAppDownloads::start(std::uint32_t id, QString suggestedName, QString mimeType) {
  // First, so the old folder goes even when the new one cannot be made.
  remove(id);
  const QString area = privateTempFolder(QStringLiteral("webapp-downloads"));
  if (area.isEmpty()) return {};
  // A random name, since the area is common to all objects of this class and their ids may
  // coincide.
  const QString folder = QDir(area).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
  if (!makePrivateFolder(folder)) return {};
  entries_[id] = Entry{folder, std::move(suggestedName), std::move(mimeType)};
  return folder;
}

// The pointer holds until this id is removed or started again.
const WebAppDownloads::Entry* WebAppDownloads::find(std::uint32_t id) const {
  const auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

QString WebAppDownloads::filePath(std::uint32_t id) const {
  const Entry* entry = find(id);
  return entry ? QDir(entry->folder).filePath(QLatin1String(kWebAppDownloadFile)) : QString();
}

void WebAppDownloads::remove(std::uint32_t id) {
  const auto it = entries_.find(id);
  if (it == entries_.end()) return;
  QDir(it->second.folder).removeRecursively();
  entries_.erase(it);
}

}  // namespace norvel
