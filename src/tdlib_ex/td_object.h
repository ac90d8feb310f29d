#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <string_view>

// The bases of the TDLib object model. Every class of TDLib's schema is generated from
// schema/ as an immutable value deriving from one of these; decoded objects are shared
// freely across threads through TdObjectPtr.
namespace td_api {

using Json = nlohmann::ordered_json;

class TdObject {
 public:
  virtual ~TdObject() = default;

  // The TDLib type name, as written in "@type".
  virtual std::string_view getConstructor() const = 0;
  // Keys in TDLib's field order, "@type" last.
  virtual Json toJson() const = 0;
  virtual bool equals(const TdObject& other) const = 0;
  virtual std::size_t hashCode() const = 0;
};

using TdObjectPtr = std::shared_ptr<const TdObject>;

// A request. Requests are only ever written, never decoded.
class TdFunction {
 public:
  virtual ~TdFunction() = default;

  virtual std::string_view getConstructor() const = 0;
  virtual Json toJson() const = 0;
  virtual bool equals(const TdFunction& other) const = 0;
  virtual std::size_t hashCode() const = 0;
};

}  // namespace td_api
