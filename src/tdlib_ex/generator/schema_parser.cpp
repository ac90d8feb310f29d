/*
 * Turns schema text into checked definitions that are ready for the writers. parseSchema works in
 * three passes: it reads the sources into raw definitions, indexes these by type and class name,
 * and then resolves bases, results and field kinds against that index, so a definition may refer
 * to one that comes later or in another source. Errors are collected instead of ending the run at
 * the first, and a definition with an error is left out of the result. memberName, classNameOf and
 * typeId derive C++ names and numbers from the schema name alone, so they don't depend on the
 * order of the input.
 */
#include "tdlib_ex/generator/schema_parser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace norvel::tdgen {
namespace {

// Counts the always-null parameters too, as the check runs on the raw fields; exactly 128 still
// passes.
constexpr std::size_t kMaxFields = 128;  // the runtime's limit

// memberName appends an underscore to a name found here, so a new member common to the generated
// classes has to be added to the second group.
const std::set<std::string> kReserved = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char",
    "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit",
    "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
    "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires", "return", "short", "signed",
    "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw",
    "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq",
    // members every generated class has
    "Ptr", "ReturnType", "kTypeName", "fromJson", "toJson", "equals", "hashCode", "getConstructor", "classInfo",
    "staticClassInfo", "instance", "ID", "getId", "isKind"};

struct RawField {
  std::string key;
  std::string kind;  // as written, without '?' and '=VALUE'
  // Becomes `optional` or `nullable` only once the kind is resolved, since that depends on whether
  // it names a class or a scalar.
  bool question = false;
  bool fixed = false;
  std::string fixedValue;
  bool alwaysNull = false;
};

// A definition as read, with base, result and field kinds still in the schema's spelling, because
// the classes they name may not have been read yet.
struct RawDefinition {
  Definition def;
  std::vector<RawField> fields;
  std::string where;  // "file:line"
};

// Cuts the extension and a known prefix: "objects_01.tl" gives "01", while "borrowed.tl" matches
// no prefix and gives "borrowed".
std::string areaOf(const std::string& file) {
  std::string stem = file.substr(0, file.rfind('.'));
  for (const char* prefix : {"objects_", "functions_"}) {
    const std::string p(prefix);
    if (stem.rfind(p, 0) == 0) return stem.substr(p.size());
  }
  return stem;
}

