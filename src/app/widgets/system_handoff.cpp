/*
 * Hands text, files and addresses to the desktop and brings chosen files back. The pickers and
 * openAddress first try the replacement in platformServicesOf(context), then a host service found
 * by name, and last Qt's own dialog or QDesktopServices; gallerySaverOf goes the same way and ends
 * at plain folders. The pickers are coroutines that meet in chooseFiles and answer nullopt when
 * nothing was chosen. Host services are called through the meta-object, so method names and
 * argument types must match exactly.
 */
#include "app/widgets/system_handoff.h"

#include "app/core/async/completion.h"
#include "app/state/session/gallery_saver.h"
#include "app/widgets/feedback.h"
#include "app/widgets/media_pick.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/portal_share.h"
#include "app/widgets/ui_theme.h"
#include "engine/engine.h"
#include "engine/gallery_folder.h"
#include "engine/plugin_names.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <initializer_list>

namespace norvel {

namespace {

// Null both for a service that is not registered and for one that says it is unavailable, so
// callers need a single check before they fall back. A service without isAvailable() counts as
// available.
QObject* hostService(std::string_view name) {
  QObject* service = velq::engine::plugin(name);
  if (service == nullptr) return nullptr;
  // A service the platform lacks is registered as unavailable and answers so.
  bool available = true;
  if (service->metaObject()->indexOfMethod("isAvailable()") >= 0) {
    QMetaObject::invokeMethod(service, "isAvailable", Qt::DirectConnection, Q_RETURN_ARG(bool, available));
  }
  return available ? service : nullptr;
}

// Once the launcher could be called its answer is final, even a false one; QDesktopServices is
// tried only when there is no launcher or its "launch" cannot be invoked.
bool launchWithSystem(const QUrl& address) {
  if (QObject* launcher = hostService(velq::engine::plugins::kUrlLauncher)) {
    bool opened = false;
    const QString text = address.toString(QUrl::FullyEncoded);
    if (QMetaObject::invokeMethod(launcher, "launch", Qt::DirectConnection, Q_RETURN_ARG(bool, opened),
                                  Q_ARG(QString, text))) {
      return opened;
    }
  }
  return QDesktopServices::openUrl(address);
}

// A file dialog of our own when the host has no file selector; it answers when a file was
// chosen or the dialog went away.
QCoro::Task<std::optional<QStringList>> runFileDialog(QWidget* context, QFileDialog::FileMode mode,
                                                      QStringList nameFilters) {
  auto* dialog = new QFileDialog(context ? context->window() : nullptr);
  dialog->setFileMode(mode);
  if (!nameFilters.isEmpty()) dialog->setNameFilters(nameFilters);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName(QStringLiteral("norvel.fileDialog"));
  // The handlers below share this completion. After a choice the dialog still closes and is
  // deleted, so `destroyed` completes it again: the code relies on the first answer being the one
  // that stands.
  Completion<std::optional<QStringList>> chosen;
  QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [chosen](const QStringList& files) mutable {
    chosen.complete(files.isEmpty() ? std::nullopt : std::optional<QStringList>(files));
  });
  QObject::connect(dialog, &QDialog::rejected, dialog, [chosen]() mutable { chosen.complete(std::nullopt); });
  // Covers a dialog deleted along with its parent window, when neither signal above was sent;
  // without it the awaiting coroutine would never resume.
  QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.complete(std::nullopt); });
  // open() returns at once, so the event loop keeps running while the coroutine waits for the
  // answer.
  dialog->open();
  co_return co_await chosen;
}

// The direct call returns only when the selector has its answer, so nothing is awaited here. An
// empty list, whether from a cancelled choice or a call that failed, becomes nullopt.
QCoro::Task<std::optional<QStringList>> filesFromSelector(QObject* selector, bool multiple, QStringList filters) {
  QStringList files;
  QMetaObject::invokeMethod(selector, "openFiles", Qt::DirectConnection, Q_RETURN_ARG(QStringList, files),
                            Q_ARG(QString, QString()), Q_ARG(QStringList, filters), Q_ARG(bool, multiple));
  if (files.isEmpty()) co_return std::nullopt;
  co_return files;
}

// An available selector decides alone: when it answers with nothing, the Qt dialog does not open
// after it.
QCoro::Task<std::optional<QStringList>> chooseFiles(QWidget* context, bool multiple, QStringList nameFilters) {
  if (QObject* selector = hostService(velq::engine::plugins::kFileSelector)) {
    co_return co_await filesFromSelector(selector, multiple, nameFilters);
  }
  auto dialog = runFileDialog(context, multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile, nameFilters);
  co_return co_await dialog;
}

