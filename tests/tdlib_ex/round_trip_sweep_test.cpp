// Every class of the schema, from its descriptors: a sample map decodes (through both receive
// paths), is written back exactly, decodes again to an equal value with the same hash, and a
// change of any one field makes the value unequal. Grows by itself with schema/.
#include "decode_support.h"
#include "sample_json.h"
#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/runtime/object_runtime.h"

#include <gtest/gtest.h>

namespace td_api {
namespace {

// Abstract bases are left out because they have no instances of their own, and requests because
// the last test covers them through rt::requestFromJson. The pointers are the registry's own
// descriptors, so classes can be compared by address.
std::vector<const rt::ClassInfo*> concreteObjectClasses() {
  std::vector<const rt::ClassInfo*> out;
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (cls->kind == rt::ClassKind::WithFields || cls->kind == rt::ClassKind::WithoutFields) out.push_back(cls);
  }
  return out;
}

TEST(RoundTripSweep, EveryObjectClassIsWrittenAsItWasRead) {
  const auto classes = concreteObjectClasses();
  // With an empty list the loop would check nothing and still pass.
  ASSERT_FALSE(classes.empty());
  for (const rt::ClassInfo* cls : classes) {
    SCOPED_TRACE(std::string(cls->typeName));
    // The second salt flips bool fields, which are true for an even salt, and moves an abstract
    // field near the top to another kind where its base has several.
    for (int salt : {0, 1}) {
      const Json sample = testing::sampleOf(*cls, salt);
      testing::Decoded first = testing::decodeBoth(sample.dump());
      // ASSERT, because the object is dereferenced below. It ends the whole test, so classes after
      // the failing one are not reached.
      ASSERT_FALSE(first.failed) << first.error << "\n" << sample.dump();
      ASSERT_TRUE(first.object);
      EXPECT_EQ(&first.object->classInfo(), cls);
      EXPECT_EQ(first.object->getConstructor(), cls->typeName);
      const Json written = first.object->toJson();
      ASSERT_EQ(written, sample) << "written: " << written.dump() << "\nsample:  " << sample.dump();
      testing::Decoded second = testing::decodeBoth(written.dump());
      ASSERT_TRUE(second.object);
      EXPECT_TRUE(second.object->equals(*first.object));
      EXPECT_TRUE(first.object->equals(*second.object));
      EXPECT_EQ(second.object->hashCode(), first.object->hashCode());
    }
  }
}

TEST(RoundTripSweep, EveryFieldTakesPartInEquality) {
  for (const rt::ClassInfo* cls : concreteObjectClasses()) {
    const Json sample = testing::sampleOf(*cls);
    const TdObjectPtr original = rt::decodeAny(sample);
    for (std::size_t i = 0; i < cls->fields.size(); ++i) {
      SCOPED_TRACE(std::string(cls->typeName) + "." + std::string(cls->fields[i].key));
      const Json changed = testing::sampleWithChangedField(*cls, i);
      // Without this skip, a field that has no second value would fail the inequality checks
      // below.
      if (changed == sample) continue;
      const TdObjectPtr other = rt::decodeAny(changed);
      ASSERT_TRUE(other);
      EXPECT_FALSE(original->equals(*other)) << changed.dump();
      EXPECT_FALSE(other->equals(*original));
    }
  }
}

TEST(RoundTripSweep, EveryDescriptorIsConsistent) {
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    SCOPED_TRACE(std::string(cls->typeName));
    // An object's name must lead back to this very descriptor, so two object classes sharing a
    // name would fail here; a request's name must find nothing.
    EXPECT_EQ(rt::findObjectClass(cls->typeName), cls->isObject() ? cls : nullptr);
    EXPECT_FALSE(cls->area.empty());
    if (cls->base) {
      EXPECT_EQ(cls->base->kind, rt::ClassKind::Abstract);
    }
    if (cls->kind == rt::ClassKind::Abstract) {
      EXPECT_TRUE(cls->fields.empty());
    }
    if (cls->kind == rt::ClassKind::Request) {
      EXPECT_NE(cls->result, nullptr);
    }
    // The key index is a permutation ordered by key.
    ASSERT_EQ(cls->keyOrder.size(), cls->fields.size());
    // Strictly rising keys rule out a repeated index, so with equal sizes each field appears once.
    // For fields "id" and "chat_id", in that order, keyOrder is {1, 0}.
    for (std::size_t i = 1; i < cls->keyOrder.size(); ++i) {
      EXPECT_LT(cls->fields[cls->keyOrder[i - 1]].key, cls->fields[cls->keyOrder[i]].key);
    }
  }
}

TEST(RoundTripSweep, EveryRequestWritesItsParametersInOrder) {
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (cls->kind != rt::ClassKind::Request) continue;
    SCOPED_TRACE(std::string(cls->typeName));
    const Json sample = testing::sampleOf(*cls);
    // The sample carries fixed parameters with their fixed values, so even those must match
    // exactly when written back.
    const auto request = rt::requestFromJson(*cls, sample);
    EXPECT_EQ(request->toJson(), sample);
    EXPECT_EQ(request->getConstructor(), cls->typeName);
    // Built a second time so that equality rests on values, not on identity.
    EXPECT_TRUE(request->equals(*rt::requestFromJson(*cls, sample)));
    EXPECT_EQ(request->hashCode(), rt::requestFromJson(*cls, sample)->hashCode());
  }
}

}  // namespace
}  // namespace td_api
