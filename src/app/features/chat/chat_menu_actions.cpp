/*
 * Runs the chat menu of a chat screen and carries out the entry chosen in it. showChatMenu reads
 * the chat's facts, waits for the popup and passes the key to onMenu, which dispatches on the
 * key's text; clearing, deleting, sending a location and opening a side screen are coroutines of
 * their own. Across waits an action keeps the account and chat by shared pointer and the screen by
 * QPointer, while the host stays a raw pointer. So the host may be used after a wait only once
 * isStillShown has confirmed its widget.
 */
#include "app/features/chat/chat_menu_actions.h"

#include "app/core/async/completion.h"
#include "app/core/async/task_helpers.h"
#include "app/core/async/unhandled.h"
#include "app/core/formatters/message_formatters.h"
#include "app/features/chat/call_options.h"
#include "app/features/chat/chat_menu.h"
#include "app/features/chat/chat_screen_host.h"
#include "app/features/chat/chat_session.h"
#include "app/features/chat/history_import.h"
#include "app/features/chat/location_picker.h"
#include "app/features/home/open_chat.h"
#include "app/routes/calls.h"
#include "app/routes/chat.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/session/live_location.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/telegram/object_queries.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/sheet_row.h"
#include "app/widgets/widget_search.h"
#include "tdlib_ex/td_api.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <any>

