/*
 * Chooses the table of media functions the process uses: one the program named itself, or one
 * loaded from the plugin on disk. A load that fails yields a table of null pointers with an error
 * text, so callers test loaded() before using it. The disk result, good or bad, is kept once made.
 */
#include "app/core/calls/webrtc/call_media_module.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/plugin_module.h"
#include "app/core/calls/webrtc/media_source_factory.h"

#include <optional>

namespace norvel::webrtc {

namespace {

std::optional<CallMediaModule>& linkedModule() {
  static std::optional<CallMediaModule> linked;
  return linked;
}

const CallMediaModule& diskModule() {
  // The function's own address tells pluginModulePaths which binary this code lives in.
  static const CallMediaModule module = loadCallMediaModule(
      pluginModulePaths(reinterpret_cast<const void*>(&diskModule), QStringLiteral("call_media_engine.so")));
  return module;
}

CallMediaModule failed(const char* error) {
  CallMediaModule none;
  none.error = QString::fromLatin1(error);
  return none;
}

}  // namespace

std::unique_ptr<MediaSourceFactory> CallMediaModule::deviceSources() const {
  if (createDeviceSources == nullptr) return nullptr;
  return std::unique_ptr<MediaSourceFactory>(createDeviceSources());
}

CallMediaModule loadCallMediaModule(const QStringList& paths) {
  const PluginModule module = loadPluginModule(paths, kCallMediaEntrySymbol, {"calls", "call media module"});
  switch (module.failure) {
    case PluginModule::Failure::None:
      break;
    case PluginModule::Failure::DoesNotLoad:
      return failed("the call media module does not load");
    case PluginModule::Failure::NotUsable:
      return failed("the call media module is not usable");
    case PluginModule::Failure::Missing:
      return failed("the call media module is missing");
  }
  const CallMediaModule* table = reinterpret_cast<CallMediaEntry>(module.symbol)();
  // A table without createEngine counts as unusable, whatever its other pointers hold.
  if (table == nullptr || !table->loaded()) {
    debugLog("calls: the call media module is not usable: its entry gives no engine");
    return failed("the call media module is not usable");
  }
  return *table;
}

const CallMediaModule& callMediaModule() {
  // Looked up on each call, so a table named after a disk load still takes over from it.
  if (const std::optional<CallMediaModule>& linked = linkedModule()) return *linked;
  return diskModule();
}

void useLinkedCallMedia(const CallMediaModule& linked) { linkedModule() = linked; }

}  // namespace norvel::webrtc
