/*
 * Carries out what a user can do with chat messages from the message menu or the media viewer.
 * showMessageMenu gathers facts about one message, filters the entries, waits for a choice and
 * passes its key to runAction; runFromViewer joins the same path with a key already chosen.
 * runAction looks up the part before the colon in actionTable, packs the context into an ActionRun
 * and awaits the handler, and some handlers call back into MessageActions to forward, delete or
 * show the history. The work is done in coroutines during which the chat can close, so the host
 * may be used after a wait only once isStillShown has confirmed its widget.
 */
#include "app/features/chat/message_actions.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/file_guard.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/added_reactions_sheet.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/chat_screen_host.h"
#include "app/features/chat/chat_session.h"
#include "app/features/chat/chat_slots.h"
#include "app/features/chat/delete_messages_dialog.h"
#include "app/features/chat/edit_history_dialog.h"
#include "app/features/chat/forward_picker_screen.h"
#include "app/features/chat/message_menu.h"
#include "app/features/chat/message_seen.h"
#include "app/features/chat/message_tools.h"
#include "app/features/chat/moderation.h"
#include "app/features/chat/paid_reaction_sheet.h"
#include "app/features/chat/report_chat.h"
#include "app/features/links/risky_link_dialog.h"
#include "app/features/media/photo_viewer.h"
#include "app/routes/composer.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/resend_rule.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/history/message_archive.h"
#include "app/state/session/marked_messages.h"
#include "app/state/settings_notifier.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/state/translations_notifier.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace norvel {

namespace {

using namespace td_api;

// The caption of the kinds that carry one; null for every other content.
std::int64_t userSender(const Message& message) {
  // A sender that is not a user, such as a chat, gives 0, so comparing the result with a real user
  // id fails for it.
  const auto* user = td_api::as<MessageSenderUser>(message.senderId.get());
  return user ? user->userId : 0;
}

// The defaults are the cautious answer used when TDLib tells nothing: deletable, but only for the
// user. deleteSelection drops a message only when both flags are false, so a default-built value
// keeps it in.
struct DeleteRights {
  bool forAll = false;
  bool onlyForSelf = true;
};

// What TDLib allows for one message; the properties' absence counts as "for the user only".
QCoro::Task<DeleteRights> deleteRightsOf(std::shared_ptr<TelegramAccount> account, std::int64_t chatId,
                                         std::int64_t messageId) {
  try {
    auto asking = account->send(GetMessageProperties(chatId, messageId));
    const auto properties = co_await asking;
    // A null answer is handled like a failed request: the first flag becomes false and the second
    // true, the same pair as the defaults.
    co_return DeleteRights{properties && properties->canBeDeletedForAllUsers,
                           !properties || properties->canBeDeletedOnlyForSelf};
  } catch (const TdException& failure) {
    debugLog(std::string("message properties failed: ") + failure.what());
  }
  // Reached only after a TdException. The error ends here, so one failed lookup cannot abort the
  // loop in deleteSelection that awaits these tasks one after another.
  co_return DeleteRights{};
}

}  // namespace

// True as soon as one message has caption text. Null messages, contents without a caption and
// empty captions all count as having none, so an album with a single captioned photo gives true.
bool hasCaption(const std::vector<std::shared_ptr<const td_api::Message>>& messages) {
  return std::any_of(messages.begin(), messages.end(), [](const auto& message) {
    const FormattedText* caption = message ? captionOf(message->content.get()) : nullptr;
    return caption != nullptr && !caption->text.empty();
  });
}

// The host's widget becomes the QObject parent, so Qt deletes this object together with it. A
// coroutine that may outlive the widget therefore needs its own QPointer, as runRetry keeps.
MessageActions::MessageActions(ChatScreenHost& host)
    : QObject(host.hostWidget()), host_(&host), widget_(host.hostWidget()) {}

// The way to reach the host: host_ is a raw pointer that is not cleared when the chat goes away,
// so it is handed out only while the widget is still shown. Callers must test the result for null.
ChatScreenHost* MessageActions::host() const { return isStillShown(widget_.data()) ? host_ : nullptr; }

// Returns true when the caller must stop. One message from the login code sender is enough to
// refuse the whole list, so nine ordinary messages and one code are all held back.
QCoro::Task<bool> MessageActions::blockLoginCodeShare(std::vector<MessagePtr> messages) {
  const bool risky = std::any_of(messages.begin(), messages.end(), [](const MessagePtr& message) {
    return message && userSender(*message) == ChatScreen::kLoginCodeSender;
  });
  if (!risky) co_return false;
  ChatScreenHost* target = host();
  // With no host left to show the warning over, the answer is still a refusal, so a closed chat
  // does not let the share go on.
  if (target == nullptr) co_return true;
  QWidget* view = target->hostWidget();
  auto warning = warnLoginCodeShare(view);
  co_await warning;
  co_return true;
}

