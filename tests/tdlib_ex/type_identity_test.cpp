// Type identity without RTTI: every class's number, as<>/is<> and the visitor over a base.
#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/td_api.h"
#include "tdlib_ex/td_api_downcast.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

namespace td_api {
namespace {

// An instance of any concrete object class, default-constructed.
TdObjectPtr sampleOf(const rt::ClassInfo& cls) {
  // A class with fields is made by create(), one without fields comes from instance(), and an
  // abstract or request class falls through to null. A caller that dereferences the result must
  // therefore pass a concrete object class.
  if (cls.kind == rt::ClassKind::WithFields) return cls.create();
  if (cls.kind == rt::ClassKind::WithoutFields) return cls.instance();
  return nullptr;
}

TEST(TypeIdentity, EveryClassHasItsOwnNumberAndReportsIt) {
  std::set<std::int32_t> seen;
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (cls->kind == rt::ClassKind::Abstract) continue;
    std::int32_t id = 0;
    // sampleOf gives null for a request, so requests are built through createRequest(). Both
    // branches feed the same set, so a function may not share a number with an object either.
    if (cls->kind == rt::ClassKind::Request) {
      id = cls->createRequest()->getId();
    } else {
      id = sampleOf(*cls)->getId();
    }
    EXPECT_NE(id, 0) << cls->typeName;
    // insert() reports false when the number is already there: if two classes both returned 5, the
    // second to come up would fail here and be named.
    EXPECT_TRUE(seen.insert(id).second) << cls->typeName << " shares its number";
  }
  EXPECT_EQ(Message::ID, Message().getId());
  EXPECT_EQ(GetMe::ID, GetMe().getId());
}

TEST(TypeIdentity, AnAbstractBaseKnowsExactlyItsKinds) {
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (!cls->isObject() || cls->kind == rt::ClassKind::Abstract) continue;
    const TdObjectPtr object = sampleOf(*cls);
    // The expected answer compares ClassInfo addresses, looking at the direct base. A
    // messageSenderUser must give false for Update and true for MessageSender on the next line.
    EXPECT_EQ(Update::isKind(object->getId()), cls->base == &Update::staticClassInfo()) << cls->typeName;
    EXPECT_EQ(MessageSender::isKind(object->getId()), cls->base == &MessageSender::staticClassInfo()) << cls->typeName;
  }
}

TEST(TypeIdentity, AsGivesTheObjectOnlyAsItsOwnClassOrBase) {
  const auto user = std::make_shared<const MessageSenderUser>(7);
  const TdObjectPtr object = user;
  const MessageSender* sender = user.get();

  EXPECT_EQ(as<MessageSenderUser>(sender), user.get());
  EXPECT_EQ(as<MessageSenderChat>(sender), nullptr);
  EXPECT_EQ(as<MessageSender>(object.get()), sender);
  EXPECT_EQ(as<Update>(object.get()), nullptr);
  // The cast gives the null a static type, so the call takes the same raw pointer form as the ones
  // above.
  EXPECT_EQ(as<MessageSenderUser>(static_cast<const MessageSender*>(nullptr)), nullptr);

  EXPECT_EQ(as<MessageSenderUser>(object), user);
  EXPECT_EQ(as<MessageSenderChat>(object), nullptr);
  EXPECT_EQ(as<MessageSender>(TdObjectPtr()), nullptr);

  EXPECT_TRUE(is<MessageSenderUser>(*sender));
  EXPECT_TRUE(is<MessageSender>(*object));
  EXPECT_FALSE(is<MessageSenderChat>(sender));
  EXPECT_FALSE(is<MessageSenderChat>(static_cast<const MessageSender*>(nullptr)));
  EXPECT_TRUE(is<SetOption>(SetOption()));
  EXPECT_FALSE(is<GetMe>(static_cast<const TdFunction&>(SetOption())));
}

// Every kind of update reaches the visitor as its own class, the same object, once.
TEST(DowncastCall, CallsWithTheConcreteClassForEveryUpdateKind) {
  int kinds = 0;
  for (const rt::ClassInfo* cls : rt::allClasses()) {
    if (cls->base != &Update::staticClassInfo()) continue;
    // Counted so that the test cannot pass by finding no update class and running no check.
    ++kinds;
    const TdObjectPtr object = sampleOf(*cls);
    const auto& update = static_cast<const Update&>(*object);
    int calls = 0;
    const bool dispatched = downcast_call(update, [&](const auto& u) {
      using T = std::decay_t<decltype(u)>;
      ++calls;
      // Comparing addresses as void pointers shows that the handler got the object itself and not
      // a copy, whatever static type u has.
      EXPECT_EQ(static_cast<const void*>(&u), static_cast<const void*>(object.get())) << cls->typeName;
      EXPECT_EQ(T::kTypeName, cls->typeName);
      EXPECT_EQ(T::ID, object->getId());
    });
    EXPECT_TRUE(dispatched) << cls->typeName;
    EXPECT_EQ(calls, 1) << cls->typeName;
  }
  EXPECT_GT(kinds, 0);
}

TEST(DowncastCall, TakesTheMostFittingHandlerAndCallsNothingForAStranger) {
  struct Stranger final : Update {
    // The class info claims UpdateFile while the number is 0, which no real class may have.
    // Expecting no dispatch shows that the visitor goes by getId(): going by classInfo() would end
    // in "file".
    const rt::ClassInfo& classInfo() const override { return UpdateFile::staticClassInfo(); }
    std::int32_t getId() const override { return 0; }
  };
  std::string taken;
  auto handlers = overloaded{
      [&](const UpdateFile&) { taken = "file"; },
      [&](const UpdateNewMessage&) { taken = "message"; },
      [&](const Update&) { taken = "other"; },
  };
  // Brace initialisation of these aggregates extends the temporaries bound to the reference member
  // to the life of the array, so the loop below may still read them.
  const struct {
    const Update& update;
    bool dispatched;
    const char* taken;
  } cases[] = {
      {UpdateFile(), true, "file"},
      {UpdateNewMessage(), true, "message"},
      {UpdateOption(), true, "other"},
      {Stranger(), false, ""},
  };
  for (const auto& c : cases) {
    // Without this the Stranger row would still see "other" from the row before, and its empty
    // text could not show that no handler ran.
    taken.clear();
    EXPECT_EQ(downcast_call(c.update, handlers), c.dispatched) << c.taken;
    EXPECT_EQ(taken, c.taken);
  }
}

}  // namespace
}  // namespace td_api
