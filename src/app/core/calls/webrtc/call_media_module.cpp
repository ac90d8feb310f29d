#include "app/core/calls/webrtc/call_media_module.h"

#include "app/core/async/debug_log.h"
#include "app/core/calls/webrtc/media_source_factory.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <optional>

namespace norvel::webrtc {

namespace {

std::optional<CallMediaModule>& linkedModule() {
  static std::optional<CallMediaModule> linked;
  return linked;
}

const CallMediaModule& diskModule() {
  static const CallMediaModule module = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&diskModule), &info) == 0 || info.dli_fname == nullptr) {
      CallMediaModule none;
      none.error = QStringLiteral("the call media module is missing");
      return none;
    }
    const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return loadCallMediaModule(
        {folder + QStringLiteral("/call_media_engine.so"), folder + QStringLiteral("/data/call_media_engine.so")});
  }();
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
  for (const QString& path : paths) {
    if (!QFileInfo::exists(path)) continue;
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      debugLog(std::string("calls: the call media module does not load: ") + (why != nullptr ? why : "unknown"));
      return failed("the call media module does not load");
    }
    auto entry = reinterpret_cast<CallMediaEntry>(dlsym(module, kCallMediaEntrySymbol));
    const CallMediaModule* table = entry != nullptr ? entry() : nullptr;
    if (table == nullptr || !table->loaded()) return failed("the call media module is not usable");
    return *table;
  }
  debugLog("calls: no call media module beside the program");
  return failed("the call media module is missing");
}

const CallMediaModule& callMediaModule() {
  if (const std::optional<CallMediaModule>& linked = linkedModule()) return *linked;
  return diskModule();
}

void useLinkedCallMedia(const CallMediaModule& linked) { linkedModule() = linked; }

}  // namespace norvel::webrtc