// Asks for confirmation, then deletes all the messages in one request. Both flags must hold for
// the list as a whole, since the dialog gives one answer for every message. The entries must not
// be null, because their ids are read unchecked.
QCoro::Task<void> MessageActions::deleteMessages(std::vector<MessagePtr> messages, bool canForAll, bool onlyForSelf) {
  ChatScreenHost* target = host();
  // QPointer turns null when the widget is destroyed, which makes it fit for testing again after
  // each wait; the raw target pointer gives no such sign.
  QPointer<QWidget> view(target != nullptr ? target->hostWidget() : nullptr);
  if (view == nullptr || messages.empty()) co_return;
  std::shared_ptr<TelegramAccount> account = target->accountPtr();
  const std::int64_t chatId = target->hostChatId().value();
  DeleteMessagesDialog::Options options;
  options.count = static_cast<int>(messages.size());
  options.canForAll = canForAll;
  options.onlyForSelf = onlyForSelf;
  // The other person's name is filled in only when the chat is known and privateUser finds a user
  // for it; otherwise otherName keeps its default.
  if (const auto* chat = account->chats.find(chatId); chat && *chat) {
    if (const auto user = account->privateUser(**chat)) options.otherName = QString::fromStdString(user->firstName);
  }
  auto asking = DeleteMessagesDialog::ask(view, options);
  const std::optional<bool> revoke = co_await asking;
  // An empty optional means the dialog was left without an answer. A contained false is an answer
  // too and still deletes, only without revoking, so test the optional here and not its value.
  if (!revoke || !isStillShown(view)) co_return;
  std::vector<std::int64_t> ids;
  ids.reserve(messages.size());
  for (const MessagePtr& message : messages) ids.push_back(message->id);
  // The lambda captures locals by reference. That holds because the task is awaited in this same
  // coroutine, whose frame keeps ids and revoke alive until the request ends.
  auto deleting = guard(view, [&] { return ChatActions::deleteMessages(*account, chatId, ids, *revoke); });
  co_await deleting;
  // The result of guard is not looked at, so the selection is cleared after a failed deletion as
  // well.
  if (isStillShown(view)) target->hostSession().clearSelection();
}

// Narrows the selection to what may be deleted, works out the rights the messages share and leaves
// the confirming and deleting to deleteMessages.
QCoro::Task<void> MessageActions::deleteSelection() {
  ChatScreenHost* target = host();
  QPointer<QWidget> view(target != nullptr ? target->hostWidget() : nullptr);
  if (view == nullptr) co_return;
  // A copy of the selection taken before the first wait. Changes to the selection while TDLib
  // answers do not affect what is deleted.
  const std::vector<MessagePtr> selected = target->hostSession().selectedMessages();
  if (selected.empty()) co_return;
  std::shared_ptr<TelegramAccount> account = target->accountPtr();
  // All asked at once, then read in order.
  std::vector<QCoro::Task<DeleteRights>> asked;
  // QCoro tasks start running when they are created, so this loop sends all the requests. Ten
  // messages then take about as long as the slowest answer and not the sum of ten.
  asked.reserve(selected.size());
  for (const MessagePtr& message : selected) asked.push_back(deleteRightsOf(account, message->chatId, message->id));
  std::vector<MessagePtr> deletable;
  bool canForAll = true;
  bool onlyForSelf = true;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const DeleteRights rights = co_await asked[i];
    // A message with neither right is left out before the flags are combined, so it does not lower
    // the rights of the rest.
    if (!rights.forAll && !rights.onlyForSelf) continue;
    deletable.push_back(selected[i]);
    // Each flag stays true only if it is true for every message kept. With rights (true, true) and
    // (false, true) the result is canForAll false and onlyForSelf true.
    canForAll = canForAll && rights.forAll;
    onlyForSelf = onlyForSelf && rights.onlyForSelf;
  }
  // If nothing in the selection may be deleted, no dialog appears and the selection stays as it
  // is.
  if (!isStillShown(view) || deletable.empty()) co_return;
  auto deleting = deleteMessages(std::move(deletable), canForAll, onlyForSelf);
  co_await deleting;
}

// Serves the chosen chats one after another, waiting for each. An exception ends the loop: if the
// second of three chats fails, the first already has the messages and the third gets nothing. The
// caller's guard deals with the failure.
QCoro::Task<void> MessageActions::sendForward(std::shared_ptr<TelegramAccount> account, ChatId fromChatId,
                                              MessageTopicPtr fromTopic, std::vector<MessageId> messageIds,
                                              ForwardRequest request) {
  std::vector<std::int64_t> ids;
  ids.reserve(messageIds.size());
  for (const MessageId id : messageIds) ids.push_back(id.value());
  for (const std::int64_t target : request.chatIds) {
    MessageTopicPtr topic;
    // The source topic is kept only when the target is the source chat itself, since a topic
    // belongs to one chat. Other targets get a null topic.
    if (target == fromChatId.value()) topic = fromTopic;
    // Replacement text goes out as a new text message in place of the forward, once per chat. The
    // message ids and both hide flags play no part on this path.
    if (request.replacementText) {
      auto content =
          std::make_shared<InputMessageText>(formattedText(request.replacementText->toStdString()), nullptr, true);
      auto sending = ChatActions::sendContent(*account, target, topic, std::move(content));
      co_await sending;
      continue;
    }
    // Hiding the caption also switches on the flag that hides the sender: hideSender false with
    // hideCaption true sends true for both. TDLib removes captions only from messages sent as
    // copies.
    auto sending =
        account->send(ForwardMessages(target, topic, fromChatId.value(), ids, request.hideSender || request.hideCaption,
                                      request.hideCaption, defaultSendOptions()));
    co_await sending;
  }
}

