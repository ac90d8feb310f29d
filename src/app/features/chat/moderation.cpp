/*
 * Runs three moderation flows: acting on a message's sender, blocking someone from replies, and
 * handling a reaction. Each is a coroutine that checks its arguments, waits for a dialog or sheet,
 * and sends the chosen requests through guard(). The widget may vanish during any wait, so each
 * flow holds it in a QPointer and checks isStillShown() before acting on the answer. The two
 * dialog flows share CheckColumn and askWithBoxes(), and keep the ticks in shared arrays that
 * outlast the boxes.
 */
#include "app/features/chat/moderation.h"

#include "app/core/tdlib/td_client.h"
#include "app/features/chat/message_glyphs.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <exception>
#include <vector>

namespace norvel {

namespace {

using namespace td_api;

// A column of check boxes for a dialog's content, in the given order.
struct CheckColumn {
  // Starts without a parent and is handed to the dialog as its content. This struct frees nothing
  // itself, so a column that is never handed over would leak.
  QWidget* widget = new QWidget;
  std::vector<QCheckBox*> boxes;

  CheckColumn() {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
  }
  QCheckBox* add(const char* name, const QString& label, bool on) {
    // Being a child of the column, the box is destroyed with it; the pointers in boxes are valid
    // no longer than that.
    auto* box = new QCheckBox(label, widget);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    widget->layout()->addWidget(box);
    boxes.push_back(box);
    return box;
  }
};

// The dialog with the boxes; true for the destructive confirm button, false for "cancel",
// nothing when dismissed.
QCoro::Task<std::optional<bool>> askWithBoxes(QWidget* context, QString title, QWidget* content, QString confirmLabel) {
  // The strings come in by value because a coroutine may outlive the temporaries its caller
  // passed, and a reference to them would dangle after the first suspension.
  const Strings strings = stringsOf(context);
  auto* card = new DialogCard(context, title, QString(), content);
  card->setObjectName(QStringLiteral("moderation"));
  // The std::any has to hold a bool, the type that showDialog<bool> below is asked for.
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, std::any(false)); })
      ->setObjectName(QStringLiteral("cancel"));
  card->addButton(
          confirmLabel, [card] { Navigator::close(card, std::any(true)); }, true)
      ->setObjectName(QStringLiteral("confirm"));
  auto shown = showDialog<bool>(context, card);
  co_return co_await shown;
}

QCoro::Task<void> reportThenDelete(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                   std::int64_t supergroupId, std::int64_t messageId,
                                   std::shared_ptr<const MessageSender> sender, bool report, bool deleteAll) {
  // The steps run strictly one after the other. With both flags set, the report is finished before
  // the sender's messages are deleted, so it still refers to an existing message.
  if (report) {
    auto reporting = account->send(ReportSupergroupSpam(supergroupId, std::vector<std::int64_t>{messageId}));
    co_await reporting;
  }
  if (deleteAll) {
    // Not sent when the report failed: the failure has left this coroutine already.
    auto deleting = ChatActions::deleteAllFromSender(*account, chatId, sender);
    co_await deleting;
  }
}

}  // namespace

QCoro::Task<void> moderateSender(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                 std::shared_ptr<const Message> message) {
  QPointer<QWidget> view(context);
  if (!message || !account) co_return;
  const std::int64_t chatId = message->chatId;
  // Looks the chat up in the account's cache and sends no request. An unknown chat, or one that is
  // not a supergroup, ends the flow before any dialog appears, since the report needs a supergroup
  // id.
  const auto* cached = account->chats.find(chatId);
  if (cached == nullptr || !*cached) co_return;
  const auto* type = td_api::as<ChatTypeSupergroup>((*cached)->type.get());
  if (type == nullptr || type->supergroupId == 0) co_return;
  const std::int64_t supergroupId = type->supergroupId;
  const Strings strings = stringsOf(context);
  CheckColumn boxes;
  QCheckBox* report = boxes.add("report_spam", strings.t(u"report_spam"), true);
  QCheckBox* deleteAll = boxes.add("delete_all_from_user", strings.t(u"delete_all_from_user"), false);
  const QString title = QString::fromStdString(account->senderName(message->senderId.get()));
  // Read when the dialog closes; the boxes go with the dialog, so they write to a state of
  // their own.
  auto on = std::make_shared<std::array<bool, 2>>(std::array<bool, 2>{true, false});
  // toggled fires on changes and not for the initial state. The array must therefore start with
  // the same values as the boxes, here true and false.
  QObject::connect(report, &QCheckBox::toggled, report, [on](bool checked) { (*on)[0] = checked; });
  QObject::connect(deleteAll, &QCheckBox::toggled, deleteAll, [on](bool checked) { (*on)[1] = checked; });
  auto asking = askWithBoxes(context, title, boxes.widget, strings.t(u"ok"));
  const std::optional<bool> answer = co_await asking;
  // Dismissing gives an empty answer and "cancel" gives false; both end here without a request.
  if (!answer || !*answer || !isStillShown(view)) co_return;
  const bool reportOn = (*on)[0];
  const bool deleteOn = (*on)[1];
  // Confirming with both boxes cleared counts as nothing to do.
  if (!reportOn && !deleteOn) co_return;
  auto running = guard(view, [&] {
    // Capturing by reference works because this coroutine awaits the task below, so its locals
    // live until the requests are done.
    return reportThenDelete(account, chatId, supergroupId, message->id, message->senderId, reportOn, deleteOn);
  });
  co_await running;
}

