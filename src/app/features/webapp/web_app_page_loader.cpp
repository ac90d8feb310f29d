#include "app/features/webapp/web_app_page_loader.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/plugin_module.h"

#include <QByteArray>

#include <unistd.h>

namespace norvel {

namespace {

CreateWebAppPage loadModule() {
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
