// Any input to the decoder either decodes or raises DecodeError; both receive paths agree;
// and what decodes is written and read back to an equal value. Anything else (a crash, a
// sanitizer report, another exception) is a finding.
#include "tdlib_ex/extensions/convert_extensions.h"

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {

// TDLib never repeats a key. With a repeated key nlohmann keeps only the last value while
// simdjson hands over every one in order, so the two paths may differ; both must still only
// decode or raise DecodeError.
bool hasRepeatedKey(simdjson::dom::element e) {
  simdjson::dom::object object;
  simdjson::dom::array array;
  if (e.get(object) == simdjson::SUCCESS) {
    std::set<std::string_view> keys;
    for (auto field : object) {
      if (!keys.insert(field.key).second || hasRepeatedKey(field.value)) return true;
    }
  } else if (e.get(array) == simdjson::SUCCESS) {
    for (auto element : array) {
      if (hasRepeatedKey(element)) return true;
    }
  }
  return false;
}

struct Result {
  td_api::TdObjectPtr object;
  bool failed = false;
};

template <class Input>
Result decode(const Input& input) {
  Result r;
  try {
    r.object = td_api::ConvertExtensions::toTdObject(input);
  } catch (const td_api::DecodeError&) {
    r.failed = true;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static simdjson::dom::parser parser;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const td_api::Json json = td_api::Json::parse(text, nullptr, false);
  simdjson::dom::element root;
  const bool simdOk = parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS;
  if (json.is_discarded() || !simdOk) return 0;  // the two parsers may differ on what is JSON

  const Result a = decode(json);
  const Result b = decode(root);
  if (hasRepeatedKey(root)) return 0;
  if (a.failed != b.failed || (a.object == nullptr) != (b.object == nullptr)) std::abort();
  if (!a.object) return 0;
  if (!a.object->equals(*b.object) || a.object->hashCode() != b.object->hashCode()) std::abort();

  const td_api::Json written = a.object->toJson();
  (void)written.dump();
  const Result again = decode(written);
  if (again.failed || !again.object || !again.object->equals(*a.object)) std::abort();
  return 0;
}
