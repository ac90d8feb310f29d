#include "tdlib_ex/td_object.h"

#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/runtime/object_runtime.h"

namespace td_api {

// The pointers handed to the runtime always address the TdObject (or TdFunction) part of
// an object; the generated slot functions cast back from exactly that.

std::string_view TdObject::getConstructor() const { return classInfo().typeName; }

Json TdObject::toJson() const { return rt::write(classInfo(), static_cast<const TdObject*>(this)); }

bool TdObject::equals(const TdObject& other) const {
  if (this == &other) return true;
  const rt::ClassInfo& cls = classInfo();
  if (&cls != &other.classInfo()) return false;
  return rt::equal(cls, static_cast<const TdObject*>(this), static_cast<const TdObject*>(&other));
}

std::size_t TdObject::hashCode() const { return rt::hash(classInfo(), static_cast<const TdObject*>(this)); }

std::string_view TdFunction::getConstructor() const { return classInfo().typeName; }

Json TdFunction::toJson() const { return rt::write(classInfo(), static_cast<const TdFunction*>(this)); }

bool TdFunction::equals(const TdFunction& other) const {
  if (this == &other) return true;
  const rt::ClassInfo& cls = classInfo();
  if (&cls != &other.classInfo()) return false;
  return rt::equal(cls, static_cast<const TdFunction*>(this), static_cast<const TdFunction*>(&other));
}

std::size_t TdFunction::hashCode() const { return rt::hash(classInfo(), static_cast<const TdFunction*>(this)); }

}  // namespace td_api
