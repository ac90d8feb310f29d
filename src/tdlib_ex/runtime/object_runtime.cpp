/*
 * Converts objects to and from JSON, and compares and hashes them, by walking the constant
 * descriptors of their class. Decoding is written once over an adapter for nlohmann or simdjson
 * values: an entry point calls decodeObject, which goes through fillFields, readField and readList
 * and back to itself for nested objects. A fault travels up as a PathError that gains a key or
 * index on the way and leaves as a DecodeError. Writing, equality and hashing walk `fields` in
 * order and pair each member with the next address from `slots`. The state that changes here is
 * the mutex-guarded record of unknown kinds and its sink.
 */
#include "tdlib_ex/runtime/object_runtime.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace td_api::rt {

// Scalars carry no element, class or slot operations: the functions below choose the C++ type from
// the kind alone and cast the slot to it.
const TypeDesc kIntType{Kind::Int, nullptr, nullptr, nullptr};
const TypeDesc kInt64Type{Kind::Int64, nullptr, nullptr, nullptr};
const TypeDesc kDoubleType{Kind::Double, nullptr, nullptr, nullptr};
const TypeDesc kBoolType{Kind::Bool, nullptr, nullptr, nullptr};
const TypeDesc kStringType{Kind::String, nullptr, nullptr, nullptr};

// This is also the number of addresses `slots` writes, which is smaller than fields.size() when a
// request has kAlwaysNull parameters.
std::size_t ClassInfo::memberCount() const {
  return static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [](const FieldInfo& f) { return f.isMember(); }));
}

namespace {

// The generator refuses classes with more fields than this.
constexpr std::size_t kMaxFields = 128;

// A decoding failure on its way up: the path grows as it passes each key and list index,
// and becomes a DecodeError where decoding was entered.
struct PathError {
  // Relative to the point reached so far, such as "[2].text", and empty when the value itself is
  // at fault.
  std::string path;
  std::string problem;
  // The fault is a kind this schema does not know (a newer TDLib's): the nearest list
  // leaves out its element instead of failing.
  std::string unknownKind = {};
};

// Reported unknown kinds, so each is logged once per process. Bounded: a stream of made-up
// names cannot grow it without end.
class UnknownKinds {
 public:
  // Only the first report of a name reaches the sink. Once kMaxSeen names are stored, new ones are
  // dropped silently as well.
  void leftOut(std::string_view typeName, std::string_view base) {
    UnknownKindSink sink = nullptr;
    {
      std::lock_guard lock(mutex_);  // guards seen_ and sink_
      if (seen_.size() >= kMaxSeen || !seen_.emplace(typeName).second) return;
      sink = sink_;
    }
    // Called after the lock is released, so a sink may decode or call setSink itself without a
    // deadlock. A sink replaced at this very moment can still receive this one call.
    sink(typeName, base);
  }
  // Returns the former sink, never null, so the caller can put it back; null selects stderr.
  // Clearing `seen_` means that names already reported are reported again to the new sink.
  UnknownKindSink setSink(UnknownKindSink sink) {
    std::lock_guard lock(mutex_);
    seen_.clear();
    return std::exchange(sink_, sink ? sink : &writeToStderr);
  }

 private:
  static constexpr std::size_t kMaxSeen = 256;
  static void writeToStderr(std::string_view typeName, std::string_view base) {
    // The views need not end in a zero byte, so each is printed with an explicit length.
    std::fprintf(stderr, "tdlib_ex: left out an element of the unknown kind \"%.*s\" in a list of %.*s\n",
                 static_cast<int>(typeName.size()), typeName.data(), static_cast<int>(base.size()), base.data());
  }
  std::mutex mutex_;
  std::set<std::string, std::less<>> seen_;
  UnknownKindSink sink_ = &writeToStderr;
};

// The local static is built on first use, and the language makes that initialisation thread-safe.
UnknownKinds& unknownKinds() {
  static UnknownKinds kinds;
  return kinds;
}

// The name to report: printable ASCII only and short, since it came from outside.
std::string printableName(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 64)) out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  return out;
}

// The path starts empty; the callers that know the key or index add it while the exception passes
// through them.
[[noreturn]] void fail(std::string problem) { throw PathError{{}, std::move(problem)}; }

// Also used for list indices, passed as "[2]". A fault in `text` of the third element of `items`
// grows from "text" to "[2].text" to "items[2].text"; no dot is put before a bracket.
void prependKey(PathError& e, std::string_view key) {
  if (e.path.empty() || e.path.front() == '[') {
    e.path.insert(0, key);
  } else {
    e.path.insert(0, std::string(key) + ".");
  }
}

// Yields for example "message.content.text: expected a text, got an integer", or "message:
// expected an object, got a list" when the path is empty. The unknownKind mark is dropped here, so
// an unknown required kind outside a list is an ordinary failure.
[[noreturn]] void raise(const ClassInfo& cls, const PathError& e) {
  std::string text(cls.typeName);
  if (!e.path.empty()) {
    text += e.path.front() == '[' ? "" : ".";
    text += e.path;
  }
  text += ": ";
  text += e.problem;
  throw DecodeError(text);
}

// The JSON types the rules tell apart. UInt is an integer beyond the range of int64.
enum class JType { Null, Object, Array, String, Bool, Int, UInt, Double, Other };

// The phrases are worded to follow "expected ..., got " in the messages.
const char* describe(JType t) {
  switch (t) {
    case JType::Null:
      return "null";
    case JType::Object:
      return "an object";
    case JType::Array:
      return "a list";
    case JType::String:
      return "a text";
    case JType::Bool:
      return "a boolean";
    case JType::Int:
      return "an integer";
    case JType::UInt:
      return "an integer out of range";
    case JType::Double:
      return "a floating-point number";
    case JType::Other:
      return "a value of no JSON kind";
  }
  return "?";
}

