#include "app/state/session/draft_carrier.h"

#include "app/core/async/task_helpers.h"
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_api.h"

#include <algorithm>
#include <utility>

namespace norvel {

struct DraftCarrier::Entry {
  std::int64_t slot;
  std::int64_t chatId;
  MessageTopicPtr topic;
  Draft draft;
  std::uint64_t generation;
};

namespace {

bool sameTopic(const MessageTopicPtr& a, const MessageTopicPtr& b) {
  if (!a || !b) return !a && !b;
  return a->equals(*b);
}

// TDLib takes a draft from a client that is signed in; a client before that refuses it.
bool signedIn(TelegramAccount& account) {
  const auto& state = account.authState.value();
  return !account.client().isClosed() && state &&
         state->getConstructor() == td_api::AuthorizationStateReady::kTypeName;
}

}  // namespace

DraftCarrier::DraftCarrier() : self_(std::make_shared<DraftCarrier*>(this)) {}

DraftCarrier::~DraftCarrier() { *self_ = nullptr; }

DraftCarrier::Entry* DraftCarrier::find(std::int64_t slot, std::int64_t chatId, const MessageTopicPtr& topic) {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.slot == slot && e.chatId == chatId && sameTopic(e.topic, topic);
  });
  return found == entries_.end() ? nullptr : &*found;
}

void DraftCarrier::save(const std::shared_ptr<TelegramAccount>& account, std::int64_t chatId, MessageTopicPtr topic,
                        Draft draft) {
  const std::int64_t slot = account->slot();
  Entry* entry = find(slot, chatId, topic);
  if (entry == nullptr) {
    entries_.push_back(Entry{slot, chatId, std::move(topic), {}, 0});
    entry = &entries_.back();
  }
  entry->draft = std::move(draft);
  entry->generation = nextGeneration_++;
  if (signedIn(*account)) send(account, *entry);
}

std::optional<DraftCarrier::Draft> DraftCarrier::pending(std::int64_t slot, std::int64_t chatId,
                                                         const MessageTopicPtr& topic) const {
  for (const Entry& e : entries_) {
    if (e.slot == slot && e.chatId == chatId && sameTopic(e.topic, topic)) return e.draft;
  }
  return std::nullopt;
}

void DraftCarrier::deliver(const std::shared_ptr<TelegramAccount>& account) {
  if (!signedIn(*account)) return;
  for (const Entry& e : entries_) {
    if (e.slot == account->slot()) send(account, e);
  }
}

void DraftCarrier::forget(std::int64_t slot) {
  std::erase_if(entries_, [slot](const Entry& e) { return e.slot == slot; });
}

void DraftCarrier::send(const std::shared_ptr<TelegramAccount>& account, const Entry& entry) {
  spawn(carry(account, self_, entry.chatId, entry.topic, entry.draft, entry.generation), "draft save");
}

void DraftCarrier::taken(std::int64_t slot, std::int64_t chatId, const MessageTopicPtr& topic,
                         std::uint64_t generation) {
  std::erase_if(entries_, [&](const Entry& e) {
    return e.slot == slot && e.chatId == chatId && sameTopic(e.topic, topic) && e.generation == generation;
  });
}

QCoro::Task<void> DraftCarrier::carry(std::shared_ptr<TelegramAccount> account, std::shared_ptr<DraftCarrier*> carrier,
                                      std::int64_t chatId, MessageTopicPtr topic, Draft draft,
                                      std::uint64_t generation) {
  auto saving = ChatActions::saveDraft(*account, chatId, topic, std::move(draft.text), std::move(draft.replyTo));
  co_await saving;
  // The client closed before TDLib answered: the draft waits for the slot's next account.
  // (An answer that came just before the close only makes the next account set it again.)
  if (account->client().isClosed()) co_return;
  if (*carrier != nullptr) (*carrier)->taken(account->slot(), chatId, topic, generation);
}

const Provider<std::shared_ptr<DraftCarrier>> draftCarrierProvider(
    "draftCarrierProvider", [](Ref&) { return std::make_shared<DraftCarrier>(); });

}  // namespace norvel
