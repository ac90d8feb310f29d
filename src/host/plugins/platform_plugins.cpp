#include "host/plugins/platform_plugins.h"

#include "engine/gallery_folder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <qt6keychain/keychain.h>

#include <algorithm>

namespace velq::host {

namespace {

const QString kKeychainService = QStringLiteral("NORVEL");

QString filterText(const QStringList& nameFilters) { return nameFilters.join(QStringLiteral(";;")); }

}  // namespace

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
  return save(path, pictures_.isEmpty() ? engine::galleryBase(false) : pictures_, album);
}

QString GallerySaverPlugin::saveVideo(const QString& path, const QString& album) {
  return save(path, videos_.isEmpty() ? engine::galleryBase(true) : videos_, album);
}

bool GallerySaverPlugin::hasAccess() const {
  const QString pictures = pictures_.isEmpty() ? engine::galleryBase(false) : pictures_;
  const QString videos = videos_.isEmpty() ? engine::galleryBase(true) : videos_;
  return engine::canWriteBelow(pictures) && engine::canWriteBelow(videos);
}

QString GallerySaverPlugin::save(const QString& path, const QString& base, const QString& album) const {
  return engine::copyIntoAlbum(path, base, album);
}

bool UrlLauncherPlugin::canLaunch(const QString& url) const {
  const QUrl parsed(url, QUrl::StrictMode);
  return parsed.isValid() && !parsed.scheme().isEmpty();
}

bool UrlLauncherPlugin::launch(const QString& url) {
  return canLaunch(url) && QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

}  // namespace velq::host

#include "moc_platform_plugins.cpp"