// Adapters over the two JSON representations, so each rule is written once.
struct NlohmannJson {
  using Value = const Json&;

  // The result decides which of the accessors below may be called on the value.
  static JType type(const Json& v) {
    switch (v.type()) {
      case Json::value_t::null:
        return JType::Null;
      case Json::value_t::object:
        return JType::Object;
      case Json::value_t::array:
        return JType::Array;
      case Json::value_t::string:
        return JType::String;
      case Json::value_t::boolean:
        return JType::Bool;
      case Json::value_t::number_integer:
        return JType::Int;
      case Json::value_t::number_unsigned:
        // nlohmann parses a non-negative integer as unsigned, so a plain 5 arrives here and must
        // count as Int. 9223372036854775807 is still Int, while 9223372036854775808 is UInt.
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? JType::Int
                   : JType::UInt;
      case Json::value_t::number_float:
        return JType::Double;
      // Covers nlohmann's binary and discarded values.
      default:
        return JType::Other;
    }
  }
  static std::int64_t integer(const Json& v) { return v.get<std::int64_t>(); }
  static double number(const Json& v) { return v.get<double>(); }
  static bool boolean(const Json& v) { return v.get<bool>(); }
  // The view points into `v`, so a reader that keeps the text must copy it.
  static std::string_view text(const Json& v) { return v.get_ref<const std::string&>(); }

  template <class F>
  static void forEachMember(const Json& v, F&& f) {
    for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) f(std::string_view(key), value);
  }
  // A linear search that returns the first match. The pointer stays valid only as long as `v`
  // does.
  static const Json* member(const Json& v, std::string_view key) {
    for (const auto& [k, value] : v.get_ref<const Json::object_t&>()) {
      if (k == key) return &value;
    }
    return nullptr;
  }
  static std::size_t size(const Json& v) { return v.size(); }
  template <class F>
  static void forEachElement(const Json& v, F&& f) {
    std::size_t i = 0;
    for (const Json& e : v.get_ref<const Json::array_t&>()) f(i++, e);
  }
};

struct SimdJson {
  using Value = simdjson::dom::element;

  // simdjson itself reports UINT64 only for integers that do not fit int64, so no range test is
  // needed here.
  static JType type(simdjson::dom::element v) {
    switch (v.type()) {
      case simdjson::dom::element_type::NULL_VALUE:
        return JType::Null;
      case simdjson::dom::element_type::OBJECT:
        return JType::Object;
      case simdjson::dom::element_type::ARRAY:
        return JType::Array;
      case simdjson::dom::element_type::STRING:
        return JType::String;
      case simdjson::dom::element_type::BOOL:
        return JType::Bool;
      case simdjson::dom::element_type::INT64:
        return JType::Int;
      case simdjson::dom::element_type::UINT64:
        return JType::UInt;
      case simdjson::dom::element_type::DOUBLE:
        return JType::Double;
    }
    return JType::Other;
  }
  // value_unsafe skips the error check, so this and the accessors below rely on type() having been
  // tested first.
  static std::int64_t integer(simdjson::dom::element v) { return v.get_int64().value_unsafe(); }
  // Each integer type is fetched as itself and then widened. Beyond 2^53 the double may be
  // rounded.
  static double number(simdjson::dom::element v) {
    switch (v.type()) {
      case simdjson::dom::element_type::INT64:
        return static_cast<double>(v.get_int64().value_unsafe());
      case simdjson::dom::element_type::UINT64:
        return static_cast<double>(v.get_uint64().value_unsafe());
      default:
        return v.get_double().value_unsafe();
    }
  }
  static bool boolean(simdjson::dom::element v) { return v.get_bool().value_unsafe(); }
  static std::string_view text(simdjson::dom::element v) { return v.get_string().value_unsafe(); }

