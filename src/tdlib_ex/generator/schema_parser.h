#pragma once

#include "tdlib_ex/generator/schema_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace norvel::tdgen {

struct SchemaSource {
  std::string path;  // for messages
  std::string text;
};

// Reads the schema notation of schema/README.md. On failure returns false and fills
// `errors` with one "file:line: problem" text per fault (every fault, not only the first).
bool parseSchema(const std::vector<SchemaSource>& sources, Schema& schema, std::vector<std::string>& errors);

// "sender_id" -> "senderId"; C++ keywords and the classes' own member names get a trailing
// underscore.
std::string memberName(const std::string& key);
// The number of a class: the CRC-32 of its type name, as a signed 32-bit value.
std::int32_t typeId(const std::string& typeName);
// "message" -> "Message", "error" -> "TdError".
std::string classNameOf(const std::string& typeName);

}  // namespace norvel::tdgen
