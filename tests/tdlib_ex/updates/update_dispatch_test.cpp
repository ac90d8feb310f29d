// How an update finds its class: the family's own dispatch (Update::fromJson, used for the
// elements of a batch) and the general decoder, over both receive paths.
#include "../decode_support.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>

namespace td_api::update_dispatch_test {
namespace {

// Nothing means a null update without an exception; Fails means that a DecodeError was thrown.
enum class Outcome { Decodes, Nothing, Fails };

struct DispatchCase {
  const char* what;
  std::string input;
  Outcome outcome;
  // Read for Decodes rows alone, so the other rows leave it out.
  const char* typeName = "";  // the class the update decodes to
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DispatchCase. A failing row is then shown by its description instead of its raw bytes.
void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.what; }

// A null update is a valid answer here, so failure needs its own flag to be told apart from it.
struct Result {
  Update::Ptr update;
  bool failed = false;
};

// Just DecodeError is turned into a result. Another exception type escapes and fails the test, so
// a decoder that throws the wrong kind does not pass as Fails.
Result viaNlohmann(const std::string& text) {
  Result r;
  try {
    r.update = Update::fromJson(Json::parse(text));
  } catch (const DecodeError&) {
    r.failed = true;
  }
  return r;
}

Result viaSimdjson(const std::string& text) {
  // The parser owns the memory that root points into, so it has to stay alive until fromDom has
  // returned.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  EXPECT_EQ(parser.parse(text).get(root), simdjson::SUCCESS) << text;
  Result r;
  try {
    r.update = Update::fromDom(root);
  } catch (const DecodeError&) {
    r.failed = true;
  }
  return r;
}

// A key with its value and no outer braces, to be spliced into an object after another key.
constexpr const char* kStatus = R"("status":{"@type":"userStatusOnline","expires":10})";

class UpdateDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(UpdateDispatch, PicksTheKindByItsExactName) {
  const DispatchCase& c = GetParam();
  // Both readers are held to the same expectation, so a row also fails when they disagree with
  // each other.
  for (const Result& r : {viaNlohmann(c.input), viaSimdjson(c.input)}) {
    switch (c.outcome) {
      case Outcome::Nothing:
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.update, nullptr);
        break;
      case Outcome::Fails:
        EXPECT_TRUE(r.failed);
        break;
      case Outcome::Decodes:
        // These two stop the test at once, because the line after them dereferences the update.
        ASSERT_FALSE(r.failed);
        ASSERT_NE(r.update, nullptr);
        EXPECT_EQ(r.update->getConstructor(), c.typeName);
        break;
    }
  }
  // The general decoder names the update kinds directly and agrees with the dispatch,
  // except for the abstract name, which it also turns into nothing.
  const testing::Decoded general = testing::decodeBoth(c.input);
  // Rows with Nothing are not compared: a user is no update, yet it is a class that the general
  // decoder may know, so the two need not agree there.
  if (c.outcome == Outcome::Decodes) {
    ASSERT_NE(general.object, nullptr);
    EXPECT_TRUE(general.object->equals(*viaNlohmann(c.input).update));
  }
  if (c.outcome == Outcome::Fails) {
    EXPECT_TRUE(general.failed);
  }
}

// The name decides between Nothing and the rest, the payload between Decodes and Fails.
// "updateUserStatusX" matches no kind and gives null, while updateChatTitle is matched and then
// throws over the text "5" in an integer field. Missing keys are not an error in themselves:
// updateFileDownloads decodes with none, but updateOption throws without its required value
// object.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateDispatch,
    ::testing::Values(
        DispatchCase{"no @type", R"({"user_id":1})", Outcome::Nothing},
        DispatchCase{"the abstract name", R"({"@type":"update"})", Outcome::Nothing},
        DispatchCase{"a class outside the family", R"({"@type":"user","id":1})", Outcome::Nothing},
        DispatchCase{"the name differs in case", R"({"@type":"UpdateUserStatus","user_id":1})", Outcome::Nothing},
        DispatchCase{"the name in lower case", R"({"@type":"updateuserstatus","user_id":1})", Outcome::Nothing},
        DispatchCase{"a name that only begins like a kind", R"({"@type":"updateUserStatusX"})", Outcome::Nothing},
        DispatchCase{"@type is a number", R"({"@type":7})", Outcome::Nothing},
        DispatchCase{"a kind with its payload",
                     std::string(R"({"@type":"updateUserStatus","user_id":5,)") + kStatus + "}", Outcome::Decodes,
                     "updateUserStatus"},
        DispatchCase{"the first kind of the index", R"({"@type":"updateAccentColors"})", Outcome::Decodes,
                     "updateAccentColors"},
        DispatchCase{"a kind of scalars only", R"({"@type":"updateVideoPublished","chat_id":-100,"message_id":7})",
                     Outcome::Decodes, "updateVideoPublished"},
        DispatchCase{"a kind without any of its keys", R"({"@type":"updateFileDownloads"})", Outcome::Decodes,
                     "updateFileDownloads"},
        DispatchCase{"an int given as text fails the kind", R"({"@type":"updateChatTitle","chat_id":"5"})",
                     Outcome::Fails},
        DispatchCase{"a required payload missing", R"({"@type":"updateOption","name":"version"})", Outcome::Fails},
        DispatchCase{"a required payload of an unknown kind",
                     R"({"@type":"updateOption","name":"x","value":{"@type":"optionValueColor"}})", Outcome::Fails},
        DispatchCase{"an update carrying TDLib's error",
                     R"({"@type":"updateGroupCallMessageSendFailed","group_call_id":3,"message_id":4,)"
                     R"("error":{"@type":"error","code":400,"message":"MESSAGE_TOO_LONG"}})",
                     Outcome::Decodes, "updateGroupCallMessageSendFailed"},
        DispatchCase{"the error of a failed send missing", R"({"@type":"updateGroupCallMessageSendFailed"})",
                     Outcome::Fails}));

