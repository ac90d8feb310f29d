#pragma once

// The platform services `velq` registers with the engine, each a thin layer over Qt. The
// engine owns them and they live on the UI thread; `app` finds each by its name
// (engine/plugin_names.h) and calls its invokable operations.

#include "engine/gallery_folder.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace velq::host {

// A plug-in whose service does not exist on this platform: it is registered so that `app`
// can tell it apart from a missing one, and answers that it is unavailable.
class UnavailablePlugin final : public QObject {
  Q_OBJECT
 public:
  explicit UnavailablePlugin(QString name) : name_(std::move(name)) { setObjectName(name_); }
  Q_INVOKABLE bool isAvailable() const { return false; }

 private:
  QString name_;
};

// Open and save dialogs. Each operation runs a modal dialog and returns what was chosen;
// empty when the user cancelled.
class FileSelectorPlugin final : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE QStringList openFiles(const QString& title, const QStringList& nameFilters, bool multiple);
  Q_INVOKABLE QString saveFile(const QString& title, const QString& suggestedName, const QStringList& nameFilters);
  Q_INVOKABLE QString directory(const QString& title);
};

// Secrets in the desktop's secret store. Every call returns a request number at once and is
// answered exactly once by `answered` with that number; `found` tells a stored value from
// none (for read; true for write and remove). Neither keys' values nor errors' payloads are
// ever logged.
class SecureStoragePlugin final : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE int read(const QString& key);
  Q_INVOKABLE int write(const QString& key, const QString& value);
  Q_INVOKABLE int remove(const QString& key);

 Q_SIGNALS:
  void answered(int request, bool ok, bool found, const QString& value);

 private:
  int nextRequest_ = 1;
};

using engine::galleryFileName;

// Copies pictures and videos into an album folder below the user's pictures or videos
// folder. The album is one folder name; a name with a path in it is refused. The copy is named
// by galleryFileName and readable by its owner only, the album folder likewise.
class GallerySaverPlugin final : public QObject {
  Q_OBJECT
 public:
  // The path of the copy, or empty when the file could not be saved.
  Q_INVOKABLE QString saveImage(const QString& path, const QString& album);
  Q_INVOKABLE QString saveVideo(const QString& path, const QString& album);
  // Whether the pictures and videos folders can be written (made when missing). The desktop
  // asks nobody, so requesting access answers the same.
  Q_INVOKABLE bool hasAccess() const;
  Q_INVOKABLE bool requestAccess() { return hasAccess(); }

  // Where saveImage and saveVideo put their copies (tests move them).
  void setFolders(QString pictures, QString videos);

 private:
  QString save(const QString& path, const QString& base, const QString& album) const;

  QString pictures_;
  QString videos_;
};

// Opens links in the desktop's browser or the application registered for their scheme.
class UrlLauncherPlugin final : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE bool canLaunch(const QString& url) const;
  Q_INVOKABLE bool launch(const QString& url);
};

}  // namespace velq::host
