#include "app/features/webapp/web_app_page_loader.h"

#include "app/core/async/debug_log.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>
#include <unistd.h>

namespace norvel {

namespace {

CreateWebAppPage loadModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&makeEngineWebAppPage), &info) == 0 || info.dli_fname == nullptr) {
    return nullptr;
  }
  const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  const QStringList paths = {folder + QStringLiteral("/webapp_engine.so"),
                             folder + QStringLiteral("/data/webapp_engine.so")};
  for (const QString& path : paths) {
    if (!QFileInfo::exists(path)) continue;
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      debugLog("webapp: the engine module does not load");
      return nullptr;
    }
    return reinterpret_cast<CreateWebAppPage>(dlsym(module, kCreateWebAppPageSymbol));
  }
  debugLog("webapp: no engine module beside the program");
  return nullptr;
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
