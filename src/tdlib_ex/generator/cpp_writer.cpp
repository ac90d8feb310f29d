#include "tdlib_ex/generator/cpp_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <vector>

namespace norvel::tdgen {
namespace {

const char* kBanner = "// Generated from schema/*.tl by norvel_td_generator. Do not edit.\n";

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

std::string scalarCpp(Scalar s) {
  switch (s) {
    case Scalar::Int32:
    case Scalar::Int53:
    case Scalar::Int64:
      return "std::int64_t";
    case Scalar::Double:
      return "double";
    case Scalar::Bool:
      return "bool";
    case Scalar::String:
    case Scalar::Bytes:
      return "std::string";
    case Scalar::Class:
      return "";
  }
  return "";
}

// The C++ type of a value of `type` with `depth` list levels left.
std::string cppType(const TypeRef& type, int depth) {
  if (depth > 0) return "std::vector<" + cppType(type, depth - 1) + ">";
  if (type.scalar == Scalar::Class) return "std::shared_ptr<const " + type.className + ">";
  return scalarCpp(type.scalar);
}

std::string memberType(const Field& f) {
  std::string t = cppType(f.type, f.type.listDepth);
  return f.nullable ? "std::optional<" + t + ">" : t;
}

bool passByValueCheap(const Field& f) {
  return !f.nullable && f.type.listDepth == 0 && f.type.scalar != Scalar::Class && f.type.scalar != Scalar::String &&
         f.type.scalar != Scalar::Bytes;
}

// A C++ literal of `s`; octal escapes, so no following character can extend one.
std::string cppLiteral(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// A fixed parameter whose value is an object or a non-empty list starts from a value the
// runtime reads once from the schema's JSON text; a scalar starts from a C++ literal.
bool hasDefaultFunction(const Field& f) {
  if (!f.fixed) return false;
  const auto value = nlohmann::json::parse(f.fixedValue, nullptr, false);
  if (value.is_null()) return false;
  if (f.type.listDepth > 0) return !value.is_array() || !value.empty();
  return f.type.scalar == Scalar::Class;
}

std::string defaultFunction(const Field& f) { return f.name + "Default"; }

// The initializer of a fixed parameter's member ("" for the type's own empty value).
std::string fixedInitializer(const Field& f) {
  if (!f.fixed) return "";
  if (hasDefaultFunction(f)) return defaultFunction(f) + "()";
  const auto value = nlohmann::json::parse(f.fixedValue, nullptr, false);
  if (value.is_null() || f.type.listDepth > 0 || f.type.scalar == Scalar::Class) return "";
  switch (f.type.scalar) {
    case Scalar::Bool:
      return value.is_boolean() ? (value.get<bool>() ? "true" : "false") : "";
    case Scalar::Int32:
    case Scalar::Int53:
      return value.is_number_integer() ? std::to_string(value.get<std::int64_t>()) : "";
    case Scalar::Int64:
      if (value.is_string()) return "std::int64_t{" + value.get<std::string>() + "}";
      return value.is_number_integer() ? "std::int64_t{" + std::to_string(value.get<std::int64_t>()) + "}" : "";
    case Scalar::Double:
      return value.is_number() ? "double(" + value.dump() + ")" : "";
    case Scalar::String:
    case Scalar::Bytes:
      return value.is_string() ? "std::string(" + cppLiteral(value.get<std::string>()) + ")" : "";
    case Scalar::Class:
      return "";
  }
  return "";
}

// The constructor's parameters: the ordinary members in field order, then the fixed ones,
// which may be left out when there is any ordinary one.
struct ConstructorParams {
  std::vector<const Field*> params;
  std::size_t required = 0;
  bool defaults = false;
};

ConstructorParams constructorParams(const std::vector<const Field*>& members) {
  ConstructorParams c;
  for (const Field* f : members) {
    if (!f->fixed) c.params.push_back(f);
  }
  c.required = c.params.size();
  for (const Field* f : members) {
    if (f->fixed) c.params.push_back(f);
  }
  c.defaults = c.required > 0;
  return c;
}

std::string scalarDesc(Scalar s) {
  switch (s) {
    case Scalar::Int32:
    case Scalar::Int53:
      return "rt::kIntType";
    case Scalar::Int64:
      return "rt::kInt64Type";
    case Scalar::Double:
      return "rt::kDoubleType";
    case Scalar::Bool:
      return "rt::kBoolType";
    case Scalar::String:
    case Scalar::Bytes:
      return "rt::kStringType";
    case Scalar::Class:
      return "";
  }
  return "";
}

std::string infoName(const std::string& className) { return className + "_info"; }

// The type descriptors one chunk needs, each emitted once before its first use.
class TypeDescs {
 public:
  explicit TypeDescs(std::ostringstream& out) : out_(out) {}

  // An expression naming the descriptor of `type` at `depth` list levels.
  std::string ref(const TypeRef& type, int depth) {
    if (depth == 0 && type.scalar != Scalar::Class) return "&" + scalarDesc(type.scalar);
    // Integer lists share a C++ type but not their JSON form: int64 elements travel as text.
    const std::string key = cppType(type, depth) + (type.scalar == Scalar::Int64 ? "/int64" : "");
    auto it = names_.find(key);
    if (it != names_.end()) return "&" + it->second;
    std::string line;
    if (depth == 0) {
      line = "{rt::Kind::Object, nullptr, &" + infoName(type.className) + ", &rt::ObjectSlot<" + type.className +
             ">::ops}";
    } else {
      const std::string element = ref(type, depth - 1);
      const bool boolElements = depth == 1 && type.scalar == Scalar::Bool;
      const std::string ops = boolElements ? "nullptr" : "&rt::ListSlot<" + cppType(type, depth - 1) + ">::ops";
      line = "{rt::Kind::List, " + element + ", nullptr, " + ops + "}";
    }
    const std::string name = "type" + std::to_string(names_.size());
    out_ << "constexpr rt::TypeDesc " << name << line << ";\n";
    names_[key] = name;
    return "&" + name;
  }

 private:
  std::ostringstream& out_;
  std::map<std::string, std::string> names_;
};

std::string kindName(const Definition& d) {
  switch (d.kind) {
    case DefKind::Abstract:
      return "rt::ClassKind::Abstract";
    case DefKind::Request:
      return "rt::ClassKind::Request";
    case DefKind::Object:
      return d.fields.empty() ? "rt::ClassKind::WithoutFields" : "rt::ClassKind::WithFields";
  }
  return "";
}

void writeDeclaration(std::ostringstream& h, const Definition& d) {
  const std::string& c = d.className;
  if (d.kind == DefKind::Abstract) {
    h << "\nclass " << c << " : public TdObject {\n public:\n";
    h << "  using Ptr = std::shared_ptr<const " << c << ">;\n";
    h << "  static constexpr std::string_view kTypeName = " << quote(d.typeName) << ";\n";
    h << "  // The kind named by \"@type\", or nullptr for no map and for a name that is none of its kinds.\n";
    h << "  static Ptr fromJson(const Json& json);\n";
    h << "  static Ptr fromDom(const simdjson::dom::element& json);\n";
    h << "  static const rt::ClassInfo& staticClassInfo();\n";
    h << "  // Whether `id` is the number of one of its kinds.\n  static bool isKind(std::int32_t id);\n";
    h << "\n protected:\n  " << c << "() = default;\n};\n";
    return;
  }
  const bool request = d.kind == DefKind::Request;
  const std::string base = request ? "TdFunction" : (d.base.empty() ? "TdObject" : d.base);
  h << "\nclass " << c << " final : public " << base << " {\n public:\n";
  h << "  using Ptr = std::shared_ptr<const " << c << ">;\n";
  if (request) h << "  using ReturnType = td_api::" << d.result << ";\n";
  h << "  static constexpr std::string_view kTypeName = " << quote(d.typeName) << ";\n";
  h << "  static constexpr std::int32_t ID = " << d.id << ";\n\n";
  h << "  " << c << "() = default;\n";
  std::vector<const Field*> members;
  for (const Field& f : d.fields) {
    if (f.isMember()) members.push_back(&f);
  }
  if (!members.empty()) {
    const ConstructorParams ctor = constructorParams(members);
    const bool single = ctor.params.size() == 1 || (ctor.defaults && ctor.required == 1);
    h << "  " << (single ? "explicit " : "") << c << "(";
    for (std::size_t i = 0; i < ctor.params.size(); ++i) {
      const Field& f = *ctor.params[i];
      h << (i ? ", " : "") << memberType(f) << " " << f.name;
      if (f.fixed && ctor.defaults) {
        const std::string init = fixedInitializer(f);
        h << " = " << (init.empty() ? memberType(f) + "()" : init);
      }
    }
    h << ");\n";
  }
  for (const Field* f : members) {
    if (hasDefaultFunction(*f)) {
      h << "  static const " << memberType(*f) << "& " << defaultFunction(*f) << "();\n";
    }
  }
  if (!request) {
    h << "  static Ptr fromJson(const Json& json);\n";
    h << "  static Ptr fromDom(const simdjson::dom::element& json);\n";
    if (d.fields.empty() && d.typeName != "ok")
      h << "  // The one shared value of this class.\n  static Ptr instance();\n";
  }
  h << "  static const rt::ClassInfo& staticClassInfo();\n";
  h << "  const rt::ClassInfo& classInfo() const override;\n";
  h << "  std::int32_t getId() const override { return ID; }\n";
  if (!members.empty()) h << "\n";
  for (const Field* f : members) {
    const std::string init = fixedInitializer(*f);
    h << "  " << memberType(*f) << " " << f->name;
    if (!init.empty()) {
      h << " = " << init;
    } else if (passByValueCheap(*f)) {
      h << "{}";
    }
    h << ";\n";
  }
  h << "};\n";
}

void writeBody(std::ostringstream& out, TypeDescs& types, const Definition& d) {
  const std::string& c = d.className;
  const bool request = d.kind == DefKind::Request;
  const std::string baseRoot = request ? "TdFunction" : "TdObject";
  out << "\n// " << d.typeName << "\n";
  std::vector<const Field*> members;
  for (const Field& f : d.fields) {
    if (f.isMember()) members.push_back(&f);
  }
  // Descriptors of the field types first, then the class's own tables.
  std::vector<std::string> typeRefs;
  for (const Field& f : d.fields) typeRefs.push_back(f.alwaysNull ? "nullptr" : types.ref(f.type, f.type.listDepth));
  out << "namespace {\n";
  if (!members.empty()) {
    out << "void " << c << "_slots(const void* object, const void** slots) {\n";
    out << "  const auto& x = static_cast<const " << c << "&>(*static_cast<const " << baseRoot << "*>(object));\n";
    for (std::size_t i = 0; i < members.size(); ++i) out << "  slots[" << i << "] = &x." << members[i]->name << ";\n";
    out << "}\n";
  }
  if (!d.fields.empty()) {
    // constinit: without it the compiler builds these tables in code that runs when `app` loads
    // (a few hundred kilobytes written at every start); with it they are data in the file.
    out << "constinit const rt::FieldInfo " << c << "_fields[] = {\n";
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
      const Field& f = d.fields[i];
      std::string flags;
      auto add = [&](const char* flag) { flags += (flags.empty() ? "" : " | ") + std::string(flag); };
      if (f.optional) add("rt::kOptional");
      if (f.nullable) add("rt::kNullable");
      if (f.fixed) add("rt::kFixed");
      if (f.alwaysNull) add("rt::kAlwaysNull");
      if (flags.empty()) flags = "0";
      out << "    {" << quote(f.key) << ", " << quote(f.name) << ", " << quote(f.alwaysNull ? "null" : f.type.text)
          << ", " << typeRefs[i] << ", " << flags << ", " << quote(f.fixedValue) << "},\n";
    }
    out << "};\n";
    std::vector<std::size_t> order(d.fields.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return d.fields[a].key < d.fields[b].key; });
    out << "const std::uint16_t " << c << "_keys[] = {";
    for (std::size_t i = 0; i < order.size(); ++i) out << (i ? ", " : "") << order[i];
    out << "};\n";
  }
  std::string create = "nullptr";
  std::string instance = "nullptr";
  std::string createRequest = "nullptr";
  if (d.kind == DefKind::Object && !d.fields.empty()) {
    out << "std::shared_ptr<TdObject> " << c << "_create() { return std::make_shared<" << c << ">(); }\n";
    create = "&" + c + "_create";
  } else if (d.kind == DefKind::Object) {
    out << "TdObjectPtr " << c << "_instance() { return "
        << (d.typeName == "ok" ? "std::make_shared<const " + c + ">()" : c + "::instance()") << "; }\n";
    instance = "&" + c + "_instance";
  } else if (d.kind == DefKind::Request) {
    out << "std::shared_ptr<TdFunction> " << c << "_create() { return std::make_shared<" << c << ">(); }\n";
    createRequest = "&" + c + "_create";
  }
  out << "}  // namespace\n";
  out << "constinit const rt::ClassInfo " << infoName(c) << "{" << quote(d.typeName) << ", " << quote(c) << ", "
      << quote(d.area) << ", " << quote(d.file) << ", " << kindName(d) << ", "
      << (d.base.empty() ? "nullptr" : "&" + infoName(d.base)) << ", "
      << (d.result.empty() ? "nullptr" : "&" + infoName(d.result)) << ", " << (d.fields.empty() ? "{}" : c + "_fields")
      << ", " << (d.fields.empty() ? "{}" : c + "_keys") << ", " << (members.empty() ? "nullptr" : "&" + c + "_slots")
      << ", " << create << ", " << instance << ", " << createRequest << "};\n";

