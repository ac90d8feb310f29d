#include "app/core/api/json_reading.h"

#include <limits>

namespace norvel::json_reading {

namespace {

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

QString toText(const Json& value, const char* key) {
  if (!value.is_string()) throw DecodeError(quoted(key) + " is not a text");
  return QString::fromStdString(value.get_ref<const std::string&>());
}

// Only JSON integers count: 5.0 or 1e3 are numbers with a fraction part written out.
std::int64_t toInteger(const Json& value, const char* key) {
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw DecodeError(quoted(key) + " is out of range");
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  throw DecodeError(quoted(key) + " is not an integer");
}

}  // namespace

const Json& object(const Json& value, const char* what) {
  if (!value.is_object()) throw DecodeError(std::string(what) + " is not an object");
  return value;
}

const Json* find(const Json& object, const char* key) {
  if (!object.is_object()) throw DecodeError("the record is not an object");
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

QString requiredText(const Json& object, const char* key) {
  const Json* value = find(object, key);
  if (value == nullptr) throw DecodeError("missing text " + quoted(key));
  return toText(*value, key);
}

QString text(const Json& object, const char* key) {
  const Json* value = find(object, key);
  return value == nullptr ? QString() : toText(*value, key);
}

std::optional<QString> optionalText(const Json& object, const char* key) {
  const Json* value = find(object, key);
  if (value == nullptr) return std::nullopt;
  return toText(*value, key);
}

std::int64_t requiredInteger(const Json& object, const char* key) {
  const Json* value = find(object, key);
  if (value == nullptr) throw DecodeError("missing integer " + quoted(key));
  return toInteger(*value, key);
}

std::int64_t integer(const Json& object, const char* key, std::int64_t fallback) {
  const Json* value = find(object, key);
  return value == nullptr ? fallback : toInteger(*value, key);
}

std::optional<std::int64_t> optionalInteger(const Json& object, const char* key) {
  const Json* value = find(object, key);
  if (value == nullptr) return std::nullopt;
  return toInteger(*value, key);
}

std::optional<double> optionalReal(const Json& object, const char* key) {
  const Json* value = find(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) throw DecodeError(quoted(key) + " is not a number");
  return value->get<double>();
}

bool boolean(const Json& object, const char* key, bool fallback) {
  const Json* value = find(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) throw DecodeError(quoted(key) + " is not a boolean");
  return value->get<bool>();
}

std::vector<QString> textList(const Json& object, const char* key, bool required) {
  std::vector<QString> out;
  const Json* list = find(object, key);
  if (list == nullptr) {
    if (required) throw DecodeError("missing list " + quoted(key));
    return out;
  }
  if (!list->is_array()) throw DecodeError(quoted(key) + " is not a list");
  out.reserve(list->size());
  for (const Json& element : *list) out.push_back(toText(element, key));
  return out;
}

bool isText(const Json& object, const char* key, const char* expected) {
  const Json* value = find(object, key);
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == expected;
}

}  // namespace norvel::json_reading
