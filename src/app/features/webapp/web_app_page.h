#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

// The page view of a mini-app, as the screen sees it. The view itself lives in the engine
// module (webapp_engine.so), which is loaded on the first mini-app so that the program starts
// without the web engine; this header is all the two sides share, so nothing crosses but
// virtual calls and the callbacks below.
namespace norvel {

// The name the view writes every download under, in the folder the screen gave for it.
inline constexpr char kWebAppDownloadFile[] = "download";

// A download the page started: the view's id for it, the name and MIME type the page gave (both
// the page's choice, never a path), and its size when the page said it (-1 otherwise).
struct WebAppDownloadOffer {
  std::uint32_t id = 0;
  QString suggestedName;
  QString mimeType;
  std::int64_t totalBytes = -1;
};

// How a download that the screen took ended.
enum class WebAppDownloadEnd {
  Completed,    // the whole file is in its folder
  Cancelled,    // the page or the engine gave it up
  TooLarge,     // it would exceed WebAppPageSetup::downloadCap
  Interrupted,  // the engine could not finish it (network, disk)
};

// What the view reports to the screen; every callback runs on the UI thread.
struct WebAppPageHooks {
  // A message of the page that passed checkBridgeMessage: its name and its parsed data.
  std::function<void(const QString& name, const QJsonValue& data)> message;
  // An address the page tried to show in its main frame or a new window outside its origin;
  // the page stays where it is.
  std::function<void(const QUrl& address)> openElsewhere;
  std::function<void(bool ok)> loaded;
  // The page's renderer ended or could not start.
  std::function<void()> failed;
  // A download the page started, asked synchronously: the folder (owner-only, the program's
  // own) to write it into as kWebAppDownloadFile, or an empty text to cancel it. Without this
  // hook every download is cancelled.
  std::function<QString(const WebAppDownloadOffer& offer)> downloadOffered;
  // The end of a download that downloadOffered took, once. On anything but Completed the view
  // has already removed what it wrote. A download still running when the view goes is cancelled
  // and removed without this call.
  std::function<void(std::uint32_t id, WebAppDownloadEnd end)> downloadEnded;
  // A request the view refused (tests read it; nothing else needs it).
  std::function<void(const QUrl& address)> blocked;
};

struct WebAppPageSetup {
  QString origin;  // webAppOrigin of the address; every check is against it
  QString token;   // the bridge token
  // The largest download in bytes; the view cancels one that exceeds it (TooLarge).
  std::int64_t downloadCap = 0;
  WebAppPageHooks hooks;
};

class WebAppPage {
 public:
  virtual ~WebAppPage() = default;
  // The widget that shows the page; owned by this object until the caller reparents it.
  virtual QWidget* widget() = 0;
  virtual void load(const QUrl& address) = 0;
  // Shows `html` as if loaded from `base` (tests: a page at a given origin without a network).
  virtual void setHtml(const QString& html, const QUrl& base) = 0;
  virtual void reload() = 0;
  // Runs `script` in the page's own world.
  virtual void runScript(const QString& script) = 0;
};

// The C entry of the module.
using CreateWebAppPage = WebAppPage* (*)(const WebAppPageSetup* setup);
inline constexpr const char* kCreateWebAppPageSymbol = "norvel_create_web_app_page";

}  // namespace norvel
