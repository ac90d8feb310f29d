#pragma once

// The writes a journey makes, answered as TDLib answers them, over the home fixture played by
// the stand-in: sending (the message with a temporary id and messageSendingStatePending, then
// updateMessageSendSucceeded with its server id later), editing, deleting, reacting, quoting,
// and the message properties the menu asks for. Updates due later wait on the journey's clock,
// which only advance() moves: nothing runs on real time.
//
// These handlers stand in for the fixture world's until it answers these requests itself; each
// is written as that world's would be (one request type, its answer, its updates in TDLib's
// order) so that it moves there as it is.

#include "td_stand_in/td_stand_in.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norvel::fixtures {
class HomeAccount;
}

namespace norvel::journeys {

using stand_in::Json;

class JourneyWorld {
 public:
  // Milliseconds of the journey's clock between a sent message's answer and its success.
  static constexpr std::int64_t kSendDelayMs = 150;

  explicit JourneyWorld(const fixtures::HomeAccount& home);
  ~JourneyWorld();
  JourneyWorld(const JourneyWorld&) = delete;
  JourneyWorld& operator=(const JourneyWorld&) = delete;

  // Installs the handlers (after the home account's).
  void install(stand_in::TdStandIn& standIn);
  // Moves the clock and pushes every update due by then.
  void advance(std::int64_t ms);
  std::int64_t now() const;

  // The message as the world holds it now (sent or edited through it, else the fixture's).
  std::optional<Json> message(std::int64_t chatId, std::int64_t messageId) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace norvel::journeys