// Every file name pattern of the MIME types under the given top-level types.
QStringList patternsOf(std::initializer_list<QLatin1String> prefixes) {
  QStringList patterns;
  const QMimeDatabase db;
  for (const QMimeType& type : db.allMimeTypes()) {
    const QString name = type.name();
    if (std::none_of(prefixes.begin(), prefixes.end(), [&](QLatin1String p) { return name.startsWith(p); })) continue;
    for (const QString& glob : type.globPatterns()) patterns.append(glob);
  }
  // Several MIME types can share a pattern, so repeats are removed before the list becomes a
  // filter.
  patterns.removeDuplicates();
  return patterns;
}

// One name filter in the form "Label (*.a *.b)", the one both Qt's dialog and the portal's
// FileChooser read; the portal drops a filter without a label.
QStringList nameFilter(const QString& label, const QStringList& patterns) {
  return {label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

QStringList mediaNameFilters(const QWidget* context) {
  return nameFilter(stringsOf(context).t(u"gallery"), patternsOf({QLatin1String("image/"), QLatin1String("video/")}));
}

// The share of the desktop: the portal's "open with" on the session bus, else the clipboard.
ShareService& desktopShare() {
  // Declared before the portal, which is handed a reference to it: function statics are destroyed
  // in reverse order, so the clipboard share outlives its user.
  static ClipboardShare clipboard;
  static PortalShare portal(QDBusConnection::sessionBus(), clipboard);
  return portal;
}

// The host's gallery service, called by name (`app` does not link the host).
class HostGallerySaver final : public GallerySaver {
 public:
  // The service is held, not owned. It can be destroyed while a saver is still around; the
  // QPointer then turns null and each call throws "unavailable".
  explicit HostGallerySaver(QObject* service) : service_(service) {}

  bool hasAccess() override { return ask("hasAccess()"); }
  bool requestAccess() override { return ask("requestAccess()"); }
  QString save(const QString& path, const QString& album, bool asVideo) override {
    if (service_.isNull()) throw GallerySaverError("unavailable");
    QString copy;
    const bool called =
        QMetaObject::invokeMethod(service_.data(), asVideo ? "saveVideo" : "saveImage", Qt::DirectConnection,
                                  Q_RETURN_ARG(QString, copy), Q_ARG(QString, path), Q_ARG(QString, album));
    if (!called) throw GallerySaverError("unavailable");
    // The service reports a failed copy as an empty path; it is turned into an exception so that
    // callers get either a usable path or an error.
    if (copy.isEmpty()) throw GallerySaverError("save_failed");
    return copy;
  }

 private:
  bool ask(const char* signature) {
    if (service_.isNull()) throw GallerySaverError("unavailable");
    // A saver that cannot tell has nothing to ask for.
    if (service_->metaObject()->indexOfMethod(signature) < 0) return true;
    // indexOfMethod wants the signature, invokeMethod the bare name: "hasAccess()" loses its last
    // two characters and becomes "hasAccess".
    const QByteArray name = QByteArray(signature).chopped(2);
    // Stays false when the call itself fails, so access counts as refused.
    bool granted = false;
    QMetaObject::invokeMethod(service_.data(), name.constData(), Qt::DirectConnection, Q_RETURN_ARG(bool, granted));
    return granted;
  }

  QPointer<QObject> service_;
};

// The same album folders written in-process, for a program that runs without the host. The
// desktop asks nobody: access is whether the folders can be made and written, so asking answers
// the same; a copy that fails where nothing can be written is an access denial.
class FolderGallerySaver final : public GallerySaver {
 public:
  FolderGallerySaver(QString pictures, QString videos) : pictures_(std::move(pictures)), videos_(std::move(videos)) {}

  // Needs both folders, since the question does not say whether a picture or a video will follow;
  // save looks only at the one it writes to.
  bool hasAccess() override { return velq::engine::canWriteBelow(pictures_) && velq::engine::canWriteBelow(videos_); }
  bool requestAccess() override { return hasAccess(); }
  QString save(const QString& path, const QString& album, bool asVideo) override {
    const QString& base = asVideo ? videos_ : pictures_;
    const QString copy = velq::engine::copyIntoAlbum(path, base, album);
    if (!copy.isEmpty()) return copy;
    // The folder is tested only after a copy failed, to tell a missing permission from other
    // causes, such as a source that cannot be read.
    throw GallerySaverError(velq::engine::canWriteBelow(base) ? "save_failed" : GallerySaverError::kAccessDenied);
  }

 private:
  QString pictures_;
  QString videos_;
};

}  // namespace

void ClipboardShare::shareText(QWidget* context, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  showToast(context, stringsOf(context).t(u"copied"));
}

void ClipboardShare::shareFile(QWidget* context, const QString& path) {
  // Made absolute because the program that pastes has its own working directory and could not
  // resolve a relative path.
  const QUrl file = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  auto* data = new QMimeData;
  data->setUrls({file});
  // What GNOME's file manager reads to paste a copied file.
  data->setData(QStringLiteral("x-special/gnome-copied-files"), QByteArrayLiteral("copy\n") + file.toEncoded());
  // For targets that take only text: they paste the plain path.
  data->setText(file.toLocalFile());
  // The clipboard takes ownership of `data`, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
  showToast(context, stringsOf(context).t(u"copied"));
}

// Shows no toast, unlike ClipboardShare::shareText; a caller that wants one shows it itself.
void copyText(const QWidget*, const QString& text) { QGuiApplication::clipboard()->setText(text); }

bool isOpenableAddress(const QUrl& address) {
  if (!address.isValid()) return false;
  const QString scheme = address.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !address.host().isEmpty();
  if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")) {
    return address.host().isEmpty() && !address.path().trimmed().isEmpty();
  }
  return false;
}