// Refuses login codes, lets the user pick the chats and options, sends, and reports success. The
// refusal comes before the picker, so no chats are chosen for messages that will not be sent.
QCoro::Task<void> MessageActions::forward(std::vector<MessagePtr> messages) {
  ChatScreenHost* target = host();
  QPointer<QWidget> view(target != nullptr ? target->hostWidget() : nullptr);
  if (view == nullptr || messages.empty()) co_return;
  auto refusing = blockLoginCodeShare(messages);
  const bool refused = co_await refusing;
  if (refused || !isStillShown(view)) co_return;
  std::optional<QString> text;
  // Text is handed to the picker only for a single text message. For several messages, or one of
  // another kind, it stays empty.
  if (messages.size() == 1) {
    if (const auto* content = td_api::as<MessageText>(messages.front()->content.get()); content && content->text) {
      text = QString::fromStdString(content->text->text);
    }
  }
  Navigator* navigator = Navigator::of(view);
  if (navigator == nullptr) co_return;
  auto* picker = new ForwardPickerScreen(target->container(), true, hasCaption(messages), text);
  auto picking = navigator->push<ForwardRequest>(picker);
  const std::optional<ForwardRequest> request = co_await picking;
  // An empty request means the picker was closed without a choice; the selection is then left
  // untouched.
  if (!request || !isStillShown(view)) co_return;
  std::vector<MessageId> ids;
  ids.reserve(messages.size());
  for (const MessagePtr& message : messages) ids.push_back(MessageId(message->id));
  std::shared_ptr<TelegramAccount> account = target->accountPtr();
  const ChatId chatId = target->hostChatId();
  const MessageTopicPtr topic = target->hostSession().topic();
  auto sending = guard(view, [&] { return sendForward(account, chatId, topic, ids, *request); });
  const auto served = co_await sending;
  if (!isStillShown(view)) co_return;
  // Cleared whether or not the sending succeeded; only the toast below depends on the result.
  target->hostSession().clearSelection();
  // A failure was shown by guard; the toast would claim every chat received the messages.
  if (served) showToast(view, stringsOf(view).t(u"forwarded"));
}

namespace {

using namespace td_api;

// Reading the provider throws in a window that does not supply it. The empty slots returned then
// make canRun refuse "profile_audio" and make the later checks skip the audio steps.
ChatSlots slotsOf(ProviderContainer& container) {
  try {
    return container.read(chatSlotsProvider);
  } catch (const std::exception&) {
    return {};  // no program's slots in this window
  }
}

// Null when the message is not a checklist. The pointer is shared, so the list stays valid on its
// own.
std::shared_ptr<const Checklist> checklistOf(const Message& message) {
  const auto* content = td_api::as<MessageChecklist>(message.content.get());
  return content != nullptr ? content->list : nullptr;
}

// Any value returned by checkMessage counts as blocked. Missing settings do not switch the guard
// off, because a default FileGuardSettings is then applied to the same check.
bool fileBlocked(ProviderContainer& container, const Message& message, std::int64_t myId) {
  try {
    return checkMessage(container.read(settingsProvider).fileGuard, message, myId).has_value();
  } catch (const std::exception&) {
    // No settings in this window: the defaults decide.
    return checkMessage(FileGuardSettings{}, message, myId).has_value();
  }
}

QString translateTo(ProviderContainer& container) {
  try {
    return container.read(settingsProvider).translateTo;
  } catch (const std::exception&) {
    return AppSettings{}.translateTo;
  }
}

// The summary: the sparkle and "ai_summary" as the title, the text selectable in a scrolling
// area, one "ok".
QCoro::Task<void> showSummary(QWidget* context, QString summary) {
  const Strings strings = stringsOf(context);
  const Theme& theme = themeOf(context);
  auto* text = new Label(summary);
  text->setObjectName(QStringLiteral("summary_text"));
  text->setWordWrap(true);
  // Plain text keeps the label from reading markup in the summary: a "<b>" in it appears as typed.
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setFont(theme.font(theme.typography.bodyMedium));
  setInk(text, Ink::Text);
  auto* area = new QScrollArea;
  area->setObjectName(QStringLiteral("summary"));
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setWidget(text);
  area->viewport()->setAutoFillBackground(false);
  // The window's width less the dialog's padding and 48 px, held between 200 and 420. With a
  // padding of 24, a window of 1000 gives 904 and so 420, while one of 350 gives 254.
  const int width = std::clamp(context->window()->width() - 2 * theme.dialog.padding - 48, 200, 420);
  area->setFixedWidth(width);
  const int needed = text->heightForWidth(width - 12);
  // The area is as tall as its text needs, from 40 px up to the window's height less 280, and
  // longer text scrolls. At a height of 700 the cap is 420; at 350 it would be 70, so 120 applies.
  // The inner max also keeps the upper bound above 40, which std::clamp requires.
  area->setFixedHeight(std::clamp(needed + 4, 40, std::max(120, context->window()->height() - 280)));
  auto* card = new DialogCard(context, strings.t(u"ai_summary"), QString(), area);
  // The title label is found by its object name. If the card has no such child, the summary is
  // shown without the sparkle.
  if (auto* title = card->findChild<QLabel*>(QStringLiteral("title"))) {
    // The sparkle, 8 px before the title.
    const int size = QFontMetrics(title->font()).height();
    auto* row = new QWidget(card);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* sparkle = new Label(row);
    sparkle->setPixmap(glyphPixmap(MessageGlyph::Sparkle, readableAccent(theme, theme.dialog.background), size));
    line->addWidget(sparkle);
    if (auto* column = qobject_cast<QBoxLayout*>(card->layout())) {
      // The position must be read before the title leaves the layout, because afterwards indexOf
      // no longer finds it. The new row, now holding sparkle and title, goes back in at that same
      // place.
      const int at = column->indexOf(title);
      column->removeWidget(title);
      title->setParent(row);
      line->addWidget(title, 1);
      column->insertWidget(at, row);
    }
  }
  card->addButton(strings.t(u"ok"), [card] { Navigator::close(card); })->setObjectName(QStringLiteral("confirm"));
  auto shown = showDialog<bool>(context, card);
  co_await shown;
}

}  // namespace

// Tells whether this window can carry out a key, not whether the key exists: an unknown key also
// gives true, and hasAction answers that question. Only "profile_audio" depends on slots, and it
// needs both, one to check the state and one to change it.
bool MessageActions::canRun(const QString& key) const {
  if (key != u"profile_audio") return true;
  ChatScreenHost* target = host();
  if (target == nullptr) return false;
  const ChatSlots slots = slotsOf(target->container());
  return slots.isProfileAudio && slots.toggleProfileAudio;
}

