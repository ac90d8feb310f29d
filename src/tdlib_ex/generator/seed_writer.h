#pragma once

#include "tdlib_ex/generator/schema_model.h"

#include <map>
#include <string>

namespace norvel::tdgen {

// Seeds for the object decoder's fuzz target: one JSON object per object class of the schema,
// its "@type" and every field with a value of its kind (an abstract kind as the one of its
// kinds that is filled in the fewest levels; optional objects down to a few levels, lists of
// one element), so that each seed decodes and reaches its class's own decoder. File name
// ("<typeName>.json") -> content.
std::map<std::string, std::string> writeSeeds(const Schema& schema);

}  // namespace norvel::tdgen