  out << "const rt::ClassInfo& " << c << "::staticClassInfo() { return " << infoName(c) << "; }\n";
  if (d.kind == DefKind::Abstract || d.kind == DefKind::Object) {
    out << c << "::Ptr " << c << "::fromJson(const Json& json) { return std::static_pointer_cast<const " << c
        << ">(rt::decodeAs(" << infoName(c) << ", json)); }\n";
    out << c << "::Ptr " << c
        << "::fromDom(const simdjson::dom::element& json) { return std::static_pointer_cast<const " << c
        << ">(rt::decodeDomAs(" << infoName(c) << ", json)); }\n";
  }
  if (d.kind == DefKind::Abstract) return;
  out << "const rt::ClassInfo& " << c << "::classInfo() const { return " << infoName(c) << "; }\n";
  if (d.kind == DefKind::Object && d.fields.empty() && d.typeName != "ok") {
    out << c << "::Ptr " << c << "::instance() {\n  static const Ptr shared = std::make_shared<const " << c
        << ">();\n  return shared;\n}\n";
  }
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    const Field& f = d.fields[i];
    if (!hasDefaultFunction(f)) continue;
    const std::string t = memberType(f);
    out << "const " << t << "& " << c << "::" << defaultFunction(f) << "() {\n  static const " << t
        << " value = [] {\n    " << t << " v;\n    rt::readFixedValue(" << c << "_fields[" << i
        << "], &v);\n    return v;\n  }();\n  return value;\n}\n";
  }
  if (!members.empty()) {
    const ConstructorParams ctor = constructorParams(members);
    out << c << "::" << c << "(";
    for (std::size_t i = 0; i < ctor.params.size(); ++i) {
      out << (i ? ", " : "") << memberType(*ctor.params[i]) << " " << ctor.params[i]->name;
    }
    out << ")\n    : ";
    for (std::size_t i = 0; i < members.size(); ++i) {
      const Field& f = *members[i];
      out << (i ? ", " : "") << f.name << "(" << (passByValueCheap(f) ? f.name : "std::move(" + f.name + ")") << ")";
    }
    out << " {}\n";
  }
}

}  // namespace

