/*
 * Copies a local file into an album folder below the user's Pictures or Movies folder. galleryBase
 * yields a base folder that canWriteBelow can test beforehand and copyIntoAlbum takes as its
 * target. copyIntoAlbum passes the source's name through galleryFileName, numbers it when it is
 * taken, and returns the copy's path, or an empty string on failure.
 */
#include "engine/gallery_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace velq::engine {

namespace {

// The album has to be one folder directly below the base: mkpath and cd in copyIntoAlbum would
// follow a separator or ".." elsewhere.
bool isPlainFolderName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

}  // namespace

QString galleryBase(bool video) {
  return QStandardPaths::writableLocation(video ? QStandardPaths::MoviesLocation : QStandardPaths::PicturesLocation);
}

bool canWriteBelow(const QString& base) {
  if (base.isEmpty()) return false;
  // The nearest folder that exists decides: the missing ones below it are made when saving.
  QFileInfo folder(base);
  // Climbs parent by parent; a root is its own parent, which ends the loop when nothing exists.
  while (!folder.exists()) {
    const QString parent = folder.absolutePath();
    if (parent == folder.absoluteFilePath()) return false;
    folder = QFileInfo(parent);
  }
  return folder.isDir() && folder.isWritable() && folder.isExecutable();
}

QString galleryFileName(const QString& name) {
  QString plain = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
  QString out;
  out.reserve(plain.size());
  for (const QChar c : plain) {
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph) {
      continue;
    }
    out.append(QStringLiteral("<>:\"|?*").contains(c) ? QLatin1Char('_') : c);
  }
  // Leading dots would hide the copy (and "." and ".." name folders); trailing dots and blanks
  // vanish on other systems.
  auto trimmable = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
  while (!out.isEmpty() && trimmable(out.front())) out.remove(0, 1);
  while (!out.isEmpty() && trimmable(out.back())) out.chop(1);
  if (out.isEmpty()) return QStringLiteral("file");
  const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
  QString base = dot > 0 ? out.left(dot) : out;
  QString extension = dot > 0 ? out.mid(dot) : QString();
  // The dot counts, so at most 16 characters may follow it. A longer tail becomes part of the
  // base, since the chopping below shortens only the base and could use it up on a long extension.
  if (extension.size() > 17) {
    base = out;
    extension.clear();
  }
  static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (reserved.match(base.trimmed()).hasMatch()) base.prepend(QLatin1Char('_'));
  constexpr int kMaxBytes = 200;
  while (!base.isEmpty() && (base + extension).toUtf8().size() > kMaxBytes) {
    // Drops both halves of a surrogate pair together, so no character is cut in two.
    base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
  }
  if (base.trimmed().isEmpty()) base = QStringLiteral("file");
  return base + extension;
}

QString copyIntoAlbum(const QString& path, const QString& base, const QString& album) {
  const QFileInfo source(path);
  if (base.isEmpty() || !isPlainFolderName(album) || !source.isFile()) return {};
  QDir folder(base);
  const bool made = !folder.exists(album);
  if (!folder.mkpath(album) || !folder.cd(album)) return {};
  if (made) QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // An existing picture of the same name is kept; the copy gets the first free " (n)".
  const QFileInfo name(galleryFileName(source.fileName()));
  QString target = folder.filePath(name.fileName());
  // exists() follows links and is false for a dangling one, hence the second test. With a.jpg and
  // a (1).jpg taken, the copy becomes a (2).jpg.
  for (int n = 1; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n) {
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    target = folder.filePath(QStringLiteral("%1 (%2)%3").arg(name.completeBaseName()).arg(n).arg(suffix));
  }
  if (!QFile::copy(source.filePath(), target)) return {};
  // QFile::copy carries the source's permissions over; this narrows them to the owner.
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  return target;
}

}  // namespace velq::engine
