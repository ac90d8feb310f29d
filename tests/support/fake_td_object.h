#pragma once

#include "tdlib_ex/runtime/class_info.h"
#include "tdlib_ex/td_object.h"

#include <cstdint>
#include <string>

namespace norvel::test {

// A TDLib object of any type name with the given JSON fields, for code that reads objects only
// through their type name and JSON form (authorization states, chats) before their classes
// matter. Equal only to itself.
class FakeTdObject final : public td_api::TdObject {
 public:
  explicit FakeTdObject(std::string type, td_api::Json fields = td_api::Json::object(), std::int64_t id = 0)
      : type_(std::move(type)), fields_(std::move(fields)), id_(id) {}

  // No class of the schema has the number 0, so as<> and downcast_call never take it for one.
  std::int32_t getId() const override { return 0; }
  std::string_view getConstructor() const override { return type_; }
  td_api::Json toJson() const override {
    td_api::Json j = fields_;
    j["@type"] = type_;
    return j;
  }
  bool equals(const TdObject& other) const override { return &other == this; }
  std::size_t hashCode() const override { return 0; }
  const td_api::rt::ClassInfo& classInfo() const override {
    static const td_api::rt::ClassInfo info{"testObject", "TestObject", "test", "", td_api::rt::ClassKind::WithFields,
                                            nullptr,      nullptr,      {},     {}, nullptr,
                                            nullptr,      nullptr};
    return info;
  }
  std::int64_t id() const { return id_; }

 private:
  std::string type_;
  td_api::Json fields_;
  std::int64_t id_;
};

}  // namespace norvel::test
