#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace norvel {

// The answer a tap on option `position` asks for, given the options chosen now (positions in
// list order): without it when it is chosen (an empty answer takes a single vote back), with it
// added at the end in a multiple-answer poll, else it alone.
std::vector<int> pollAnswerAfterTap(const std::vector<int>& chosen, int position, bool multipleAnswers);
// The positions of a poll's chosen options, in list order.
std::vector<int> chosenPositions(const td_api::Poll& poll);

// The answers sent for polls whose updated message has not come back yet, per message. A tap
// builds its answer from what was last sent, not from the message as last delivered: two fast
// taps in a multiple-answer poll send [A] and then [A, B], not [A] and [B]. An answer stops
// being pending when the message shows it, when one of its requests fails, or when no request
// is running any more and the message shows something else than when it was sent (changed
// elsewhere). Owned by the list's MediaHost; UI thread.
class PendingPollAnswers {
 public:
  // The positions the next tap on the message's poll starts from.
  std::vector<int> base(std::int64_t messageId, const td_api::Poll& poll);
  // A request for `positions` is on its way; the poll is the message's as the tap saw it.
  void sent(std::int64_t messageId, const td_api::Poll& poll, std::vector<int> positions);
  // A request of the message came back: answered, or failed (the rows follow the message again).
  void answered(std::int64_t messageId);
  void failed(std::int64_t messageId);

  bool pending(std::int64_t messageId) const { return entries_.contains(messageId); }
  void keepOnly(const std::unordered_set<std::int64_t>& messageIds);

 private:
  struct Entry {
    std::vector<int> positions;  // the answer last sent
    std::vector<int> seen;       // what the message showed when it was sent
    int running = 0;             // its requests not answered yet
  };
  std::unordered_map<std::int64_t, Entry> entries_;
};

}  // namespace norvel
