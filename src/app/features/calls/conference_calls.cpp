/*
 * Runs the user's conference-call actions as coroutines that share one shape: keep the starting
 * widget in a QPointer, wait for a prompt or a TDLib request, and stop if that widget is no longer
 * shown. Joining by link ends in startConference, which goes through the window's call service and
 * opens the call page. Inviting, banning and revoking work on an account and a group call id;
 * their overloads for a session take both from it and forward. The participant count for a message
 * is a separate provider that turns failures into an absent value.
 */
#include "app/features/calls/conference_calls.h"

#include "app/core/tdlib/td_client.h"
#include "app/features/contacts/contacts_screen.h"
#include "app/routes/calls.h"
#include "app/routes/contacts.h"
#include "app/state/calls/call_service.h"
#include "app/state/calls/group_call_session.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/session_scope.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/system_handoff.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QStringList>

#include <any>
#include <vector>

namespace norvel {

namespace {

// The key is taken by value so that it lives in the coroutine frame; a reference could dangle once
// the caller has returned. An absent result covers three cases alike: no account, a null answer
// and a TDLib error.
QCoro::Task<std::optional<std::int64_t>> loadConferenceSize(Ref ref, ConferenceMessageKey key) {
  const std::shared_ptr<TelegramAccount> account = ref.watch(accountProvider);
  if (account == nullptr) co_return std::nullopt;
  try {
    auto asking = account->send(td_api::GetGroupCallParticipants(
        std::make_shared<td_api::InputGroupCallMessage>(key.chatId, key.messageId), 100));
    const auto answer = co_await asking;
    if (answer == nullptr) co_return std::nullopt;
    // The limit of 100 bounds the participants asked for, not this number: for a total of 250 the
    // result is 250.
    co_return answer->totalCount;
  } catch (const TdException&) {
    // A call that ended or a message the user may not see: the card simply shows no count.
    co_return std::nullopt;
  }
}

// The reason a user was not invited, or the empty text when they were.
QString inviteNote(const td_api::InviteGroupCallParticipantResult* result, const Strings& strings) {
  // A null result is read as success. Success and any type not listed here reach the default and
  // give the empty text, so the caller counts that user as invited.
  switch (result != nullptr ? result->getId() : td_api::InviteGroupCallParticipantResultSuccess::ID) {
    case td_api::InviteGroupCallParticipantResultUserPrivacyRestricted::ID:
      return strings.t(u"conference_invite_privacy");
    case td_api::InviteGroupCallParticipantResultUserAlreadyParticipant::ID:
      return strings.t(u"conference_invite_already");
    case td_api::InviteGroupCallParticipantResultUserWasBanned::ID:
      return strings.t(u"conference_invite_banned");
    default:
      return {};
  }
}

// Null when the widget has no scope, the scope has no session services, or their call service is
// of another class. The pointer is borrowed, so callers must not delete it.
calls::CallService* windowCallService(const QWidget* context) {
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) return nullptr;
  const std::shared_ptr<SessionServices> services = scope->container().read(sessionServicesProvider);
  return services != nullptr ? dynamic_cast<calls::CallService*>(services->calls.get()) : nullptr;
}

// A task with no work, for the session overloads below: they are plain functions, not coroutines,
// and still have to return a task when the session is null.
QCoro::Task<void> nothing() { co_return; }

// The session's account, held through the session: the call service disposes its sessions before
// the account goes.
std::shared_ptr<TelegramAccount> accountOf(const std::shared_ptr<calls::GroupCallSession>& session) {
  // The aliasing constructor yields a pointer to the account that shares the session's reference
  // count. While an operation holds it, the session stays alive too. The session must not be null,
  // since it is dereferenced here.
  return std::shared_ptr<TelegramAccount>(session, &session->account());
}

}  // namespace

// Writes the chat id, a colon and the message id: chat 12 and message 7 give "12:7".
std::ostream& operator<<(std::ostream& out, const ConferenceMessageKey& key) {
  return out << key.chatId << ':' << key.messageId;
}

// The inner lambda copies the key because it may run after the reference given to the outer one is
// gone.
const Family<ConferenceMessageKey, AsyncProvider<std::optional<std::int64_t>>> conferenceSizeProvider(
    "conferenceSizeProvider",
    [](const ConferenceMessageKey& key) { return [key](Ref ref) { return loadConferenceSize(std::move(ref), key); }; },
    {.autoDispose = true});

QCoro::Task<void> startConference(QWidget* context, std::shared_ptr<const td_api::InputGroupCall> input) {
  // The QPointer turns null when the widget is destroyed, so code after a wait uses it and not the
  // raw context.
  QPointer<QWidget> view(context);
  calls::CallService* service = windowCallService(context);
  if (service == nullptr) co_return;
  // Capturing by reference works because the task is awaited in this same coroutine, whose frame
  // holds both the service pointer and the input until it ends.
  auto joining = guard(view, [&] { return service->joinConference(input); });
  const auto session = co_await joining;
  // An empty optional means the guarded join failed; a null session inside it also ends here,
  // before the dereference below.
  if (!session || *session == nullptr || !isStillShown(view)) co_return;
  auto showing = open(view, routes::calls::VideoChat{*session});
  co_await showing;
}

