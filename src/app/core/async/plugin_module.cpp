/*
 * Locates a plug-in's shared library near an already loaded object and resolves one symbol in it.
 * pluginModulePaths turns an address into an ordered list of paths, and loadPluginModule walks
 * such a list until a file exists. Each outcome is a PluginModule value, so callers read `failure`
 * and no exception is used to signal it.
 */
#include "app/core/async/plugin_module.h"

#include "app/core/async/debug_log.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <utility>

namespace norvel {

namespace {

// dlerror() hands out the pending message and clears it, so the text is copied at once and a
// second call would give "unknown".
std::string loaderError() {
  const char* why = dlerror();
  return why != nullptr ? std::string(why) : std::string("unknown");
}

PluginModule moduleFailure(PluginModule::Failure kind, std::string why) {
  PluginModule module;
  module.failure = kind;
  module.why = std::move(why);
  return module;
}

}  // namespace

QStringList pluginModulePaths(const void* anchor, const QString& fileName) {
  Dl_info info{};
  // dladdr() returns 0 on failure, unlike dlclose(), where 0 means success.
  if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return {};
  const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
  return {folder + u'/' + fileName, folder + QStringLiteral("/data/") + fileName};
}

PluginModule loadPluginModule(const QStringList& paths, const char* symbol, const PluginModuleLog& log) {
  const auto logLine = [&log](std::string_view what, std::string_view why) {
    std::string line(log.prefix);
    line += ": the ";
    line += log.name;
    line += what;
    line += why;
    debugLog(line);
  };
  for (const QString& path : paths) {
    if (!QFileInfo::exists(path)) continue;
    // RTLD_NOW makes an unresolved dependency fail here, with a message, and not at a later call
    // into the module.
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      PluginModule none = moduleFailure(PluginModule::Failure::DoesNotLoad, loaderError());
      logLine(" does not load: ", none.why);
      return none;
    }
    // Clears an older message, so the text read after a failed dlsym() belongs to this lookup.
    dlerror();
    void* found = dlsym(module, symbol);
    if (found == nullptr) {
      PluginModule none = moduleFailure(PluginModule::Failure::NotUsable, loaderError());
      logLine(" is not usable: ", none.why);
      return none;
    }
    PluginModule loaded;
    loaded.symbol = found;
    loaded.failure = PluginModule::Failure::None;
    return loaded;
  }
  debugLog(std::string(log.prefix) + ": no " + std::string(log.name) + " beside the program");
  return moduleFailure(PluginModule::Failure::Missing, {});
}

}  // namespace norvel
