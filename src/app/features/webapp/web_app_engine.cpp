// The engine module: the mini-app page view on Qt WebEngine. Built as webapp_engine.so beside
// the application module and loaded on the first mini-app (web_app_page_loader.cpp), so that
// only a mini-app pays for the web engine. A page is third-party content on an engine without
// security support, so everything it may reach is narrowed here: one off-the-record profile per
// page, its own origin only, https only, no local hosts, no permissions, files, windows, plugins
// or clipboard. A download goes only into the folder the screen gives for it, under a fixed
// name, and only up to the size cap; the screen checks and saves it once it is complete.

#include "app/features/webapp/web_app_page.h"
#include "app/features/webapp/web_app_rules.h"

#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <memory>
#include <set>
#include <vector>

namespace norvel {

namespace {

// The DOM event that carries the page's messages from its world to the relay. Any page script
// may dispatch it; the relay checks nothing the page could not send through the proxy anyway.
constexpr char kEventName[] = "norvel-web-app-event";

// Main world: the proxy the mini-app's script library calls.
QString proxyScript() {
  return QStringLiteral(
             "(function(){\n"
             "  var name = '%1';\n"
             "  var proxy = { postEvent: function(eventType, eventData) {\n"
             "    var data = eventData === undefined || eventData === null ? '' : String(eventData);\n"
             "    window.dispatchEvent(new CustomEvent(name, { detail: JSON.stringify([String(eventType), data]) }));\n"
             "  } };\n"
             "  Object.defineProperty(window, 'TelegramWebviewProxy', { value: Object.freeze(proxy) });\n"
             "})();\n")
      .arg(QLatin1String(kEventName));
}

// Application world (out of the page's reach): the channel and the relay with the token.
QString relayScript(const QString& channelLibrary, const QString& token) {
  return channelLibrary +
         QStringLiteral(
             "\n(function(){\n"
             "  var token = '%1';\n"
             "  var relay = null, queue = [];\n"
             "  new QWebChannel(qt.webChannelTransport, function(channel) {\n"
             "    relay = channel.objects.bridge;\n"
             "    queue.splice(0).forEach(function(m) { relay.post(token, m[0], m[1]); });\n"
             "  });\n"
             "  window.addEventListener('%2', function(event) {\n"
             "    var m;\n"
             "    try { m = JSON.parse(event.detail); } catch (e) { return; }\n"
             "    if (!Array.isArray(m) || m.length !== 2) return;\n"
             "    if (typeof m[0] !== 'string' || typeof m[1] !== 'string') return;\n"
             "    if (relay) relay.post(token, m[0], m[1]); else if (queue.length < 64) queue.push(m);\n"
             "  });\n"
             "})();\n")
             .arg(token, QLatin1String(kEventName));
}

QString channelLibrary() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

class Interceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  explicit Interceptor(const WebAppPageHooks* hooks, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), hooks_(hooks) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (pageMayRequest(info.requestUrl())) return;
    info.block(true);
    if (hooks_->blocked) hooks_->blocked(info.requestUrl());
  }

 private:
  const WebAppPageHooks* hooks_;
};

// The page's one object on the channel. The page can reach it only through the relay.
class Bridge final : public QObject {
  Q_OBJECT
 public:
  Bridge(const WebAppPageSetup& setup, QWebEnginePage* page) : setup_(setup), page_(page) {}

 public Q_SLOTS:
  void post(const QJsonValue& token, const QJsonValue& name, const QJsonValue& data) {
    if (page_ == nullptr) return;
    const std::optional<BridgeMessage> message =
        checkBridgeMessage(setup_.token, setup_.origin, token, page_->url(), name, data);
    if (!message || !setup_.hooks.message) return;
    setup_.hooks.message(message->name, message->data);
  }

 private:
  const WebAppPageSetup& setup_;
  QPointer<QWebEnginePage> page_;
};

class Page final : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, const WebAppPageSetup& setup) : QWebEnginePage(profile), setup_(setup) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
      setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { handOn(request.requestedUrl()); });
  }

  // The next navigation is the screen's own load (setHtml goes through a data address).
  void expectOwnLoad() { ownLoad_ = true; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (!isMainFrame) return pageMayRequest(url) || url.scheme() == u"about";
    if (ownLoad_) {
      ownLoad_ = false;
      return true;
    }
    if (webAppOrigin(url) == std::optional<QString>(setup_.origin)) return true;
    handOn(url);
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override { return {}; }
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  void handOn(const QUrl& url) {
    if (setup_.hooks.openElsewhere && url.isValid()) setup_.hooks.openElsewhere(url);
  }

  const WebAppPageSetup& setup_;
  bool ownLoad_ = false;
};