// Addresses with another scheme come back unchanged. For mailto the fragment goes and the query is
// filtered field by field: "subject=Hi&attach=x&Body=Yo" becomes "subject=Hi&Body=Yo".
QUrl withMailFieldsOnly(const QUrl& address) {
  if (address.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0) return address;
  QUrl kept = address;
  kept.setFragment(QString());
  if (!address.hasQuery()) return kept;
  // The headers a mail program fills in; anything else (attach=, a file to send, or headers
  // of the mail program's own) is dropped. The fields kept stay encoded as they were.
  static const QStringList allowed{QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc"),
                                   QStringLiteral("subject"), QStringLiteral("body")};
  QStringList fields;
  for (const QString& field : address.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
    // The key is decoded, trimmed and lowered for the comparison only, so "%73ubject" is
    // recognised as "subject" while the field itself is appended as it was written.
    const QString key = QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toUtf8()).trimmed().toLower();
    if (allowed.contains(key)) fields.append(field);
  }
  // A null string removes the query together with its question mark; an empty but non-null one
  // would leave the mark behind.
  kept.setQuery(fields.isEmpty() ? QString() : fields.join(u'&'), QUrl::StrictMode);
  return kept;
}

// Returns false both for a refused address and for one that failed to open. The mail fields are
// filtered before the choice of launcher, so a replacement launcher also receives the reduced
// address.
bool openAddress(const QWidget* context, const QUrl& address) {
  if (!isOpenableAddress(address)) return false;
  const QUrl opened = withMailFieldsOnly(address);
  const std::function<bool(const QUrl&)> launch = platformServicesOf(context).handoff.launch;
  return launch ? launch(opened) : launchWithSystem(opened);
}

bool openLocalFileInDesktop(const QWidget* context, const QString& path) {
  const QUrl file = QUrl::fromLocalFile(path);
  const PlatformServices& services = platformServicesOf(context);
  if (services.openUrl) {
    services.openUrl(file);
    // The replacement's result is not looked at, so true here means the file was handed over, not
    // that it opened.
    return true;
  }
  return QDesktopServices::openUrl(file);
}

QUrl telAddress(const QString& number) {
  QUrl url;
  url.setScheme(QStringLiteral("tel"));
  // In decoded mode the text is taken literally: the "#" in "*100#" stays part of the number
  // instead of starting a fragment.
  url.setPath(number.trimmed(), QUrl::DecodedMode);
  return url;
}

QUrl mailtoAddress(const QString& address) {
  QUrl url;
  url.setScheme(QStringLiteral("mailto"));
  // Taken literally as well, so a "?" typed in the address stays in the path and cannot begin a
  // list of mail headers.
  url.setPath(address.trimmed(), QUrl::DecodedMode);
  return url;
}

void shareText(QWidget* context, const QString& text) {
  // A pointer that is not owned; null means no replacement is set, and the desktop's share is
  // used.
  ShareService* share = platformServicesOf(context).handoff.share;
  (share ? *share : desktopShare()).shareText(context, text);
}

void shareFile(QWidget* context, const QString& path) {
  ShareService* share = platformServicesOf(context).handoff.share;
  (share ? *share : desktopShare()).shareFile(context, path);
}

QCoro::Task<std::optional<QStringList>> pickFiles(QWidget* context) {
  // Copied into the coroutine's frame, so the function stays alive across the await even if the
  // services it came from change meanwhile. The other pickers do the same.
  const auto pick = platformServicesOf(context).handoff.pickFiles;
  if (pick) co_return co_await pick();
  auto chosen = chooseFiles(context, true, {});
  co_return co_await chosen;
}

