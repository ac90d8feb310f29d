// Kinds of a newer TDLib than the schema: inside a list the element is left out and the rest
// kept, reported once per kind; elsewhere a required field fails only its own object.
#include "decode_support.h"
#include "tdlib_ex/runtime/object_runtime.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace td_api {
namespace {

using testing::decodeBoth;

// The sink gets two names and no context argument, so what it collects has to live at namespace
// scope.
std::mutex reportsMutex;
std::vector<std::string> reports;  // guarded by reportsMutex

// The names arrive as views, so they are copied into an owned string such as "messageSenderRobot
// in MessageSender".
void capture(std::string_view typeName, std::string_view base) {
  std::lock_guard lock(reportsMutex);
  reports.push_back(std::string(typeName) + " in " + std::string(base));
}

class UnknownKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink is shared by the whole process. The one found here is kept and put back in
    // TearDown, so later tests do not report into this list.
    previous_ = rt::setUnknownKindSink(&capture);
    std::lock_guard lock(reportsMutex);
    reports.clear();
  }
  void TearDown() override { rt::setUnknownKindSink(previous_); }
  static std::vector<std::string> taken() {
    std::lock_guard lock(reportsMutex);
    return reports;
  }

 private:
  rt::UnknownKindSink previous_ = nullptr;
};

// A textEntity of length 1 whose type carries a name and nothing else. An unknown name here leaves
// the required "type" field without a value, which is how the tests below make an entity fail.
std::string entity(int offset, const std::string& type) {
  return R"({"@type":"textEntity","offset":)" + std::to_string(offset) + R"(,"length":1,"type":{"@type":")" + type +
         R"("}})";
}

TEST_F(UnknownKinds, AListKeepsWhatItKnows) {
  // In the second row the list's own element class is known, but the entity at offset 1 cannot be
  // built without its type. The failure stops at the list, which drops that entity and keeps
  // offsets 0 and 2 in order.
  const struct {
    const char* what;
    std::string input;
    const char* kept;  // the list as written again
  } cases[] = {
      {"an element of an unknown kind",
       R"({"@type":"messageSenders","total_count":3,"senders":[{"@type":"messageSenderUser","user_id":1},)"
       R"({"@type":"messageSenderRobot","robot_id":2},{"@type":"messageSenderChat","chat_id":3}]})",
       R"([{"user_id":1,"@type":"messageSenderUser"},{"chat_id":3,"@type":"messageSenderChat"}])"},
      {"an element that needs an unknown kind in a required field",
       R"({"@type":"textEntities","entities":[)" + entity(0, "textEntityTypeBold") + "," +
           entity(1, "textEntityTypeSparkle") + "," + entity(2, "textEntityTypeItalic") + "]}",
       R"([{"offset":0,"length":1,"type":{"@type":"textEntityTypeBold"},"@type":"textEntity"},)"
       R"({"offset":2,"length":1,"type":{"@type":"textEntityTypeItalic"},"@type":"textEntity"}])"},
      {"nothing known", R"({"@type":"messageSenders","total_count":1,"senders":[{"@type":"messageSenderRobot"}]})",
       "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::Decoded d = decodeBoth(c.input);
    ASSERT_FALSE(d.failed) << d.error;
    ASSERT_TRUE(d.object);
    const Json json = d.object->toJson();
    // The rows use two container classes, messageSenders and textEntities, whose lists sit under
    // different keys.
    const Json& list = json.contains("senders") ? json["senders"] : json["entities"];
    EXPECT_EQ(list.dump(), c.kept);
  }
}

TEST_F(UnknownKinds, OutsideAListOnlyTheObjectThatNeedsItFails) {
  // The first two rows hold the same broken entity. As the root it has nothing around it to absorb
  // the failure; inside formattedText the list drops it and the text still decodes. The last two
  // rows show that leaving out needs a readable "@type": without one, the whole object fails.
  const struct {
    const char* what;
    std::string input;
    bool fails;
  } cases[] = {
      {"a required field", entity(0, "textEntityTypeSparkle"), true},
      {"a required field one level down",
       R"({"@type":"formattedText","text":"ab","entities":[)" + entity(0, "textEntityTypeSparkle") + "]}", false},
      {"an optional field reads as absent",
       R"({"@type":"chatPosition","list":{"@type":"chatListMain"},"source":{"@type":"chatSourceNope"}})", false},
      {"an element with no kind at all is malformed",
       R"({"@type":"messageSenders","total_count":1,"senders":[{"user_id":1}]})", true},
      {"an element of another JSON kind is malformed", R"({"@type":"messageSenders","total_count":1,"senders":[5]})",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decodeBoth(c.input).failed, c.fails);
  }
}

TEST_F(UnknownKinds, EachKindIsReportedOnceWithItsNameOnly) {
  const std::string twice = R"({"@type":"messageSenders","total_count":2,"senders":[{"@type":"messageSenderRobot",)"
                            R"("secret":"do not log"},{"@type":"messageSenderRobot"},{"@type":"messageSenderGhost"}]})";
  decodeBoth(twice);
  decodeBoth(twice);
  // Robot stands four times in the two inputs and yields one report, in order of first appearance.
  // Comparing whole strings also shows that the "secret" value stays out. Robot is used in
  // AListKeepsWhatItKnows too, so in a shared process the record of reported kinds has to start
  // afresh for this test.
  EXPECT_EQ(taken(),
            (std::vector<std::string>{"messageSenderRobot in MessageSender", "messageSenderGhost in MessageSender"}));
}

TEST_F(UnknownKinds, ANameFromOutsideIsReportedPrintableAndShort) {
  // The doubled backslash leaves a JSON escape in the input, so the decoder sees a real control
  // character after parsing.
  const std::string name = "messageSender\\u0007" + std::string(100, 'x');
  decodeBoth(R"({"@type":"messageSenders","total_count":1,"senders":[{"@type":")" + name + R"("}]})");
  const auto got = taken();
  ASSERT_EQ(got.size(), 1u);
  // The control character becomes "?" and the name is cut to 64 characters: 13 of "messageSender",
  // 1 for the "?" and 50 of the 100 x's.
  EXPECT_EQ(got[0], "messageSender?" + std::string(50, 'x') + " in MessageSender");
}

}  // namespace
}  // namespace td_api
