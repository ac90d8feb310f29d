#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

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

  // The class's number (its `ID`): what as<>, is<> and downcast_call compare.
  virtual std::int32_t getId() const = 0;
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

  virtual std::int32_t getId() const = 0;
  virtual std::string_view getConstructor() const;
  virtual Json toJson() const;
  virtual bool equals(const TdFunction& other) const;
  virtual std::size_t hashCode() const;

  virtual const rt::ClassInfo& classInfo() const = 0;

  friend bool operator==(const TdFunction& a, const TdFunction& b) { return a.equals(b); }
};

using TdFunctionPtr = std::shared_ptr<const TdFunction>;

// Type identity without RTTI. A concrete class has `static constexpr std::int32_t ID`; an
// abstract base answers `isKind(id)` for the numbers of its kinds. The class must be complete
// where these are used (include tdlib_ex/td_api.h); downcast_call over an abstract base lives
// in tdlib_ex/td_api_downcast.h.
template <class T, class U>
requires std::derived_from<U, TdObject> || std::derived_from<U, TdFunction>
bool is(const U& object) {
  if constexpr (std::derived_from<U, T>) {
    return true;
  } else if constexpr (requires { T::ID; }) {
    return object.getId() == T::ID;
  } else {
    return T::isKind(object.getId());
  }
}

// False for nullptr.
template <class T, class U>
requires std::derived_from<U, TdObject> || std::derived_from<U, TdFunction>
bool is(const U* object) { return object && is<T>(*object); }

// The object as a T, or nullptr when it is null or of another class.
template <class T, class U>
requires std::derived_from<U, TdObject> || std::derived_from<U, TdFunction>
const T* as(const U* object) { return object && is<T>(*object) ? static_cast<const T*>(object) : nullptr; }

template <class T, class U>
requires std::derived_from<U, TdObject> || std::derived_from<U, TdFunction> std::shared_ptr<const T> as(
    const std::shared_ptr<const U>& object) {
  return object && is<T>(*object) ? std::static_pointer_cast<const T>(object) : nullptr;
}

template <class T, class U>
requires(!std::is_const_v<U>) &&
    (std::derived_from<U, TdObject> ||
     std::derived_from<U, TdFunction>)std::shared_ptr<const T> as(const std::shared_ptr<U>& object) {
  return object && is<T>(*object) ? std::static_pointer_cast<const T>(object) : nullptr;
}

// The handlers of a downcast_call, one lambda per kind and usually a generic one for the rest.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace td_api