namespace norvel {

namespace {

using namespace td_api;

// Opens a side screen of the chat and jumps to the message it closes with, if any.
template <typename Route>
QCoro::Task<void> openAndJump(ChatScreenHost* host, Route route) {
  // The QPointer turns null if the screen is destroyed during the wait; `host` itself gives no
  // such sign, so it is reached again only behind isStillShown.
  QPointer<QWidget> screen(host->hostWidget());
  // Decided at compile time per route: a route with a result gives an optional message id to jump
  // to, the others are just waited for.
  if constexpr (RouteWithResult<Route>) {
    auto opening = open(screen.data(), std::move(route));
    const std::optional<qint64> id = co_await opening;
    // A screen closed without choosing a message gives no id and ends here.
    if (!id || !isStillShown(screen.data())) co_return;
    auto jumping = host->jumpToMessage(MessageId(*id));
    co_await jumping;
  } else {
    auto opening = open(screen.data(), std::move(route));
    co_await opening;
  }
}

// The two ways of clearing, for chats that have both: true for clearing by date; nothing when
// the sheet was dismissed.
QCoro::Task<std::optional<bool>> pickClearKind(QWidget* context) {
  const Strings strings = stringsOf(context);
  auto* sheet = new SheetColumn(QStringLiteral("clear_kind"));
  // Each row carries the sheet's result: false for the full clear, true for clearing by date.
  sheet->addRow(MessageGlyph::CleaningServices, strings.t(u"clear_history"), false)
      ->setObjectName(QStringLiteral("clear_history"));
  sheet->addRow(MessageGlyph::DateRange, strings.t(u"clear_by_date"), true)
      ->setObjectName(QStringLiteral("clear_by_date"));
  auto showing = showBottomSheet<bool>(context, sheet);
  co_return co_await showing;
}

// Asks for the kind of clearing where the chat has two, then for a confirmation, then sends the
// request. Supergroups and channels skip the sheet and keep `byDate` false, so they go straight to
// the confirmation of the full clear.
QCoro::Task<void> clearChat(QPointer<QWidget> screen, std::shared_ptr<TelegramAccount> account,
                            std::shared_ptr<const Chat> chat) {
  bool byDate = false;
  // By the chat's kind, not by what the caches hold.
  if (isPrivateChat(*chat) || td_api::is<ChatTypeBasicGroup>(chat->type.get())) {
    auto choosing = pickClearKind(screen);
    const std::optional<bool> choice = co_await choosing;
    // A dismissed sheet ends the action: it chose nothing, least of all the full clear.
    if (!choice) co_return;
    byDate = *choice;
  }
  // Covers both ways here, with the sheet shown or skipped, before the strings are read from the
  // screen.
  if (!isStillShown(screen.data())) co_return;
  const Strings strings = stringsOf(screen);
  // Both confirmations below share these options; just their titles differ.
  ConfirmOptions options;
  options.message = strings.t(u"clear_history_confirm");
  options.confirmLabel = strings.t(u"delete");
  options.destructive = true;
  if (!byDate) {
    auto asking = confirm(screen, strings.t(u"clear_history"), options);
    // The order matters: isStillShown runs after the answer arrived, since the screen can go while
    // the dialog is open.
    if (!co_await asking || !isStillShown(screen.data())) co_return;
    auto clearing = guard(screen, [&] { return ChatActions::clearHistory(*account, chat); });
    co_await clearing;
    co_return;
  }
  DatePickOptions range;
  range.title = strings.t(u"clear_by_date");
  range.confirmLabel = strings.t(u"delete");
  // The range is picked before the confirmation, so giving up at either dialog leaves the history
  // untouched.
  auto picking = pickDateRange(screen, range);
  const auto days = co_await picking;
  if (!days || !isStillShown(screen.data())) co_return;
  auto asking = confirm(screen, strings.t(u"clear_by_date"), options);
  if (!co_await asking || !isStillShown(screen.data())) co_return;
  // Both ends are whole local days: the same day picked twice runs from 00:00:00 to 23:59:59,
  // which is 86399 seconds on a day of 24 hours.
  const std::int64_t minDate = dayStart(days->first);
  const std::int64_t maxDate = dayEnd(days->second);
  auto clearing = guard(screen, [&] { return ChatActions::clearHistoryByDate(*account, chat, minDate, maxDate); });
  co_await clearing;
}

// Checks the right to delete, confirms, deletes, and closes the screen last, so a refusal or a
// failed request leaves the user in the chat.
QCoro::Task<void> deleteChatFrom(QPointer<QWidget> screen, std::shared_ptr<TelegramAccount> account,
                                 std::shared_ptr<const Chat> chat) {
  const Strings strings = stringsOf(screen);
  // Asked before the dialog, so nobody confirms an action that is then refused.
  if (!ChatActions::canDelete(*account, *chat)) {
    showToast(screen, strings.t(u"delete_chat_not_allowed"));
    co_return;
  }
  const QString name = chatTitle(*chat, TelegramAccountLookup(*account), strings);
  ConfirmOptions options;
  options.message = strings.t(u"delete_chat_confirm", {{QStringLiteral("name"), name}});
  // "leave" is shown just for a group or channel the account is a member of; a private or secret
  // chat, or one already left, reads "delete".
  options.confirmLabel = strings.t(isPrivateChat(*chat) || !account->isMember(*chat) ? u"delete" : u"leave");
  options.destructive = true;
  auto asking = confirm(screen, strings.t(u"delete_chat_confirm_title"), options);
  if (!co_await asking || !isStillShown(screen.data())) co_return;
  auto deleting = guard(screen, [&] { return ChatActions::deleteChat(*account, chat); });
  const auto deleted = co_await deleting;
  // A failure was shown and the chat still exists: the screen stays.
  if (!deleted || !isStillShown(screen.data())) co_return;
  closeChat(screen);
}

// Sends what the location picker chose: a point, a venue, or the start of a live-location share
// of the device's position (the position service's toast "location_permission" when it gives
// none). Failures of the sends are shown by guard.
QCoro::Task<void> sendLocationChoice(QPointer<QWidget> screen, std::shared_ptr<TelegramAccount> account,
                                     std::int64_t chatId, MessageTopicPtr topic, LocationChoice choice) {
  // The variant holds one alternative. A venue without its object and a live share of zero or
  // fewer minutes match no branch, so nothing is sent for them.
  if (const auto* point = std::get_if<PointChoice>(&choice)) {
    auto sending = guard(
        screen, [&] { return ChatActions::sendLocation(*account, chatId, topic, point->latitude, point->longitude); });
    co_await sending;
  } else if (const auto* venue = std::get_if<VenueChoice>(&choice); venue != nullptr && venue->venue) {
    auto sending = guard(screen, [&] {
      return ChatActions::sendContent(*account, chatId, topic,
                                      std::make_shared<td_api::InputMessageVenue>(venue->venue));
    });
    co_await sending;
  } else if (const auto* live = std::get_if<LiveChoice>(&choice); live != nullptr && live->minutes > 0) {
    // The share needs the scope's clock; without a scope around the screen the action ends with
    // nothing sent.
    AppScope* scope = AppScope::of(screen.data());
    if (scope == nullptr) co_return;
    Clock& clock = scope->clock();
    auto starting = guard(screen, [&] {
      // Minutes become seconds in 64 bits: 15 gives 900.
      return LiveLocationService::instance().start(account, chatId, topic, std::int64_t{live->minutes} * 60, clock);
    });
    const auto started = co_await starting;
    // Two layers: the outer value is missing when the guarded call failed, which guard has shown
    // already; an inner false means the share did not start, and that is what the toast tells.
    if (started && !*started && isStillShown(screen.data())) {
      showToast(screen.data(), stringsOf(screen.data()).t(u"location_permission"));
    }
  }
}

}  // namespace

// Nothing happens for a null host or anchor, or for a chat the account does not hold. The facts
// are read once, when the menu opens; onMenu looks the chat up again after the choice and so acts
// on its state at that time.
QCoro::Task<void> showChatMenu(ChatScreenHost* host, QWidget* anchor) {
  if (host == nullptr || anchor == nullptr) co_return;
  QPointer<QWidget> view(host->hostWidget());
  const std::shared_ptr<TelegramAccount> account = host->accountPtr();
  const TelegramAccount::ChatPtr chat = account->chats.value(host->hostChatId().value());
  if (!chat) co_return;
  const ChatMenuFacts facts =
      chatMenuFacts(host->container(), *account, *chat, host->hostSession().pinned() != nullptr);
  auto* menu = new ChatMenu(view, chatMenuEntries(facts));
  auto picking = menu->pick(anchor);
  const std::optional<QString> key = co_await picking;
  if (!key || !isStillShown(view.data())) co_return;
  auto running = onMenu(host, *key);
  co_await running;
}

// Looks through the ChatMenu widgets under the host and returns the first visible one; a menu that
// is no longer on screen but still in the widget tree is passed over.
ChatMenu* openChatMenu(ChatScreenHost* host) {
  for (ChatMenu* menu : widgetsOfType<ChatMenu>(host->hostWidget())) {
    if (menu->isVisible()) return menu;
  }
  return nullptr;
}

// One branch per key, each ending the coroutine by itself. `chat` is the object held when the
// action began; an update that arrives during a wait does not change what this pointer shows.
QCoro::Task<void> onMenu(ChatScreenHost* host, QString key) {
  if (host == nullptr) co_return;
  QPointer<QWidget> screen(host->hostWidget());
  const std::shared_ptr<TelegramAccount> account = host->accountPtr();
  const TelegramAccount::ChatPtr chat = account->chats.value(host->hostChatId().value());
  if (!chat) co_return;
  const std::int64_t chatId = chat->id;
  // The reference stays valid over the waits because `account` above holds the object until the
  // coroutine ends.
  TelegramAccount& a = *account;
  const Strings strings = stringsOf(screen);

  if (key == u"mute") {
    // A muted chat skips the sheet and passes 0 to setMuted; an unmuted one passes the picked
    // duration, such as 3600 for an hour.
    std::int64_t seconds = 0;
    if (!a.isMuted(*chat)) {
      auto picking = pickMuteDuration(screen);
      const std::optional<std::int64_t> chosen = co_await picking;
      if (!chosen || !isStillShown(screen.data())) co_return;
      seconds = *chosen;
    }
    auto muting = guard(screen, [&] { return ChatActions::setMuted(a, chat, seconds); });
    co_await muting;
  } else if (key == u"video") {
    // Worked out again at the choice; without a callable user the key does nothing.
    if (const auto user = callableUser(a, *chat)) {
      auto calling = startTelegramCall(screen, *user, true);
      co_await calling;
    }
  } else if (key == u"video_chat") {
    auto starting = open(screen.data(), routes::chat::StartVideoChat{ChatId(chatId)});
    co_await starting;
  } else if (key == u"search" || key == u"marked" || key == u"saved_topics" || key == u"calendar") {
    // These screens all go through openAndJump, so one whose route gives a message id leads back
    // to that message in the chat.
    const ChatId shown = host->hostChatId();
    if (key == u"marked") {
      auto opening = openAndJump(host, routes::chat::MarkedMessages{shown});
      co_await opening;
    } else if (key == u"saved_topics") {
      auto opening = openAndJump(host, routes::chat::SavedTopics{shown});
      co_await opening;
    } else if (key == u"calendar") {
      auto opening = openAndJump(host, routes::chat::MediaCalendar{shown});
      co_await opening;
    } else {
      auto opening = openAndJump(host, routes::chat::Search{shown});
      co_await opening;
    }
  } else if (key == u"scheduled") {
    auto opening = openAndJump(host, routes::chat::ScheduledMessages{host->hostChatId()});
    co_await opening;
  } else if (key == u"wallpaper") {
    auto opening = openAndJump(host, routes::chat::Wallpaper{host->hostChatId()});
    co_await opening;
  } else if (key == u"first") {
    auto jumping = jumpToFirst(host);
    co_await jumping;
  } else if (key == u"date") {
    DatePickOptions options;
    options.title = strings.t(u"go_to_date");
    auto picking = pickDate(screen, options);
    const std::optional<QDate> day = co_await picking;
    if (!day || !isStillShown(screen.data())) co_return;
    // TDLib gives the last message sent no later than the date, so the day's end finds that day's
    // newest message, or an earlier day's when the day has none.
    const std::int64_t date = dayEnd(*day);
    auto finding = guard(screen, [&] { return a.send(GetChatMessageByDate(chatId, date)); });
    const auto found = co_await finding;
    // An empty `found` is a failed request, a null inside it an answer without a message; neither
    // leads to a jump.
    if (!found || !*found || !isStillShown(screen.data())) co_return;
    auto jumping = host->jumpToMessage(MessageId((*found)->id));
    co_await jumping;
  } else if (key == u"local_note") {
    auto adding = addLocalNote(screen, account, ChatId(chatId));
    co_await adding;
  } else if (key == u"import") {
    auto importing = importChatHistory(screen, account, ChatId(chatId));
    co_await importing;
  } else if (key == u"live_locations") {
    auto picking = pickLiveLocation(screen, account, ChatId(chatId));
    const std::optional<MessageId> id = co_await picking;
    if (!id || !isStillShown(screen.data())) co_return;
    auto jumping = host->jumpToMessage(*id);
    co_await jumping;
  } else if (key == u"location") {
    auto picking = open(screen.data(), routes::chat::LocationPicker{ChatId(chatId)});
    const std::optional<LocationChoice> picked = co_await picking;
    // Points into `picked`, which lives until the end of this branch; sendLocationChoice then
    // takes a copy by value for its own waits.
    const LocationChoice* choice = picked ? &*picked : nullptr;
    if (choice == nullptr || !isStillShown(screen.data())) co_return;
    auto sending = sendLocationChoice(screen, account, chatId, host->hostSession().topic(), *choice);
    co_await sending;
  } else if (key == u"silent") {
    // The opposite of the value in the chat object read at the start: a chat that was silent sends
    // false.
    const bool silent = !chat->defaultDisableNotification;
    auto toggling = guard(screen, [&] { return a.send(ToggleChatDefaultDisableNotification(chatId, silent)); });
    co_await toggling;
  } else if (key == u"unpin_all") {
    ConfirmOptions options;
    options.destructive = true;
    auto asking = confirm(screen, strings.t(u"unpin_all"), options);
    if (!co_await asking || !isStillShown(screen.data())) co_return;
    auto unpinning = guard(screen, [&] { return a.send(UnpinAllChatMessages(chatId)); });
    co_await unpinning;
    if (!isStillShown(screen.data())) co_return;
    // Comes after the unpin request has ended, so the session reads the pinned state that the
    // request left behind.
    auto refreshing = host->hostSession().refreshPinned();
    co_await refreshing;
  } else if (key == u"clear") {
    auto clearing = clearChat(screen, account, chat);
    co_await clearing;
  } else if (key == u"delete") {
    auto deleting = deleteChatFrom(screen, account, chat);
    co_await deleting;
  }
}

QCoro::Task<std::optional<std::int64_t>> pickMuteDuration(QWidget* context) {
  const Strings strings = stringsOf(context);
  auto* sheet = new SheetColumn(QStringLiteral("mute_durations"));
  // 28800 is 8 × 3600 and 172800 is 48 × 3600. The largest signed 32-bit number serves as
  // "forever" and is compared again below to choose the glyph, so both places must change
  // together.
  const std::pair<std::int64_t, const char16_t*> durations[] = {
      {3600, u"mute_1h"}, {28800, u"mute_8h"}, {172800, u"mute_2d"}, {2147483647, u"mute_forever"}};
  for (const auto& [seconds, label] : durations) {
    const MessageGlyph glyph = seconds == 2147483647 ? MessageGlyph::NotificationsOff : MessageGlyph::Timer;
    sheet->addRow(glyph, strings.t(label), seconds)->setObjectName(QString::fromUtf16(label));
  }
  auto showing = showBottomSheet<std::int64_t>(context, sheet);
  co_return co_await showing;
}

// Message 1 lies before the chat's real messages and offset -1 reaches one message newer, so the
// single result is the oldest one. The last argument, false, lets TDLib ask the server and not
// just its local store.
QCoro::Task<void> jumpToFirst(ChatScreenHost* host) {
  if (host == nullptr) co_return;
  QPointer<QWidget> screen(host->hostWidget());
  const std::shared_ptr<TelegramAccount> account = host->accountPtr();
  const std::int64_t chatId = host->hostChatId().value();
  auto asking = guard(screen, [&] { return account->send(GetChatHistory(chatId, 1, -1, 1, false)); });
  const auto page = co_await asking;
  if (!page || !*page || !isStillShown(screen.data())) co_return;
  for (const auto& message : (*page)->messages) {
    // Null entries are skipped and the first real message ends the search; an empty page makes no
    // jump.
    if (!message) continue;
    auto jumping = host->jumpToMessage(MessageId(message->id));
    co_await jumping;
    co_return;
  }
}

}  // namespace norvel
