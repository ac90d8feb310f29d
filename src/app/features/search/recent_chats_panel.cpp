/*
 * Gathers chat, hashtag and bot lists and shows them as the rows of one SearchListView. load()
 * asks TDLib for five lists, stores them together and calls rebuild(), which reruns the ViewWatch
 * callback made in the constructor, the one place where rows are built. Clicks come back through
 * handlers also set there, which either report a chat id or hashtag or start a coroutine. Removals
 * go through changeThenReload(), so an entry leaves the screen only when a later load has stored
 * its lists. A coroutine must pass sees() after an await before it uses the panel again.
 */
#include "app/features/search/recent_chats_panel.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/formatters/message_formatters.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/search/search_list_view.h"
#include "app/features/search/search_row_delegate.h"
#include "app/features/search/search_strips.h"
#include "app/state/actions/chat_actions.h"
#include "app/state/formatting/telegram_account_lookup.h"
#include "app/state/session/account_holders.h"
#include "app/state/session/bot_holders.h"
#include "app/state/session/search_requests.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QVBoxLayout>

namespace norvel {

namespace {

using Kind = SearchRow::Kind;
using Ids = std::vector<std::int64_t>;

// Counted before chats missing from the cache are dropped, so the strip can hold fewer.
constexpr std::size_t kStripFromMainList = 20;

// Row ids: one per header and widget, a range per list.
namespace row_id {
constexpr std::int64_t tagsHeader = 1;
constexpr std::int64_t tags = 2;
constexpr std::int64_t recentHeader = 3;
constexpr std::int64_t strip = 4;
constexpr std::int64_t foundHeader = 5;
constexpr std::int64_t botsHeader = 6;
constexpr std::int64_t bots = 7;
constexpr std::int64_t appsHeader = 8;
constexpr std::int64_t recommendedHeader = 9;
// Start of a range: the third found chat has row id 1'000'002. Ranges lie a million apart, which
// keeps the lists' row ids from overlapping.
constexpr std::int64_t found = 1'000'000;
constexpr std::int64_t apps = 2'000'000;
constexpr std::int64_t recommended = 3'000'000;
}  // namespace row_id

// retire() only schedules the deletion, so the pointer can still be set on a retired panel; that
// is why the flag is tested as well.
bool sees(const QPointer<RecentChatsPanel>& self) { return isStillShown(self.data()) && !self->retired(); }

}  // namespace

RecentChatsPanel::RecentChatsPanel(ProviderContainer& container, std::function<void(std::int64_t)> onOpen,
                                   std::function<void(const QString&)> onTag, QWidget* parent)
    : QWidget(parent), container_(container), onOpen_(std::move(onOpen)), onTag_(std::move(onTag)) {
  setObjectName(QStringLiteral("recent_chats"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  list_ = new SearchListView(container_, this);
  list_->setObjectName(QStringLiteral("recent_list"));
  column->addWidget(list_);

  // Made without a parent: setRowWidget() below puts it into the list's viewport, which then owns
  // it. The strip and the bot chips are handled the same way.
  tagChips_ = new ChipFlow(container_, ChipFlow::Mode::Wrap);
  tagChips_->setObjectName(QStringLiteral("recent_tags"));
  tagChips_->onTap = [this](int index) {
    // Chips are made from tags_ in its own order, so a chip's index is the tag's index. The range
    // check covers an index that no longer fits the stored list.
    if (index >= 0 && index < tags_.size() && onTag_) onTag_(tags_[index]);
  };
  tagChips_->onDelete = [this](int index) {
    if (index >= 0 && index < tags_.size()) spawn(removeTag(tags_[index]), "remove searched tag");
  };
  list_->setRowWidget(row_id::tags, tagChips_);

  strip_ = new ChatStrip(container_);
  strip_->setObjectName(QStringLiteral("recent_strip"));
  strip_->onTap = [this](std::int64_t chatId) {
    if (onOpen_) onOpen_(chatId);
  };
  strip_->onLongPress = [this](std::int64_t chatId) { spawn(longPress(chatId), "top chat remove"); };
  list_->setRowWidget(row_id::strip, strip_);

  botChips_ = new ChipFlow(container_, ChipFlow::Mode::Wrap);
  botChips_->setObjectName(QStringLiteral("recent_inline_bots"));
  botChips_->onTap = [this](int index) {
    if (index >= 0 && index < static_cast<int>(inlineBots_.size())) {
      // The same callback run fills inlineBots_ and the chips, so the positions agree. The id is a
      // user's, hence openUser() and not onOpen_.
      spawn(openUser(inlineBots_[static_cast<std::size_t>(index)]), "open inline bot");
    }
  };
  list_->setRowWidget(row_id::bots, botChips_);

  // `at` and `box` are both relative to the row's own top-left corner. A header acts only inside
  // its action label, and one without a label ignores clicks.
  list_->onClick = [this](const SearchRow& row, const QPointF& at, const QRect& box) {
    if (row.kind == Kind::Header && !row.detail.isEmpty()) {
      if (!SearchRowDelegate::headerActionRect(box, row.detail, themeOf(this)).contains(at)) return;
      if (row.id == row_id::tagsHeader) spawn(clearTags(), "clear searched tags");
      if (row.id == row_id::foundHeader) spawn(clearRecentlyFound(), "clear recently found");
    } else if (row.kind == Kind::Chat) {
      // The button is tested before the row as a whole, else a click on it would open the chat.
      // Recommended chats are not closable, so a click anywhere on them opens the chat.
      if (row.closable && SearchRowDelegate::trailingButtonRect(box).contains(at)) {
        spawn(removeRecentlyFound(row.chatId), "remove recently found");
      } else if (onOpen_) {
        onOpen_(row.chatId);
      }
    } else if (row.kind == Kind::MiniApp) {
      // For this kind of row chatId holds the bot's user id, so a private chat has to be obtained
      // first.
      spawn(openUser(row.chatId), "open mini app bot");
    }
  };

  // Made after the list and its widgets because the callback uses them. Each run builds the whole
  // row list; a section whose list is empty is left out with its header, while the strip and its
  // header are listed in every run that gets an account.
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) {
    std::shared_ptr<TelegramAccount> held;
    try {
      held = w.watch(accountProvider);
    } catch (...) {
      // Returning here skips setRows(), so rows from an earlier run stay as they are.
      return;  // no ready account: nothing to show
    }
    const AsyncValue<Ids> inline_ = w.watch(recentInlineBotsProvider);
    const AsyncValue<Ids> apps = w.watch(popularWebAppBotsProvider);
    // A provider without a value counts as an empty list, so its section is left out until a later
    // run finds one.
    inlineBots_ = inline_.hasValue() ? inline_.value() : Ids();
    webAppBots_ = apps.hasValue() ? apps.value() : Ids();
    const Strings strings = stringsOf(this);
    std::vector<SearchRow> rows;
    // The action label goes into `detail`, and a non-empty `detail` is what onClick takes as the
    // sign of a clickable header.
    const auto header = [&](std::int64_t id, const char16_t* key, const char16_t* action = nullptr) {
      SearchRow row{.id = id, .kind = Kind::Header, .text = strings.t(key)};
      if (action != nullptr) row.detail = strings.t(action);
      rows.push_back(std::move(row));
    };
    // Chats not in the cache are skipped and n counts only the listed ones: for ids {5, 9, 7} with
    // 9 not cached, chat 5 gets base + 0 and chat 7 gets base + 1. A row id therefore tells a
    // position, not a chat.
    const auto chatRows = [&](const Ids& ids, std::int64_t base, bool closable) {
      std::int64_t n = 0;
      for (const std::int64_t id : ids) {
        if (!held->chats.value(id)) continue;
        rows.push_back({.id = base + n++, .kind = Kind::Chat, .chatId = id, .closable = closable, .avatarSize = 44});
      }
    };
    if (!tags_.isEmpty()) {
      header(row_id::tagsHeader, u"recent_hashtags", u"clear");
      std::vector<ChipFlow::Chip> chips;
      for (const QString& tag : tags_) chips.push_back({.label = tag, .deletable = true});
      tagChips_->setChips(std::move(chips));
      // Has to follow setChips(): it drops the remembered height, and the next layout measures the
      // widget with its new chips.
      list_->rowWidgetResized(row_id::tags);
      rows.push_back({.id = row_id::tags, .kind = Kind::Widget});
    }
    header(row_id::recentHeader, u"recent");
    strip_->setChats(stripChats(w, *held));
    rows.push_back({.id = row_id::strip, .kind = Kind::Widget});
    if (!recentlyFound_.empty()) {
      header(row_id::foundHeader, u"recently_found", u"clear");
      chatRows(recentlyFound_, row_id::found, true);
    }
    if (!inlineBots_.empty()) {
      header(row_id::botsHeader, u"recent_inline_bots");
      std::vector<ChipFlow::Chip> chips;
      for (const std::int64_t id : inlineBots_) {
        const auto user = held->users.value(id);
        QString name;
        // A bot that is not cached, or has no active username, is labelled with the account's
        // userName() for it.
        if (user && user->usernames && !user->usernames->activeUsernames.empty()) {
          name = QString::fromStdString(user->usernames->activeUsernames.front());
        } else {
          name = QString::fromStdString(held->userName(UserId(id)));
        }
        chips.push_back({.label = u'@' + name, .userId = id});
      }
      botChips_->setChips(std::move(chips));
      list_->rowWidgetResized(row_id::bots);
      rows.push_back({.id = row_id::bots, .kind = Kind::Widget});
    }
    if (!webAppBots_.empty()) {
      header(row_id::appsHeader, u"popular_mini_apps");
      std::int64_t n = 0;
      for (const std::int64_t id : webAppBots_) {
        rows.push_back({.id = row_id::apps + n++,
                        .kind = Kind::MiniApp,
                        .detail = strings.t(u"mini_app"),
                        .chatId = id,
                        .avatarSize = 44});
      }
    }
    if (!recommended_.empty()) {
      header(row_id::recommendedHeader, u"recommended_channels");
      chatRows(recommended_, row_id::recommended, false);
    }
    list_->setRows(std::move(rows));
  });
  spawn(load(), "recent chats");
}

RecentChatsPanel::~RecentChatsPanel() = default;

// Null while no account is ready; the coroutines below then end without doing anything. They keep
// the returned pointer across their awaits, so the account outlives the requests.
std::shared_ptr<TelegramAccount> RecentChatsPanel::account() const { return readyAccountOf(container_); }

// Deletion waits for the event loop, so the flag is what stops a coroutine that resumes before
// then.
void RecentChatsPanel::retire() {
  retired_ = true;
  hide();
  deleteLater();
}

// Needed because the lists stored by load() are plain members, whose change no provider reports to
// the watch.
void RecentChatsPanel::rebuild() {
  if (watch_ != nullptr) watch_->updateNow();
}

// The main list is watched only when both stored lists are empty. The source is chosen before
// uncached chats are dropped: with topChats_ {3, 8} and 8 not cached the strip is {3}, not filled
// up from recentlyOpened_.
std::vector<std::int64_t> RecentChatsPanel::stripChats(ViewWatch& w, const TelegramAccount& account) const {
  Ids ids = !topChats_.empty() ? topChats_ : recentlyOpened_;
  if (ids.empty()) {
    const ChatListSnapshot main = w.watch(chatListProvider(QStringLiteral("main")));
    for (const auto& chat : main) {
      if (ids.size() >= kStripFromMainList) break;
      ids.push_back(chat->id);
    }
  }
  std::erase_if(ids, [&](std::int64_t id) { return !account.chats.value(id); });
  return ids;
}

QCoro::Task<void> RecentChatsPanel::load() {
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  // If load 4 is still waiting when load 5 starts, loadNumber_ is 5 and load 4 drops its answers
  // at the check below, whichever of them ends first.
  const int number = ++loadNumber_;
  QPointer<RecentChatsPanel> self(this);
  // All four requests are sent before the first co_await, so they wait side by side and not one
  // after another.
  auto top = chatIdsOrNone(held->send(td_api::GetTopChats()));
  auto found = chatIdsOrNone(held->send(td_api::SearchRecentlyFoundChats()));
  auto recommended = chatIdsOrNone(held->send(td_api::GetRecommendedChats()));
  auto opened = chatIdsOrNone(held->send(td_api::GetRecentlyOpenedChats()));
  Ids topIds = co_await top;
  Ids foundIds = co_await found;
  Ids recommendedIds = co_await recommended;
  Ids openedIds = co_await opened;
  QStringList tags;
  // A failure is caught here and leaves `tags` empty, so the four lists already received are still
  // stored.
  try {
    auto asking = held->send(td_api::GetSearchedForTags());
    const auto answer = co_await asking;
    if (answer) {
      for (const std::string& tag : answer->hashtags) tags.push_back(QString::fromStdString(tag));
    }
  } catch (const TdException& error) {
    debugLog("searched tags failed: " + error.toString());
  }
  // sees() has to come first: loadNumber_ is a member and must not be read once the panel is gone.
  if (!sees(self) || number != loadNumber_) co_return;
  // No await lies between these moves and rebuild(), so the rows never mix the lists of two loads.
  topChats_ = std::move(topIds);
  recentlyFound_ = std::move(foundIds);
  recommended_ = std::move(recommendedIds);
  recentlyOpened_ = std::move(openedIds);
  tags_ = std::move(tags);
  rebuild();
}

// The request is taken by value so that it lives in the coroutine's frame: the lambda refers to it
// and to `held` while the change is awaited. The result of guard() is not looked at, so a failed
// change is followed by a load too.
template <typename Request>
QCoro::Task<void> RecentChatsPanel::changeThenReload(Request request) {
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  QPointer<RecentChatsPanel> self(this);
  auto changing = guard(this, [&] { return held->send(request); });
  co_await changing;
  if (!sees(self)) co_return;
  auto loading = load();
  co_await loading;
}

QCoro::Task<void> RecentChatsPanel::longPress(std::int64_t chatId) {
  // With no top chats the strip shows one of its fallback lists, and there is no top chat to
  // remove.
  if (topChats_.empty()) co_return;
  const std::shared_ptr<TelegramAccount> held = account();
  const auto chat = held ? held->chats.value(chatId) : nullptr;
  if (!chat) co_return;
  const Strings strings = stringsOf(this);
  QPointer<RecentChatsPanel> self(this);
  auto asking = confirm(this, strings.t(u"top_chat_remove"),
                        {.message = chatTitle(*chat, TelegramAccountLookup(*held), strings)});
  const bool confirmed = co_await asking;
  // The panel may have been retired while the dialog was open, so a confirmation alone is not
  // enough to go on.
  if (!confirmed || !sees(self)) co_return;
  auto removing = changeThenReload(td_api::RemoveTopChat(chatId));
  co_await removing;
}

QCoro::Task<void> RecentChatsPanel::removeTag(QString tag) {
  auto removing = changeThenReload(td_api::RemoveSearchedForTag(tag.toStdString()));
  co_await removing;
}

QCoro::Task<void> RecentChatsPanel::clearTags() {
  auto clearing = changeThenReload(td_api::ClearSearchedForTags());
  co_await clearing;
}

// recentlyFound_ is not edited here; the row stays until the reload has stored a list without it.
QCoro::Task<void> RecentChatsPanel::removeRecentlyFound(std::int64_t chatId) {
  auto removing = changeThenReload(td_api::RemoveRecentlyFoundChat(chatId));
  co_await removing;
}

QCoro::Task<void> RecentChatsPanel::clearRecentlyFound() {
  auto clearing = changeThenReload(td_api::ClearRecentlyFoundChats());
  co_await clearing;
}

QCoro::Task<void> RecentChatsPanel::openUser(std::int64_t userId) {
  const std::shared_ptr<TelegramAccount> held = account();
  if (!held) co_return;
  QPointer<RecentChatsPanel> self(this);
  auto opening = guard(this, [&] { return ChatActions::openPrivateChat(*held, userId); });
  const auto chat = co_await opening;
  // There are two layers to test before the id is read: guard() may give no result, and the chat
  // pointer inside a result may be null.
  if (!sees(self) || !chat || !*chat) co_return;
  if (onOpen_) onOpen_((*chat)->id);
}

}  // namespace norvel