// A default Json is a JSON null, not an empty object. It has no "@type" to look up and must give
// null instead of throwing.
TEST(UpdateDispatch, NoMapGivesNothing) { EXPECT_EQ(Update::fromJson(Json()), nullptr); }

// The table does not check the general decoder on its Nothing rows, so its answer for the abstract
// name is pinned here.
TEST(UpdateDispatch, GeneralDecoderGivesNothingForTheAbstractName) {
  const testing::Decoded d = testing::decodeBoth(R"({"@type":"update"})");
  EXPECT_FALSE(d.failed);
  EXPECT_EQ(d.object, nullptr);
}

TEST(UpdateDispatch, ErrorPayloadKeepsCodeAndMessage) {
  auto d = testing::decodeBoth(R"({"@type":"updateGroupCallMessageSendFailed","group_call_id":3,"message_id":4,)"
                               R"("error":{"@type":"error","code":400,"message":"MESSAGE_TOO_LONG"}})");
  // The cast gives null both when decoding produced no object and when it produced another class,
  // so the next check covers both.
  auto update = std::dynamic_pointer_cast<const UpdateGroupCallMessageSendFailed>(d.object);
  ASSERT_NE(update, nullptr);
  ASSERT_NE(update->error, nullptr);
  EXPECT_EQ(update->error->code, 400);
  EXPECT_EQ(update->error->message, "MESSAGE_TOO_LONG");
  // The comparison is by text, so it fixes the key order as well: fields first and "@type" last at
  // both levels, although the input had it first.
  EXPECT_EQ(update->toJson().dump(),
            R"({"group_call_id":3,"message_id":4,"error":{"code":400,"message":"MESSAGE_TOO_LONG","@type":"error"},)"
            R"("@type":"updateGroupCallMessageSendFailed"})");
}

// A batch fails as a whole when one element is not an update the family knows.
struct BatchCase {
  const char* what;
  // Empty text and "[]" are different inputs, a missing key and an empty list, and both must
  // decode to a batch of size 0.
  std::string updates;  // the value of "updates", or empty for a batch without the key
  bool fails;
  // Not looked at when fails is set, since there is no batch to measure then.
  std::size_t size = 0;
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.what; }

class UpdateBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(UpdateBatch, DecodesEveryElementOrNothing) {
  const BatchCase& c = GetParam();
  const std::string text =
      c.updates.empty() ? R"({"@type":"updates"})" : R"({"@type":"updates","updates":)" + c.updates + "}";
  const testing::Decoded d = testing::decodeBoth(text);
  if (c.fails) {
    EXPECT_TRUE(d.failed) << text;
    // A failed decode leaves no batch to inspect, so the checks below apply to successful rows.
    return;
  }
  ASSERT_FALSE(d.failed) << d.error;
  auto batch = std::dynamic_pointer_cast<const Updates>(d.object);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->updates.size(), c.size);
  // Writing and reading the batch again gives an equal batch.
  const testing::Decoded again = testing::decodeBoth(batch->toJson().dump());
  ASSERT_NE(again.object, nullptr);
  EXPECT_TRUE(again.object->equals(*batch));
}

// A user or the abstract name gives null as a lone update, but as an element it fails the batch,
// and so does a null. The first of the failing rows shows that a good element beside the bad one
// does not save it. "updates" is no member of the update family itself, so a batch cannot hold
// another.
INSTANTIATE_TEST_SUITE_P(
    Table, UpdateBatch,
    ::testing::Values(
        BatchCase{"only @type", "", false, 0}, BatchCase{"an empty array", "[]", false, 0},
        BatchCase{"two kinds in order",
                  R"([{"@type":"updateFileDownloads","total_size":5},{"@type":"updateHavePendingNotifications"}])",
                  false, 2},
        BatchCase{"a null element", R"([{"@type":"updateFileDownloads"},null])", true},
        BatchCase{"an element outside the family", R"([{"@type":"user","id":1}])", true},
        BatchCase{"an element named like the abstract base", R"([{"@type":"update"}])", true},
        BatchCase{"an element that fails its own kind", R"([{"@type":"updateChatTitle","title":3}])", true},
        BatchCase{"a batch inside the batch", R"([{"@type":"updates","updates":[]}])", true},
        BatchCase{"not an array", R"({"@type":"updateFileDownloads"})", true}));

// The table checks the size and a round trip, which a reordered batch could pass. The names here
// stand in reverse alphabetical order, so sorting by name would be noticed too.
TEST(UpdateBatch, KeepsTheOrderOfItsElements) {
  const testing::Decoded d = testing::decodeBoth(
      R"({"@type":"updates","updates":[{"@type":"updateHavePendingNotifications"},{"@type":"updateFileDownloads"}]})");
  auto batch = std::dynamic_pointer_cast<const Updates>(d.object);
  ASSERT_NE(batch, nullptr);
  // Stops the test before the indexing below could read past the end of a shorter list.
  ASSERT_EQ(batch->updates.size(), 2u);
  EXPECT_EQ(batch->updates[0]->getConstructor(), "updateHavePendingNotifications");
  EXPECT_EQ(batch->updates[1]->getConstructor(), "updateFileDownloads");
}

}  // namespace
}  // namespace td_api::update_dispatch_test
