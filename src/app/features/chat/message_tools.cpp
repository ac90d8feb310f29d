/*
 * Carries out actions on a single message: fact checks, embed codes, the author, reply quotes,
 * checklists and poll options. The coroutines share one pattern: hold the widget in a QPointer,
 * ask the user or TDLib, stop if there is no answer or the view is no longer shown, then go on to
 * the next step. Requests go through guard with the view, and the ids they need are taken from the
 * message passed in. pickReplyQuote is the one that hands a result back to its caller; the others
 * finish with a request, a toast, a sheet or a new screen.
 */
#include "app/features/chat/message_tools.h"

#include "app/features/chat/message_glyphs.h"
#include "app/features/home/open_chat.h"
#include "app/routes/composer.h"
#include "app/routes/home.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/system_handoff.h"
#include "tdlib_ex/td_api.h"

#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <any>

namespace norvel {

namespace {

using namespace td_api;

// True only when the widget has an AppScope and the route is registered in its container, so that
// showMessageAuthor can fall back to another screen instead of opening a route nobody provides.
template <typename Route>
bool registered(const QWidget* context) {
  const AppScope* scope = AppScope::of(context);
  return scope != nullptr && hasRoute<Route>(scope->container());
}

}  // namespace

QCoro::Task<void> editFactCheck(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message) {
  QPointer<QWidget> view(context);
  if (!message) co_return;
  const Strings strings = stringsOf(context);
  PromptOptions options;
  options.multiline = true;
  // Both the fact check and its text may be null; the prompt then starts empty, as for a new one.
  if (message->factCheck && message->factCheck->text)
    options.initial = QString::fromStdString(message->factCheck->text->text);
  auto asking = promptText(context, strings.t(u"fact_check_hint"), strings.t(u"fact_check"), options);
  const std::optional<QString> text = co_await asking;
  // A dismissed prompt gives nullopt and changes nothing. It must stay apart from an empty text,
  // which goes on and is sent as a null fact check.
  if (!text || !isStillShown(view)) co_return;
  // An empty text removes the fact check.
  std::shared_ptr<const FormattedText> check;
  if (!text->isEmpty()) check = plainText(text->toStdString());
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  auto setting = guard(view, [&] { return account->send(SetMessageFactCheck(chatId, messageId, check)); });
  co_await setting;
}

QCoro::Task<void> copyEmbedCode(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message) {
  QPointer<QWidget> view(context);
  if (!message) co_return;
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  // An album id of 0 means that the message stands alone; any other value asks for the code of the
  // whole album.
  const bool album = message->mediaAlbumId != 0;
  auto asking = guard(view, [&] { return account->send(GetMessageEmbeddingCode(chatId, messageId, album)); });
  const auto code = co_await asking;
  if (!code || !*code || !isStillShown(view)) co_return;
  copyText(view, QString::fromStdString((*code)->text));
  showToast(view, stringsOf(view).t(u"embed_copied"));
}

// Needs two requests in a row, the author and then the private chat with that user, because the
// screens are opened by chat id and not by user id. The view is tested after each, as it can go
// away during either.
QCoro::Task<void> showMessageAuthor(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message) {
  QPointer<QWidget> view(context);
  if (!message) co_return;
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  auto asking = guard(view, [&] { return account->send(GetMessageAuthor(chatId, messageId)); });
  const auto author = co_await asking;
  if (!author || !*author || !isStillShown(view)) co_return;
  const std::int64_t userId = (*author)->id;
  auto opening = guard(view, [&] { return ChatActions::openPrivateChat(*account, userId); });
  const auto chat = co_await opening;
  if (!chat || !*chat || !isStillShown(view)) co_return;
  const std::int64_t privateChatId = (*chat)->id;
  // Prefers the info screen and opens the chat itself where that route is not registered.
  if (registered<routes::home::ChatInfo>(view)) {
    auto showing = open(view, routes::home::ChatInfo{ChatId(privateChatId)});
    co_await showing;
    co_return;
  }
  openChat(view, ChatId(privateChatId));
}

// Returns the shared pointer held by the content, so the text outlives the raw pointers used to
// find it. Other kinds of content give null, which makes pickReplyQuote end before it prompts; a
// new kind with a caption must be added here to become quotable.
std::shared_ptr<const FormattedText> quoteSourceOf(const Message& message) {
  const MessageContent* content = message.content.get();
  if (const auto* c = td_api::as<MessageText>(content)) return c->text;
  if (const auto* c = td_api::as<MessagePhoto>(content)) return c->caption;
  if (const auto* c = td_api::as<MessageVideo>(content)) return c->caption;
  if (const auto* c = td_api::as<MessageDocument>(content)) return c->caption;
  if (const auto* c = td_api::as<MessageAudio>(content)) return c->caption;
  if (const auto* c = td_api::as<MessageAnimation>(content)) return c->caption;
  if (const auto* c = td_api::as<MessageVoiceNote>(content)) return c->caption;
  return nullptr;
}

// The prompt starts with the whole source text, and the user cuts it down to the part to quote. A
// null result stands for every way of not getting a quote: no text, a dismissed or emptied prompt,
// words not found in the source, or a view that is gone.
QCoro::Task<std::shared_ptr<const InputTextQuote>> pickReplyQuote(QWidget* context,
                                                                  std::shared_ptr<TelegramAccount> account,
                                                                  ToolMessage message) {
  using QuotePtr = std::shared_ptr<const InputTextQuote>;
  QPointer<QWidget> view(context);
  if (!message) co_return QuotePtr();
  const std::shared_ptr<const FormattedText> source = quoteSourceOf(*message);
  if (!source || source->text.empty()) co_return QuotePtr();
  const Strings strings = stringsOf(context);
  PromptOptions options;
  options.initial = QString::fromStdString(source->text);
  options.multiline = true;
  auto asking = promptText(context, strings.t(u"reply_quote_hint"), strings.t(u"reply_quote"), options);
  const std::optional<QString> entered = co_await asking;
  if (!entered || entered->isEmpty() || !isStillShown(view)) co_return QuotePtr();
  const std::shared_ptr<const FormattedText> quote = plainText(entered->toStdString());
  // The entered text alone does not say where it stands in the source, and the quote needs that
  // position. For the source "see you at noon" and the quote "at noon" it is 8. The 0 is the
  // position expected for the match, here the start of the text.
  auto searching = guard(view, [&] { return account->send(SearchQuote(source, quote, 0)); });
  const auto found = co_await searching;
  if (!found || !*found || !isStillShown(view)) co_return QuotePtr();
  co_return std::make_shared<const InputTextQuote>(quote, (*found)->position);
}

// One above the largest id in use, so gaps are not filled: ids 1, 2 and 5 give 6. A checklist
// without tasks gives 1, and null tasks are skipped.
std::int64_t nextChecklistTaskId(const Checklist& checklist) {
  std::int64_t largest = 0;
  for (const auto& task : checklist.tasks) {
    if (task) largest = std::max(largest, task->id);
  }
  return largest + 1;
}

QCoro::Task<void> addChecklistTask(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message,
                                   std::shared_ptr<const Checklist> checklist) {
  QPointer<QWidget> view(context);
  if (!message || !checklist) co_return;
  const Strings strings = stringsOf(context);
  auto asking = promptText(context, strings.t(u"checklist_task"), strings.t(u"checklist_add_task"));
  const std::optional<QString> text = co_await asking;
  // A task needs a text, so an empty answer ends here just like a dismissed prompt, unlike in
  // editFactCheck.
  if (!text || text->isEmpty() || !isStillShown(view)) co_return;
  // The new id is worked out from the checklist handed in, so the caller has to pass the message's
  // current one for the id to be unused.
  std::vector<std::shared_ptr<const InputChecklistTask>> tasks{
      std::make_shared<const InputChecklistTask>(nextChecklistTaskId(*checklist), plainText(text->toStdString()))};
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  auto adding = guard(view, [&] { return account->send(AddChecklistTasks(chatId, messageId, tasks)); });
  co_await adding;
}

// Sends the composer's answer as the complete new checklist, not as a difference from the old one.
QCoro::Task<void> editChecklist(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message,
                                std::shared_ptr<const Checklist> checklist) {
  QPointer<QWidget> view(context);
  if (!message || !checklist) co_return;
  auto editing = open(context, routes::composer::ChecklistCreator{checklist});
  const std::optional<std::shared_ptr<const InputChecklist>> result = co_await editing;
  // The outer optional is empty when the composer closed without a result; the pointer inside it
  // is tested separately below, since it may be null as well.
  if (!result || !isStillShown(view)) co_return;
  const auto* edited = &*result;
  if (!*edited) co_return;
  const std::shared_ptr<const InputChecklist> answer = *edited;
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  auto sending = guard(view, [&] { return account->send(EditMessageChecklist(chatId, messageId, answer)); });
  co_await sending;
}

// Works like addChecklistTask, but the option is sent without an id of its own.
QCoro::Task<void> addPollOption(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message) {
  QPointer<QWidget> view(context);
  if (!message) co_return;
  const Strings strings = stringsOf(context);
  auto asking = promptText(context, strings.t(u"poll_option"), strings.t(u"poll_add_option"));
  const std::optional<QString> text = co_await asking;
  if (!text || text->isEmpty() || !isStillShown(view)) co_return;
  auto option = std::make_shared<const InputPollOption>(plainText(text->toStdString()), nullptr);
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  auto adding = guard(view, [&] { return account->send(AddPollOption(chatId, messageId, option)); });
  co_await adding;
}

// The properties are fetched before the sheet is built, because they decide whether it offers to
// delete the option. Without them no sheet appears, not even for copying.
QCoro::Task<void> showPollOptionMenu(QWidget* context, std::shared_ptr<TelegramAccount> account, ToolMessage message,
                                     std::shared_ptr<const PollOption> option) {
  QPointer<QWidget> view(context);
  if (!message || !option) co_return;
  const std::int64_t chatId = message->chatId;
  const std::int64_t messageId = message->id;
  const std::string optionId = option->id;
  auto asking = guard(view, [&] { return account->send(GetPollOptionProperties(chatId, messageId, optionId)); });
  const auto properties = co_await asking;
  if (!properties || !*properties || !isStillShown(view)) co_return;
  const Strings strings = stringsOf(view);
  // Kept for both the heading and the copy action, so what is copied is what the sheet showed. An
  // option without a text gives an empty string.
  const QString text = option->text ? QString::fromStdString(option->text->text) : QString();
  auto* sheet = new SheetColumn(QStringLiteral("poll_option_menu"));
  SheetRow* heading = sheet->addLine(std::nullopt, text);
  heading->setObjectName(QStringLiteral("option_text"));
  heading->setHeading(true);
  // Only an option that carries an author gets this line.
  if (option->author) {
    const QString name = QString::fromStdString(account->senderName(option->author.get()));
    sheet->addLine(std::nullopt, strings.t(u"poll_option_added_by", {{QStringLiteral("name"), name}}))
        ->setObjectName(QStringLiteral("added_by"));
  }
  // The third argument is the value the sheet returns for the row, so it has to match the
  // comparisons after the co_await.
  sheet->addRow(MessageGlyph::Copy, strings.t(u"copy"), QStringLiteral("copy"))->setObjectName(QStringLiteral("copy"));
  if ((*properties)->canBeDeleted) {
    SheetRow* remove = sheet->addRow(MessageGlyph::Delete, strings.t(u"delete"), QStringLiteral("delete"));
    remove->setObjectName(QStringLiteral("delete"));
    remove->setInk(SheetRow::Ink::Error);
  }
  auto showing = showBottomSheet<QString>(view, sheet);
  const std::optional<QString> chosen = co_await showing;
  // Dismissing the sheet gives nullopt. The view is tested again because the sheet may have stayed
  // open for a long time.
  if (!chosen || !isStillShown(view)) co_return;
  if (*chosen == u"copy") {
    copyText(view, text);
    showToast(view, strings.t(u"copied"));
  } else if (*chosen == u"delete") {
    auto deleting = guard(view, [&] { return account->send(DeletePollOption(chatId, messageId, optionId)); });
    co_await deleting;
  }
}

}  // namespace norvel
