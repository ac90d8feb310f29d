#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// The bases of the TDLib object model. Every class of TDLib's schema is generated from
// schema/ as an immutable value deriving from one of these; decoded objects are shared
// freely across threads through TdObjectPtr. The generated classes only say which
// descriptor they have (classInfo()); reading, writing, equality and hashing are done once,
// by the runtime in tdlib_ex/runtime/, from that descriptor.
namespace td_api {

using Json = nlohmann::ordered_json;

namespace rt {
struct ClassInfo;
}

// Raised by every decoding operation when a JSON map does not fit its class. Nothing
// partially decoded is ever returned.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TdObject {
 public:
  virtual ~TdObject() = default;

  // The TDLib type name, as written in "@type".
  virtual std::string_view getConstructor() const;
  // Keys in TDLib's field order, "@type" last. The map belongs to the caller.
  virtual Json toJson() const;
  // Deep value equality: the same class and equal fields.
  virtual bool equals(const TdObject& other) const;
  // Combines the class and every field; equal values hash alike. Never cached.
  virtual std::size_t hashCode() const;

  // The generated descriptor of this object's class.
  virtual const rt::ClassInfo& classInfo() const = 0;

  friend bool operator==(const TdObject& a, const TdObject& b) { return a.equals(b); }
};

using TdObjectPtr = std::shared_ptr<const TdObject>;

// A request. Requests are only ever written, never decoded.
class TdFunction {
 public:
  virtual ~TdFunction() = default;

  virtual std::string_view getConstructor() const;
  virtual Json toJson() const;
  virtual bool equals(const TdFunction& other) const;
  virtual std::size_t hashCode() const;

  virtual const rt::ClassInfo& classInfo() const = 0;

  friend bool operator==(const TdFunction& a, const TdFunction& b) { return a.equals(b); }
};

using TdFunctionPtr = std::shared_ptr<const TdFunction>;

}  // namespace td_api
