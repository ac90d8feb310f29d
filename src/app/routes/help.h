#pragma once

// Help (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::help {

// The question to the volunteers.
struct AskQuestion {
  static constexpr char kName[] = "help.ask_question";
};

}  // namespace norvel::routes::help
