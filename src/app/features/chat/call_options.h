#pragma once

#include "app/core/ids.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;

// How every screen starts a one-to-one call. Both take the view that asks; the account is the
// window's signed-in one (accountProvider), read once. After each wait they stop when the view
// is no longer shown. UI thread; a TDLib failure is shown (guard), never thrown.

// Asks TDLib whether the user can be called (GetUserFullInfo); refuses with
// "call_privacy_restricted", or "call_video_unsupported" for a video call to a user without
// video, named by the cached first name (empty when the user is not cached); else asks the
// session's call service to start the call. Showing the running call is the call service's.
QCoro::Task<void> startTelegramCall(QWidget* context, UserId userId, bool video);

// The sheet of call kinds for `user`: "call_voice" and "call_video" (glyphs in the primary
// colour), and "call_phone" with "+" and the number when the user's number is known. The
// phone row hands a tel: address to the desktop ("call_phone_failed" when nothing takes it);
// the other two run startTelegramCall.
QCoro::Task<void> showCallOptions(QWidget* context, std::shared_ptr<const td_api::User> user);

// Whether the account may start a video chat in `chat`: its creator, or an administrator whose
// rights include managing video chats.
bool canManageVideoChats(const TelegramAccount& account, const td_api::Chat& chat);

}  // namespace norvel
