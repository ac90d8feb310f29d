#pragma once

#include "tdlib_ex/td_api_fwd.h"
#include "tdlib_ex/td_object.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace norvel {

class GallerySaver;
class TelegramAccount;

// The kind of chat the auto-save rules tell apart.
enum class AutosaveChatKind { Private, Group, Channel };

// The rule the program itself uses for the chat kinds the user listed in the "saveToGallery"
// setting: photos and videos up to 50 MiB.
std::shared_ptr<const td_api::ScopeAutosaveSettings> builtInAutosaveRule();

// The network's rule for one chat: its exception when one names the chat, else the settings of
// its kind; nothing while the account has no auto-save settings.
std::shared_ptr<const td_api::ScopeAutosaveSettings> autosaveRuleFor(
    const std::shared_ptr<const td_api::AutosaveSettings>& settings, std::int64_t chatId, AutosaveChatKind kind);

// The file a rule saves of a message's content: a photo's largest size (by width × height, the
// first of equal ones), a video whose size (its expected size while the size is 0) is at most the
// rule's limit; nothing for other contents, when the rule says no, or without a rule.
std::shared_ptr<const td_api::File> autosaveFileOf(const td_api::MessageContent* content,
                                                   const td_api::ScopeAutosaveSettings* rule);

// Saves the media of one new message into the gallery when the rules allow it: never an outgoing
// message, never from a secret chat or a chat the account does not know; the built-in rule for
// the kinds listed in `saveToGallery` ("private", "groups", "channels"), else the network's rule;
// and only when the saver already has access, as nobody is asked here. The save's result is not
// used; failures other than the saver's pass to the caller, which keeps `account` until the
// task ends.
QCoro::Task<void> autoSaveToGallery(TelegramAccount& account, td_api::TdObjectPtr message, QStringList saveToGallery,
                                    std::shared_ptr<GallerySaver> saver);

}  // namespace norvel
