#include "app/features/webapp/web_app_page_loader.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/plugin_module.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <unistd.h>

QT_BEGIN_NAMESPACE
// QtGui's context that the contexts of windows and of the web engine share with (exported by
// QtGui for the web engine).
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace norvel {

namespace {

QOpenGLContext* ownShareContext = nullptr;

void dropShareContext() {
  if (qt_gl_global_share_context() == ownShareContext) qt_gl_set_global_share_context(nullptr);
  delete ownShareContext;
  ownShareContext = nullptr;
}

// The web engine's pages share their GL resources with the windows' contexts through QtGui's
// shared context. It is made here, before the engine is loaded and before any window has a GL
// context, rather than by the application at every start: a session that opens no mini-app
// never loads the GL stack (with a software renderer, some 50 MB resident). UI thread.
void shareGlContexts() {
  if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  }
  if (qt_gl_global_share_context() != nullptr) return;
  auto* context = new QOpenGLContext;
  context->setFormat(QSurfaceFormat::defaultFormat());
  // Shared even when it could not be made, as the application shares its own: the engine then
  // draws without GL, as it does where the desktop has none.
  if (!context->create()) debugLog("webapp: no GL context to share with the web engine");
  ownShareContext = context;
  qt_gl_set_global_share_context(context);
  // Before the application takes its windowing system down.
  qAddPostRoutine(dropShareContext);
}

CreateWebAppPage loadModule() {
  shareGlContexts();
  const PluginModule module = loadPluginModule(
      pluginModulePaths(reinterpret_cast<const void*>(&makeEngineWebAppPage), QStringLiteral("webapp_engine.so")),
      kCreateWebAppPageSymbol, {"webapp", "engine module"});
  return reinterpret_cast<CreateWebAppPage>(module.symbol);
}

}  // namespace

bool webEngineMayStart() {
  if (geteuid() != 0) return true;
  if (qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1") return true;
  return qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--no-sandbox");
}

std::unique_ptr<WebAppPage> makeEngineWebAppPage(const WebAppPageSetup& setup) {
  if (!webEngineMayStart()) {
    debugLog("webapp: the web engine does not run as root with its sandbox; no page");
    return nullptr;
  }
  static const CreateWebAppPage create = loadModule();
  if (create == nullptr) return nullptr;
  return std::unique_ptr<WebAppPage>(create(&setup));
}

const Provider<WebAppPageMaker> webAppPageMakerProvider("webAppPageMakerProvider",
                                                        [](Ref&) { return WebAppPageMaker(makeEngineWebAppPage); });

}  // namespace norvel
