/*
 * Forwards both JSON forms to the runtime's decoders, which choose the class from the value's own
 * "@type".
 */
#include "tdlib_ex/extensions/convert_extensions.h"

#include "tdlib_ex/runtime/object_runtime.h"

namespace td_api {

TdObjectPtr ConvertExtensions::toTdObject(const Json& json) { return rt::decodeAny(json); }

TdObjectPtr ConvertExtensions::fromDom(const simdjson::dom::element& json) { return rt::decodeDomAny(json); }

}  // namespace td_api
