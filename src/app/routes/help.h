#pragma once

// Help. The names open through openDestination (widgets/destinations.h); each says the parameters
// its factory reads.
namespace norvel::routes::help {

// The question to the volunteers; no parameters.
inline constexpr char kAskQuestion[] = "help.ask_question";

}  // namespace norvel::routes::help