MessageMenu* MessageActions::openMenu() const { return menu_.data(); }

// insert reports whether the id was new, so the first caller gets true and a second gets false
// until endResend removes the id. Only the caller that got true may call endResend.
bool MessageActions::beginResend(std::int64_t messageId) { return resending_.insert(messageId).second; }
void MessageActions::endResend(std::int64_t messageId) { resending_.erase(messageId); }

// Returns the loaded messages that share the message's album id, ordered by message id. With 30,
// 10 and 20 loaded in one album the result is 10, 20, 30. An album id of 0 means no album, and the
// message then comes back alone, as it does when the history holds no member.
std::vector<MessageActions::MessagePtr> MessageActions::albumOf(const MessagePtr& message) const {
  if (widget_ == nullptr || !message || message->mediaAlbumId == 0) return {message};
  std::vector<MessagePtr> out;
  for (const auto& loaded : host_->hostSession().history().messages()) {
    if (loaded->mediaAlbumId == message->mediaAlbumId) out.push_back(loaded);
  }
  if (out.empty()) return {message};
  std::sort(out.begin(), out.end(), [](const MessagePtr& a, const MessagePtr& b) { return a->id < b->id; });
  return out;
}

// Builds the menu in three steps: facts from the archive, the marks and TDLib, then the entries
// this window can run, then the wait for a choice. Service messages get no menu.
QCoro::Task<void> MessageActions::showMessageMenu(MessagePtr message) {
  ChatScreenHost* target = host();
  QPointer<QWidget> view(target != nullptr ? target->hostWidget() : nullptr);
  if (view == nullptr || !message || isServiceMessage(*message)) co_return;
  selectionClick(view);
  std::shared_ptr<TelegramAccount> account = target->accountPtr();
  const std::int64_t chatId = target->hostChatId().value();
  const auto* cached = account->chats.find(chatId);
  if (cached == nullptr || !*cached) co_return;
  // Takes a share of the chat, because cached points into the account's collection, which can
  // change during the waits below.
  const std::shared_ptr<const Chat> chat = *cached;
  MessageMenuFacts facts;
  if (const MessageArchive* archive = messageArchiveOf(*account)) {
    facts.archived = archive->isDeleted(ChatId(chatId), MessageId(message->id));
    facts.hasVersions = !archive->versionsOf(ChatId(chatId), MessageId(message->id)).empty();
  }
  try {
    facts.marked = target->container().notifier(markedMessagesProvider).isMarked(chatId, message->id);
  } catch (const std::exception&) {
    facts.marked = false;  // no account's marks in this window
  }
  facts.translate = target->container().read(settingsProvider).showTranslateButton;
  // These stay in use when the request for reactions fails or its answer yields no quick ones, so
  // a failed lookup does not empty the row.
  QStringList reactions = fallbackReactions();
  // A message the archive records as deleted is not asked about. Its properties stay null, which
  // the entries and handlers must cope with, and it gets no reaction row further down.
  if (!facts.archived) {
    // Both asked before either answer is awaited.
    auto asking = account->send(GetMessageProperties(chatId, message->id));
    auto offering = account->send(GetMessageAvailableReactions(chatId, message->id, 8));
    try {
      // On failure the properties stay null and the menu still opens. The same pointer later goes
      // to runAction, where runDelete, for one, falls back to deleting for the user only.
      facts.properties = co_await asking;
    } catch (const TdException& failure) {
      debugLog(std::string("message properties failed: ") + failure.what());
    }
    try {
      const auto available = co_await offering;
      if (available) {
        const QStringList quick = quickReactions(*available);
        if (!quick.isEmpty()) reactions = quick;
      }
    } catch (const TdException& failure) {
      debugLog(std::string("message properties failed: ") + failure.what());
    }
  }
  // Whether an audio is on the own profile decides its entry's label.
  const auto* audio = td_api::as<MessageAudio>(message->content.get());
  const ChatSlots slots = slotsOf(target->container());
  // Each pointer down to the file is tested because its id is read in the next step. Without the
  // slot the question is not asked and the fact keeps its default.
  if (!facts.archived && audio != nullptr && audio->audio && audio->audio->audio && slots.isProfileAudio) {
    auto checking = slots.isProfileAudio(account, fileIdOf(audio->audio->audio->id));
    facts.profileAudio = co_await checking;
  }
  if (!isStillShown(view)) co_return;
  facts.myId = account->myId().value();
  facts.fileBlocked = fileBlocked(target->container(), *message, facts.myId);
  facts.canShare = platformServicesOf(view).handoff.share != nullptr;
  std::vector<MessageMenuEntry> entries;
  // The checklist editor is another area's screen: its entry waits until it is registered.
  const bool editor = hasRoute<routes::composer::ChecklistCreator>(target->container());
  for (MessageMenuEntry& entry : messageMenuEntries(*message, *chat, facts)) {
    // Only the part before the first colon names the action: "react:👍" gives "react". The full
    // value stays in the entry and is what the menu returns.
    const QString key = entry.value.section(QLatin1Char(':'), 0, 0);
    if (key == u"edit_checklist" && !editor) continue;
    if (canRun(key)) entries.push_back(std::move(entry));
  }
  // An empty list is passed when reactions are not possible, whatever reactions were gathered
  // above.
  const bool reactionRow = !facts.archived && chatTakesReactions(*chat);
  auto* menu = new MessageMenu(view, reactionRow ? reactions : QStringList(), entries);
  menu_ = menu;
  auto picking = menu->pick(target->pointer());
  const std::optional<QString> chosen = co_await picking;
  if (!chosen || !isStillShown(view)) co_return;
  QString key = *chosen;
  // The suffix is a mark for the menu and not an argument. Left in place, "delete:destructive"
  // would reach the handler with the argument "destructive"; cut off, it becomes "delete". A key
  // such as "react:👍" passes unchanged.
  if (key.endsWith(QStringLiteral(":destructive"))) key.chop(static_cast<int>(qstrlen(":destructive")));
  auto running = runAction(key, message, facts.properties);
  co_await running;
}

