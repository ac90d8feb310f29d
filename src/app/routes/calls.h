#pragma once

#include <memory>

namespace norvel::calls {
class GroupCallSession;
}

// The calls (widgets/destinations.h: open(from, Route{...})).
namespace norvel::routes::calls {

// The call list.
struct List {
  static constexpr char kName[] = "calls.list";
};
// The page of a joined group call; without a session nothing opens.
struct VideoChat {
  static constexpr char kName[] = "calls.video_chat";
  std::shared_ptr<norvel::calls::GroupCallSession> session;
};

}  // namespace norvel::routes::calls