std::string fileNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops a comment that starts outside a quoted text.
std::string stripComment(const std::string& line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A quote after a backslash doesn't end the quoted text, so a `#` within a fixed string value
    // is kept.
    if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

// Splits at runs of whitespace, so a blank line gives no words. Quotes have no meaning here: a
// field, including its fixed value, must be written without spaces.
std::vector<std::string> splitWords(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// The casts to unsigned char matter: the character functions are undefined for negative values,
// which a plain char can hold for non-ASCII bytes.
bool isIdentifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

// Drops underscores and capitalises the letter after them, except at the start: "chat_id" gives
// "chatId", "_id" gives "id" and "delete" gives "delete_". Two different keys can therefore end in
// one name, which parseSchema reports.
std::string memberName(const std::string& key) {
  std::string out;
  bool upper = false;
  for (char c : key) {
    if (c == '_') {
      upper = !out.empty();
      continue;
    }
    out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
    upper = false;
  }
  if (kReserved.count(out)) out.push_back('_');
  return out;
}

// Depends on the exact bytes of the type name, so renaming a type changes its number. The upper
// half of the unsigned range turns negative: "123456789" has the CRC 0xCBF43926, which is returned
// as -873187034.
std::int32_t typeId(const std::string& typeName) {
  // CRC-32 (IEEE 802.3, reflected), as zlib computes it.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : typeName) {
    crc ^= c;
    // The subtraction makes a mask from the lowest bit: all ones if it is set, so the polynomial
    // is applied, and zero if it is not.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return static_cast<std::int32_t>(crc ^ 0xFFFFFFFFu);
}

// Capitalises the first letter, so "getMe" gives "GetMe". "error" is the one exception, and
// resolveClass has to know about it as well.
std::string classNameOf(const std::string& typeName) {
  if (typeName == "error") return "TdError";
  std::string out = typeName;
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

// Both outputs are appended to, so the caller passes them in empty; an error already in the list
// would make the result false. After a false return the schema may be partly filled and is not to
// be used.
bool parseSchema(const std::vector<SchemaSource>& sources, Schema& schema, std::vector<std::string>& errors) {
  std::vector<RawDefinition> raws;
  for (const SchemaSource& source : sources) {
    const std::string file = fileNameOf(source.path);
    schema.files.push_back(file);
    std::istringstream in(source.text);
    std::string physical;
    int lineNo = 0;
    std::string logical;
    int logicalStart = 0;
    while (std::getline(in, physical)) {
      ++lineNo;
      // The sources are read in binary, so a file with CRLF line ends still carries the carriage
      // return here.
      if (!physical.empty() && physical.back() == '\r') physical.pop_back();
      std::string text = stripComment(physical);
      while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
      // Errors name the line on which a definition starts, even if it continues over several
      // lines.
      if (logical.empty()) logicalStart = lineNo;
      // Comments and trailing spaces are already gone, so a backslash followed by either still
      // continues the line.
      if (!text.empty() && text.back() == '\\') {
        text.pop_back();
        // The added space keeps the last word of this line apart from the first word of the next.
        logical += text + " ";
        continue;
      }
      logical += text;
      const std::vector<std::string> words = splitWords(logical);
      logical.clear();
      if (words.empty()) continue;

      const std::string where = source.path + ":" + std::to_string(logicalStart);
      RawDefinition raw;
      raw.where = where;
      raw.def.file = file;
      raw.def.area = areaOf(file);
      raw.def.line = logicalStart;
      if (words[0] == "abstract") {
        if (words.size() != 2 || !isIdentifier(words[1]) || !std::isupper(static_cast<unsigned char>(words[1][0]))) {
          errors.push_back(where + ": expected `abstract Name` with a capitalised name");
          continue;
        }
        raw.def.kind = DefKind::Abstract;
        raw.def.className = words[1];
        raw.def.typeName = words[1];
        // An abstract class gets a type name too, so `abstract MessageSender` takes
        // "messageSender" and no object or request can use it again.
        raw.def.typeName[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(raw.def.typeName[0])));
        raws.push_back(std::move(raw));
        continue;
      }
      if (words.size() < 3 || (words[1] != ":" && words[1] != "->") || !isIdentifier(words[0]) ||
          !isIdentifier(words[2])) {
        errors.push_back(where + ": expected `typeName : Base fields...` or `typeName -> Result fields...`");
        continue;
      }
      // Without this rule "message" and "Message" would both be accepted as type names for the
      // class `Message`.
      if (!std::islower(static_cast<unsigned char>(words[0][0]))) {
        errors.push_back(where + ": a type name begins with a lower-case letter: `" + words[0] + "`");
        continue;
      }
      const bool request = words[1] == "->";
      raw.def.kind = request ? DefKind::Request : DefKind::Object;
      raw.def.typeName = words[0];
      raw.def.className = classNameOf(words[0]);
      if (request) {
        raw.def.result = words[2];
      } else if (words[2] != "Object") {
        raw.def.base = words[2];
      }
      // A bad field doesn't end the loop, so the remaining fields are still checked, but the
      // definition is dropped afterwards.
      bool ok = true;
      for (std::size_t i = 3; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Only the first colon separates key and kind; later ones belong to the fixed value, which
        // may be a JSON object.
        const auto colon = w.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == w.size()) {
          errors.push_back(where + ": a field is `key:kind`, not `" + w + "`");
          ok = false;
          continue;
        }
        RawField f;
        f.key = w.substr(0, colon);
        std::string rest = w.substr(colon + 1);
        if (rest == "null") {
          f.alwaysNull = true;
        } else {
          // The value is cut off before the question mark is looked for, so `key:string?=VALUE`
          // works and a `?` at the end of VALUE stays part of it. `limit:int32=100` gives the kind
          // "int32" and the value "100".
          const auto eq = rest.find('=');
          if (eq != std::string::npos) {
            f.fixed = true;
            f.fixedValue = rest.substr(eq + 1);
            rest = rest.substr(0, eq);
          }
          if (!rest.empty() && rest.back() == '?') {
            f.question = true;
            rest.pop_back();
          }
          f.kind = rest;
        }
        if (!isIdentifier(f.key)) {
          errors.push_back(where + ": bad field key `" + f.key + "`");
          ok = false;
        }
        if ((f.fixed || f.alwaysNull) && !request) {
          errors.push_back(where + ": `" + f.key + "`: fixed and null parameters are for requests only");
          ok = false;
        }
        raw.fields.push_back(std::move(f));
      }
      if (ok) raws.push_back(std::move(raw));
    }
    if (!logical.empty()) errors.push_back(source.path + ": the last line ends with a continuation");
  }

  // Every name once.
  std::map<std::string, std::string> seenType;   // type name -> where
  std::map<std::string, std::string> seenClass;  // class name -> where
  // Points into `raws`, which must not grow or be reordered from here on.
  std::map<std::string, const RawDefinition*> byClass;
  for (const RawDefinition& raw : raws) {
    auto t = seenType.find(raw.def.typeName);
    auto c = seenClass.find(raw.def.className);
    if (t != seenType.end()) {
      errors.push_back(raw.where + ": `" + raw.def.typeName + "` is defined twice (first at " + t->second + ")");
      continue;
    }
    if (c != seenClass.end()) {
      errors.push_back(raw.where + ": class `" + raw.def.className + "` is defined twice (first at " + c->second + ")");
      continue;
    }
    seenType[raw.def.typeName] = raw.where;
    seenClass[raw.def.className] = raw.where;
    byClass[raw.def.className] = &raw;
  }

  // A kind names a class by its class name; "Error" and the type name are accepted too.
  auto resolveClass = [&](const std::string& name) -> const RawDefinition* {
    // Tries the name as written, then as a type name ("message" finds `Message`), then the special
    // case of "Error". Requests are skipped, so they can't serve as a base, result or field kind.
    for (const std::string& candidate : {name, classNameOf(name), name == "Error" ? std::string("TdError") : name}) {
      auto it = byClass.find(candidate);
      if (it != byClass.end() && it->second->def.kind != DefKind::Request) return it->second;
    }
    return nullptr;
  };

  std::map<std::int32_t, std::string> seenId;  // class number -> where
  for (RawDefinition& raw : raws) {
    if (byClass[raw.def.className] != &raw) continue;  // a duplicate, reported above
    // Works on a copy because resolveClass keeps reading the raw definitions while later ones are
    // resolved.
    Definition def = raw.def;
    if (!def.base.empty()) {
      const RawDefinition* base = resolveClass(def.base);
      if (!base || base->def.kind != DefKind::Abstract) {
        errors.push_back(raw.where + ": `" + def.typeName + "`: the base `" + def.base + "` is no abstract class");
        continue;
      }
      def.base = base->def.className;
    }
    if (def.kind == DefKind::Request) {
      const RawDefinition* result = resolveClass(def.result);
      if (!result) {
        errors.push_back(raw.where + ": `" + def.typeName + "`: unknown result class `" + def.result + "`");
        continue;
      }
      def.result = result->def.className;
    }
    if (raw.fields.size() > kMaxFields) {
      errors.push_back(raw.where + ": `" + def.typeName + "` has more than " + std::to_string(kMaxFields) + " fields");
      continue;
    }
    std::set<std::string> keys;
    std::set<std::string> names;
    bool ok = true;
    for (const RawField& rf : raw.fields) {
      const std::string prefix = raw.where + ": `" + def.typeName + "." + rf.key + "`: ";
      Field f;
      f.key = rf.key;
      f.name = memberName(rf.key);
      f.line = raw.def.line;
      // The second test catches different keys that lead to the same member name, such as
      // "chat_id" and "chatId".
      if (!keys.insert(f.key).second || !names.insert(f.name).second) {
        errors.push_back(prefix + "the field is defined twice");
        ok = false;
        continue;
      }
      if (rf.alwaysNull) {
        f.alwaysNull = true;
        def.fields.push_back(std::move(f));
        continue;
      }
      // vector<...> layers, then the innermost kind.
      std::string k = rf.kind;
      f.type.text = rf.kind;
      // Each round strips the 7 characters of "vector<" and the closing bracket.
      // "vector<vector<int53>>" has 21 characters, so 13 remain, "vector<int53>", and then "int53"
      // at depth 2. An empty innermost kind matches nothing below and is reported as unknown.
      while (k.rfind("vector<", 0) == 0 && k.back() == '>') {
        ++f.type.listDepth;
        k = k.substr(7, k.size() - 8);
      }
      static const std::map<std::string, Scalar> scalars = {
          {"int32", Scalar::Int32}, {"int53", Scalar::Int53},   {"int64", Scalar::Int64}, {"double", Scalar::Double},
          {"Bool", Scalar::Bool},   {"string", Scalar::String}, {"bytes", Scalar::Bytes}};
      if (auto s = scalars.find(k); s != scalars.end()) {
        f.type.scalar = s->second;
      } else if (const RawDefinition* cls = resolveClass(k)) {
        f.type.scalar = Scalar::Class;
        f.type.className = cls->def.className;
      } else {
        errors.push_back(prefix + "unknown kind `" + rf.kind + "`");
        ok = false;
        continue;
      }
      if (rf.question) {
        if (f.type.listDepth > 0) {
          errors.push_back(prefix + "a list is never optional");
          ok = false;
          continue;
        }
        (f.type.scalar == Scalar::Class ? f.optional : f.nullable) = true;
      }
      if (rf.fixed) {
        // Ordered: a fixed object is written with its keys as the schema gives them.
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(rf.fixedValue, nullptr, false);
        // With exceptions turned off in the call above, malformed JSON arrives as a discarded
        // value.
        if (value.is_discarded()) {
          errors.push_back(prefix + "the fixed value `" + rf.fixedValue + "` is no JSON value");
          ok = false;
          continue;
        }
        // int64 travels as decimal text.
        if (f.type.scalar == Scalar::Int64 && f.type.listDepth == 0 && value.is_number_integer()) {
          // Replaces the number with a JSON string, so the dump below adds quotes: 0 is stored as
          // "0". A value already given as a string passes through unchanged.
          value = value.dump();
        }
        f.fixed = true;
        f.fixedValue = value.dump();
      }
      def.fields.push_back(std::move(f));
    }
    if (!ok) continue;
    if (def.kind != DefKind::Abstract) {
      def.id = typeId(def.typeName);
      // `emplace` leaves an existing entry alone, so on a clash `other` is the class that took the
      // number first.
      auto [other, fresh] = seenId.emplace(def.id, raw.where);
      if (!fresh) {
        errors.push_back(raw.where + ": `" + def.typeName + "` has the same number as the class at " + other->second +
                         "; rename one of them");
        continue;
      }
    }
    schema.definitions.push_back(std::move(def));
  }

  // Type names are unique by now, so the order is fully determined and doesn't depend on the order
  // of the sources.
  std::sort(schema.definitions.begin(), schema.definitions.end(),
            [](const Definition& a, const Definition& b) { return a.typeName < b.typeName; });
  std::sort(schema.files.begin(), schema.files.end());
  return errors.empty();
}

}  // namespace norvel::tdgen