// Runs an action on a message without the menu, so the properties the menu would have gathered are
// requested here. If that request fails, the action still runs, with null properties.
QCoro::Task<void> MessageActions::runFromViewer(QString key, MessagePtr message) {
  ChatScreenHost* target = host();
  QPointer<QWidget> view(target != nullptr ? target->hostWidget() : nullptr);
  if (view == nullptr || !message) co_return;
  // Where the message stands in the chat needs no properties.
  if (key == u"show_in_chat") {
    auto jumping = runAction(std::move(key), std::move(message), nullptr);
    co_await jumping;
    co_return;
  }
  std::shared_ptr<TelegramAccount> account = target->accountPtr();
  PropertiesPtr properties;
  try {
    auto asking = account->send(GetMessageProperties(message->chatId, message->id));
    properties = co_await asking;
  } catch (const TdException& failure) {
    debugLog(std::string("message properties failed: ") + failure.what());
  }
  if (!isStillShown(view)) co_return;
  auto running = runAction(std::move(key), std::move(message), std::move(properties));
  co_await running;
}

namespace {

using namespace td_api;

// One run of an action: who asked, on which message, with what the menu knew.
struct ActionRun {
  MessageActions& actions;
  ChatScreenHost& host;
  // The host's widget: dialogs stand over it; after every wait a handler goes on only while
  // it is still shown (the host goes with it).
  QPointer<QWidget> view;
  std::shared_ptr<TelegramAccount> account;
  ProviderContainer& container;
  Strings strings;
  // Taken from the message itself, not from the chat the host shows.
  std::int64_t chatId = 0;
  // What follows the key's colon ("react:👍": the emoji); empty without one.
  QString argument;
  MessageActions::MessagePtr message;
  MessageActions::PropertiesPtr properties;
};

using ActionHandler = QCoro::Task<void> (*)(ActionRun&);

QCoro::Task<void> runShowInChat(ActionRun& r) {
  auto jumping = r.host.jumpToMessage(MessageId(r.message->id));
  co_await jumping;
}

// The emoji comes from the key's argument. A bare "react" has nothing to toggle and ends here.
QCoro::Task<void> runReact(ActionRun& r) {
  if (r.argument.isEmpty()) co_return;
  const std::string emoji = r.argument.toStdString();
  auto reacting = guard(r.view, [&] { return ChatActions::toggleReaction(*r.account, r.message, emoji); });
  co_await reacting;
}

// Sends a failed message again as TDLib allows: never one it refuses to retry, and only after
// the wait it names (retry_after, the time left when TDLib gives the message, so the message is
// asked for afresh). A second retry while one waits or is under way sends nothing more.
QCoro::Task<void> runRetry(ActionRun& r) {
  // The wait before a resend can outlast the chat, and this object is deleted with the host's
  // widget, so the release in Ended needs a pointer that turns null by then.
  const QPointer<MessageActions> actions(&r.actions);
  const std::int64_t messageId = r.message->id;
  // The return must come before Ended is constructed. Otherwise a refused second retry would
  // release the id that the first one still holds.
  if (!actions->beginResend(messageId)) co_return;
  // Releases the id on every way out, including the early returns and an exception. Without it, a
  // chat closed halfway or a refused wait would block later retries of this message.
  struct Ended {
    QPointer<MessageActions> actions;
    std::int64_t messageId;
    ~Ended() {
      if (actions) actions->endResend(messageId);
    }
  } ended{actions, messageId};
  MessageActions::MessagePtr now = r.message;
  try {
    auto asking = ChatActions::localMessage(*r.account, r.message->chatId, messageId);
    // A null answer keeps the message as it was shown, so now is not null from here on.
    if (auto fresh = co_await asking) now = std::move(fresh);
  } catch (const std::exception& failure) {
    // A TDLib error or a client closed meanwhile: the message as shown, and the resend's own
    // failure says the rest.
    debugLog(std::string("message before resend: ") + failure.what());
  }
  if (!isStillShown(r.view)) co_return;
  // Only a failed message carries a wait to respect. In any other state the resend is requested at
  // once.
  if (td_api::as<MessageSendingStateFailed>(now->sendingState.get()) != nullptr) {
    Clock& clock = *r.container.read(clockProvider);
    auto waiting = awaitResend(clock, now->sendingState.get(), clock.now());
    // False from awaitResend means the message must not be sent again, and a chat closed during
    // the wait has the same effect.
    if (!co_await waiting || !isStillShown(r.view)) co_return;
  }
  auto resending = guard(r.view, [&] { return ChatActions::resend(*r.account, now); });
  co_await resending;
}

// The earlier quote for this message is dropped first, so a plain reply after a quoted one does
// not carry the old quote.
QCoro::Task<void> runReply(ActionRun& r) {
  r.host.hostSession().dropReplyQuote(MessageId(r.message->id));
  r.host.hostSession().startReply(r.message);
  co_return;
}

QCoro::Task<void> runQuote(ActionRun& r) {
  auto picking = pickReplyQuote(r.view, r.account, r.message);
  const std::shared_ptr<const InputTextQuote> quote = co_await picking;
  // No quote (cancelled, emptied, not found or failed): the reply target stays as it was.
  if (!quote || !isStillShown(r.view)) co_return;
  // The quote is stored under the message's id before the reply starts, so it is already in place
  // when the reply target is set.
  r.host.hostSession().setReplyQuote(MessageId(r.message->id), quote);
  r.host.hostSession().startReply(r.message);
}

QCoro::Task<void> runFactCheck(ActionRun& r) {
  auto editing = editFactCheck(r.view, r.account, r.message);
  co_await editing;
}

QCoro::Task<void> runEmbed(ActionRun& r) {
  auto copying = copyEmbedCode(r.view, r.account, r.message);
  co_await copying;
}

QCoro::Task<void> runAuthor(ActionRun& r) {
  auto showing = showMessageAuthor(r.view, r.account, r.message);
  co_await showing;
}

QCoro::Task<void> runAddTasks(ActionRun& r) {
  auto adding = addChecklistTask(r.view, r.account, r.message, checklistOf(*r.message));
  co_await adding;
}

QCoro::Task<void> runEditChecklist(ActionRun& r) {
  auto editing = editChecklist(r.view, r.account, r.message, checklistOf(*r.message));
  co_await editing;
}

// Shared by both copy actions. The login code check comes first, since copied text leaves the chat
// just as a forward does. For markdown, content without a caption ends before the toast, so
// "copied" is not shown when nothing was.
QCoro::Task<void> copyMessage(ActionRun& r, bool markdown) {
  auto refusing = r.actions.blockLoginCodeShare({r.message});
  if (co_await refusing || !isStillShown(r.view)) co_return;
  if (!markdown) {
    copyText(r.view, messageText(*r.message));
  } else {
    const FormattedText* caption = captionOf(r.message->content.get());
    if (caption == nullptr) co_return;
    copyText(r.view, QString::fromStdString(markdownOf(*caption)));
  }
  showToast(r.view, r.strings.t(u"copied"));
}

QCoro::Task<void> runCopy(ActionRun& r) { return copyMessage(r, false); }

QCoro::Task<void> runCopyMarkdown(ActionRun& r) { return copyMessage(r, true); }

QCoro::Task<void> runEphemeralDelete(ActionRun& r) {
  auto deleting =
      guard(r.view, [&] { return r.account->send(DeleteMessageEphemeralContent(r.chatId, r.message->id)); });
  co_await deleting;
}

// Works as a switch: the first use fetches and stores a translation, the next removes it without a
// request. The entry is keyed by account slot, chat and message, so equal message ids in different
// chats or accounts do not collide.
QCoro::Task<void> runTranslate(ActionRun& r) {
  const TranslationKey entry{r.account->slot(), r.chatId, r.message->id};
  TranslationsNotifier& translations = r.container.notifier(translationsProvider);
  if (translations.has(entry)) {
    translations.set(entry, std::nullopt);
    co_return;
  }
  const std::string language = translateTo(r.container).toStdString();
  auto translating = guard(r.view, [&] { return ChatActions::translateMessage(*r.account, r.message, language); });
  const auto text = co_await translating;
  // After a failure there is no text and nothing is stored, so the next use asks again instead of
  // removing.
  if (text) r.container.notifier(translationsProvider).set(entry, QString::fromStdString(*text));
}

QCoro::Task<void> runSummarize(ActionRun& r) {
  const std::string language = translateTo(r.container).toStdString();
  auto summarizing = guard(r.view, [&] { return ChatActions::summarize(*r.account, r.message, language); });
  const auto summary = co_await summarizing;
  // No summary means guard caught a failure, and no dialog is opened.
  if (!summary || !isStillShown(r.view)) co_return;
  auto showing = showSummary(r.view, QString::fromStdString(*summary));
  co_await showing;
}

QCoro::Task<void> runEdit(ActionRun& r) {
  r.host.hostSession().startEdit(r.message);
  co_return;
}

// Requests the opposite of the pin state in the message as the menu had it. The pinned messages
// are then read again even after a failure, so the view follows the real state.
QCoro::Task<void> runPin(ActionRun& r) {
  auto pinning = guard(r.view, [&] { return ChatActions::setPinned(*r.account, r.message, !r.message->isPinned); });
  co_await pinning;
  if (!isStillShown(r.view)) co_return;
  auto refreshing = r.host.hostSession().refreshPinned();
  co_await refreshing;
}

// Acts on the whole album, so choosing forward on one photo of four passes on all the loaded ones.
QCoro::Task<void> runForward(ActionRun& r) {
  auto forwarding = r.actions.forward(r.actions.albumOf(r.message));
  co_await forwarding;
}

QCoro::Task<void> runLink(ActionRun& r) {
  auto linking = guard(r.view, [&] { return ChatActions::messageLink(*r.account, r.message); });
  const auto link = co_await linking;
  if (!link || !isStillShown(r.view)) co_return;
  copyText(r.view, QString::fromStdString(*link));
  showToast(r.view, r.strings.t(u"link_copied"));
}

QCoro::Task<void> runShare(ActionRun& r) {
  // Login codes are not handed to other programs either.
  auto refusing = r.actions.blockLoginCodeShare({r.message});
  if (co_await refusing || !isStillShown(r.view)) co_return;
  shareText(r.view, messageText(*r.message));
}

QCoro::Task<void> runSelect(ActionRun& r) {
  r.host.hostSession().toggleSelected(MessageId(r.message->id));
  co_return;
}

// Saves the album's members one at a time. Members that are not gallery media, are blocked or have
// no file are skipped without stopping the rest.
QCoro::Task<void> runSave(ActionRun& r) {
  const std::int64_t myId = r.account->myId().value();
  for (const MessageActions::MessagePtr& member : r.actions.albumOf(r.message)) {
    // Tested in each round, because the save of the previous member is a wait during which the
    // chat can close.
    if (!isStillShown(r.view)) co_return;
    if (!isGalleryMedia(member->content.get())) continue;
    // Each member answers to the file guard on its own: a blocked video of an album stays.
    if (fileBlocked(r.container, *member, myId)) continue;
    const auto file = MediaActions::mediaFileOf(*member);
    if (!file) continue;
    // The last argument is false for a photo and true for the other gallery media.
    auto saving = saveMediaToGallery(r.view, file, !td_api::is<MessagePhoto>(member->content.get()));
    co_await saving;
  }
}

QCoro::Task<void> runDownload(ActionRun& r) {
  const auto file = MediaActions::mediaFileOf(*r.message);
  if (!file) co_return;
  auto adding = guard(r.view, [&] { return MediaActions::addToDownloads(*r.account, r.message, file->id); });
  const auto added = co_await adding;
  // A failure was shown; saying the download started would be wrong.
  if (added && isStillShown(r.view)) showToast(r.view, r.strings.t(u"download_started"));
}

// Null properties are read as in deleteRightsOf: not for everyone, only for the user. The whole
// loaded album goes into one confirmation.
QCoro::Task<void> runDelete(ActionRun& r) {
  const bool canForAll = r.properties && r.properties->canBeDeletedForAllUsers;
  const bool onlyForSelf = !r.properties || r.properties->canBeDeletedOnlyForSelf;
  auto deleting = r.actions.deleteMessages(r.actions.albumOf(r.message), canForAll, onlyForSelf);
  co_await deleting;
}

QCoro::Task<void> runHistory(ActionRun& r) {
  auto showing = r.actions.showEditHistory(r.message);
  co_await showing;
}

QCoro::Task<void> runMark(ActionRun& r) {
  MarkedMessagesNotifier& marks = r.container.notifier(markedMessagesProvider);
  // Read before the toggle, because the toast names the change: a message that was marked reports
  // "unmarked".
  const bool was = marks.isMarked(r.chatId, r.message->id);
  marks.toggle(r.chatId, r.message->id);
  showToast(r.view, r.strings.t(was ? u"unmarked" : u"marked"));
  co_return;
}

QCoro::Task<void> runForget(ActionRun& r) {
  r.host.hostSession().history().dismissDeleted(r.message->id);
  co_return;
}

// Swaps the media and passes the old caption's text along, or an empty string if there was none,
// so the caption text need not be typed again. isVideoFile decides how the picked file is sent.
QCoro::Task<void> runReplaceMedia(ActionRun& r) {
  auto picking = pickMedia(r.view);
  const std::optional<PickedMedia> picked = co_await picking;
  if (!picked || !isStillShown(r.view)) co_return;
  const bool video = isVideoFile(*picked);
  const FormattedText* caption = captionOf(r.message->content.get());
  const std::string text = caption ? caption->text : std::string();
  const std::string path = picked->path.toStdString();
  auto replacing = guard(r.view, [&] { return ChatActions::replaceMedia(*r.account, r.message, path, text, video); });
  co_await replacing;
}

QCoro::Task<void> runStopPoll(ActionRun& r) {
  ConfirmOptions options;
  options.confirmLabel = r.strings.t(u"stop_poll");
  auto asking = confirm(r.view, r.strings.t(u"stop_poll_confirm"), options);
  // Nothing is sent unless the question is confirmed.
  if (!co_await asking || !isStillShown(r.view)) co_return;
  auto stopping = guard(r.view, [&] { return ChatActions::stopPoll(*r.account, r.message); });
  co_await stopping;
}

QCoro::Task<void> runPaidReaction(ActionRun& r) {
  auto reacting = sendPaidReaction(r.view, r.account, r.message);
  co_await reacting;
}

QCoro::Task<void> runReactionsWho(ActionRun& r) {
  auto showing = showAddedReactions(r.view, r.account, r.message, r.properties);
  co_await showing;
}

QCoro::Task<void> runSeen(ActionRun& r) {
  // Offered only with the properties; without them there is nothing to go by.
  if (!r.properties) co_return;
  auto showing = showMessageSeen(r.view, r.account, r.message, r.properties);
  co_await showing;
}

// Reports all loaded members of the album together, by id.
QCoro::Task<void> runReport(ActionRun& r) {
  std::vector<MessageId> ids;
  for (const MessageActions::MessagePtr& member : r.actions.albumOf(r.message)) ids.push_back(MessageId(member->id));
  auto reporting = reportChat(r.view, r.account, ChatId(r.chatId), std::move(ids));
  co_await reporting;
}

QCoro::Task<void> runModerate(ActionRun& r) {
  auto moderating = moderateSender(r.view, r.account, r.message);
  co_await moderating;
}

QCoro::Task<void> runBlockReplies(ActionRun& r) {
  auto blocking = blockFromReplies(r.view, r.account, r.message);
  co_await blocking;
}

QCoro::Task<void> runSaveGif(ActionRun& r) {
  const auto* animation = td_api::as<MessageAnimation>(r.message->content.get());
  // Content of another kind, or an animation without data, ends the action without a message.
  if (animation == nullptr || !animation->animation) co_return;
  const auto gif = animation->animation;
  auto saving = guard(r.view, [&] { return ChatActions::saveGif(*r.account, gif); });
  const auto saved = co_await saving;
  if (saved && isStillShown(r.view)) showToast(r.view, r.strings.t(u"gif_saved"));
}

// Asks afresh whether the audio is on the own profile, then puts it on or takes it off.
QCoro::Task<void> runProfileAudio(ActionRun& r) {
  const auto* content = td_api::as<MessageAudio>(r.message->content.get());
  const ChatSlots slots = slotsOf(r.container);
  // The checks made for the menu are repeated, because a key can also arrive through
  // runFromViewer, which does not call canRun.
  if (content == nullptr || !content->audio || !content->audio->audio || !slots.isProfileAudio ||
      !slots.toggleProfileAudio) {
    co_return;
  }
  const std::shared_ptr<const td_api::Audio> audio = content->audio;
  // The menu's answer can be out of date by the time the entry is chosen, and acting on it could
  // add an audio twice or remove one already gone.
  auto checking = slots.isProfileAudio(r.account, fileIdOf(audio->audio->id));
  const bool onProfile = co_await checking;
  if (!isStillShown(r.view)) co_return;
  auto toggling = slots.toggleProfileAudio(r.view, r.account, audio, onProfile);
  co_await toggling;
}

// The handlers by action key (the part before a colon).
const std::map<QString, ActionHandler>& actionTable() {
  static const std::map<QString, ActionHandler> table{
      {QStringLiteral("show_in_chat"), &runShowInChat},
      {QStringLiteral("react"), &runReact},
      {QStringLiteral("retry"), &runRetry},
      {QStringLiteral("reply"), &runReply},
      {QStringLiteral("quote"), &runQuote},
      {QStringLiteral("fact_check"), &runFactCheck},
      {QStringLiteral("embed"), &runEmbed},
      {QStringLiteral("author"), &runAuthor},
      {QStringLiteral("add_tasks"), &runAddTasks},
      {QStringLiteral("edit_checklist"), &runEditChecklist},
      {QStringLiteral("copy"), &runCopy},
      {QStringLiteral("copy_markdown"), &runCopyMarkdown},
      {QStringLiteral("ephemeral_delete"), &runEphemeralDelete},
      {QStringLiteral("translate"), &runTranslate},
      {QStringLiteral("summarize"), &runSummarize},
      {QStringLiteral("edit"), &runEdit},
      {QStringLiteral("pin"), &runPin},
      {QStringLiteral("forward"), &runForward},
      {QStringLiteral("link"), &runLink},
      {QStringLiteral("share"), &runShare},
      {QStringLiteral("select"), &runSelect},
      {QStringLiteral("save"), &runSave},
      {QStringLiteral("download"), &runDownload},
      {QStringLiteral("delete"), &runDelete},
      {QStringLiteral("history"), &runHistory},
      {QStringLiteral("mark"), &runMark},
      {QStringLiteral("forget"), &runForget},
      {QStringLiteral("replace_media"), &runReplaceMedia},
      {QStringLiteral("stop_poll"), &runStopPoll},
      {QStringLiteral("paid_reaction"), &runPaidReaction},
      {QStringLiteral("reactions_who"), &runReactionsWho},
      {QStringLiteral("seen"), &runSeen},
      {QStringLiteral("report"), &runReport},
      {QStringLiteral("moderate"), &runModerate},
      {QStringLiteral("block_replies"), &runBlockReplies},
      {QStringLiteral("save_gif"), &runSaveGif},
      {QStringLiteral("profile_audio"), &runProfileAudio},
  };
  return table;
}

}  // namespace

