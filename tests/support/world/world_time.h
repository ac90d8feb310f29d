#pragma once

// The world's clock and its plan of deliveries (world.cpp): what goes out to the stand-in, when.

#include "td_stand_in/td_stand_in.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace norvel::world::detail {

using Json = stand_in::Json;

// One delivery: an answer (or none) with the updates before and after it, a request handed on
// to the stand-in's rules, or the client's closing.
struct Delivery {
  enum class Kind { Objects, ByRules, Close };
  Kind kind = Kind::Objects;
  int client = 0;
  Json extra;              // the request's "@extra", null when it had none
  Json answer;             // null: updates only
  std::vector<Json> before;
  std::vector<Json> after;
  Json request;            // ByRules: the request
};

// Deliveries by due time (the world's milliseconds), then in the order they were planned.
class Plan {
 public:
  void add(std::int64_t due, Delivery delivery) { items_.emplace(std::pair{due, next_++}, std::move(delivery)); }
  bool empty() const { return items_.empty(); }
  std::int64_t nextDue() const { return items_.begin()->first.first; }
  Delivery take() {
    auto first = items_.begin();
    Delivery d = std::move(first->second);
    items_.erase(first);
    return d;
  }
  // The answers still to come for `client`, taken out (for a client that closes).
  std::vector<Delivery> takeAnswersOf(int client) {
    std::vector<Delivery> taken;
    for (auto it = items_.begin(); it != items_.end();) {
      if (it->second.client == client && it->second.kind != Delivery::Kind::Close) {
        taken.push_back(std::move(it->second));
        it = items_.erase(it);
      } else {
        ++it;
      }
    }
    return taken;
  }

 private:
  std::map<std::pair<std::int64_t, std::uint64_t>, Delivery> items_;
  std::uint64_t next_ = 0;
};

}  // namespace norvel::world::detail
