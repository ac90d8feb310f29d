#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The in-memory form of schema/*.tl that the parser builds and the writers read. Nothing in
// here knows about any output.
namespace norvel::tdgen {

enum class Scalar { Int32, Int53, Int64, Double, Bool, String, Bytes, Class };

// A field's kind: a scalar or a class, inside `listDepth` levels of vector<...>.
struct TypeRef {
  Scalar scalar = Scalar::Int32;
  std::string className;  // Scalar::Class: the C++ class name it resolved to
  int listDepth = 0;
  std::string text;  // as written in the schema ("vector<int53>")
};

struct Field {
  std::string key;   // JSON key, snake_case
  std::string name;  // C++ member name, lowerCamelCase
  TypeRef type;
  bool optional = false;    // object?: may be absent
  bool nullable = false;    // scalar?: may be absent
  bool fixed = false;       // key:kind=VALUE (requests): a member that starts as VALUE
  std::string fixedValue;   // the JSON text of that value
  bool alwaysNull = false;  // key:null (requests): always null, no member
  int line = 0;

  bool isMember() const { return !alwaysNull; }
};

enum class DefKind { Abstract, Object, Request };

struct Definition {
  DefKind kind = DefKind::Object;
  std::string typeName;   // TDLib type name ("message", "messageSender", "getMe")
  std::string className;  // C++ class name ("Message", "TdError")
  std::string base;       // abstract base class name, or empty for Object/TdFunction
  std::string result;     // requests: the answer's class name
  std::vector<Field> fields;
  std::string file;  // schema file name ("objects_01.tl")
  std::string area;  // "01", "borrowed"
  int line = 0;
  // Objects and requests: the class's number, unique in the schema and the same on every run
  // (the CRC-32 of the type name); the program tells kinds apart by it instead of by name.
  std::int32_t id = 0;

  bool hasMembers() const {
    for (const Field& f : fields) {
      if (f.isMember()) return true;
    }
    return false;
  }
};

struct Schema {
  std::vector<Definition> definitions;  // ordered by TDLib type name
  std::vector<std::string> files;       // schema file names, sorted
};

}  // namespace norvel::tdgen
