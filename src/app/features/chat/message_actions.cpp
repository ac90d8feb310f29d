#include "app/features/chat/message_actions.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/chat/chat_screen.h"
#include "app/features/chat/delete_messages_dialog.h"
#include "app/features/chat/edit_history_dialog.h"
#include "app/features/chat/forward_picker_screen.h"
#include "app/features/chat/message_menu.h"
#include "app/features/chat/message_tools.h"
#include "app/features/chat/added_reactions_sheet.h"
#include "app/features/chat/message_seen.h"
#include "app/features/chat/moderation.h"
#include "app/features/chat/paid_reaction_sheet.h"
#include "app/features/chat/report_chat.h"
#include "app/state/telegram/object_queries.h"
#include "app/widgets/destinations.h"
#include "app/core/file_guard.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/media/photo_viewer.h"
#include "app/state/actions/compose_actions.h"
#include "app/state/history/message_archive.h"
#include "app/state/session/marked_messages.h"
#include "app/state/settings_notifier.h"
#include "app/state/translations_notifier.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/system_handoff.h"
#include "app/widgets/theme_style.h"
#include "app/features/links/risky_link_dialog.h"
#include "app/routes/composer.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/platform_services.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

#include <algorithm>

namespace norvel {

namespace {

using namespace td_api;

// The caption of the kinds that carry one; null for every other content.
std::int64_t userSender(const Message& message) {
  const auto* user = dynamic_cast<const MessageSenderUser*>(message.senderId.get());
  return user ? user->userId : 0;
}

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
    co_return DeleteRights{properties && properties->canBeDeletedForAllUsers,
                           !properties || properties->canBeDeletedOnlyForSelf};
  } catch (const TdException& failure) {
    debugLog(std::string("message properties failed: ") + failure.what());
  }
  co_return DeleteRights{};
}

}  // namespace

bool hasCaption(const std::vector<std::shared_ptr<const td_api::Message>>& messages) {
  return std::any_of(messages.begin(), messages.end(), [](const auto& message) {
    const FormattedText* caption = message ? captionOf(message->content.get()) : nullptr;
    return caption != nullptr && !caption->text.empty();
  });
}

MessageActions::MessageActions(ChatScreen& screen) : QObject(&screen), screen_(&screen) {}

ChatScreen* MessageActions::screen() const { return isStillShown(screen_.data()) ? screen_.data() : nullptr; }

QCoro::Task<bool> MessageActions::blockLoginCodeShare(std::vector<MessagePtr> messages) {
  const bool risky = std::any_of(messages.begin(), messages.end(), [](const MessagePtr& message) {
    return message && userSender(*message) == ChatScreen::kLoginCodeSender;
  });
  if (!risky) co_return false;
  ChatScreen* view = screen();
  if (view == nullptr) co_return true;
  auto warning = warnLoginCodeShare(view);
  co_await warning;
  co_return true;
}

QCoro::Task<void> MessageActions::deleteMessages(std::vector<MessagePtr> messages, bool canForAll, bool onlyForSelf) {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr || messages.empty()) co_return;
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  const std::int64_t chatId = view->chatId();
  DeleteMessagesDialog::Options options;
  options.count = static_cast<int>(messages.size());
  options.canForAll = canForAll;
  options.onlyForSelf = onlyForSelf;
  if (const auto* chat = account->chats.find(chatId); chat && *chat) {
    if (const auto user = account->privateUser(**chat)) options.otherName = QString::fromStdString(user->firstName);
  }
  auto asking = DeleteMessagesDialog::ask(view, options);
  const std::optional<bool> revoke = co_await asking;
  if (!revoke || !isStillShown(view)) co_return;
  std::vector<std::int64_t> ids;
  ids.reserve(messages.size());
  for (const MessagePtr& message : messages) ids.push_back(message->id);
  auto deleting = guard(view, [&] { return ChatActions::deleteMessages(*account, chatId, ids, *revoke); });
  co_await deleting;
  if (isStillShown(view)) view->clearSelection();
}