  template <class F>
  static void forEachMember(simdjson::dom::element v, F&& f) {
    simdjson::dom::object object;
    if (v.get_object().get(object) != simdjson::SUCCESS) return;
    for (auto field : object) f(field.key, field.value);
  }
  // An absent key and a value that is no object give the same empty result.
  static std::optional<simdjson::dom::element> member(simdjson::dom::element v, std::string_view key) {
    simdjson::dom::object object;
    if (v.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    for (auto field : object) {
      if (field.key == key) return field.value;
    }
    return std::nullopt;
  }
  static std::size_t size(simdjson::dom::element v) {
    simdjson::dom::array array;
    return v.get_array().get(array) == simdjson::SUCCESS ? array.size() : 0;
  }
  template <class F>
  static void forEachElement(simdjson::dom::element v, F&& f) {
    std::size_t i = 0;
    simdjson::dom::array array;
    if (v.get_array().get(array) != simdjson::SUCCESS) return;
    for (simdjson::dom::element e : array) f(i++, e);
  }
};

const FieldInfo* findField(const ClassInfo& cls, std::string_view key, std::size_t& index) {
  // keyOrder holds field indices sorted by key: for the fields id, date, content it is 2, 1, 0.
  // `index` is written only when the key is found.
  auto it = std::lower_bound(cls.keyOrder.begin(), cls.keyOrder.end(), key,
                             [&](std::uint16_t i, std::string_view k) { return cls.fields[i].key < k; });
  if (it == cls.keyOrder.end() || cls.fields[*it].key != key) return nullptr;
  index = *it;
  return &cls.fields[*it];
}

// The int64 rule: an integer is taken unchanged, a text is parsed, anything else is absent.
template <class J>
std::optional<std::int64_t> readInt64(typename J::Value v, JType t) {
  // 5 and "5" both give 5. The texts "" and "12a", the number 5.0, null and an integer beyond
  // int64 give nothing; plain fields and list elements turn that into 0, nullable fields stay
  // absent.
  if (t == JType::Int) return J::integer(v);
  if (t == JType::String) return parseInt64(J::text(v));
  return std::nullopt;
}

// Declared ahead because objects and lists decode each other recursively.
template <class J>
TdObjectPtr decodeObject(const ClassInfo& cls, typename J::Value v, int depth);

// Whether the schema has a class or base of that name, of any family.
bool knowsTypeName(std::string_view typeName) {
  if (findObjectClass(typeName)) return true;
  // The first lookup covers object classes and bases only. This list also has the requests, so a
  // request's name among objects counts as known and fails as malformed.
  const auto classes = allClasses();
  auto it = std::lower_bound(classes.begin(), classes.end(), typeName,
                             [](const ClassInfo* c, std::string_view name) { return c->typeName < name; });
  return it != classes.end() && (*it)->typeName == typeName;
}

// Thrown where an object of an abstract base names none of its kinds. Only a name this schema
// has never heard of is a newer TDLib's kind; a known class outside the family (a user among
// updates, the base's own name) is a malformed answer and fails as such.
template <class J>
[[noreturn]] void failNoKind(const ClassInfo& base, typename J::Value v) {
  // unknownKind is still empty here. It stays so when "@type" is missing or no text, and a
  // surrounding list then fails instead of leaving the element out.
  PathError e{{}, "not a kind of " + std::string(base.className), {}};
  auto typeValue = J::member(v, "@type");
  if (typeValue && J::type(*typeValue) == JType::String && !knowsTypeName(J::text(*typeValue))) {
    e.unknownKind = printableName(J::text(*typeValue));
  }
  throw e;
}

// Reads `v`, which the caller has checked to be an array, into the vector at `slot`. Objects and
// lists each add one to `depth`, so the limit bounds the recursion whatever the mix of the two.
template <class J>
void readList(const TypeDesc& type, void* slot, typename J::Value v, int depth) {
  if (depth > kMaxDepth) fail("nesting deeper than " + std::to_string(kMaxDepth));
  const TypeDesc& element = *type.element;
  const std::size_t n = J::size(v);
  switch (element.kind) {
    // The lenient integer rule holds for both kinds in a list: [1, "x", 3] reads as 1, 0, 3.
    // Nothing is dropped, so positions stay aligned with the input.
    case Kind::Int:
    case Kind::Int64: {
      auto& list = *static_cast<std::vector<std::int64_t>*>(slot);
      list.resize(n);
      J::forEachElement(v,
                        [&](std::size_t i, typename J::Value e) { list[i] = readInt64<J>(e, J::type(e)).value_or(0); });
      return;
    }
    // Whole numbers are accepted too, since JSON may write 2.0 as 2. A null element fails here,
    // although a null field is tolerated by readField.
    case Kind::Double: {
      auto& list = *static_cast<std::vector<double>*>(slot);
      list.resize(n);
      J::forEachElement(v, [&](std::size_t i, typename J::Value e) {
        const JType t = J::type(e);
        if (t != JType::Int && t != JType::UInt && t != JType::Double) {
          throw PathError{"[" + std::to_string(i) + "]", std::string("expected a number, got ") + describe(t)};
        }
        list[i] = J::number(e);
      });
      return;
    }
    // std::vector<bool> packs its elements into bits and has no address for one of them, so the
    // list is accessed by its real type.
    case Kind::Bool: {
      auto& list = *static_cast<std::vector<bool>*>(slot);
      list.resize(n);
      J::forEachElement(v, [&](std::size_t i, typename J::Value e) {
        const JType t = J::type(e);
        if (t != JType::Bool) {
          throw PathError{"[" + std::to_string(i) + "]", std::string("expected a boolean, got ") + describe(t)};
        }
        list[i] = J::boolean(e);
      });
      return;
    }
    case Kind::String: {
      auto& list = *static_cast<std::vector<std::string>*>(slot);
      list.resize(n);
      J::forEachElement(v, [&](std::size_t i, typename J::Value e) {
        const JType t = J::type(e);
        if (t != JType::String) {
          throw PathError{"[" + std::to_string(i) + "]", std::string("expected a text, got ") + describe(t)};
        }
        // Copies the text, so the list does not depend on the parsed document.
        list[i] = J::text(e);
      });
      return;
    }
    case Kind::Object: {
      type.ops->resize(slot, n);
      // Counts the elements stored so far. If the second of three is left out, the others go to
      // slots 0 and 1 and the list shrinks from 3 to 2 at the end.
      std::size_t kept = 0;
      J::forEachElement(v, [&](std::size_t i, typename J::Value e) {
        const JType t = J::type(e);
        if (t != JType::Object) {
          throw PathError{"[" + std::to_string(i) + "]", std::string("expected an object, got ") + describe(t)};
        }
        TdObjectPtr object;
        try {
          object = decodeObject<J>(*element.cls, e, depth + 1);
          // JSON null was ruled out above, so an empty result means that no kind of the base
          // matched. The exception is caught just below, like one from deeper inside.
          if (!object) failNoKind<J>(*element.cls, e);
        } catch (PathError& err) {
          // An element of a kind this schema does not know, or one that needs such a kind in a
          // required field, is left out; the list keeps the rest.
          if (!err.unknownKind.empty()) {
            // The base reported is this list's element class, even if the unknown kind sat in a
            // required field further down.
            unknownKinds().leftOut(err.unknownKind, element.cls->className);
            return;
          }
          // Uses the position in the input, not `kept`, so the path still points at the right
          // element after some were left out.
          prependKey(err, "[" + std::to_string(i) + "]");
          throw;
        }
        element.ops->assign(type.ops->at(slot, kept++), std::move(object));
      });
      if (kept != n) type.ops->resize(slot, kept);
      return;
    }
    case Kind::List: {
      type.ops->resize(slot, n);
      J::forEachElement(v, [&](std::size_t i, typename J::Value e) {
        const JType t = J::type(e);
        // The slot keeps its place in the outer list, so later inner lists do not move up.
        if (t == JType::Null) return;  // a missing inner list reads as empty
        if (t != JType::Array) {
          throw PathError{"[" + std::to_string(i) + "]", std::string("expected a list, got ") + describe(t)};
        }
        try {
          // An unknown kind among the objects of the inner list is already handled there, so it
          // removes one object and not the whole inner list.
          readList<J>(element, type.ops->at(slot, i), e, depth + 1);
        } catch (PathError& err) {
          prependKey(err, "[" + std::to_string(i) + "]");
          throw;
        }
      });
      return;
    }
  }
}

template <class J>
void readNullable(const FieldInfo& field, void* slot, typename J::Value v, JType t) {
  // Leaves the slot as constructed, so a request's fixed value also survives a null.
  if (t == JType::Null) return;
  switch (field.type->kind) {
    case Kind::Int:
      if (t != JType::Int) fail(std::string("expected an integer, got ") + describe(t));
      *static_cast<std::optional<std::int64_t>*>(slot) = J::integer(v);
      return;
    // A text that is no number resets the member to absent instead of failing, unlike a wrong type
    // in the cases around it.
    case Kind::Int64:
      *static_cast<std::optional<std::int64_t>*>(slot) = readInt64<J>(v, t);
      return;
    case Kind::Double:
      if (t != JType::Int && t != JType::UInt && t != JType::Double) {
        fail(std::string("expected a number, got ") + describe(t));
      }
      *static_cast<std::optional<double>*>(slot) = J::number(v);
      return;
    case Kind::Bool:
      if (t != JType::Bool) fail(std::string("expected a boolean, got ") + describe(t));
      *static_cast<std::optional<bool>*>(slot) = J::boolean(v);
      return;
    case Kind::String:
      if (t != JType::String) fail(std::string("expected a text, got ") + describe(t));
      *static_cast<std::optional<std::string>*>(slot) = std::string(J::text(v));
      return;
    // Objects and lists are not held in a std::optional, so there is no slot type to cast to.
    default:
      fail("a nullable field must be a scalar");
  }
}

template <class J>
void readField(const FieldInfo& field, void* slot, typename J::Value v, int depth) {
  const JType t = J::type(v);
  // Must come first: a nullable slot is a std::optional, and the casts below would treat it as the
  // bare type.
  if (field.has(kNullable)) {
    readNullable<J>(field, slot, v, t);
    return;
  }
  const TypeDesc& type = *field.type;
  switch (type.kind) {
    case Kind::Int:
      // Null leaves the value the member was constructed with. The other kinds do the same, apart
      // from Int64.
      if (t == JType::Null) return;
      // Strict, unlike Int64: the text "5", the number 5.0 and an integer beyond int64 all fail.
      if (t != JType::Int) fail(std::string("expected an integer, got ") + describe(t));
      *static_cast<std::int64_t*>(slot) = J::integer(v);
      return;
    // Never fails. Null and unreadable values store 0, replacing whatever the member held.
    case Kind::Int64:
      *static_cast<std::int64_t*>(slot) = readInt64<J>(v, t).value_or(0);
      return;
    case Kind::Double:
      if (t == JType::Null) return;
      if (t != JType::Int && t != JType::UInt && t != JType::Double) {
        fail(std::string("expected a number, got ") + describe(t));
      }
      *static_cast<double*>(slot) = J::number(v);
      return;
    case Kind::Bool:
      if (t == JType::Null) return;
      if (t != JType::Bool) fail(std::string("expected a boolean, got ") + describe(t));
      *static_cast<bool*>(slot) = J::boolean(v);
      return;
    case Kind::String:
      if (t == JType::Null) return;
      if (t != JType::String) fail(std::string("expected a text, got ") + describe(t));
      static_cast<std::string*>(slot)->assign(J::text(v));
      return;
    case Kind::Object: {
      if (t == JType::Null) return;  // absent; a required field is checked afterwards
      if (t != JType::Object) fail(std::string("expected an object, got ") + describe(t));
      TdObjectPtr object = decodeObject<J>(*type.cls, v, depth + 1);
      if (!object) {
        // An optional object of no matching kind is simply absent. Only a mismatch at this level
        // is forgiven; a fault inside a matching object has already thrown and goes on upwards.
        if (field.has(kOptional)) return;
        // Carries the unknown kind upwards if there is one, so the nearest list of objects can
        // leave out the whole element that needs it.
        failNoKind<J>(*type.cls, v);
      }
      type.ops->assign(slot, std::move(object));
      return;
    }
    case Kind::List:
      if (t == JType::Null) return;
      if (t != JType::Array) fail(std::string("expected a list, got ") + describe(t));
      // Any type other than null and a list has been rejected, as readList requires.
      readList<J>(type, slot, v, depth + 1);
      return;
  }
}

// Reads the members of `object` (the TdObject or TdFunction part of an instance of `cls`).
template <class J>
void fillFields(const ClassInfo& cls, const void* object, typename J::Value v, int depth) {
  std::array<const void*, kMaxFields> slots;  // filled for every member before use
  // `cls.slots` must not be null here; requestFromJson tests it before calling.
  cls.slots(object, slots.data());
  // Objects have members only; requests may also have fixed and null parameters.
  std::array<std::uint8_t, kMaxFields> slotOf;  // filled for requests only, before use
  const bool allMembers = cls.kind != ClassKind::Request;
  // Maps a field index to its place among the members. For the parameters a, b (always null), c it
  // gives 0, 1, 1, so c is found in slots[1]; the entry of b is not used.
  if (!allMembers) {
    std::uint8_t members = 0;
    for (std::size_t i = 0; i < cls.fields.size(); ++i) {
      slotOf[i] = members;
      members += cls.fields[i].isMember() ? 1 : 0;
    }
  }
  auto slot = [&](std::size_t i) { return slots[allMembers ? i : slotOf[i]]; };
  // TDLib and toJson write the keys in field order, so the next field is tried first and
  // the key index is searched only when the order differs.
  std::size_t expected = 0;
  J::forEachMember(v, [&](std::string_view key, typename J::Value value) {
    std::size_t index = 0;
    const FieldInfo* field = nullptr;
    // In the usual order each key costs one comparison. A key that is out of order moves
    // `expected` behind its own field, so the fast path resumes from there.
    if (expected < cls.fields.size() && cls.fields[expected].key == key) {
      index = expected;
      field = &cls.fields[index];
    } else if (!key.empty() && key.front() == '@') {
      // Keys such as "@type" are no fields. They leave `expected` unchanged and may stand anywhere
      // in the object.
      return;
    } else {
      field = findField(cls, key, index);
    }
    // A key the schema does not have is ignored, so fields added by a newer TDLib do not break
    // decoding.
    if (!field) return;
    expected = index + 1;
    // Has to precede readField, because a kAlwaysNull parameter has no type descriptor and no
    // slot.
    if (!field->isMember()) return;
    try {
      // The same `slots` function serves the const readers, hence the const addresses. Both
      // callers pass an instance they have just created, so writing to it is allowed.
      readField<J>(*field, const_cast<void*>(slot(index)), value, depth);
    } catch (PathError& e) {
      prependKey(e, field->key);
      throw;
    }
  });
  // Checked only after all keys were read, because a missing key and a null look the same until
  // then. The error has no unknownKind, so a surrounding list fails too.
  for (std::size_t i = 0; i < cls.fields.size(); ++i) {
    const FieldInfo& field = cls.fields[i];
    // A fixed parameter may be null by the schema's own value.
    if (field.isMember() && field.type->kind == Kind::Object && !field.has(kOptional) && !field.has(kFixed) &&
        !field.type->ops->get(slot(i))) {
      throw PathError{std::string(field.key), "required object missing"};
    }
  }
}

template <class J>
TdObjectPtr decodeObject(const ClassInfo& cls, typename J::Value v, int depth) {
  const JType t = J::type(v);
  // An empty result has two meanings: a JSON null, or an abstract base for which no kind was
  // found. Callers that must tell them apart test for null beforehand.
  if (t == JType::Null) return nullptr;
  if (t != JType::Object) fail(std::string("expected an object, got ") + describe(t));
  if (depth > kMaxDepth) fail("nesting deeper than " + std::to_string(kMaxDepth));
  switch (cls.kind) {
    case ClassKind::Abstract: {
      // Searches the whole object, since "@type" may come last, as it does in what write()
      // produces.
      auto typeValue = J::member(v, "@type");
      if (!typeValue || J::type(*typeValue) != JType::String) return nullptr;
      const ClassInfo* kind = findObjectClass(J::text(*typeValue));
      // Only direct kinds of the base are accepted. The base's own name also ends here, since a
      // class is not its own base.
      if (!kind || kind->base != &cls) return nullptr;
      // The same JSON object is read again as its concrete class, so the depth does not grow.
      return decodeObject<J>(*kind, v, depth);
    }
    case ClassKind::WithoutFields:
      // The members of `v` are not looked at; the class has no place for them.
      return cls.instance();
    case ClassKind::Request:
      fail("requests are never decoded");
    case ClassKind::WithFields:
      break;
  }
  std::shared_ptr<TdObject> object = cls.create();
  // The slots are offsets from the TdObject part, so the pointer is converted to that type before
  // it becomes void. The object is returned as const only once it is filled.
  fillFields<J>(cls, static_cast<const TdObject*>(object.get()), v, depth);
  return object;
}

template <class J>
TdObjectPtr decodeEntry(const ClassInfo& cls, typename J::Value v) {
  try {
    // Passes an empty result on: null, or an object that names no kind of an abstract `cls`,
    // returns nullptr and does not throw.
    return decodeObject<J>(cls, v, 0);
  } catch (const PathError& e) {
    raise(cls, e);
  }
}

template <class J>
TdObjectPtr decodeAnyOf(typename J::Value v) {
  const JType t = J::type(v);
  if (t != JType::Object) throw DecodeError(std::string("expected an object, got ") + describe(t));
  auto typeValue = J::member(v, "@type");
  // A missing or malformed "@type" throws, while a well-formed name that is unknown or belongs to
  // a base returns nullptr. Callers can thus tell a broken answer from a type the schema lacks.
  if (!typeValue || J::type(*typeValue) == JType::Null) throw DecodeError("\"@type\" is missing");
  if (J::type(*typeValue) != JType::String) {
    throw DecodeError(std::string("\"@type\" is not a text but ") + describe(J::type(*typeValue)));
  }
  const ClassInfo* cls = findObjectClass(J::text(*typeValue));
  if (!cls || cls->kind == ClassKind::Abstract) return nullptr;
  return decodeEntry<J>(*cls, v);
}

// Writing.

Json writeText(const std::string& text) {
  // Valid text is stored unchanged. Other bytes are repaired first, because nlohmann's dump()
  // throws on invalid UTF-8 by default.
  if (simdjson::validate_utf8(text.data(), text.size())) return Json(text);
  return Json(sanitizeUtf8(text));
}

// Written as text because many JSON readers hold numbers as doubles, which are exact only up to
// 2^53. readInt64 accepts this form again.
Json writeInt64(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return Json(std::string(buffer.data(), end));
}

Json writeList(const TypeDesc& type, const void* slot);

Json writeValue(const TypeDesc& type, const void* slot) {
  switch (type.kind) {
    case Kind::Int:
      return Json(*static_cast<const std::int64_t*>(slot));
    case Kind::Int64:
      return writeInt64(*static_cast<const std::int64_t*>(slot));
    case Kind::Double:
      return Json(*static_cast<const double*>(slot));
    case Kind::Bool:
      return Json(*static_cast<const bool*>(slot));
    case Kind::String:
      return writeText(*static_cast<const std::string*>(slot));
    case Kind::Object: {
      const TdObject* object = type.ops->get(slot);
      // An absent object is written as null, which readField takes as absent again.
      return object ? object->toJson() : Json(nullptr);
    }
    case Kind::List:
      return writeList(type, slot);
  }
  return Json(nullptr);
}

Json writeList(const TypeDesc& type, const void* slot) {
  Json out = Json::array();
  // Working on the underlying vector allows reserving space and appending without a type check for
  // every element.
  auto& array = out.get_ref<Json::array_t&>();
  const TypeDesc& element = *type.element;
  // Lists of scalars are read by their real vector type, since their descriptors need not have
  // slot operations. Only lists of objects and of lists reach the generic loop at the end.
  if (element.kind == Kind::Bool) {
    for (bool b : *static_cast<const std::vector<bool>*>(slot)) array.emplace_back(b);
    return out;
  }
  if (element.kind == Kind::Int || element.kind == Kind::Int64) {
    const auto& list = *static_cast<const std::vector<std::int64_t>*>(slot);
    array.reserve(list.size());
    for (std::int64_t v : list) array.push_back(element.kind == Kind::Int ? Json(v) : writeInt64(v));
    return out;
  }
  if (element.kind == Kind::Double) {
    for (double d : *static_cast<const std::vector<double>*>(slot)) array.emplace_back(d);
    return out;
  }
  if (element.kind == Kind::String) {
    for (const std::string& s : *static_cast<const std::vector<std::string>*>(slot)) array.push_back(writeText(s));
    return out;
  }
  const std::size_t n = type.ops->size(slot);
  array.reserve(n);
  for (std::size_t i = 0; i < n; ++i) array.push_back(writeValue(element, type.ops->atConst(slot, i)));
  return out;
}

// An absent value becomes null, so the key is written in either case. Reading that null back
// leaves the member absent.
Json writeNullable(const TypeDesc& type, const void* slot) {
  switch (type.kind) {
    case Kind::Int: {
      const auto& v = *static_cast<const std::optional<std::int64_t>*>(slot);
      return v ? Json(*v) : Json(nullptr);
    }
    case Kind::Int64: {
      const auto& v = *static_cast<const std::optional<std::int64_t>*>(slot);
      return v ? writeInt64(*v) : Json(nullptr);
    }
    case Kind::Double: {
      const auto& v = *static_cast<const std::optional<double>*>(slot);
      return v ? Json(*v) : Json(nullptr);
    }
    case Kind::Bool: {
      const auto& v = *static_cast<const std::optional<bool>*>(slot);
      return v ? Json(*v) : Json(nullptr);
    }
    case Kind::String: {
      const auto& v = *static_cast<const std::optional<std::string>*>(slot);
      return v ? writeText(*v) : Json(nullptr);
    }
    default:
      return Json(nullptr);
  }
}

// Equality and hashing.

bool equalValue(const TypeDesc& type, const void* a, const void* b);

bool equalList(const TypeDesc& type, const void* a, const void* b) {
  const TypeDesc& element = *type.element;
  switch (element.kind) {
    // Both integer kinds share one memory type and differ only in how JSON writes them.
    case Kind::Int:
    case Kind::Int64:
      return *static_cast<const std::vector<std::int64_t>*>(a) == *static_cast<const std::vector<std::int64_t>*>(b);
    case Kind::Double:
      // Element-wise ==, so NaN equals nothing.
      return *static_cast<const std::vector<double>*>(a) == *static_cast<const std::vector<double>*>(b);
    case Kind::Bool:
      return *static_cast<const std::vector<bool>*>(a) == *static_cast<const std::vector<bool>*>(b);
    case Kind::String:
      return *static_cast<const std::vector<std::string>*>(a) == *static_cast<const std::vector<std::string>*>(b);
    default:
      break;
  }
  const std::size_t n = type.ops->size(a);
  // The sizes must match before the loop, which uses the size of `a` to index both lists.
  if (n != type.ops->size(b)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!equalValue(element, type.ops->atConst(a, i), type.ops->atConst(b, i))) return false;
  }
  return true;
}

