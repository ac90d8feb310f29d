/*
 * Tells the user when a message was read or who viewed it. canGetViewers chooses between two
 * separate paths: a request for the read date that ends in a toast, or one for the viewers that
 * ends in a bottom sheet. Each path suspends on its request and then checks that the view is still
 * shown before touching any widget.
 */
#include "app/features/chat/message_seen.h"

#include "app/core/formatters/value_formatters.h"
#include "app/features/chat/person_row.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/sheet_row.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>

namespace norvel {

using namespace td_api;

QString when(std::int64_t date, const Strings& strings, const Clock& clock) {
  return formatDayHeader(date, strings, clock) + QLatin1Char(' ') + formatTime(date, strings.languageCode());
}

QCoro::Task<void> showMessageSeen(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                  std::shared_ptr<const Message> message,
                                  std::shared_ptr<const MessageProperties> properties) {
  // Taken before the first suspension, since the widget may be destroyed during one and the
  // QPointer then becomes null. From the first co_await on, only view may be used, not context.
  QPointer<QWidget> view(context);
  if (!message || !account || !properties) co_return;
  const Strings strings = stringsOf(context);
  if (!properties->canGetViewers) {
    // The lambda may capture by reference: the parameters live in the coroutine's frame, which
    // lasts across the co_await.
    auto asking = guard(view, [&] { return ChatActions::messageReadDate(*account, message); });
    const auto read = co_await asking;
    // Two layers are tested, whether guard gave a result at all and whether the pointer inside it
    // is set.
    if (!read || !*read || !isStillShown(view)) co_return;
    const MessageReadDate* kind = read->get();
    QString text;
    if (const auto* at = td_api::as<MessageReadDateRead>(kind)) {
      text = strings.t(u"read_at", {{QStringLiteral("time"), when(at->readDate, strings, account->clock())}});
    } else if (td_api::is<MessageReadDateUserPrivacyRestricted>(kind)) {
      text = strings.t(u"read_hidden_by_user");
    } else if (td_api::is<MessageReadDateMyPrivacyRestricted>(kind)) {
      text = strings.t(u"read_hidden_by_me");
    } else if (td_api::is<MessageReadDateTooOld>(kind)) {
      text = strings.t(u"read_too_old");
    } else {
      // Takes every kind not named above, so an unfamiliar answer also reads as not yet read.
      text = strings.t(u"read_not_yet");
    }
    showToast(view, text);
    co_return;
  }
  auto asking = guard(view, [&] { return ChatActions::messageViewers(*account, message); });
  const auto viewers = co_await asking;
  if (!viewers || !isStillShown(view)) co_return;
  // The person rows need the scope's container, so without a scope there is no sheet.
  AppScope* scope = AppScope::of(view);
  if (scope == nullptr) co_return;
  // Created without a parent, after the last early return, so no exit leaves it behind before
  // showBottomSheet receives it.
  auto* sheet = new ScrollSheet(QStringLiteral("message_viewers"));
  if (viewers->empty()) {
    SheetRow* nobody = new SheetRow(std::nullopt, strings.t(u"seen_nobody"), sheet->body());
    nobody->setObjectName(QStringLiteral("seen_nobody"));
    nobody->setHeading(true);
    sheet->addWidget(nobody);
  } else {
    SheetRow* heading = new SheetRow(
        std::nullopt, strings.count(u"seen_by", static_cast<std::int64_t>(viewers->size())), sheet->body());
    heading->setObjectName(QStringLiteral("heading"));
    heading->setHeading(true);
    sheet->addWidget(heading);
    for (const auto& viewer : *viewers) {
      if (!viewer) continue;
      auto* row = new PersonRow(
          scope->container(), UserId(viewer->userId), QString::fromStdString(account->userName(UserId(viewer->userId))),
          when(viewer->viewDate, strings, account->clock()), QString(), PersonRow::Look{}, false, sheet->body());
      row->setObjectName(QStringLiteral("viewer"));
      sheet->addWidget(row);
    }
  }
  auto showing = showBottomSheet<bool>(view, sheet);
  co_await showing;
}

}  // namespace norvel
