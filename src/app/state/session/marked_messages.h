#pragma once

#include "app/state/holder_container.h"
#include "app/state/preferences.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace norvel {

// A marked message: (chat id, message id).
using MarkedMessage = std::pair<std::int64_t, std::int64_t>;

// The messages the user marked in the current account, newest first, kept under
// "markedMessages." and the account's slot id as texts "<chat id>:<message id>". Rebuilt when
// the current account changes, so each slot shows its own marks. UI thread only.
class MarkedMessagesNotifier : public Notifier<std::vector<MarkedMessage>> {
 public:
  static QString keyFor(int slot);

  // Marks the message, or unmarks it when it is marked.
  void toggle(std::int64_t chatId, std::int64_t messageId);
  bool isMarked(std::int64_t chatId, std::int64_t messageId) const;

 protected:
  std::vector<MarkedMessage> build(Ref& ref) override;

 private:
  std::shared_ptr<Preferences> store_;
  QString key_;
};
extern const NotifierProvider<MarkedMessagesNotifier> markedMessagesProvider;

}  // namespace norvel
