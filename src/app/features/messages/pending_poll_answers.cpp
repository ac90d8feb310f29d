/*
 * Works out which options a poll tap should send while earlier answers are still on their way.
 * base gives the positions to start from, pollAnswerAfterTap turns them into the new answer, sent
 * records it, and answered or failed settles the request. base also drops an entry the message has
 * overtaken, so it can change entries_ although it reads like a query.
 */
#include "app/features/messages/pending_poll_answers.h"

#include "tdlib_ex/td_api.h"

#include <algorithm>

namespace norvel {

std::vector<int> pollAnswerAfterTap(const std::vector<int>& chosen, int position, bool multipleAnswers) {
  if (std::find(chosen.begin(), chosen.end(), position) != chosen.end()) {
    std::vector<int> out;
    std::copy_if(chosen.begin(), chosen.end(), std::back_inserter(out), [position](int p) { return p != position; });
    return out;
  }
  if (multipleAnswers) {
    std::vector<int> out = chosen;
    out.push_back(position);
    return out;
  }
  return {position};
}

std::vector<int> chosenPositions(const td_api::Poll& poll) {
  std::vector<int> out;
  for (std::size_t i = 0; i < poll.options.size(); ++i) {
    if (poll.options[i] != nullptr && poll.options[i]->isChosen) out.push_back(static_cast<int>(i));
  }
  return out;
}

namespace {

// Takes its argument by value, so the stored tap order stays as it is: [2, 0] compares equal to
// the list-ordered [0, 2].
std::vector<int> sorted(std::vector<int> positions) {
  std::sort(positions.begin(), positions.end());
  return positions;
}

}  // namespace

std::vector<int> PendingPollAnswers::base(std::int64_t messageId, const td_api::Poll& poll) {
  const std::vector<int> shown = chosenPositions(poll);
  const auto it = entries_.find(messageId);
  if (it == entries_.end()) return shown;
  const Entry& entry = it->second;
  // The message caught up with what was sent (TDLib lists the options in list order, the answer
  // may have them in tap order), or nothing is on its way and the poll changed elsewhere.
  if (sorted(entry.positions) == shown || (entry.running == 0 && shown != entry.seen)) {
    entries_.erase(it);
    return shown;
  }
  return entry.positions;
}

// Replaces positions and seen but adds to running: after two fast taps running is 2, and base
// cannot take the poll for changed elsewhere until both are answered.
void PendingPollAnswers::sent(std::int64_t messageId, const td_api::Poll& poll, std::vector<int> positions) {
  Entry& entry = entries_[messageId];
  entry.positions = std::move(positions);
  entry.seen = chosenPositions(poll);
  ++entry.running;
}

void PendingPollAnswers::answered(std::int64_t messageId) {
  const auto it = entries_.find(messageId);
  // The entry stays at 0, so base still returns the sent answer until the message shows something
  // new.
  if (it != entries_.end() && it->second.running > 0) --it->second.running;
}

void PendingPollAnswers::failed(std::int64_t messageId) { entries_.erase(messageId); }

void PendingPollAnswers::keepOnly(const std::unordered_set<std::int64_t>& messageIds) {
  std::erase_if(entries_, [&](const auto& entry) { return !messageIds.contains(entry.first); });
}

}  // namespace norvel
