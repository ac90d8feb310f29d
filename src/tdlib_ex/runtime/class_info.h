#pragma once

#include "tdlib_ex/td_object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Descriptors of the generated classes. The generator emits one constant ClassInfo per
// class of schema/ (objects and requests alike) with one FieldInfo per field; the runtime
// reads, writes, compares and hashes every object from them. All descriptors are constant
// data, initialised before main and never changed, so any thread may read them.
namespace td_api::rt {

// What a field holds in memory:
//   Int, Int64 -> std::int64_t        Double -> double       Bool -> bool
//   String     -> std::string (bytes too: the base64 text as TDLib sends it)
//   Object     -> std::shared_ptr<const X>
//   List       -> std::vector<element>
// A nullable scalar field wraps its type in std::optional; a nullable int64 is absent, not 0,
// when its text does not parse.
enum class Kind : std::uint8_t { Int, Int64, Double, Bool, String, Object, List };

enum class ClassKind : std::uint8_t { Abstract, WithFields, WithoutFields, Request };

// Type-erased access to a slot whose C++ type only the generated code names.
struct SlotOps {
  // Object slots (std::shared_ptr<const X>).
  void (*assign)(void* slot, TdObjectPtr value);
  const TdObject* (*get)(const void* slot);
  // List slots (std::vector<E>).
  void (*resize)(void* slot, std::size_t size);
  std::size_t (*size)(const void* slot);
  void* (*at)(void* slot, std::size_t index);
  const void* (*atConst)(const void* slot, std::size_t index);
};

struct TypeDesc {
  Kind kind;
  const TypeDesc* element;  // List: the element's type
  const ClassInfo* cls;     // Object: the field's class or abstract base
  const SlotOps* ops;       // Object and List; scalar lists use the runtime's own
};

enum FieldFlag : std::uint8_t {
  kOptional = 1,    // an object that may be absent
  kNullable = 2,    // a scalar that may be absent (std::optional)
  kFixed = 4,       // a request parameter whose member starts as `fixedValue`
  kAlwaysNull = 8,  // a request parameter always sent as null; no member
};

struct FieldInfo {
  std::string_view key;         // JSON key, snake_case
  std::string_view name;        // member name, lowerCamelCase
  std::string_view schemaKind;  // the kind as written in schema/ ("vector<int53>", "Message")
  const TypeDesc* type;         // nullptr for kAlwaysNull
  std::uint8_t flags;
  std::string_view fixedValue;  // kFixed: the JSON text of the member's first value

  bool has(FieldFlag flag) const { return (flags & flag) != 0; }
  // Whether the field is a data member of the class.
  bool isMember() const { return (flags & kAlwaysNull) == 0; }
};

struct ClassInfo {
  std::string_view typeName;    // TDLib type name ("message", "messageSender", "getMe")
  std::string_view className;   // C++ class name ("Message", "TdError")
  std::string_view area;        // the schema file's area: "01", "03", ..., "borrowed"
  std::string_view schemaFile;  // the schema file's name
  ClassKind kind;
  const ClassInfo* base;    // abstract base, or nullptr for TdObject / TdFunction
  const ClassInfo* result;  // requests: the answer's class; nullptr elsewhere
  std::span<const FieldInfo> fields;
  // Indices into `fields`, ordered by key, for reading a map in any key order.
  std::span<const std::uint16_t> keyOrder;
  // The addresses of the member fields of `object` (in `fields` order, members only).
  void (*slots)(const void* object, const void** out);
  // WithFields: a new default-constructed instance. WithoutFields: the shared instance (a
  // new one for "ok"). Abstract and Request: nullptr.
  std::shared_ptr<TdObject> (*create)();
  TdObjectPtr (*instance)();
  // Request: a new default-constructed instance (for tests that build sample requests).
  std::shared_ptr<TdFunction> (*createRequest)();

  bool isObject() const { return kind != ClassKind::Request; }
  std::size_t memberCount() const;
};

// Every class of the schema, ordered by TDLib type name (generated).
std::span<const ClassInfo* const> allClasses();
// The names of the schema files the classes were generated from (generated).
std::span<const std::string_view> schemaFiles();
// The object class or abstract base of that TDLib type name, or nullptr (generated).
const ClassInfo* findObjectClass(std::string_view typeName);

// Slot operations for the generated code; instantiated once per C++ type.
template <class X>
struct ObjectSlot {
  using Ptr = std::shared_ptr<const X>;
  static void assign(void* slot, TdObjectPtr value) {
    *static_cast<Ptr*>(slot) = std::static_pointer_cast<const X>(std::move(value));
  }
  static const TdObject* get(const void* slot) { return static_cast<const Ptr*>(slot)->get(); }
  static constexpr SlotOps ops{&assign, &get, nullptr, nullptr, nullptr, nullptr};
};

template <class E>
struct ListSlot {
  using List = std::vector<E>;
  static void resize(void* slot, std::size_t n) { static_cast<List*>(slot)->resize(n); }
  static std::size_t size(const void* slot) { return static_cast<const List*>(slot)->size(); }
  static void* at(void* slot, std::size_t i) { return &(*static_cast<List*>(slot))[i]; }
  static const void* atConst(const void* slot, std::size_t i) { return &(*static_cast<const List*>(slot))[i]; }
  static constexpr SlotOps ops{nullptr, nullptr, &resize, &size, &at, &atConst};
};

// The runtime's scalar types, for the generated descriptors.
extern const TypeDesc kIntType;
extern const TypeDesc kInt64Type;
extern const TypeDesc kDoubleType;
extern const TypeDesc kBoolType;
extern const TypeDesc kStringType;

}  // namespace td_api::rt
