#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

class QWidget;

// The operations of conference calls, the group calls that belong to no chat: starting or joining
// one, joining by a pasted link, inviting contacts, banning a participant, revoking and sharing
// the invite link; and the participant count of a conference-call message. Each operation takes
// the view it was started from and, after every wait, goes on only while that view is still
// shown. TDLib's refusals are shown by guard, never thrown. UI thread only.
namespace norvel {

class TelegramAccount;
namespace calls {
class GroupCallSession;
}

// The label of the link prompt: the shape of the network's conference links.
inline constexpr char kConferenceLinkExample[] = "https://t.me/call/…";

// A conference-call message: its chat and its id.
struct ConferenceMessageKey {
  std::int64_t chatId = 0;
  std::int64_t messageId = 0;
  friend auto operator<=>(const ConferenceMessageKey&, const ConferenceMessageKey&) = default;
};
std::ostream& operator<<(std::ostream& out, const ConferenceMessageKey& key);

// How many take part in the conference of a message (GetGroupCallParticipants of the message,
// limit 100, its total count), with the current account; nothing when TDLib refuses. Dropped
// once nothing watches it.
extern const Family<ConferenceMessageKey, AsyncProvider<std::optional<std::int64_t>>> conferenceSizeProvider;

// Joins the conference of `input` (a link or a conference-call message), or creates a new one
// when `input` is null, through the call service; then pushes the video chat screen for it as a
// new page and completes when that page is closed.
QCoro::Task<void> startConference(QWidget* context, std::shared_ptr<const td_api::InputGroupCall> input);
// Asks for a link ("conference_join", the web-address keyboard) and joins its conference; a
// cancelled or empty prompt does nothing. The link is TDLib's to check.
QCoro::Task<void> joinConferenceByLink(QWidget* context);

// Invites the contacts picked in the contacts screen (pick-many) to the call, one after another;
// then a toast of one line per user that was not invited ("name: reason", in pick order), or
// "conference_invited" when all were. A cancelled or empty pick sends nothing.
QCoro::Task<void> inviteToConference(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::int64_t groupCallId);
QCoro::Task<void> inviteToConference(QWidget* context, std::shared_ptr<calls::GroupCallSession> session);
// After a destructive confirmation naming the user: BanGroupCallParticipants of that user.
QCoro::Task<void> banFromConference(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                    std::int64_t groupCallId, std::int64_t userId);
QCoro::Task<void> banFromConference(QWidget* context, std::shared_ptr<calls::GroupCallSession> session,
                                    std::int64_t userId);
// After a destructive confirmation: RevokeGroupCallInviteLink, then the toast "link_revoked".
QCoro::Task<void> revokeConferenceLink(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                       std::int64_t groupCallId);
QCoro::Task<void> revokeConferenceLink(QWidget* context, std::shared_ptr<calls::GroupCallSession> session);
// Hands the call's invite link to the window's share service (on this desktop the clipboard,
// with the toast "copied"); nothing when the call has no link.
void shareConferenceLink(QWidget* context, const td_api::GroupCall* call);
void shareConferenceLink(QWidget* context, const calls::GroupCallSession& session);

}  // namespace norvel

