#pragma once

#include "tdlib_ex/generator/schema_model.h"

#include <map>
#include <string>

namespace norvel::tdgen {

// The number of .cpp files the class bodies are spread over; fixed, so the build knows
// every output before the generator runs.
inline constexpr int kChunkCount = 8;

// The C++ output for a schema: file name (relative to the output folder) -> content. The
// set of names never depends on the schema.
std::map<std::string, std::string> writeCpp(const Schema& schema);

}  // namespace norvel::tdgen
