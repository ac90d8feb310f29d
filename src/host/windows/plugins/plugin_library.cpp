// One native plug-in library: the build compiles this file once per plug-in, into a DLL of
// its own, with VELQ_PLUGIN_REGISTER naming the registration function the host imports and
// VELQ_PLUGIN_NAME the plug-in's name in engine/plugin_names.h. On this build a plug-in's
// native side is its registration with the engine.

#define VELQ_PLUGIN_API __declspec(dllexport)

#include "engine/plugin_names.h"
#include "host/windows/native_plugin_libraries.h"
#include "host/windows/plugins/plugin_registrar.h"

#if !defined(VELQ_PLUGIN_REGISTER) || !defined(VELQ_PLUGIN_NAME)
#error "a plug-in library is built with VELQ_PLUGIN_REGISTER and VELQ_PLUGIN_NAME"
#endif

namespace {

constexpr std::string_view kName = velq::engine::plugins::VELQ_PLUGIN_NAME;
// The name is handed on as a C string: the literal behind the view ends right after it.
static_assert(kName.data()[kName.size()] == '\0');

}  // namespace

extern "C" void VELQ_PLUGIN_REGISTER(VelqPluginRegistrar* registrar) {
  VelqPluginRegistrarPublish(registrar, kName.data());
}