std::map<std::string, std::string> writeCpp(const Schema& schema) {
  std::map<std::string, std::string> files;

  // Forward declarations.
  std::ostringstream fwd;
  fwd << kBanner << "#pragma once\n\n#include <memory>\n\nnamespace td_api {\n\n";
  for (const Definition& d : schema.definitions) fwd << "class " << d.className << ";\n";
  fwd << "\n}  // namespace td_api\n";
  files["tdlib_ex/td_api_fwd.h"] = fwd.str();

  // Declarations: abstract bases before their kinds, requests last.
  std::ostringstream h;
  h << kBanner
    << "#pragma once\n\n#include \"tdlib_ex/td_api_fwd.h\"\n#include \"tdlib_ex/td_object.h\"\n\n"
       "#include <cstdint>\n#include <memory>\n#include <optional>\n#include <string>\n#include <string_view>\n"
       "#include <vector>\n\nnamespace simdjson::dom {\nclass element;\n}\n\n"
       "// Every class of schema/*.tl: immutable values, held as shared pointers to const. The class\n"
       "// contracts are those of TdObject and TdFunction.\nnamespace td_api {\n";
  for (DefKind pass : {DefKind::Abstract, DefKind::Object, DefKind::Request}) {
    for (const Definition& d : schema.definitions) {
      if (d.kind == pass) writeDeclaration(h, d);
    }
  }
  h << "\n}  // namespace td_api\n";
  files["tdlib_ex/td_api.h"] = h.str();

  // The descriptors' names, for the chunks and the dispatch.
  std::ostringstream info;
  info << kBanner << "#pragma once\n\n#include \"tdlib_ex/runtime/class_info.h\"\n\nnamespace td_api {\n\n";
  for (const Definition& d : schema.definitions)
    info << "extern const rt::ClassInfo " << infoName(d.className) << ";\n";
  info << "\n}  // namespace td_api\n";
  files["tdlib_ex/generated/td_api_info.h"] = info.str();

  // The kinds of each abstract base, ordered by type name.
  std::map<std::string, std::vector<const Definition*>> kindsOf;
  for (const Definition& d : schema.definitions) {
    if (d.kind == DefKind::Object && !d.base.empty()) kindsOf[d.base].push_back(&d);
  }

  // The visitor over each abstract base: a switch on the number, so only files that call it
  // pay for its cases.
  std::ostringstream downcast;
  downcast << kBanner
           << "#pragma once\n\n#include \"tdlib_ex/td_api.h\"\n\n"
              "// downcast_call(object, f) calls f with `object` as its concrete class and returns true;\n"
              "// for a number that is none of the base's kinds it calls nothing and returns false. f must\n"
              "// accept every kind (an overloaded{...} with a generic handler for the rest).\n"
              "namespace td_api {\n";
  for (const Definition& d : schema.definitions) {
    if (d.kind != DefKind::Abstract) continue;
    downcast << "\ntemplate <class F>\nbool downcast_call(const " << d.className << "& object, F&& f) {\n";
    const auto& kinds = kindsOf[d.className];
    if (kinds.empty()) {
      downcast << "  (void)object;\n  (void)f;\n  return false;\n}\n";
      continue;
    }
    downcast << "  switch (object.getId()) {\n";
    for (const Definition* k : kinds) {
      downcast << "    case " << k->className << "::ID: f(static_cast<const " << k->className
               << "&>(object)); return true;\n";
    }
    downcast << "    default: return false;\n  }\n}\n";
  }
  downcast << "\n}  // namespace td_api\n";
  files["tdlib_ex/td_api_downcast.h"] = downcast.str();

  // The tables over all type names.
  std::ostringstream dispatch;
  dispatch << kBanner
           << "#include \"tdlib_ex/generated/td_api_info.h\"\n#include \"tdlib_ex/td_api.h\"\n\n"
              "#include <algorithm>\n#include <array>\n\n";
  dispatch << "namespace td_api {\n";
  for (const Definition& d : schema.definitions) {
    if (d.kind != DefKind::Abstract) continue;
    dispatch << "\nbool " << d.className << "::isKind(std::int32_t id) {\n";
    const auto& kinds = kindsOf[d.className];
    if (kinds.empty()) {
      dispatch << "  (void)id;\n  return false;\n}\n";
      continue;
    }
    dispatch << "  switch (id) {\n";
    for (const Definition* k : kinds) dispatch << "    case " << k->className << "::ID:\n";
    dispatch << "      return true;\n    default:\n      return false;\n  }\n}\n";
  }
  dispatch << "\n}  // namespace td_api\n\nnamespace td_api::rt {\nnamespace {\n\n";
  std::size_t objectCount = 0;
  for (const Definition& d : schema.definitions) objectCount += d.kind != DefKind::Request;
  dispatch << "// Ordered by type name.\nconst std::array<const ClassInfo*, " << objectCount << "> kObjects = {\n";
  for (const Definition& d : schema.definitions) {
    if (d.kind != DefKind::Request) dispatch << "    &" << infoName(d.className) << ",\n";
  }
  dispatch << "};\nconst std::array<const ClassInfo*, " << schema.definitions.size() << "> kAll = {\n";
  for (const Definition& d : schema.definitions) dispatch << "    &" << infoName(d.className) << ",\n";
  dispatch << "};\nconst std::array<std::string_view, " << schema.files.size() << "> kFiles = {\n";
  for (const std::string& f : schema.files) dispatch << "    " << quote(f) << ",\n";
  dispatch
      << "};\n\n}  // namespace\n\n"
         "std::span<const ClassInfo* const> allClasses() { return kAll; }\n"
         "std::span<const std::string_view> schemaFiles() { return kFiles; }\n\n"
         "const ClassInfo* findObjectClass(std::string_view typeName) {\n"
         "  auto it = std::lower_bound(kObjects.begin(), kObjects.end(), typeName,\n"
         "                             [](const ClassInfo* c, std::string_view name) { return c->typeName < name; });\n"
         "  return it != kObjects.end() && (*it)->typeName == typeName ? *it : nullptr;\n}\n\n"
         "}  // namespace td_api::rt\n";
  files["tdlib_ex/generated/td_api_dispatch.cpp"] = dispatch.str();

  // Class bodies, spread by weight so the chunks take about as long to compile.
  std::vector<std::vector<const Definition*>> chunks(kChunkCount);
  std::vector<std::size_t> load(kChunkCount, 0);
  for (const Definition& d : schema.definitions) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < load.size(); ++i) {
      if (load[i] < load[best]) best = i;
    }
    chunks[best].push_back(&d);
    load[best] += 4 + d.fields.size();
  }
  for (int i = 0; i < kChunkCount; ++i) {
    std::ostringstream out;
    out << kBanner
        << "#include \"tdlib_ex/td_api.h\"\n#include \"tdlib_ex/generated/td_api_info.h\"\n"
           "#include \"tdlib_ex/runtime/object_runtime.h\"\n\n#include <utility>\n\nnamespace td_api {\n";
    std::ostringstream body;
    TypeDescs types(body);
    for (const Definition* d : chunks[i]) writeBody(body, types, *d);
    out << "namespace {\n}  // namespace\n" << body.str() << "\n}  // namespace td_api\n";
    files["tdlib_ex/generated/td_api_chunk_" + std::to_string(i) + ".cpp"] = out.str();
  }
  return files;
}

}  // namespace norvel::tdgen
