#pragma once

// What a journey needs answered beyond what the fixture world answers itself, written as the
// world's own handlers would be (one request type, TDLib's answer and updates) so that each
// moves into the world as it is:
//  - getMessageProperties: what the user may do with a message, more with one of the user's own
//    (a message the fixture does not hold was sent by the journey);
//  - searchQuote: where a quote stands in a text;
//  - setBio: ok, where the world leaves it to the rules;
//  - searchPublicMessagesByTag: no public post carries the tag.
// Requests that read the world are held and answered from the test's thread by pump() (the
// world asks the handlers installed before it on its own thread, holding its state).

#include "td_stand_in/td_stand_in.h"

#include <cstdint>
#include <memory>

namespace norvel::fixtures {
class HomeAccount;
}
namespace norvel::world {
class World;
}

namespace norvel::journeys {

using stand_in::Json;

class JourneyAnswers {
 public:
  JourneyAnswers(const fixtures::HomeAccount& home, const world::World& world);
  ~JourneyAnswers();
  JourneyAnswers(const JourneyAnswers&) = delete;
  JourneyAnswers& operator=(const JourneyAnswers&) = delete;

  // Installs the handlers; before the world, which asks them for these types.
  void install(stand_in::TdStandIn& standIn);
  // Answers the requests held so far. Test's thread.
  void pump();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace norvel::journeys
