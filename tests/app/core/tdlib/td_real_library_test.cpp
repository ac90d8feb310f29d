#include "app/core/tdlib/td_client.h"
#include "td_test_support.h"
#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

// These tests start the real TDLib; they run in a network namespace of their own (only
// loopback), so the library works offline: synchronous requests and the first
// authorization states.
namespace norvel {
namespace {

using td_api::Json;
using testing::settleUntil;
using testing::track;

// The current authorization state's type name, whether or not the object model has its
// class yet (an answer without a class fails as UNDECODABLE_RESPONSE with its type).
std::string authorizationState(TdClient& client) {
  auto outcome = track(client.sendJson({{"@type", "getAuthorizationState"}}));
  if (!settleUntil([&] { return outcome->done; }, 20000)) return "no answer";
  if (outcome->value) return std::string((*outcome->value)->getConstructor());
  if (auto e = outcome->failureAs<TdException>()) {
    const std::string prefix = "UNDECODABLE_RESPONSE ";
    if (e->code() == 500 && e->message().starts_with(prefix)) return e->message().substr(prefix.size());
    return e->toString();
  }
  return "unexpected failure";
}

// TDLib's own log would print requests, the database key among them: quiet it first, as
// the program does before its first client.
class RealTdlib : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TdClient::executeStatic(Json{{"@type", "setLogVerbosityLevel"}, {"new_verbosity_level", 1}});
  }
};

TEST_F(RealTdlib, AClientWaitsForParametersThenForAPhoneNumberAndCloses) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto client = TdClient::create();
  EXPECT_EQ(authorizationState(*client), "authorizationStateWaitTdlibParameters");

  const std::string database = dir.path().toStdString();
  auto accepted = track(client->sendJson<td_api::Ok>({
      {"@type", "setTdlibParameters"},
      {"use_test_dc", true},
      {"database_directory", database},
      {"files_directory", database + "/files"},
      {"database_encryption_key", "c2VjcmV0LWtleS1mb3ItdGVzdHMtb25seS0xMjM0NTY="},
      {"use_file_database", false},
      {"use_chat_info_database", false},
      {"use_message_database", false},
      {"use_secret_chats", false},
      {"api_id", 1},
      {"api_hash", "0123456789abcdef0123456789abcdef"},
      {"system_language_code", "en"},
      {"device_model", "test"},
      {"system_version", "test"},
      {"application_version", "1.1.5"},
  }));
  ASSERT_TRUE(settleUntil([&] { return accepted->done; }, 20000));
  ASSERT_TRUE(accepted->value) << (accepted->failure ? failureText(accepted->failure) : "");
  std::string state;
  ASSERT_TRUE(settleUntil(
      [&] {
        state = authorizationState(*client);
        return state == "authorizationStateWaitPhoneNumber";
      },
      20000))
      << state;

  auto closing = track(client->sendJson<td_api::Ok>({{"@type", "close"}}));
  EXPECT_TRUE(settleUntil([&] { return client->isClosed(); }, 20000));
  EXPECT_TRUE(settleUntil([&] { return closing->done; }, 1000));
}

// The community page tells a request this library does not know by these words of its error.
TEST_F(RealTdlib, ARequestTheLibraryDoesNotKnowFailsAsAnUnknownClass) {
  for (const char* type : {"getCommunityFullInfo", "deleteCommunity", "setCommunityPermissions", "setCommunityPhoto"}) {
    const auto answer = TdClient::executeStatic(Json{{"@type", type}, {"community_id", 1}});
    ASSERT_TRUE(answer) << type;
    EXPECT_EQ((*answer)["@type"], "error") << type;
    EXPECT_NE((*answer).value("message", "").find("Unknown class"), std::string::npos) << answer->dump();
  }
  // A request it knows but cannot run at once fails otherwise.
  const auto known = TdClient::executeStatic(Json{{"@type", "createCommunity"}, {"name", "x"}, {"chat_id", 1}});
  ASSERT_TRUE(known);
  EXPECT_EQ((*known).value("message", "").find("Unknown class"), std::string::npos) << known->dump();
}

TEST_F(RealTdlib, ExecuteParsesTextEntitiesAndKeepsTextBeyondAscii) {
  const auto entities =
      TdClient::executeStatic(Json{{"@type", "getTextEntities"}, {"text", "see https://example.org @norvel"}});
  ASSERT_TRUE(entities);
  auto decoded =
      std::dynamic_pointer_cast<const td_api::TextEntities>(td_api::ConvertExtensions::toTdObject(*entities));
  ASSERT_NE(decoded, nullptr) << entities->dump();
  ASSERT_EQ(decoded->entities.size(), 2u);
  EXPECT_EQ(decoded->entities[0]->offset, 4);
  EXPECT_EQ(decoded->entities[1]->length, 7);

  const auto parsed =
      TdClient::executeStatic(Json{{"@type", "parseTextEntities"},
                                   {"text", "*жирный* текст ✓"},
                                   {"parse_mode", {{"@type", "textParseModeMarkdown"}, {"version", 2}}}});
  ASSERT_TRUE(parsed);
  auto text = std::dynamic_pointer_cast<const td_api::FormattedText>(td_api::ConvertExtensions::toTdObject(*parsed));
  ASSERT_NE(text, nullptr) << parsed->dump();
  EXPECT_EQ(text->text, "жирный текст ✓");
  ASSERT_EQ(text->entities.size(), 1u);
  EXPECT_EQ(text->entities[0]->length, 6);  // UTF-16 units
}

}  // namespace
}  // namespace norvel
