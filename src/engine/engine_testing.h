#pragma once

// Inspection of an engine for tests; nothing of the program calls it.

#include "engine/engine_export.h"

#include <string>
#include <vector>

namespace velq::engine {

class Engine;

// The plug-in names whose registrars were asked for, in the order of the first request.
VELQ_ENGINE_EXPORT std::vector<std::string> requestedRegistrars(const Engine* engine);

}  // namespace velq::engine
