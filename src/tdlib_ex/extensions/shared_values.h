#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <memory>

// Values the system sends unchanged in many requests. Each is one immutable instance,
// created on first use (thread-safe) and shared for the life of the process.
namespace td_api {

// Every field at its default: no suggested post or scheduling state, every flag false, every
// count and id 0, `protect_content` and `allow_paid_broadcast` absent (written as null). The
// other send options are derived from it by MessageSendOptionsExtensions::copyWith.
std::shared_ptr<const MessageSendOptions> defaultSendOptions();

// `is_disabled` true, an empty url, the three layout flags false: a text sent without a
// link preview.
std::shared_ptr<const LinkPreviewOptions> disabledLinkPreviewOptions();

// The protocol offered with every new and every accepted call: peer-to-peer and reflector
// transport, layers 65 to 92, library version "10.0.0".
std::shared_ptr<const CallProtocol> offeredCallProtocol();

}  // namespace td_api