bool equalValue(const TypeDesc& type, const void* a, const void* b) {
  switch (type.kind) {
    case Kind::Int:
    case Kind::Int64:
      return *static_cast<const std::int64_t*>(a) == *static_cast<const std::int64_t*>(b);
    case Kind::Double:
      return *static_cast<const double*>(a) == *static_cast<const double*>(b);
    case Kind::Bool:
      return *static_cast<const bool*>(a) == *static_cast<const bool*>(b);
    case Kind::String:
      return *static_cast<const std::string*>(a) == *static_cast<const std::string*>(b);
    case Kind::Object: {
      const TdObject* x = type.ops->get(a);
      const TdObject* y = type.ops->get(b);
      // Covers two absent objects as well as a shared instance. An object holding a NaN therefore
      // equals itself through the same pointer, though not a separate copy with the same content.
      if (x == y) return true;
      if (!x || !y) return false;
      return x->equals(*y);
    }
    case Kind::List:
      return equalList(type, a, b);
  }
  return false;
}

template <class T>
bool equalOptional(const void* a, const void* b) {
  // std::optional's == compares the values, so an absent value equals only an absent one.
  return *static_cast<const std::optional<T>*>(a) == *static_cast<const std::optional<T>*>(b);
}

bool equalNullable(const TypeDesc& type, const void* a, const void* b) {
  switch (type.kind) {
    case Kind::Int:
    case Kind::Int64:
      return equalOptional<std::int64_t>(a, b);
    case Kind::Double:
      return equalOptional<double>(a, b);
    case Kind::Bool:
      return equalOptional<bool>(a, b);
    case Kind::String:
      return equalOptional<std::string>(a, b);
    default:
      return false;
  }
}

