#pragma once

#include "app/core/tdlib/td_send_gate.h"

#include <span>
#include <string_view>

namespace norvel {

class TelegramAccount;

// What the ghost-mode gate does in place of a request of its table.
enum class GhostLocalForm {
  ReadChat,        // the chat of "chat_id" is read here only (TelegramAccount::markReadLocally); ok
  ReadList,        // every cached chat of "chat_list" is read here only; ok
  Nothing,         // nothing is left to do here (the screen shows what it shows); ok
  UsualAnimation,  // TDLib's 404, its answer for "play the usual animation"
  Refused,         // nothing can be done here: fails with 403 kGhostModeRefusal
};

// One request of TDLib 1.8.67 that tells other people (chat members, a story's poster, a
// bot's business, an advertiser) that the user read, viewed, opened, typed or is online.
struct GhostRule {
  std::string_view request;  // the TDLib type name
  std::string_view tells;    // what it would tell them
  GhostLocalForm local;
  // Only the requests of the type for which this holds (null: all of them).
  bool (*applies)(const td_api::Json& request) = nullptr;
};

// The message of the refusal of a request that has no local form; Strings::error shows it.
inline constexpr std::string_view kGhostModeRefusal = "GHOST_MODE_ON";

// Every such request, one rule each, in one table (ghost_send_gate.cpp, where the requests
// that were looked at and left out are named too).
std::span<const GhostRule> ghostRules();
// The rule that keeps `request` (of TDLib type `type`) back in ghost mode, or null.
const GhostRule* ghostRuleFor(std::string_view type, const td_api::Json& request);

// The ghost-mode check on one account's send path: installed by the account on its TdClient,
// so every request the account or a screen sends passes it. While ghost mode is on, a request
// of the table never reaches TDLib: its caller gets the local form's answer at once, which is
// done here first. With ghost mode off every request passes unchanged.
//
// Owned by its TelegramAccount and used on the UI thread only; ghost mode is off until setOn.
class GhostSendGate final : public TdSendGate {
 public:
  explicit GhostSendGate(TelegramAccount& account) : account_(account) {}

  void setOn(bool on) { on_ = on; }
  bool isOn() const { return on_; }

  td_api::TdObjectPtr intercept(std::string_view type, const td_api::Json& request) override;

 private:
  TelegramAccount& account_;
  bool on_ = false;
};

}  // namespace norvel