QCoro::Task<void> joinConferenceByLink(QWidget* context) {
  QPointer<QWidget> view(context);
  const Strings strings = stringsOf(context);
  // The example ends in a non-ASCII ellipsis, hence the explicit UTF-8 conversion.
  auto asking = promptText(context, QString::fromUtf8(kConferenceLinkExample), strings.t(u"conference_join"),
                           {.initial = {}, .keyboard = KeyboardKind::Url});
  const std::optional<QString> link = co_await asking;
  if (!link || link->isEmpty() || !isStillShown(view)) co_return;
  auto starting = startConference(view, std::make_shared<td_api::InputGroupCallLink>(link->toStdString()));
  co_await starting;
}

// The account is held by value for the whole run, so it outlives all the waits. The view is
// checked after the picker and before the toast, but not between invites: closing it midway lets
// the remaining invites go out and drops only the toast.
QCoro::Task<void> inviteToConference(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::int64_t groupCallId) {
  QPointer<QWidget> view(context);
  if (account == nullptr) co_return;
  auto picking = open(context, routes::contacts::PickMany{});
  const std::optional<std::vector<std::int64_t>> picked = co_await picking;
  if (!picked || !isStillShown(view)) co_return;
  const auto* ids = picked ? &*picked : nullptr;
  if (ids == nullptr || ids->empty()) co_return;
  const std::vector<std::int64_t> users = *ids;
  const Strings strings = stringsOf(view);
  QStringList notes;
  for (const std::int64_t userId : users) {
    QString note;
    try {
      // Waiting here before the next user is taken keeps one request in flight at a time and the
      // notes in pick order.
      auto inviting = account->send(td_api::InviteGroupCallParticipant(groupCallId, userId, false));
      const auto result = co_await inviting;
      note = inviteNote(result.get(), strings);
    } catch (const TdException& e) {
      // One user's failure does not stop the others; TDLib's own words name it.
      note = QString::fromStdString(e.message());
    }
    // Only failures leave a line. With three users picked and the second already in the call, the
    // toast has one line, for the second; an empty list therefore means that nobody was refused.
    if (!note.isEmpty())
      notes.append(QString::fromStdString(account->userName(UserId(userId))) + QStringLiteral(": ") + note);
  }
  if (!isStillShown(view)) co_return;
  showToast(view, notes.isEmpty() ? strings.t(u"conference_invited") : notes.join(QLatin1Char('\n')));
}

QCoro::Task<void> banFromConference(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                    std::int64_t groupCallId, std::int64_t userId) {
  QPointer<QWidget> view(context);
  if (account == nullptr) co_return;
  const Strings strings = stringsOf(context);
  auto asking = confirm(
      context, strings.t(u"conference_ban"),
      {.message = QString::fromStdString(account->userName(UserId(userId))), .confirmLabel = {}, .destructive = true});
  // A declined confirmation and a view that went away during the dialog both end here, before
  // anything is sent.
  if (!co_await asking || !isStillShown(view)) co_return;
  auto banning = guard(view, [&] {
    // The request takes a list of users, so the single id is wrapped in a vector of one.
    return account->send(td_api::BanGroupCallParticipants(groupCallId, std::vector<std::int64_t>{userId}));
  });
  co_await banning;
}

QCoro::Task<void> revokeConferenceLink(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                       std::int64_t groupCallId) {
  QPointer<QWidget> view(context);
  if (account == nullptr) co_return;
  const Strings strings = stringsOf(context);
  auto asking =
      confirm(context, strings.t(u"conference_revoke_link"),
              {.message = strings.t(u"conference_revoke_link_hint"), .confirmLabel = {}, .destructive = true});
  if (!co_await asking || !isStillShown(view)) co_return;
  auto revoking = guard(view, [&] { return account->send(td_api::RevokeGroupCallInviteLink(groupCallId)); });
  const auto revoked = co_await revoking;
  // The guarded request gives a false value when it fails, so the success toast cannot follow a
  // refusal.
  if (!revoked || !isStillShown(view)) co_return;
  showToast(view, strings.t(u"link_revoked"));
}

// Accepts a null call, which lets the session overload pass its pointer on unchecked.
void shareConferenceLink(QWidget* context, const td_api::GroupCall* call) {
  if (call == nullptr || call->inviteLink.empty()) return;
  shareText(context, QString::fromStdString(call->inviteLink));
}

// The account and the call id are read from the session before the first wait. The account pointer
// passed on keeps the session alive, so the parameter itself may go when this returns.
QCoro::Task<void> inviteToConference(QWidget* context, std::shared_ptr<calls::GroupCallSession> session) {
  if (session == nullptr) return nothing();
  return inviteToConference(context, accountOf(session), session->id());
}

QCoro::Task<void> banFromConference(QWidget* context, std::shared_ptr<calls::GroupCallSession> session,
                                    std::int64_t userId) {
  if (session == nullptr) return nothing();
  return banFromConference(context, accountOf(session), session->id(), userId);
}

QCoro::Task<void> revokeConferenceLink(QWidget* context, std::shared_ptr<calls::GroupCallSession> session) {
  if (session == nullptr) return nothing();
  return revokeConferenceLink(context, accountOf(session), session->id());
}

void shareConferenceLink(QWidget* context, const calls::GroupCallSession& session) {
  // The pointer from get() is used only during this call, so a temporary returned by groupCall()
  // would still be alive.
  shareConferenceLink(context, session.groupCall().get());
}

}  // namespace norvel
