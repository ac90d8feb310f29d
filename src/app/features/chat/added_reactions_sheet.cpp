/*
 * Fetches who reacted to a message and lists them in a bottom sheet, one row per reaction under a
 * heading with the total. Where the message's properties let the user delete or report reactions,
 * a tap on a row opens moderation above the list. The request comes first, so a failure or a view
 * that has gone leaves no sheet behind.
 */
#include "app/features/chat/added_reactions_sheet.h"

#include "app/core/async/task_helpers.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/message_seen.h"
#include "app/features/chat/moderation.h"
#include "app/features/chat/person_row.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/sheet_row.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

using namespace td_api;

QCoro::Task<void> showAddedReactions(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                     std::shared_ptr<const Message> message,
                                     std::shared_ptr<const MessageProperties> properties) {
  QPointer<QWidget> view(context);
  if (!message || !account) co_return;
  // Missing properties count as no rights: the rows are then built without moderation and get no
  // click handler.
  const bool moderation = properties && (properties->canDeleteReactions || properties->canReportReactions);
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  auto asking =
      guard(view, [&] { return account->send(GetMessageAddedReactions(chatId, messageId, std::string(), 100)); });
  const auto answer = co_await asking;
  if (!answer || !*answer || !isStillShown(view)) co_return;
  AppScope* scope = AppScope::of(view);
  if (scope == nullptr) co_return;
  const Strings strings = stringsOf(view);
  // Refers into the answer, which this coroutine's frame keeps alive until the sheet closes.
  const AddedReactions& added = **answer;
  auto* sheet = new ScrollSheet(QStringLiteral("added_reactions"));
  // The count is TDLib's total, which can exceed the rows below, as a single request for at most
  // 100 reactions is made.
  auto* heading = new SheetRow(std::nullopt, strings.count(u"reactions_count", added.totalCount), sheet->body());
  heading->setObjectName(QStringLiteral("heading"));
  heading->setHeading(true);
  sheet->addWidget(heading);
  for (const auto& reaction : added.reactions) {
    if (!reaction) continue;
    // The star stands for any reaction that is not a plain emoji.
    QString trailing = QStringLiteral("\u2B50");
    if (const auto* emoji = td_api::as<ReactionTypeEmoji>(reaction->type.get())) {
      trailing = QString::fromStdString(emoji->emoji);
    }
    auto* row = new PersonRow(scope->container(), reaction->senderId.get(),
                              QString::fromStdString(account->senderName(reaction->senderId.get())),
                              when(reaction->date, strings, account->clock()), trailing, PersonRow::Look{}, moderation,
                              sheet->body());
    row->setObjectName(QStringLiteral("reaction"));
    if (moderation) {
      // A shared copy keeps the sender alive for the moderation coroutine, whatever becomes of the
      // answer it came from.
      const std::shared_ptr<const MessageSender> sender = reaction->senderId;
      QObject::connect(row, &QAbstractButton::clicked, row, [row, account, message, sender, properties] {
        // Opens above this sheet; its own context is the row, so it stops when the list closes.
        spawn(moderateReaction(row, account, message, sender, properties), "reaction moderation");
      });
    }
    sheet->addWidget(row);
  }
  auto showing = showBottomSheet<bool>(view, sheet);
  co_await showing;
}

}  // namespace norvel
