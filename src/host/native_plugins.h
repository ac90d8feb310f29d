#pragma once

#include <span>
#include <string_view>

namespace velq::engine {
class Engine;
class PluginRegistrar;
}  // namespace velq::engine

namespace velq::host {

// One native plug-in: the name it takes its registrar under and its registration function
// (null for a plug-in that asks for its registrar and registers nothing on this platform).
struct NativePlugin {
  std::string_view name;
  void (*registerWith)(velq::engine::PluginRegistrar* registrar);
};

// Every plug-in of the program, in the fixed order of registration.
std::span<const NativePlugin> nativePlugins();

// Asks `engine` for each plug-in's registrar, in that order, and hands it to the plug-in.
void registerNativePlugins(velq::engine::Engine* engine);

}  // namespace velq::host
