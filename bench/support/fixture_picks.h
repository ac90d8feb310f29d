#pragma once

// The chats and people of the home fixture that the chat benchmarks fill with messages of their
// own (the fixture is from the test tree: for the benchmarks built with it).

#include "fixtures/home_account.h"
#include "td_stand_in/td_json_builders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace norvel::bench {

// TDLib's JSON carries 64-bit integers as text or as numbers.
inline std::int64_t idOf(const stand_in::Json& value) {
  return value.is_string() ? std::stoll(value.get<std::string>()) : value.get<std::int64_t>();
}

// The fixture's basic groups with nothing unread, in its order.
inline std::vector<std::int64_t> readBasicGroups(const fixtures::HomeAccount& home) {
  std::vector<std::int64_t> groups;
  for (const stand_in::Json& c : home.script().chats) {
    if (c["type"].value("@type", "") == "chatTypeBasicGroup" && c.value("unread_count", 0) == 0) {
      groups.push_back(idOf(c["id"]));
    }
  }
  return groups;
}

// The fixture's first `count` regular users other than the account's own.
inline std::vector<std::int64_t> otherPeople(const fixtures::HomeAccount& home, std::size_t count) {
  std::vector<std::int64_t> people;
  for (const stand_in::Json& u : home.script().users) {
    if (people.size() == count) break;
    if (u["type"].value("@type", "") == "userTypeRegular" && idOf(u["id"]) != home.myId())
      people.push_back(idOf(u["id"]));
  }
  return people;
}

}  // namespace norvel::bench
