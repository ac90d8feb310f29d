#pragma once

#include "app/state/telegram/account_test_support.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace norvel::testing {

// One operation of a family and exactly the requests it must send, in order, with the
// answers the stand-in gives them (Ok unless named).
struct RequestRow {
  std::string name;
  std::function<void(TelegramAccount&)> run;
  std::vector<Json> requests;
  std::map<std::string, Json> answers = {};
};

// A signed-in account (user 1000) whose requests are compared with the table's.
class FamilyTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    si::ScriptedAccount script;
    script.me = si::user({.id = 1000, .firstName = "Me"});
    startSignedIn(script);
  }

  // The requests sent since `from`, without their "@extra".
  std::vector<Json> sentSince(std::size_t from) const {
    std::vector<Json> list;
    const auto all = standIn().requests(account->client().clientId());
    for (std::size_t i = from; i < all.size(); ++i) {
      Json request = all[i].request;
      request.erase("@extra");
      list.push_back(std::move(request));
    }
    return list;
  }
  std::size_t sentCount() const { return standIn().requests(account->client().clientId()).size(); }

  // Key order does not matter; every key and value does.
  static nlohmann::json unordered(const Json& json) { return nlohmann::json::parse(json.dump()); }

  void check(const std::vector<RequestRow>& rows) {
    for (const auto& row : rows) {
      for (const auto& request : row.requests) {
        const std::string type = request.at("@type");
        const auto answer = row.answers.find(type);
        standIn().on(type).answer(answer == row.answers.end() ? si::ok() : answer->second);
      }
      const std::size_t before = sentCount();
      try {
        row.run(*account);
      } catch (const std::exception& error) {
        ADD_FAILURE() << row.name << " failed: " << error.what();
      }
      settle();
      const auto sent = sentSince(before);
      ASSERT_EQ(sent.size(), row.requests.size()) << row.name << ": " << Json(sent).dump();
      for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(unordered(sent[i]), unordered(row.requests[i])) << row.name << " request " << i;
      }
    }
  }
};

inline Json req(const std::string& type, Json fields = Json::object()) {
  fields["@type"] = type;
  return fields;
}

inline Json localFile(const std::string& path) { return {{"@type", "inputFileLocal"}, {"path", path}}; }
inline Json fileId(std::int64_t id) { return {{"@type", "inputFileId"}, {"id", id}}; }
inline Json plain(const std::string& text) {
  return {{"@type", "formattedText"}, {"text", text}, {"entities", Json::array()}};
}
inline Json senderUser(std::int64_t id) { return {{"@type", "messageSenderUser"}, {"user_id", id}}; }

}  // namespace norvel::testing