// The keys come in the map's sorted order, not in the order they are written in the table.
QStringList MessageActions::actionKeys() {
  QStringList keys;
  for (const auto& [key, handler] : actionTable()) keys.append(key);
  return keys;
}

// Accepts a key with or without an argument: "react:👍" is looked up as "react".
bool MessageActions::hasAction(const QString& key) {
  return actionTable().contains(key.section(QLatin1Char(':'), 0, 0));
}

// The common entry for the menu and the viewer. An unknown key is logged and ignored, and null
// properties are allowed, so handlers must test them before use.
QCoro::Task<void> MessageActions::runAction(QString key, MessagePtr message, PropertiesPtr properties) {
  ChatScreenHost* target = host();
  if (target == nullptr || !message) co_return;
  const auto entry = actionTable().find(key.section(QLatin1Char(':'), 0, 0));
  if (entry == actionTable().end()) {
    debugLog("message action \"" + key.toStdString() + "\" has no handler: nothing done");
    co_return;
  }
  QWidget* view = target->hostWidget();
  // Lives in this coroutine's frame because handlers take it by reference and use it across their
  // waits. Braced initializers run from left to right, so chatId is read before the message is
  // moved. The argument is everything after the first colon: "a:b:c" gives "b:c", and a key
  // without a colon gives an empty string.
  ActionRun run{*this,
                *target,
                view,
                target->accountPtr(),
                target->container(),
                stringsOf(view),
                message->chatId,
                key.section(QLatin1Char(':'), 1),
                std::move(message),
                std::move(properties)};
  auto running = entry->second(run);
  co_await running;
}