// The shifts of the running seed make the result depend on order, so [1, 2] and [2, 1] normally
// hash differently.
void combine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// 0.0 and -0.0 are equal under ==, so they have to share one hash.
std::size_t hashDouble(double d) { return d == 0.0 ? 0 : std::hash<double>{}(d); }

std::size_t hashValue(const TypeDesc& type, const void* slot);

std::size_t hashList(const TypeDesc& type, const void* slot) {
  // A fixed start gives an empty list a definite hash of its own.
  std::size_t seed = 0x51ed;
  const TypeDesc& element = *type.element;
  // The split by kind mirrors equalList. A change to how one of them compares or hashes elements
  // must be made in both, or equal lists could get different hashes.
  switch (element.kind) {
    case Kind::Int:
    case Kind::Int64:
      for (std::int64_t v : *static_cast<const std::vector<std::int64_t>*>(slot))
        combine(seed, std::hash<std::int64_t>{}(v));
      return seed;
    case Kind::Double:
      for (double d : *static_cast<const std::vector<double>*>(slot)) combine(seed, hashDouble(d));
      return seed;
    case Kind::Bool:
      // Uses 1 and 2, as hashValue does, so that false is not folded in as 0.
      for (bool b : *static_cast<const std::vector<bool>*>(slot)) combine(seed, b ? 1 : 2);
      return seed;
    case Kind::String:
      for (const std::string& s : *static_cast<const std::vector<std::string>*>(slot))
        combine(seed, std::hash<std::string>{}(s));
      return seed;
    default:
      break;
  }
  const std::size_t n = type.ops->size(slot);
  for (std::size_t i = 0; i < n; ++i) combine(seed, hashValue(element, type.ops->atConst(slot, i)));
  return seed;
}

