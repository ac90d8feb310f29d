#pragma once

#include "tdlib_ex/runtime/class_info.h"

#include <stdexcept>

// Sample JSON maps built from the generated descriptors alone, so that sweeps over every
// class grow with the schema. A sample is in the written form: keys in field order, "@type"
// last, int64 as decimal text, every optional object present down to a few levels. Samples
// are deterministic; `salt` varies the values.
namespace td_api::testing {

// The concrete kinds of an abstract base, in type-name order.
std::vector<const rt::ClassInfo*> kindsOf(const rt::ClassInfo& base);

// A sample of a concrete class or request. Throws std::logic_error when required fields
// form a cycle that no sample can close.
Json sampleOf(const rt::ClassInfo& cls, int salt = 0);

// The same sample with field `index` (an index into cls.fields) given another value; the
// result equals the sample when the field can hold no other value.
Json sampleWithChangedField(const rt::ClassInfo& cls, std::size_t index, int salt = 0);

}  // namespace td_api::testing
