#pragma once

#include "tdlib_ex/td_object.h"

#include <cstdint>
#include <functional>

namespace norvel {

// Message notifications: none are shown on this desktop, so every call completes at once and the
// open-chat handler is kept but never called. Process-wide, UI thread.
class MessageNotifier {
 public:
  static MessageNotifier& instance();
  void setOpenChat(std::function<void(std::int64_t chatId)> open) { open_ = std::move(open); }
  void start() { started_ = true; }
  void show(const td_api::TdObjectPtr& /*message*/, bool /*preview*/) {}
  void clear() {}
  bool started() const { return started_; }

 private:
  std::function<void(std::int64_t chatId)> open_;
  bool started_ = false;
};

}  // namespace norvel