std::size_t hashValue(const TypeDesc& type, const void* slot) {
  switch (type.kind) {
    case Kind::Int:
    case Kind::Int64:
      return std::hash<std::int64_t>{}(*static_cast<const std::int64_t*>(slot));
    case Kind::Double:
      return hashDouble(*static_cast<const double*>(slot));
    case Kind::Bool:
      return *static_cast<const bool*>(slot) ? 1 : 2;
    case Kind::String:
      return std::hash<std::string>{}(*static_cast<const std::string*>(slot));
    case Kind::Object: {
      const TdObject* object = type.ops->get(slot);
      // An absent object still contributes a fixed number, the same for each of them, because
      // equalValue treats two absent objects as equal.
      return object ? object->hashCode() : 0x0b1ec7;
    }
    case Kind::List:
      return hashList(type, slot);
  }
  return 0;
}

// Stands for an absent value and differs from the numbers used for true and false, so an absent
// boolean is told apart from both.
constexpr std::size_t kAbsentHash = 0xab5e47;

// Follows equalNullable: two absent values share one hash, and present ones hash exactly as the
// plain kind does.
std::size_t hashNullable(const TypeDesc& type, const void* slot) {
  switch (type.kind) {
    case Kind::Int:
    case Kind::Int64: {
      const auto& v = *static_cast<const std::optional<std::int64_t>*>(slot);
      return v ? std::hash<std::int64_t>{}(*v) : kAbsentHash;
    }
    case Kind::Double: {
      const auto& v = *static_cast<const std::optional<double>*>(slot);
      return v ? hashDouble(*v) : kAbsentHash;
    }
    case Kind::Bool: {
      const auto& v = *static_cast<const std::optional<bool>*>(slot);
      return v ? (*v ? 1 : 2) : kAbsentHash;
    }
    case Kind::String: {
      const auto& v = *static_cast<const std::optional<std::string>*>(slot);
      return v ? std::hash<std::string>{}(*v) : kAbsentHash;
    }
    default:
      return kAbsentHash;
  }
}

}  // namespace