QCoro::Task<std::optional<PickedMedia>> pickMedia(QWidget* context) {
  const auto pick = platformServicesOf(context).handoff.pickMedia;
  if (pick) co_return co_await pick();
  auto chosen = chooseFiles(context, false, mediaNameFilters(context));
  const std::optional<QStringList> files = co_await chosen;
  if (!files || files->isEmpty()) co_return std::nullopt;
  const QString path = files->first();
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  // The type is left empty when the database finds only its default, so the caller can tell an
  // unknown file from a recognised one.
  co_return PickedMedia{path, type.isValid() && !type.isDefault() ? type.name() : QString()};
}

QCoro::Task<std::optional<PickedMedia>> pickMediaOf(QWidget* context, QStringList videoEndings) {
  const auto pick = platformServicesOf(context).handoff.pickMedia;
  if (pick) co_return co_await pick();
  QStringList patterns = patternsOf({QLatin1String("image/")});
  // The endings must bring their own dot: ".mp4" gives "*.mp4", while "mp4" would give "*mp4".
  for (const QString& ending : videoEndings) patterns.append(QLatin1Char('*') + ending);
  auto chosen = chooseFiles(context, false, nameFilter(stringsOf(context).t(u"gallery"), patterns));
  const std::optional<QStringList> files = co_await chosen;
  if (!files || files->isEmpty() || files->first().isEmpty()) co_return std::nullopt;
  const QString path = files->first();
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  co_return PickedMedia{path, type.isValid() && !type.isDefault() ? type.name() : QString()};
}

QCoro::Task<std::optional<QString>> pickAudioFile(QWidget* context) {
  const auto pick = platformServicesOf(context).handoff.pickAudio;
  if (pick) co_return co_await pick();
  auto chosen =
      chooseFiles(context, false, nameFilter(stringsOf(context).t(u"audio"), patternsOf({QLatin1String("audio/")})));
  const std::optional<QStringList> files = co_await chosen;
  if (!files || files->isEmpty() || files->first().isEmpty()) co_return std::nullopt;
  co_return files->first();
}

// A replacement picker receives the MIME types themselves; the dialogs understand only name
// patterns, so for them each type is translated through the MIME database.
QCoro::Task<std::optional<QString>> pickVideoFile(QWidget* context, QStringList mimeTypes) {
  const auto pick = platformServicesOf(context).handoff.pickVideo;
  if (pick) co_return co_await pick(mimeTypes);
  QStringList patterns;
  const QMimeDatabase db;
  for (const QString& name : mimeTypes) patterns.append(db.mimeTypeForName(name).globPatterns());
  patterns.removeDuplicates();
  auto chosen = chooseFiles(context, false, nameFilter(stringsOf(context).t(u"videos"), patterns));
  const std::optional<QStringList> files = co_await chosen;
  if (!files || files->isEmpty() || files->first().isEmpty()) co_return std::nullopt;
  co_return files->first();
}

QCoro::Task<std::optional<QStringList>> pickPictureFiles(QWidget* context, int limit) {
  // With no room for a picture, no picker is opened at all.
  if (limit < 1) co_return std::nullopt;
  const auto pick = platformServicesOf(context).handoff.pickPictures;
  std::optional<QStringList> files;
  if (pick) {
    files = co_await pick(limit);
  } else {
    auto chosen = chooseFiles(context, limit > 1,
                              nameFilter(stringsOf(context).t(u"photos"), patternsOf({QLatin1String("image/")})));
    files = co_await chosen;
  }
  if (!files) co_return std::nullopt;
  // Empty paths go before the cut below, so they do not use up places within the limit.
  files->removeAll(QString());
  if (files->isEmpty()) co_return std::nullopt;
  // The dialog can only choose between one file and many, so the limit is enforced here: with a
  // limit of 3 and five files chosen, the first three are returned.
  co_return files->mid(0, limit);
}

// Never returns null. The folder saver comes last, for a program without a gallery service;
// galleryBase(false) is its picture folder and galleryBase(true) its video folder.
std::shared_ptr<GallerySaver> gallerySaverOf(const QWidget* context) {
  QObject* service = platformServicesOf(context).gallerySaver;
  if (service == nullptr) service = hostService(velq::engine::plugins::kGallerySaver);
  if (service == nullptr) return folderGallerySaver(velq::engine::galleryBase(false), velq::engine::galleryBase(true));
  return std::make_shared<HostGallerySaver>(service);
}

std::shared_ptr<GallerySaver> folderGallerySaver(const QString& pictures, const QString& videos) {
  return std::make_shared<FolderGallerySaver>(pictures, videos);
}

// There is no fallback: without a replacement set, the click does nothing.
void selectionClick(const QWidget* context) {
  const auto click = platformServicesOf(context).handoff.selectionClick;
  if (click) click();
}

}  // namespace norvel