QCoro::Task<void> MessageActions::deleteSelection() {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr) co_return;
  const std::vector<MessagePtr> selected = view->selectedMessages();
  if (selected.empty()) co_return;
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  // All asked at once, then read in order.
  std::vector<QCoro::Task<DeleteRights>> asked;
  asked.reserve(selected.size());
  for (const MessagePtr& message : selected) asked.push_back(deleteRightsOf(account, message->chatId, message->id));
  std::vector<MessagePtr> deletable;
  bool canForAll = true;
  bool onlyForSelf = true;
  for (std::size_t i = 0; i < selected.size(); ++i) {
    const DeleteRights rights = co_await asked[i];
    if (!rights.forAll && !rights.onlyForSelf) continue;
    deletable.push_back(selected[i]);
    canForAll = canForAll && rights.forAll;
    onlyForSelf = onlyForSelf && rights.onlyForSelf;
  }
  if (!isStillShown(view) || deletable.empty()) co_return;
  auto deleting = deleteMessages(std::move(deletable), canForAll, onlyForSelf);
  co_await deleting;
}

QCoro::Task<void> MessageActions::sendForward(std::shared_ptr<TelegramAccount> account, std::int64_t fromChatId,
                                              std::vector<std::int64_t> messageIds, ForwardRequest request) {
  for (const std::int64_t target : request.chatIds) {
    if (request.replacementText) {
      auto content = std::make_shared<InputMessageText>(formattedText(request.replacementText->toStdString()), nullptr,
                                                        true);
      auto sending = ChatActions::sendContent(*account, target, std::move(content));
      co_await sending;
      continue;
    }
    auto sending = account->send(ForwardMessages(target, account->topicFor(target), fromChatId, messageIds,
                                                 request.hideSender || request.hideCaption, request.hideCaption,
                                                 defaultSendOptions()));
    co_await sending;
  }
}

QCoro::Task<void> MessageActions::forward(std::vector<MessagePtr> messages) {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr || messages.empty()) co_return;
  auto refusing = blockLoginCodeShare(messages);
  const bool refused = co_await refusing;
  if (refused || !isStillShown(view)) co_return;
  std::optional<QString> text;
  if (messages.size() == 1) {
    if (const auto* content = dynamic_cast<const MessageText*>(messages.front()->content.get()); content && content->text) {
      text = QString::fromStdString(content->text->text);
    }
  }
  Navigator* navigator = Navigator::of(view);
  if (navigator == nullptr) co_return;
  auto* picker = new ForwardPickerScreen(view->container(), true, hasCaption(messages), text);
  auto picking = navigator->push<ForwardRequest>(picker);
  const std::optional<ForwardRequest> request = co_await picking;
  if (!request || !isStillShown(view)) co_return;
  std::vector<std::int64_t> ids;
  ids.reserve(messages.size());
  for (const MessagePtr& message : messages) ids.push_back(message->id);
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  const std::int64_t chatId = view->chatId();
  auto sending = guard(view, [&] { return sendForward(account, chatId, ids, *request); });
  const auto served = co_await sending;
  if (!isStillShown(view)) co_return;
  view->clearSelection();
  // A failure was shown by guard; the toast would claim every chat received the messages.
  if (served) showToast(view, stringsOf(view).t(u"forwarded"));
}

