/*
 * Offers the kinds of one-to-one call in a bottom sheet and starts the chosen one. The sheet
 * answers with a string, which either becomes a tel: address handed to the desktop or is reduced
 * to a video flag for startTelegramCall. That coroutine asks for the user's full info first and
 * reaches the session's call service only when the answer allows the call. Both coroutines hold
 * the view in a QPointer and check it after a wait, since it can be destroyed meanwhile.
 */
#include "app/features/chat/call_options.h"

#include "app/core/tdlib/phone_number_info.h"
#include "app/features/chat/message_glyphs.h"
#include "app/features/links/link_opener.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/session_scope.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/system_handoff.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>

namespace norvel {

namespace {

using namespace td_api;

// Null while the container holds no session services, so the result has to be tested before use.
std::shared_ptr<CallService> callServiceOf(ProviderContainer& container) {
  const std::shared_ptr<SessionServices> services = container.read(sessionServicesProvider);
  return services ? services->calls : nullptr;
}

}  // namespace

QCoro::Task<void> startTelegramCall(QWidget* context, UserId userId, bool video) {
  QPointer<QWidget> view(context);
  AppScope* scope = AppScope::of(context);
  if (scope == nullptr) co_return;
  ProviderContainer& container = scope->container();
  const std::shared_ptr<TelegramAccount> account = container.read(accountProvider);
  // Capturing by reference works because the account and the id live in this coroutine's frame,
  // which lasts until the awaited task has ended.
  auto asking = guard(view, [&] { return ChatActions::userFullInfo(*account, userId.value()); });
  const auto info = co_await asking;
  if (!info || !*info || !isStillShown(view)) co_return;
  const TelegramAccount::UserPtr user = account->users.value(userId.value());
  const QString name = user ? QString::fromStdString(user->firstName) : QString();
  const Strings strings = stringsOf(view);
  // Comes before the video check, so a video call to a user who cannot be called at all shows only
  // the privacy toast.
  if (!(*info)->canBeCalled) {
    showToast(view, strings.t(u"call_privacy_restricted", {{QStringLiteral("name"), name}}));
    co_return;
  }
  if (video && !(*info)->supportsVideoCalls) {
    showToast(view, strings.t(u"call_video_unsupported", {{QStringLiteral("name"), name}}));
    co_return;
  }
  const std::shared_ptr<CallService> calls = callServiceOf(container);
  if (!calls) co_return;
  auto starting = guard(view, [&] { return calls->startCall(userId.value(), video); });
  co_await starting;
}

QCoro::Task<void> showCallOptions(QWidget* context, std::shared_ptr<const User> user) {
  QPointer<QWidget> view(context);
  if (!user) co_return;
  const Strings strings = stringsOf(context);
  auto* sheet = new SheetColumn(QStringLiteral("call_options"));
  SheetRow* voice = sheet->addRow(MessageGlyph::Call, strings.t(u"call_voice"), QStringLiteral("voice"));
  voice->setObjectName(QStringLiteral("call_voice"));
  voice->setGlyphInk(SheetRow::Ink::Primary);
  SheetRow* videoRow = sheet->addRow(MessageGlyph::Videocam, strings.t(u"call_video"), QStringLiteral("video"));
  videoRow->setObjectName(QStringLiteral("call_video"));
  videoRow->setGlyphInk(SheetRow::Ink::Primary);
  // Kept without a plus sign, which is added when dialling: 15550100 becomes +15550100. An empty
  // number leaves the phone row out.
  const QString number = QString::fromStdString(user->phoneNumber);
  if (!number.isEmpty()) {
    SheetRow* phone = sheet->addRow(MessageGlyph::SimCard, strings.t(u"call_phone"), QStringLiteral("phone"));
    phone->setObjectName(QStringLiteral("call_phone"));
    phone->setSubtitle(phoneNumberText(number));
  }
  auto showing = showBottomSheet<QString>(context, sheet);
  const std::optional<QString> chosen = co_await showing;
  if (!chosen || !isStillShown(view)) co_return;
  if (*chosen == u"phone") {
    auto opening = openOutside(view, telAddress(QLatin1Char('+') + number), OutsideOpen{.dialChosen = true});
    const bool opened = co_await opening;
    if (!opened && isStillShown(view)) showToast(view, stringsOf(view).t(u"call_phone_failed"));
    co_return;
  }
  // Whatever is not "phone" ends here: "voice" gives false and "video" true. A new row with
  // another value would start a voice call unless it gets its own branch above.
  auto calling = startTelegramCall(view, UserId(user->id), *chosen == u"video");
  co_await calling;
}

bool canManageVideoChats(const TelegramAccount& account, const Chat& chat) {
  // Held in a local so that the raw pointers taken from it below stay valid.
  const auto status = account.myStatus(chat);
  if (td_api::is<ChatMemberStatusCreator>(status.get())) return true;
  if (const auto* admin = td_api::as<ChatMemberStatusAdministrator>(status.get())) {
    return admin->rights && admin->rights->canManageVideoChats;
  }
  return false;
}

}  // namespace norvel