QCoro::Task<void> blockFromReplies(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const Message> message) {
  QPointer<QWidget> view(context);
  if (!message || !account) co_return;
  const Strings strings = stringsOf(context);
  CheckColumn boxes;
  auto choices = std::make_shared<std::array<bool, 3>>(std::array<bool, 3>{true, false, false});
  // The order is a contract: index i ties together the box, its place in choices and the argument
  // position in the call below. Each name serves both as object name and as translation key.
  const char* names[3] = {"delete_this_message", "delete_all_from_user", "report_spam"};
  for (std::size_t i = 0; i < 3; ++i) {
    QCheckBox* box = boxes.add(names[i], strings.t(QString::fromLatin1(names[i])), (*choices)[i]);
    // The shared array is captured by value, so a copy of the pointer lives in each connection,
    // and i is fixed per box.
    QObject::connect(box, &QCheckBox::toggled, box, [choices, i](bool checked) { (*choices)[i] = checked; });
  }
  auto asking = askWithBoxes(context, strings.t(u"block_user"), boxes.widget, strings.t(u"block_user"));
  const std::optional<bool> answer = co_await asking;
  if (!answer || !*answer || !isStillShown(view)) co_return;
  auto blocking = guard(view, [&] {
    // Unlike in moderateSender, clearing all the boxes does not end the flow: the block itself is
    // the action, and the ticks are extras to it.
    return ChatActions::blockFromReplies(*account, message, (*choices)[0], (*choices)[1], (*choices)[2]);
  });
  co_await blocking;
}

QCoro::Task<void> moderateReaction(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                   std::shared_ptr<const Message> message, std::shared_ptr<const MessageSender> sender,
                                   std::shared_ptr<const MessageProperties> properties) {
  QPointer<QWidget> view(context);
  if (!message || !account || !sender || !properties) co_return;
  const Strings strings = stringsOf(context);
  auto* sheet = new SheetColumn(QStringLiteral("moderate_reaction"));
  SheetRow* name = sheet->addLine(std::nullopt, QString::fromStdString(account->senderName(sender.get())));
  name->setObjectName(QStringLiteral("sender_name"));
  name->setHeading(true);
  // Rows appear as the message's properties permit. The third argument of addRow is the value the
  // sheet gives back, which the branches below compare.
  if (properties->canDeleteReactions) {
    sheet->addRow(MessageGlyph::DeleteOutline, strings.t(u"reaction_delete"), QStringLiteral("one"))
        ->setObjectName(QStringLiteral("one"));
    sheet->addRow(MessageGlyph::CleaningServices, strings.t(u"reaction_delete_all_recent"), QStringLiteral("all"))
        ->setObjectName(QStringLiteral("all"));
  }
  if (properties->canReportReactions) {
    sheet->addRow(MessageGlyph::Flag, strings.t(u"report"), QStringLiteral("report"))
        ->setObjectName(QStringLiteral("report"));
  }
  auto showing = showBottomSheet<QString>(view, sheet);
  const std::optional<QString> chosen = co_await showing;
  if (!chosen || !isStillShown(view)) co_return;
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  // The outer optional is empty until a request has been awaited, and the inner one is what
  // guard() returned.
  std::optional<std::optional<std::shared_ptr<const Ok>>> done;
  if (*chosen == u"one") {
    auto deleting =
        guard(view, [&] { return account->send(DeleteMessageReactionsFromSender(chatId, messageId, sender)); });
    done = co_await deleting;
  } else if (*chosen == u"all") {
    // This request names the chat and the sender but no message, so it reaches beyond the message
    // the sheet was opened for.
    auto deleting =
        guard(view, [&] { return account->send(DeleteAllRecentMessageReactionsFromSender(chatId, sender)); });
    done = co_await deleting;
  } else {
    // Reached for "report", the one value left of those the rows can give.
    auto reporting = guard(view, [&] { return account->send(ReportMessageReactions(chatId, messageId, sender)); });
    done = co_await reporting;
  }
  // The toast needs a result at both levels and a widget that is still shown, because the request
  // was one more wait during which it could have closed.
  if (!done || !*done || !isStillShown(view)) co_return;
  showToast(view, strings.t(*chosen == u"report" ? u"report_sent" : u"done"));
}

}  // namespace norvel