void narrow(QWebEngineSettings* s) {
  using A = QWebEngineSettings;
  for (const A::WebAttribute off :
       {A::JavascriptCanOpenWindows, A::JavascriptCanAccessClipboard, A::JavascriptCanPaste,
        A::LocalContentCanAccessRemoteUrls, A::LocalContentCanAccessFileUrls, A::PluginsEnabled, A::PdfViewerEnabled,
        A::AllowRunningInsecureContent, A::AllowGeolocationOnInsecureOrigins, A::AllowWindowActivationFromJavaScript,
        A::FullScreenSupportEnabled, A::ScreenCaptureEnabled, A::HyperlinkAuditingEnabled, A::DnsPrefetchEnabled,
        A::NavigateOnDropEnabled, A::ErrorPageEnabled}) {
    s->setAttribute(off, false);
  }
  s->setAttribute(A::WebRTCPublicInterfacesOnly, true);
  s->setUnknownUrlSchemePolicy(A::DisallowUnknownUrlSchemes);
}

class EnginePage final : public WebAppPage {
 public:
  explicit EnginePage(const WebAppPageSetup& setup) : setup_(setup) {
    // No storage name: off the record, so nothing the page stores outlives this object.
    profile_ = std::make_unique<QWebEngineProfile>();
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setSpellCheckEnabled(false);
    interceptor_ = new Interceptor(&setup_.hooks, profile_.get());
    profile_->setUrlRequestInterceptor(interceptor_);
    QObject::connect(profile_.get(), &QWebEngineProfile::downloadRequested, profile_.get(),
                     [this](QWebEngineDownloadRequest* download) { take(download); });
    narrow(profile_->settings());

    page_ = std::make_unique<Page>(profile_.get(), setup_);
    narrow(page_->settings());
    bridge_ = new Bridge(setup_, page_.get());
    channel_ = new QWebChannel(page_.get());
    channel_->registerObject(QStringLiteral("bridge"), bridge_);
    bridge_->setParent(channel_);
    page_->setWebChannel(channel_, QWebEngineScript::ApplicationWorld);

    QWebEngineScript proxy;
    proxy.setName(QStringLiteral("proxy"));
    proxy.setSourceCode(proxyScript());
    proxy.setInjectionPoint(QWebEngineScript::DocumentCreation);
    proxy.setWorldId(QWebEngineScript::MainWorld);
    proxy.setRunsOnSubFrames(false);
    QWebEngineScript relay;
    relay.setName(QStringLiteral("relay"));
    relay.setSourceCode(relayScript(channelLibrary(), setup_.token));
    relay.setInjectionPoint(QWebEngineScript::DocumentCreation);
    relay.setWorldId(QWebEngineScript::ApplicationWorld);
    relay.setRunsOnSubFrames(false);
    page_->scripts().insert(proxy);
    page_->scripts().insert(relay);

    QObject::connect(page_.get(), &QWebEnginePage::loadFinished, page_.get(), [this](bool ok) {
      if (setup_.hooks.loaded) setup_.hooks.loaded(ok);
    });
    QObject::connect(page_.get(), &QWebEnginePage::renderProcessTerminated, page_.get(),
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                       if (status != QWebEnginePage::NormalTerminationStatus && setup_.hooks.failed) {
                         setup_.hooks.failed();
                       }
                     });

