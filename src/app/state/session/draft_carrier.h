#pragma once

#include "app/state/actions/chat_actions.h"
#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvel {

class TelegramAccount;

// The composers' text drafts on their way to TDLib, kept per account slot until TDLib has
// taken them. A TDLib client may close under a draft (TDLib starting again, any number of
// times in a row): the draft then waits for the slot's next account, which starts on the same
// database and so is the same user's, and goes there once that account is signed in. While a
// draft waits, a composer opened on its chat shows it in place of the draft the account's
// cache still holds, which the draft's update has not reached yet.
//
// One per state container (draftCarrierProvider), so it outlives every account; the account
// holder hands it each account of the slot once it is signed in, and has it forget a slot
// whose session ended. UI thread only.
class DraftCarrier {
 public:
  struct Draft {
    std::string text;
    std::optional<ReplyTarget> replyTo;
  };

  DraftCarrier();
  ~DraftCarrier();
  DraftCarrier(const DraftCarrier&) = delete;
  DraftCarrier& operator=(const DraftCarrier&) = delete;

  // Saves the draft of `topic` of the chat on `account` (setChatDraftMessage), replacing any
  // draft of the same chat and topic still waiting. It waits for the slot's next signed-in
  // account when this one is not signed in, is closed already or closes before TDLib has
  // answered; a refusal of TDLib's own is final, as the request family's saveDraft treats it.
  void save(const std::shared_ptr<TelegramAccount>& account, std::int64_t chatId, MessageTopicPtr topic, Draft draft);
  // The draft of the chat and topic that waits in `slot`, if any.
  std::optional<Draft> pending(std::int64_t slot, std::int64_t chatId, const MessageTopicPtr& topic) const;
  // Sends the drafts waiting in the account's slot on it (a signed-in account of that slot).
  void deliver(const std::shared_ptr<TelegramAccount>& account);
  // Drops the drafts of a slot whose session ended (logged out): its next account may be
  // another user's.
  void forget(std::int64_t slot);

 private:
  struct Entry;
  Entry* find(std::int64_t slot, std::int64_t chatId, const MessageTopicPtr& topic);
  void send(const std::shared_ptr<TelegramAccount>& account, const Entry& entry);
  // Forgets the entry when it is still the one of `generation` (no newer draft replaced it).
  void taken(std::int64_t slot, std::int64_t chatId, const MessageTopicPtr& topic, std::uint64_t generation);
  static QCoro::Task<void> carry(std::shared_ptr<TelegramAccount> account, std::shared_ptr<DraftCarrier*> carrier,
                                 std::int64_t chatId, MessageTopicPtr topic, Draft draft, std::uint64_t generation);

  std::vector<Entry> entries_;
  std::uint64_t nextGeneration_ = 1;
  // Tells the sends still answered after the carrier went that it is gone.
  std::shared_ptr<DraftCarrier*> self_;
};

extern const Provider<std::shared_ptr<DraftCarrier>> draftCarrierProvider;

}  // namespace norvel
