#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <memory>

namespace norvel {

// One of the four kinds of chat a business recipients' selection can take in: new chats,
// existing chats, contacts, non-contacts (`&td_api::BusinessRecipients::selectNewChats`, ...).
using RecipientFlag = bool td_api::BusinessRecipients::*;

struct RecipientRow {
  const char16_t* key;  // the row's text and object name
  RecipientFlag flag;
};

// A copy of `recipients` with the one flag set to `on`; the chat lists and exclude_selected
// are kept.
std::shared_ptr<const td_api::BusinessRecipients> withRecipientFlag(const td_api::BusinessRecipients& recipients,
                                                                    RecipientFlag flag, bool on);

}  // namespace norvel