namespace {

using namespace td_api;

// Keys whose tools are still to come (profile audio): the menu leaves them out rather
// than offer an entry that does nothing.
bool toolMissing(const QString& key) {
  static const QStringList missing{QStringLiteral("profile_audio")};
  return missing.contains(key);
}

std::shared_ptr<const Checklist> checklistOf(const Message& message) {
  const auto* content = dynamic_cast<const MessageChecklist*>(message.content.get());
  return content != nullptr ? content->list : nullptr;
}

bool isGalleryKind(const MessageContent* content) {
  return dynamic_cast<const MessageVideoNote*>(content) || dynamic_cast<const MessageVideo*>(content) ||
         dynamic_cast<const MessagePhoto*>(content) || dynamic_cast<const MessageAnimation*>(content);
}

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
  const UiTheme& theme = themeOf(context);
  auto* text = new QLabel(summary);
  text->setObjectName(QStringLiteral("summary_text"));
  text->setWordWrap(true);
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
  const int width = std::clamp(context->window()->width() - 2 * theme.dialog.padding - 48, 200, 420);
  area->setFixedWidth(width);
  const int needed = text->heightForWidth(width - 12);
  area->setFixedHeight(std::clamp(needed + 4, 40, std::max(120, context->window()->height() - 280)));
  auto* card = new DialogCard(context, strings.t(u"ai_summary"), QString(), area);
  if (auto* title = card->findChild<QLabel*>(QStringLiteral("title"))) {
    // The sparkle, 8 px before the title.
    const int size = QFontMetrics(title->font()).height();
    auto* row = new QWidget(card);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* sparkle = new QLabel(row);
    sparkle->setPixmap(glyphPixmap(MessageGlyph::Sparkle, readableAccent(theme, theme.dialog.background), size));
    line->addWidget(sparkle);
    if (auto* column = qobject_cast<QBoxLayout*>(card->layout())) {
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

bool MessageActions::canRun(const QString& key) { return !toolMissing(key); }

MessageMenu* MessageActions::openMenu() const { return menu_.data(); }

std::vector<MessageActions::MessagePtr> MessageActions::albumOf(const MessagePtr& message) const {
  ChatScreen* view = screen_.data();
  if (view == nullptr || !message || message->mediaAlbumId == 0) return {message};
  std::vector<MessagePtr> out;
  for (const auto& loaded : view->history().messages()) {
    if (loaded->mediaAlbumId == message->mediaAlbumId) out.push_back(loaded);
  }
  if (out.empty()) return {message};
  std::sort(out.begin(), out.end(), [](const MessagePtr& a, const MessagePtr& b) { return a->id < b->id; });
  return out;
}

QCoro::Task<void> MessageActions::showMessageMenu(MessagePtr message) {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr || !message || isServiceMessage(*message)) co_return;
  selectionClick(view);
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  const std::int64_t chatId = view->chatId();
  const auto* cached = account->chats.find(chatId);
  if (cached == nullptr || !*cached) co_return;
  const std::shared_ptr<const Chat> chat = *cached;
  MessageMenuFacts facts;
  if (const MessageArchive* archive = messageArchiveOf(*account)) {
    facts.archived = archive->isDeleted(chatId, message->id);
    facts.hasVersions = !archive->versionsOf(chatId, message->id).empty();
  }
  try {
    facts.marked = view->container().notifier(markedMessagesProvider).isMarked(chatId, message->id);
  } catch (const std::exception&) {
    facts.marked = false;  // no account's marks in this window
  }
  QStringList reactions = fallbackReactions();
  if (!facts.archived) {
    // Both asked before either answer is awaited.
    auto asking = account->send(GetMessageProperties(chatId, message->id));
    auto offering = account->send(GetMessageAvailableReactions(chatId, message->id, 8));
    try {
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
  if (!isStillShown(view)) co_return;
  facts.myId = account->myId();
  facts.fileBlocked = fileBlocked(view->container(), *message, facts.myId);
  facts.canShare = platformServicesOf(view).handoff.share != nullptr;
  std::vector<MessageMenuEntry> entries;
  // The checklist editor is another area's screen: its entry waits until it is registered.
  const bool editor = view->container().read(destinationProvider(routes::composer::kChecklistCreator)).has_value();
  for (MessageMenuEntry& entry : messageMenuEntries(*message, *chat, facts)) {
    const QString key = entry.value.section(QLatin1Char(':'), 0, 0);
    if (key == u"edit_checklist" && !editor) continue;
    if (canRun(key)) entries.push_back(std::move(entry));
  }
  const bool reactionRow = !facts.archived && chatTakesReactions(*chat);
  auto* menu = new MessageMenu(view, reactionRow ? reactions : QStringList(), entries);
  menu_ = menu;
  auto picking = menu->pick(view->pointer());
  const std::optional<QString> chosen = co_await picking;
  if (!chosen || !isStillShown(view)) co_return;
  QString key = *chosen;
  if (key.endsWith(QStringLiteral(":destructive"))) key.chop(static_cast<int>(qstrlen(":destructive")));
  auto running = runAction(key, message, facts.properties);
  co_await running;
}

QCoro::Task<void> MessageActions::runFromViewer(QString key, MessagePtr message) {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr || !message) co_return;
  if (key == u"show_in_chat") {
    auto jumping = view->jumpTo(message->id);
    co_await jumping;
    co_return;
  }
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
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

QCoro::Task<void> MessageActions::runAction(QString key, MessagePtr message, PropertiesPtr properties) {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr || !message) co_return;
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  ProviderContainer& container = view->container();
  const Strings strings = stringsOf(view);
  const std::int64_t chatId = message->chatId;

  if (key.startsWith(QStringLiteral("react:"))) {
    const std::string emoji = key.mid(6).toStdString();
    auto reacting = guard(view, [&] { return ChatActions::toggleReaction(*account, message, emoji); });
    co_await reacting;
  } else if (key == u"retry") {
    auto resending = guard(view, [&] { return ChatActions::resend(*account, message); });
    co_await resending;
  } else if (key == u"reply") {
    account->replyQuotes.erase({chatId, message->id});
    view->setEditing(nullptr);
    view->setReplyTo(message);
  } else if (key == u"quote") {
    auto picking = pickReplyQuote(view, account, message);
    const std::shared_ptr<const InputTextQuote> quote = co_await picking;
    // No quote (cancelled, emptied, not found or failed): the reply target stays as it was.
    if (!quote || !isStillShown(view)) co_return;
    account->replyQuotes[{chatId, message->id}] = quote;
    view->setEditing(nullptr);
    view->setReplyTo(message);
  } else if (key == u"fact_check") {
    auto editing = editFactCheck(view, account, message);
    co_await editing;
  } else if (key == u"embed") {
    auto copying = copyEmbedCode(view, account, message);
    co_await copying;
  } else if (key == u"author") {
    auto showing = showMessageAuthor(view, account, message);
    co_await showing;
  } else if (key == u"add_tasks") {
    auto adding = addChecklistTask(view, account, message, checklistOf(*message));
    co_await adding;
  } else if (key == u"edit_checklist") {
    auto editing = editChecklist(view, account, message, checklistOf(*message));
    co_await editing;
  } else if (key == u"copy" || key == u"copy_markdown") {
    auto refusing = blockLoginCodeShare({message});
    if (co_await refusing || !isStillShown(view)) co_return;
    if (key == u"copy") {
      copyText(view, messageText(*message));
    } else {
      const FormattedText* caption = captionOf(message->content.get());
      if (caption == nullptr) co_return;
      copyText(view, QString::fromStdString(markdownOf(*caption)));
    }
    showToast(view, strings.t(u"copied"));
  } else if (key == u"ephemeral_delete") {
    auto deleting = guard(view, [&] { return account->send(DeleteMessageEphemeralContent(chatId, message->id)); });
    co_await deleting;
  } else if (key == u"translate") {
    const TranslationKey entry{account->slot(), chatId, message->id};
    TranslationsNotifier& translations = container.notifier(translationsProvider);
    if (translations.has(entry)) {
      translations.set(entry, std::nullopt);
      co_return;
    }
    const std::string language = translateTo(container).toStdString();
    auto translating = guard(view, [&] { return ChatActions::translateMessage(*account, message, language); });
    const auto text = co_await translating;
    if (text) container.notifier(translationsProvider).set(entry, QString::fromStdString(*text));
  } else if (key == u"summarize") {
    const std::string language = translateTo(container).toStdString();
    auto summarizing = guard(view, [&] { return ChatActions::summarize(*account, message, language); });
    const auto summary = co_await summarizing;
    if (!summary || !isStillShown(view)) co_return;
    auto showing = showSummary(view, QString::fromStdString(*summary));
    co_await showing;
  } else if (key == u"edit") {
    view->setReplyTo(nullptr);
    view->setEditing(message);
  } else if (key == u"pin") {
    auto pinning = guard(view, [&] { return ChatActions::setPinned(*account, message, !message->isPinned); });
    co_await pinning;
    if (!isStillShown(view)) co_return;
    auto refreshing = view->refreshPinned();
    co_await refreshing;
  } else if (key == u"forward") {
    auto forwarding = forward(albumOf(message));
    co_await forwarding;
  } else if (key == u"link") {
    auto linking = guard(view, [&] { return ChatActions::messageLink(*account, message); });
    const auto link = co_await linking;
    if (!link || !isStillShown(view)) co_return;
    copyText(view, QString::fromStdString(*link));
    showToast(view, strings.t(u"link_copied"));
  } else if (key == u"share") {
    // Login codes are not handed to other programs either.
    auto refusing = blockLoginCodeShare({message});
    if (co_await refusing || !isStillShown(view)) co_return;
    shareText(view, messageText(*message));
  } else if (key == u"select") {
    view->toggleSelected(message->id);
  } else if (key == u"save") {
    const std::int64_t myId = account->myId();
    for (const MessagePtr& member : albumOf(message)) {
      if (!isStillShown(view)) co_return;
      if (!isGalleryKind(member->content.get())) continue;
      // Each member answers to the file guard on its own: a blocked video of an album stays.
      if (fileBlocked(container, *member, myId)) continue;
      const auto file = MediaActions::mediaFileOf(*member);
      if (!file) continue;
      auto saving = saveMediaToGallery(view, file, dynamic_cast<const MessagePhoto*>(member->content.get()) == nullptr);
      co_await saving;
    }
  } else if (key == u"download") {
    const auto file = MediaActions::mediaFileOf(*message);
    if (!file) co_return;
    auto adding = guard(view, [&] { return MediaActions::addToDownloads(*account, message, file->id); });
    const auto added = co_await adding;
    // A failure was shown; saying the download started would be wrong.
    if (added && isStillShown(view)) showToast(view, strings.t(u"download_started"));
  } else if (key == u"delete") {
    const bool canForAll = properties && properties->canBeDeletedForAllUsers;
    const bool onlyForSelf = !properties || properties->canBeDeletedOnlyForSelf;
    auto deleting = deleteMessages(albumOf(message), canForAll, onlyForSelf);
    co_await deleting;
  } else if (key == u"history") {
    auto showing = showEditHistory(message);
    co_await showing;
  } else if (key == u"mark") {
    MarkedMessagesNotifier& marks = container.notifier(markedMessagesProvider);
    const bool was = marks.isMarked(chatId, message->id);
    marks.toggle(chatId, message->id);
    showToast(view, strings.t(was ? u"unmarked" : u"marked"));
  } else if (key == u"forget") {
    view->history().dismissDeleted(message->id);
  } else if (key == u"replace_media") {
    auto picking = pickMedia(view);
    const std::optional<PickedMedia> picked = co_await picking;
    if (!picked || !isStillShown(view)) co_return;
    const bool video = isVideoFile(*picked);
    const FormattedText* caption = captionOf(message->content.get());
    const std::string text = caption ? caption->text : std::string();
    const std::string path = picked->path.toStdString();
    auto replacing = guard(view, [&] { return ChatActions::replaceMedia(*account, message, path, text, video); });
    co_await replacing;
  } else if (key == u"stop_poll") {
    ConfirmOptions options;
    options.confirmLabel = strings.t(u"stop_poll");
    auto asking = confirm(view, strings.t(u"stop_poll_confirm"), options);
    if (!co_await asking || !isStillShown(view)) co_return;
    auto stopping = guard(view, [&] { return ChatActions::stopPoll(*account, message); });
    co_await stopping;
  } else if (key == u"paid_reaction") {
    auto reacting = sendPaidReaction(view, account, message);
    co_await reacting;
  } else if (key == u"reactions_who") {
    auto showing = showAddedReactions(view, account, message, properties);
    co_await showing;
  } else if (key == u"seen") {
    // Offered only with the properties; without them there is nothing to go by.
    if (!properties) co_return;
    auto showing = showMessageSeen(view, account, message, properties);
    co_await showing;
  } else if (key == u"report") {
    std::vector<std::int64_t> ids;
    for (const MessagePtr& member : albumOf(message)) ids.push_back(member->id);
    auto reporting = reportChat(view, account, chatId, std::move(ids));
    co_await reporting;
  } else if (key == u"moderate") {
    auto moderating = moderateSender(view, account, message);
    co_await moderating;
  } else if (key == u"block_replies") {
    auto blocking = blockFromReplies(view, account, message);
    co_await blocking;
  } else if (key == u"save_gif") {
    const auto* animation = dynamic_cast<const MessageAnimation*>(message->content.get());
    if (animation == nullptr || !animation->animation) co_return;
    const auto gif = animation->animation;
    auto saving = guard(view, [&] { return ChatActions::saveGif(*account, gif); });
    const auto saved = co_await saving;
    if (saved && isStillShown(view)) showToast(view, strings.t(u"gif_saved"));
  }
}

bool isVideoFile(const PickedMedia& picked) {
  QString type = picked.mimeType;
  if (type.isEmpty()) {
    const QMimeType guessed = QMimeDatabase().mimeTypeForFile(picked.path, QMimeDatabase::MatchExtension);
    if (guessed.isValid() && !guessed.isDefault()) type = guessed.name();
  }
  if (type.startsWith(QStringLiteral("video"))) return true;
  static const QRegularExpression videoName(QStringLiteral("\\.(mp4|mov|mkv|webm|3gp)$"),
                                            QRegularExpression::CaseInsensitiveOption);
  return videoName.match(picked.path).hasMatch();
}

QCoro::Task<void> MessageActions::showEditHistory(MessagePtr message) {
  QPointer<ChatScreen> view(screen());
  if (view == nullptr || !message) co_return;
  std::shared_ptr<TelegramAccount> account = view->accountPtr();
  auto showing = EditHistoryDialog::show(view, *account, std::move(message));
  co_await showing;
}

}  // namespace norvel