    holder_ = new QWidget;
    auto* column = new QVBoxLayout(holder_);
    column->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(holder_);
    view_->setPage(page_.get());
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setAcceptDrops(false);
    column->addWidget(view_);
  }

  ~EnginePage() override {
    // A download still running goes with the page, and what it wrote with it.
    for (const QPointer<QWebEngineDownloadRequest>& download : downloads_) {
      if (download.isNull() || download->isFinished()) continue;
      QObject::disconnect(download, nullptr, page_.get(), nullptr);
      const QString path = QDir(download->downloadDirectory()).filePath(download->downloadFileName());
      download->cancel();
      QFile::remove(path);
    }
    // The page goes before its profile, and the view lets go of the page first.
    if (view_ != nullptr) view_->setPage(nullptr);
    page_.reset();
    profile_.reset();
    delete holder_.data();
  }

  QWidget* widget() override { return holder_; }
  void load(const QUrl& address) override {
    page_->expectOwnLoad();
    page_->load(address);
  }
  void setHtml(const QString& html, const QUrl& base) override {
    page_->expectOwnLoad();
    page_->setHtml(html, base);
  }
  void reload() override { page_->triggerAction(QWebEnginePage::Reload); }
  void runScript(const QString& script) override { page_->runJavaScript(script, QWebEngineScript::MainWorld); }

 private:
  // downloadRequested wants its answer at once: the screen gives a folder of its own (or
  // nothing), and the page's name is never used for the file.
  void take(QWebEngineDownloadRequest* download) {
    if (download == nullptr) return;
    const std::uint32_t id = download->id();
    const WebAppDownloadOffer offer{id, download->suggestedFileName(), download->mimeType(), download->totalBytes()};
    const QString folder = setup_.hooks.downloadOffered ? setup_.hooks.downloadOffered(offer) : QString();
    if (folder.isEmpty()) {
      download->cancel();
      return;
    }
    if (setup_.downloadCap > 0 && offer.totalBytes > setup_.downloadCap) {
      download->cancel();
      ended(id, WebAppDownloadEnd::TooLarge);
      return;
    }
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(QLatin1String(kWebAppDownloadFile));
    QPointer<QWebEngineDownloadRequest> watched(download);
    QObject::connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, page_.get(), [this, watched] {
      if (watched.isNull() || setup_.downloadCap <= 0 || watched->receivedBytes() <= setup_.downloadCap) return;
      tooLarge_.insert(watched->id());
      watched->cancel();
    });
    QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, page_.get(),
                     [this, watched](QWebEngineDownloadRequest::DownloadState state) {
                       if (watched.isNull()) return;
                       const std::uint32_t id = watched->id();
                       const QString path = QDir(watched->downloadDirectory()).filePath(watched->downloadFileName());
                       switch (state) {
                         case QWebEngineDownloadRequest::DownloadCompleted:
                           // The cap holds for a page that gave no size, or a wrong one.
                           if (setup_.downloadCap > 0 && watched->receivedBytes() > setup_.downloadCap) {
                             QFile::remove(path);
                             ended(id, WebAppDownloadEnd::TooLarge);
                           } else {
                             ended(id, WebAppDownloadEnd::Completed);
                           }
                           break;
                         case QWebEngineDownloadRequest::DownloadCancelled:
                           QFile::remove(path);
                           ended(id,
                                 tooLarge_.erase(id) > 0 ? WebAppDownloadEnd::TooLarge : WebAppDownloadEnd::Cancelled);
                           break;
                         case QWebEngineDownloadRequest::DownloadInterrupted:
                           watched->cancel();
                           QFile::remove(path);
                           ended(id, WebAppDownloadEnd::Interrupted);
                           break;
                         default:
                           break;
                       }
                     });
    downloads_.push_back(watched);
    download->accept();
  }

  void ended(std::uint32_t id, WebAppDownloadEnd end) {
    if (reported_.insert(id).second && setup_.hooks.downloadEnded) setup_.hooks.downloadEnded(id, end);
  }

  WebAppPageSetup setup_;
  std::unique_ptr<QWebEngineProfile> profile_;
  Interceptor* interceptor_ = nullptr;
  std::unique_ptr<Page> page_;
  Bridge* bridge_ = nullptr;
  QWebChannel* channel_ = nullptr;
  QPointer<QWidget> holder_;
  QPointer<QWebEngineView> view_;
  std::vector<QPointer<QWebEngineDownloadRequest>> downloads_;
  std::set<std::uint32_t> tooLarge_;
  // Downloads whose end was reported: one report each (an interrupted one is cancelled after).
  std::set<std::uint32_t> reported_;
};

}  // namespace

}  // namespace norvel

extern "C" __attribute__((visibility("default"))) norvel::WebAppPage* norvel_create_web_app_page(
    const norvel::WebAppPageSetup* setup) {
  try {
    if (setup == nullptr || norvel::channelLibrary().isEmpty()) return nullptr;
    return new norvel::EnginePage(*setup);
  } catch (...) {
    return nullptr;
  }
}

#include "web_app_engine.moc"
