/*
 * Builds JSON samples by walking class descriptors recursively: objectSample goes over the fields,
 * fieldSample settles always-null and fixed ones, and valueSample makes the rest, returning to
 * objectSample for nested objects. Two numbers travel down: depth, which grows by one per nested
 * object and decides when optional objects become null and lists stay empty, and salt, which
 * varies the values. sampleWithChangedField starts from a finished sample and replaces one
 * top-level value.
 */
#include "sample_json.h"

#include <string>

namespace td_api::testing {
namespace {

constexpr int kOptionalDepth = 3;  // optional objects are present above this depth
constexpr int kMaxDepth = 40;

Json objectSample(const rt::ClassInfo& cls, int depth, int salt);

// The kind of `base` to use: varied by salt near the top, the one with the fewest required
// object fields further down so that the sample ends.
const rt::ClassInfo* pickKind(const rt::ClassInfo& base, int depth, int salt) {
  const auto kinds = kindsOf(base);
  if (kinds.empty()) return nullptr;
  if (depth < kOptionalDepth) return kinds[static_cast<std::size_t>(salt) % kinds.size()];
  const rt::ClassInfo* best = nullptr;
  // The largest size_t, so the first kind is taken whatever its count; the strict comparison below
  // keeps the earlier kind on a tie.
  std::size_t bestRequired = ~std::size_t{0};
  for (const rt::ClassInfo* kind : kinds) {
    std::size_t required = 0;
    for (const rt::FieldInfo& f : kind->fields) {
      required += f.type && f.type->kind == rt::Kind::Object && !f.has(rt::kOptional);
    }
    if (required < bestRequired) {
      best = kind;
      bestRequired = required;
    }
  }
  return best;
}

Json valueSample(const rt::TypeDesc& type, int depth, int salt, bool optional) {
  switch (type.kind) {
    case rt::Kind::Int:
      return Json(1000 + salt);
    case rt::Kind::Int64:
      // Lies past 2^53, so a trip through a double would lose the low digits: salt 1 gives
      // "1152921504606846977".
      return Json(std::to_string((std::int64_t{1} << 60) + salt));
    case rt::Kind::Double:
      return Json(0.5 + salt);
    case rt::Kind::Bool:
      return Json(salt % 2 == 0);
    case rt::Kind::String:
      return Json("s" + std::to_string(salt) + "\xc3\xa9");
    case rt::Kind::Object: {
      if (optional && depth >= kOptionalDepth) return Json(nullptr);
      const rt::ClassInfo* cls = type.cls;
      if (cls->kind == rt::ClassKind::Abstract) {
        cls = pickKind(*cls, depth, salt);
        if (!cls) {
          if (optional) return Json(nullptr);
          throw std::logic_error("no kind of " + std::string(type.cls->typeName) + " to sample");
        }
      }
      return objectSample(*cls, depth + 1, salt);
    }
    case rt::Kind::List: {
      Json list = Json::array();
      if (type.element->kind == rt::Kind::List) {
        list.push_back(valueSample(*type.element, depth, salt, false));
        list.push_back(Json::array());
      } else if (depth < kOptionalDepth + 2) {
        // From depth 5 on the list stays empty, which ends classes that hold lists of themselves.
        list.push_back(valueSample(*type.element, depth, salt, false));
        list.push_back(valueSample(*type.element, depth, salt + 1, false));
      }
      return list;
    }
  }
  return Json(nullptr);
}

Json fieldSample(const rt::FieldInfo& f, int depth, int salt) {
  if (f.has(rt::kAlwaysNull)) return Json(nullptr);
  if (f.has(rt::kFixed)) return Json::parse(f.fixedValue);
  return valueSample(*f.type, depth, salt, f.has(rt::kOptional));
}

Json objectSample(const rt::ClassInfo& cls, int depth, int salt) {
  // Optional objects stop at depth 3 and lists at depth 5, so only a chain of required objects
  // gets this deep.
  if (depth > kMaxDepth) throw std::logic_error("required fields of " + std::string(cls.typeName) + " form a cycle");
  Json out = Json::object();
  for (std::size_t i = 0; i < cls.fields.size(); ++i) {
    // Adding the index keeps neighbours of one type apart: with salt 0, int fields 0 and 1 get
    // 1000 and 1001, so swapped fields show.
    out[std::string(cls.fields[i].key)] = fieldSample(cls.fields[i], depth, salt + static_cast<int>(i));
  }
  out["@type"] = std::string(cls.typeName);
  return out;
}

}  // namespace

std::vector<const rt::ClassInfo*> kindsOf(const rt::ClassInfo& base) {
  std::vector<const rt::ClassInfo*> kinds;
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (cls->base == &base) kinds.push_back(cls);
  }
  return kinds;
}

Json sampleOf(const rt::ClassInfo& cls, int salt) { return objectSample(cls, 0, salt); }

Json sampleWithChangedField(const rt::ClassInfo& cls, std::size_t index, int salt) {
  Json sample = sampleOf(cls, salt);
  const rt::FieldInfo& f = cls.fields[index];
  if (!f.isMember()) return sample;
  Json& value = sample[std::string(f.key)];
  if (f.has(rt::kNullable) || (f.type->kind == rt::Kind::Object && f.has(rt::kOptional))) {
    value = value.is_null() ? fieldSample(f, 0, salt + 1) : Json(nullptr);
  } else if (f.type->kind == rt::Kind::List) {
    // A list sampled at depth 0 has two elements, so [0] exists.
    value = value.empty() ? Json::array({fieldSample(f, 0, salt)[0]}) : Json::array();
  } else {
    // The field was first built with salt + index. The odd step of 7 flips a bool and turns an int
    // of 1000 into 1007.
    value = fieldSample(f, 0, salt + static_cast<int>(index) + 7);
  }
  return sample;
}

}  // namespace td_api::testing