std::optional<std::int64_t> parseInt64(std::string_view text) {
  std::int64_t value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // An empty view may have a null data pointer, so it is answered before the conversion.
  if (begin == end) return std::nullopt;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  // The whole text must be the number. "-5" is accepted; "+5", " 5", "5 " and
  // "9223372036854775808" are not, since from_chars skips no blanks, takes no plus sign and
  // reports overflow.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Copies valid sequences byte for byte and puts U+FFFD in place of each byte that does not start
// one. The result may be longer than the input, as one bad byte becomes three.
std::string sanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // The lead byte gives the length, and `min` is the smallest code point that needs that length.
    // A continuation byte or any other impossible lead leaves the length at 0, which marks it
    // invalid.
    if ((c & 0xE0) == 0xC0) {
      length = 2;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      min = 0x10000;
    }
    // A sequence cut off by the end of the text is rejected before its missing bytes could be
    // read.
    bool valid = length != 0 && i + length <= n;
    // The mask keeps the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3 and 0x07 for
    // 4. The bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
    std::uint32_t cp = length == 0 ? 0 : (c & (0x7F >> length));
    for (std::size_t k = 1; valid && k < length; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (s[i + k] & 0x3F);
      }
    }
    // Rejects overlong forms, values beyond Unicode and surrogates. C0 80 would decode to 0, which
    // is below the minimum of 0x80 for two bytes.
    if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      // Moves on by one byte only, so a valid character right behind the bad byte is kept: C3 28
      // becomes U+FFFD and "(".
      ++i;
    }
  }
  return out;
}

