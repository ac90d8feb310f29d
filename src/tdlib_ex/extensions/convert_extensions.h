#pragma once

#include "tdlib_ex/td_object.h"

#include <concepts>

namespace simdjson::dom {
class element;
}

namespace td_api {

// The decoder over every object type name of the schema. Stateless; any thread.
struct ConvertExtensions {
  // The object of the class that "@type" names. nullptr when the name is unknown or names
  // an abstract base. Throws DecodeError for a map without a text "@type" and for a map
  // that does not fit its class (nothing partially decoded is returned).
  static TdObjectPtr toTdObject(const Json& json);

  // The same from simdjson's DOM (the receive path). A template only so that a Json
  // argument never looks at a conversion to the simdjson type.
  template <class Element>
  requires std::same_as<Element, simdjson::dom::element>
  static TdObjectPtr toTdObject(const Element& json) { return fromDom(json); }
  static TdObjectPtr fromDom(const simdjson::dom::element& json);
};

}  // namespace td_api
