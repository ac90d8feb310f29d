#pragma once

// Handing a text, a file or an address to the desktop, and asking it for files: the clipboard,
// sharing, opening addresses, the file-open dialog, the media picker and the selection click.
// Each helper takes the view that asks and reaches the window's services through
// platformServicesOf(context) (platform_services.h), so tests replace what would leave the program.
// Addresses reach openAddress only through the link opener of the links feature, which applies
// the link-safety verdict first (scripts/desktop-handoffs holds every caller to that).
//
//   copyText(this, messageText(*message));
//   const auto files = co_await pickFiles(this);   // nothing when the dialog was cancelled
//
// UI thread only.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace norvel {

class GallerySaver;

// One photo or video the user picked, with its MIME type when it is known.
struct PickedMedia {
  QString path;
  QString mimeType;
  bool operator==(const PickedMedia&) const = default;
};

// Offers a text or one local file to whatever the platform shares with. The window's services
// may hold one; without one the desktop's share serves (PortalShare, portal_share.h: a file to
// the desktop portal's "open with", else the clipboard share below).
class ShareService {
 public:
  virtual ~ShareService() = default;
  virtual void shareText(QWidget* context, const QString& text) = 0;
  virtual void shareFile(QWidget* context, const QString& path) = 0;
};

// The share of a desktop without a share sheet: the text, or the file as a file list that file
// managers paste, goes on the clipboard and the toast "copied" says so.
class ClipboardShare final : public ShareService {
 public:
  void shareText(QWidget* context, const QString& text) override;
  void shareFile(QWidget* context, const QString& path) override;
};

// The replaceable parts of the hand-off, one set per window (PlatformServices::handoff). An
// empty member means the desktop's own.
struct HandoffServices {
  // Opens an address that openAddress let through; answers whether the system took it. By
  // default the host's url_launcher, else QDesktopServices.
  std::function<bool(const QUrl&)> launch;
  ShareService* share = nullptr;  // the desktop's share (PortalShare) when null
  // The file-open dialog (several files of any type) and the media picker; nothing on cancel.
  std::function<QCoro::Task<std::optional<QStringList>>()> pickFiles;
  std::function<QCoro::Task<std::optional<PickedMedia>>()> pickMedia;
  // One audio file; nothing on cancel.
  std::function<QCoro::Task<std::optional<QString>>()> pickAudio;
  // One video file of the given MIME types; nothing on cancel.
  std::function<QCoro::Task<std::optional<QString>>(QStringList mimeTypes)> pickVideo;
  // Pictures, at most `limit` of them; nothing on cancel.
  std::function<QCoro::Task<std::optional<QStringList>>(int limit)> pickPictures;
  // The selection click of a menu opening; the desktop has no haptics, so nothing by default.
  std::function<void()> selectionClick;
};

// Puts a plain text on the system clipboard.
void copyText(const QWidget* context, const QString& text);

// Whether `address` is one the system may be asked to open: http or https with a host, mailto
// with an address, tel with a number. Everything else (file, data, javascript, tg and any
// other scheme) is refused, since the launcher would open whatever parses.
bool isOpenableAddress(const QUrl& address);
// The desktop end of the link opener (link_opener.h in the links feature), which calls it once
// the link-safety gate let `address` through; nothing else calls it. Asks the system to open
// `address`; false without asking when isOpenableAddress refuses it, else whether the system
// opened it. This file holds the program's only hand-offs of addresses and files to the desktop.
// A mailto address is handed over with only the to, cc, bcc, subject and body fields of its
// query and without a fragment.
bool openAddress(const QWidget* context, const QUrl& address);
// A mailto address with only its to, cc, bcc, subject and body fields (case ignored, as mail
// programs read them) and no fragment; any other address as it is.
QUrl withMailFieldsOnly(const QUrl& address);
// Hands a local file that passed the file guard's checks (openLocalFile, feedback.h) to the
// application the desktop opens its kind with: PlatformServices::openUrl when set, else the
// desktop. False when the desktop has no application for it. Only openLocalFile calls it.
bool openLocalFileInDesktop(const QWidget* context, const QString& path);
// A tel or mailto address built from its parts: the text is the path, encoded, so nothing in
// it can add a query, a fragment or another scheme.
QUrl telAddress(const QString& number);
QUrl mailtoAddress(const QString& address);

// Offers a text or one local file to the system's sharing (the window's ShareService).
void shareText(QWidget* context, const QString& text);
void shareFile(QWidget* context, const QString& path);

// The local paths of the files chosen in the file-open dialog, or nothing when cancelled.
QCoro::Task<std::optional<QStringList>> pickFiles(QWidget* context);
// One photo or video chosen in the media picker, or nothing when cancelled.
QCoro::Task<std::optional<PickedMedia>> pickMedia(QWidget* context);
// The path of one audio file chosen in the file-open dialog (filtered to the audio types the
// system knows), or nothing when cancelled.
QCoro::Task<std::optional<QString>> pickAudioFile(QWidget* context);
// The path of one video file chosen in the file-open dialog, filtered to the video types
// `mimeTypes` names (their file name patterns), or nothing when cancelled.
QCoro::Task<std::optional<QString>> pickVideoFile(QWidget* context, QStringList mimeTypes);
// Pictures chosen in the file-open dialog, filtered to the picture types the system knows: one
// when `limit` is 1 (the dialog takes one), else several, of which the first `limit` in the
// dialog's order are kept. Nothing when cancelled or when `limit` is below 1.
QCoro::Task<std::optional<QStringList>> pickPictureFiles(QWidget* context, int limit);

// The haptic click of a selection.
void selectionClick(const QWidget* context);

// The picture and video gallery of the window: PlatformServices::gallerySaver, else the host's
// "gallery_saver" service, else the same album folders below the user's pictures and videos
// folders written in-process. `context` may be null (no window).
std::shared_ptr<GallerySaver> gallerySaverOf(const QWidget* context);
// The in-process gallery: album folders below `pictures` and `videos`.
std::shared_ptr<GallerySaver> folderGallerySaver(const QString& pictures, const QString& videos);

}  // namespace norvel
