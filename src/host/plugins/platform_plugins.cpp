#include "host/plugins/platform_plugins.h"

#include <qt6keychain/keychain.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace velq::host {

namespace {

const QString kKeychainService = QStringLiteral("NORVEL");

QString filterText(const QStringList& nameFilters) { return nameFilters.join(QStringLiteral(";;")); }

QString firstWritable(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location);
}

bool canWriteBelow(const QString& base) {
  if (base.isEmpty()) return false;
  // The nearest folder that exists decides: the missing ones below it are made when saving.
  QFileInfo folder(base);
  while (!folder.exists()) {
    const QString parent = folder.absolutePath();
    if (parent == folder.absoluteFilePath()) return false;
    folder = QFileInfo(parent);
  }
  return folder.isDir() && folder.isWritable() && folder.isExecutable();
}

bool isPlainFolderName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

}  // namespace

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
  if (extension.size() > 17) {
    base = out;
    extension.clear();
  }
  static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (reserved.match(base.trimmed()).hasMatch()) base.prepend(QLatin1Char('_'));
  constexpr int kMaxBytes = 200;
  while (!base.isEmpty() && (base + extension).toUtf8().size() > kMaxBytes) {
    base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
  }
  if (base.trimmed().isEmpty()) base = QStringLiteral("file");
  return base + extension;
}

QStringList FileSelectorPlugin::openFiles(const QString& title, const QStringList& nameFilters, bool multiple) {
  QWidget* parent = QApplication::activeWindow();
  if (multiple) return QFileDialog::getOpenFileNames(parent, title, QString(), filterText(nameFilters));
  const QString file = QFileDialog::getOpenFileName(parent, title, QString(), filterText(nameFilters));
  return file.isEmpty() ? QStringList() : QStringList{file};
}

QString FileSelectorPlugin::saveFile(const QString& title, const QString& suggestedName,
                                     const QStringList& nameFilters) {
  return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggestedName, filterText(nameFilters));
}

QString FileSelectorPlugin::directory(const QString& title) {
  return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title);
}

int SecureStoragePlugin::read(const QString& key) {
  const int request = nextRequest_++;
  auto* job = new QKeychain::ReadPasswordJob(kKeychainService, this);
  job->setAutoDelete(true);
  job->setKey(key);
  QObject::connect(job, &QKeychain::Job::finished, this, [this, request, job] {
    if (job->error() == QKeychain::EntryNotFound) {
      Q_EMIT answered(request, true, false, QString());
    } else {
      const bool ok = job->error() == QKeychain::NoError;
      Q_EMIT answered(request, ok, ok, ok ? job->textData() : QString());
    }
  });
  job->start();
  return request;
}

int SecureStoragePlugin::write(const QString& key, const QString& value) {
  const int request = nextRequest_++;
  auto* job = new QKeychain::WritePasswordJob(kKeychainService, this);
  job->setAutoDelete(true);
  job->setKey(key);
  job->setTextData(value);
  QObject::connect(job, &QKeychain::Job::finished, this, [this, request, job] {
    const bool ok = job->error() == QKeychain::NoError;
    Q_EMIT answered(request, ok, ok, QString());
  });
  job->start();
  return request;
}

int SecureStoragePlugin::remove(const QString& key) {
  const int request = nextRequest_++;
  auto* job = new QKeychain::DeletePasswordJob(kKeychainService, this);
  job->setAutoDelete(true);
  job->setKey(key);
  QObject::connect(job, &QKeychain::Job::finished, this, [this, request, job] {
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    Q_EMIT answered(request, ok, ok, QString());
  });
  job->start();
  return request;
}

void GallerySaverPlugin::setFolders(QString pictures, QString videos) {
  pictures_ = std::move(pictures);
  videos_ = std::move(videos);
}

QString GallerySaverPlugin::saveImage(const QString& path, const QString& album) {
  return save(path, pictures_.isEmpty() ? firstWritable(QStandardPaths::PicturesLocation) : pictures_, album);
}

QString GallerySaverPlugin::saveVideo(const QString& path, const QString& album) {
  return save(path, videos_.isEmpty() ? firstWritable(QStandardPaths::MoviesLocation) : videos_, album);
}

bool GallerySaverPlugin::hasAccess() const {
  const QString pictures = pictures_.isEmpty() ? firstWritable(QStandardPaths::PicturesLocation) : pictures_;
  const QString videos = videos_.isEmpty() ? firstWritable(QStandardPaths::MoviesLocation) : videos_;
  return canWriteBelow(pictures) && canWriteBelow(videos);
}

QString GallerySaverPlugin::save(const QString& path, const QString& base, const QString& album) const {
  const QFileInfo source(path);
  if (base.isEmpty() || !isPlainFolderName(album) || !source.isFile()) return {};
  QDir folder(base);
  const bool made = !folder.exists(album);
  if (!folder.mkpath(album) || !folder.cd(album)) return {};
  if (made) QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // An existing picture of the same name is kept; the copy gets the first free " (n)".
  const QFileInfo name(galleryFileName(source.fileName()));
  QString target = folder.filePath(name.fileName());
  for (int n = 1; QFileInfo(target).exists() || QFileInfo(target).isSymLink(); ++n) {
    const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
    target = folder.filePath(QStringLiteral("%1 (%2)%3").arg(name.completeBaseName()).arg(n).arg(suffix));
  }
  if (!QFile::copy(source.filePath(), target)) return {};
  QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
  return target;
}

bool UrlLauncherPlugin::canLaunch(const QString& url) const {
  const QUrl parsed(url, QUrl::StrictMode);
  return parsed.isValid() && !parsed.scheme().isEmpty();
}

bool UrlLauncherPlugin::launch(const QString& url) {
  return canLaunch(url) && QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

}  // namespace velq::host
