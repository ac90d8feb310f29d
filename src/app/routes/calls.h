#pragma once

// The calls. The names open through openDestination (widgets/destinations.h); each says the
// parameters its factory reads.
namespace norvel::routes::calls {

// The call list; no parameters.
inline constexpr char kList[] = "calls.list";
// The page of a joined group call: "session", a std::shared_ptr<calls::GroupCallSession>.
inline constexpr char kVideoChat[] = "calls.video_chat";

}  // namespace norvel::routes::calls
