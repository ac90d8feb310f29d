#pragma once

// The reading rules that every record of the maker's server follows, written once. Internal to
// the records of this folder; callers use the records' fromJson.

#include "app/core/api/market_models.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvel::json_reading {

// The object itself; anything that is not an object fails.
const Json& object(const Json& value, const char* what);

// nullptr when the key is absent or null.
const Json* find(const Json& object, const char* key);

QString requiredText(const Json& object, const char* key);
// Absent or null: the empty text.
QString text(const Json& object, const char* key);
std::optional<QString> optionalText(const Json& object, const char* key);

std::int64_t requiredInteger(const Json& object, const char* key);
std::int64_t integer(const Json& object, const char* key, std::int64_t fallback);
std::optional<std::int64_t> optionalInteger(const Json& object, const char* key);
// A JSON integer is taken as a real.
std::optional<double> optionalReal(const Json& object, const char* key);

bool boolean(const Json& object, const char* key, bool fallback);

// Absent or null gives an empty list unless `required`; every element must be a text.
std::vector<QString> textList(const Json& object, const char* key, bool required = false);

// Every element of `list` an object decoded with `decode`; `name` names the list in errors.
template <typename T, typename Decode>
std::vector<T> objectsIn(const Json& list, const std::string& name, Decode decode) {
  if (!list.is_array()) throw DecodeError(name + " is not a list");
  std::vector<T> out;
  out.reserve(list.size());
  for (const Json& element : list) {
    if (!element.is_object()) throw DecodeError("an element of " + name + " is not an object");
    out.push_back(decode(element));
  }
  return out;
}

// The list under `key`, every element an object decoded with `decode`.
template <typename T, typename Decode>
std::vector<T> objectList(const Json& object, const char* key, bool required, Decode decode) {
  const Json* list = find(object, key);
  if (list == nullptr) {
    if (required) throw DecodeError(std::string("missing list \"") + key + "\"");
    return {};
  }
  return objectsIn<T>(*list, std::string("\"") + key + "\"", decode);
}

// True when the key holds exactly this text.
bool isText(const Json& object, const char* key, const char* expected);

// The server's word for one value of an enumeration.
template <typename E>
struct Word {
  E value;
  const char* word;
};

// The value whose word the key holds; `fallback` when it holds none of them (absent, null,
// not a text, or a word not in the table).
template <typename E, std::size_t N>
E wordOf(const Json& object, const char* key, const Word<E> (&words)[N], E fallback) {
  for (const Word<E>& entry : words) {
    if (isText(object, key, entry.word)) return entry.value;
  }
  return fallback;
}

}  // namespace norvel::json_reading