// Tries the stated MIME type first, then one guessed from the extension, then the file name
// itself. The file's content is not read.
bool isVideoFile(const PickedMedia& picked) {
  QString type = picked.mimeType;
  if (type.isEmpty()) {
    const QMimeType guessed = QMimeDatabase().mimeTypeForFile(picked.path, QMimeDatabase::MatchExtension);
    // The default type only says that nothing matched, so it is dropped and the name decides
    // below.
    if (guessed.isValid() && !guessed.isDefault()) type = guessed.name();
  }
  if (type.startsWith(QStringLiteral("video"))) return true;
  static const QRegularExpression videoName(QStringLiteral("\\.(mp4|mov|mkv|webm|3gp)$"),
                                            QRegularExpression::CaseInsensitiveOption);
  // Also reached when a type was stated but is not a video: "clip.MP4" given as
  // "application/octet-stream" still counts as one. The dot and the end anchor keep "mp4.txt" out.
  return videoName.match(picked.path).hasMatch();
}

QCoro::Task<void> MessageActions::showEditHistory(MessagePtr message) {
  ChatScreenHost* target = host();
  QPointer<QWidget> view(target != nullptr ? target->hostWidget() : nullptr);
  if (view == nullptr || !message) co_return;
  // The dialog receives the account by reference, so this share keeps it alive until the dialog
  // has closed.
  std::shared_ptr<TelegramAccount> account = target->accountPtr();
  auto showing = EditHistoryDialog::show(view, *account, std::move(message));
  co_await showing;
}

}  // namespace norvel
