#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace norvel {

// What loading a plug-in module gave: its factory symbol, or which of the three failures stopped
// it. `why` is the loader's own text (dlerror) for the debug log, never for the user.
struct PluginModule {
  enum class Failure { None, Missing, DoesNotLoad, NotUsable };

  void* symbol = nullptr;  // null unless `failure` is None
  Failure failure = Failure::Missing;
  std::string why;

  bool loaded() const { return symbol != nullptr; }
};

// How a module's debug-log lines read: "<prefix>: no <name> beside the program",
// "<prefix>: the <name> does not load: <why>", "<prefix>: the <name> is not usable: <why>".
struct PluginModuleLog {
  std::string_view prefix;  // e.g. "media"
  std::string_view name;    // e.g. "player module"
};

// Where a module file named `fileName` is looked for: the folder of the loaded object (program
// or shared library) that holds `anchor`, then that folder's data/ subfolder. Empty when the
// address belongs to no loaded object.
QStringList pluginModulePaths(const void* anchor, const QString& fileName);

// Opens the first of `paths` that exists (RTLD_NOW | RTLD_LOCAL; it is never unloaded) and looks
// up `symbol` in it. A file that exists but does not load, or lacks the symbol, is the answer:
// the later paths are not tried. Each failure writes one debug-log line as `log` says. Any
// thread.
PluginModule loadPluginModule(const QStringList& paths, const char* symbol, const PluginModuleLog& log);

}  // namespace norvel