UnknownKindSink setUnknownKindSink(UnknownKindSink sink) { return unknownKinds().setSink(sink); }

TdObjectPtr decodeAs(const ClassInfo& cls, const Json& value) { return decodeEntry<NlohmannJson>(cls, value); }

TdObjectPtr decodeDomAs(const ClassInfo& cls, const simdjson::dom::element& value) {
  return decodeEntry<SimdJson>(cls, value);
}

TdObjectPtr decodeAny(const Json& value) { return decodeAnyOf<NlohmannJson>(value); }

TdObjectPtr decodeDomAny(const simdjson::dom::element& value) { return decodeAnyOf<SimdJson>(value); }

void readFixedValue(const FieldInfo& field, void* slot) {
  // With exceptions turned off, a syntax error comes back as a discarded value, which is reported
  // with the field's key.
  const Json value = Json::parse(field.fixedValue, nullptr, false);
  if (value.is_discarded()) throw DecodeError(std::string(field.key) + ": the fixed value is no JSON");
  try {
    // Applies the same rules as decoding a request, including null, which leaves most members as
    // they were constructed.
    readField<NlohmannJson>(field, slot, value, 0);
  } catch (const PathError& e) {
    throw DecodeError(std::string(field.key) + (e.path.empty() ? "" : "." + e.path) + ": " + e.problem);
  }
  // A required object the value left out (null) is the generated class's own fault.
  if (field.type->kind == Kind::Object && !field.has(kOptional) && !field.type->ops->get(slot) && !value.is_null()) {
    throw DecodeError(std::string(field.key) + ": the fixed value is no " + std::string(field.type->cls->className));
  }
}

std::shared_ptr<const TdFunction> requestFromJson(const ClassInfo& cls, const Json& value) {
  if (cls.kind != ClassKind::Request || !value.is_object()) throw DecodeError("not a request map");
  // The new instance brings its default and fixed values, so a parameter missing from the map
  // keeps them. The class comes from `cls` alone; "@type" in the map is skipped like other "@"
  // keys.
  std::shared_ptr<TdFunction> request = cls.createRequest();
  // Without a `slots` function there are no members to fill, and the map's content is not read.
  if (cls.slots) {
    try {
      fillFields<NlohmannJson>(cls, static_cast<const TdFunction*>(request.get()), value, 0);
    } catch (const PathError& e) {
      raise(cls, e);
    }
  }
  return request;
}

// `object` must point to the TdObject or TdFunction part of an instance of `cls`, as `slots`
// expects. Keys come out in field order, which fillFields reads without searching.
Json write(const ClassInfo& cls, const void* object) {
  std::array<const void*, kMaxFields> slots{};
  if (cls.slots) cls.slots(object, slots.data());
  Json out = Json::object();
  // Appending to the base vector avoids the ordered map's own insertion, which looks through all
  // earlier keys for a duplicate. Field keys must therefore be unique within a class.
  auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(out.get_ref<Json::object_t&>());
  members.reserve(cls.fields.size() + 1);
  // Advances for members only, because `slots` has no entry for a kAlwaysNull parameter. With a, b
  // (always null), c, the member c is read from slots[1].
  std::size_t member = 0;
  for (const FieldInfo& field : cls.fields) {
    // Tested first, since such a field has no type descriptor to follow.
    if (field.has(kAlwaysNull)) {
      members.emplace_back(field.key, nullptr);
    } else if (field.has(kNullable)) {
      members.emplace_back(field.key, writeNullable(*field.type, slots[member++]));
    } else {
      members.emplace_back(field.key, writeValue(*field.type, slots[member++]));
    }
  }
  members.emplace_back("@type", std::string(cls.typeName));
  return out;
}

// Both pointers must refer to instances of `cls`; the classes themselves are not compared here.
// The same address is equal at once, even if the object holds a NaN.
bool equal(const ClassInfo& cls, const void* a, const void* b) {
  if (a == b) return true;
  std::array<const void*, kMaxFields> x{};
  std::array<const void*, kMaxFields> y{};
  if (cls.slots) {
    cls.slots(a, x.data());
    cls.slots(b, y.data());
  }
  std::size_t member = 0;
  for (const FieldInfo& field : cls.fields) {
    if (!field.isMember()) continue;  // always null
    // Taken before the comparison so that both arrays advance together, whichever branch is used.
    const std::size_t i = member++;
    const bool same =
        field.has(kNullable) ? equalNullable(*field.type, x[i], y[i]) : equalValue(*field.type, x[i], y[i]);
    if (!same) return false;
  }
  return true;
}

std::size_t hash(const ClassInfo& cls, const void* object) {
  std::array<const void*, kMaxFields> slots{};
  if (cls.slots) cls.slots(object, slots.data());
  // Starting from the type name separates classes that have the same field values. std::hash
  // promises equal results only within one run of the program, so the number must not be stored.
  std::size_t seed = std::hash<std::string_view>{}(cls.typeName);
  std::size_t member = 0;
  for (const FieldInfo& field : cls.fields) {
    if (field.has(kAlwaysNull)) {
      // The same for every instance of the class, so it cannot make two equal requests hash
      // differently.
      combine(seed, kAbsentHash);
    } else if (field.has(kNullable)) {
      combine(seed, hashNullable(*field.type, slots[member++]));
    } else {
      combine(seed, hashValue(*field.type, slots[member++]));
    }
  }
  return seed;
}

}  // namespace td_api::rt
