#pragma once

#include "tdlib_ex/runtime/class_info.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The reading, writing, equality and hashing rules of every generated class, written once.
// All operations are reentrant and touch no shared state; any thread may call them.
namespace simdjson::dom {
class element;
}

namespace td_api::rt {

// Deeper JSON than this is refused with a DecodeError instead of being followed. TDLib reads
// JSON documents of about a hundred levels into JsonValue trees and writes each level of such
// a tree as two or three levels of its own objects, so the bound leaves room for those.
inline constexpr int kMaxDepth = 400;

// Decodes `value` as an instance of `cls` (a concrete class or an abstract base): null gives
// nullptr; an abstract base dispatches on "@type" and gives nullptr for a name that is none
// of its kinds; a concrete class reads its own keys and ignores "@type". Throws DecodeError.
TdObjectPtr decodeAs(const ClassInfo& cls, const Json& value);
TdObjectPtr decodeDomAs(const ClassInfo& cls, const simdjson::dom::element& value);

// An element of a list whose "@type" names a kind this schema does not know (a newer TDLib's),
// or that needs such a kind in a required field, is left out and the rest of the list kept;
// the sink hears of each such kind once per process (by default a line on stderr, with the
// type name only). The same in a required field outside any list fails the object; in an
// optional field it reads as absent. Returns the previous sink; nullptr restores the
// default. Any thread; the sink is called outside the runtime's lock.
using UnknownKindSink = void (*)(std::string_view typeName, std::string_view base);
UnknownKindSink setUnknownKindSink(UnknownKindSink sink);

// The decoder over all type names: DecodeError for a missing, null or non-text "@type";
// nullptr for an unknown name or an abstract base.
TdObjectPtr decodeAny(const Json& value);
TdObjectPtr decodeDomAny(const simdjson::dom::element& value);

// Reads a fixed parameter's `fixedValue` into its member slot (the generated classes' first
// value of that member). Throws DecodeError when the text does not fit the field.
void readFixedValue(const FieldInfo& field, void* slot);

// A request read from a JSON map by the same rules as an object, null parameters skipped. Only tests build requests this way; the program builds them through their
// constructors.
std::shared_ptr<const TdFunction> requestFromJson(const ClassInfo& cls, const Json& value);

// The JSON map of an object or request: every field in order, "@type" last.
Json write(const ClassInfo& cls, const void* object);
bool equal(const ClassInfo& cls, const void* a, const void* b);
std::size_t hash(const ClassInfo& cls, const void* object);

// A signed decimal integer filling the whole text; nullopt otherwise (overflow included).
std::optional<std::int64_t> parseInt64(std::string_view text);

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);

}  // namespace td_api::rt
