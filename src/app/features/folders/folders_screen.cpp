/*
 * Builds two settings pages: the user's folders with the tags switch and TDLib's recommended
 * folders, and the order of the pinned chats of one list. On the first, a ViewWatch copies
 * provider values into members, and refresh and showRecommended write them into the widgets. Its
 * actions only send requests, and the page changes when new values come back. The pinned page
 * instead reads its chats once, reorders its own copy at once and then sends it. Requests run as
 * spawned coroutines, which may outlive the page that started them.
 */
#include "app/features/folders/folders_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/folders/folder_actions.h"
#include "app/features/folders/folder_destinations.h"
#include "app/features/folders/folder_icon.h"
#include "app/routes/folders.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_keys.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/brand_views.h"
#include "app/widgets/destinations.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

namespace {

constexpr Icon kLabelGlyph = Icon::Label;

// The name and the text inside it are both nullable pointers; without either the title is empty.
QString folderTitle(const td_api::ChatFolderInfo& folder) {
  return folder.name && folder.name->text ? QString::fromStdString(folder.name->text->text) : QString();
}

QString folderTitle(const td_api::ChatFolder& folder) {
  return folder.name && folder.name->text ? QString::fromStdString(folder.name->text->text) : QString();
}

// Takes a copy to sort, so two orders can be compared as sets of folders while the originals keep
// their order.
std::vector<std::int64_t> sortedCopy(std::vector<std::int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A null answer becomes an empty list, which hides the section.
QCoro::Task<RecommendedFolders> readRecommended(std::shared_ptr<TelegramAccount> account) {
  auto asking = account->send(td_api::GetRecommendedChatFolders());
  const auto answer = co_await asking;
  co_return answer ? answer->chatFolders : RecommendedFolders{};
}

// Takes a QPointer because the page may be destroyed before this runs; then nothing opens. Nothing
// of the page is used after the wait.
QCoro::Task<void> openPageIfAlive(QPointer<QWidget> from, RouteOpener page) {
  if (!from) co_return;
  auto opening = page.open(from.data());
  co_await opening;
}

}  // namespace

// addRecommended invalidates this after adding a folder, so that the recommendations are asked for
// again.
const AsyncProvider<RecommendedFolders> recommendedFoldersProvider("recommendedFoldersProvider",
                                                                   [](Ref ref) -> QCoro::Task<RecommendedFolders> {
                                                                     return readRecommended(ref.watch(accountProvider));
                                                                   },
                                                                   {.autoDispose = true});

// Works out the order to send when row `from` is dropped at `to`, building on moves TDLib has not
// reported yet. With 1, 2, 3 reported and 2, 1, 3 in flight, moving row 2 to 0 gives 3, 2, 1. The
// reported order alone would give 3, 1, 2 and undo the earlier move. A `from` out of range returns
// the reported order unchanged.
std::vector<std::int64_t> nextFolderOrder(const std::vector<std::int64_t>& reported,
                                          const std::vector<std::vector<std::int64_t>>& inFlight, int from, int to) {
  if (from < 0 || from >= static_cast<int>(reported.size())) return reported;
  // The id comes from the reported order, because that is what the rows on screen show.
  const std::int64_t moved = reported[static_cast<std::size_t>(from)];
  std::vector<std::int64_t> order = reported;
  const std::vector<std::int64_t> folders = sortedCopy(reported);
  // The newest order in flight wins. One with other folders in it, sent before a folder came or
  // went, is passed over.
  for (auto it = inFlight.rbegin(); it != inFlight.rend(); ++it) {
    if (sortedCopy(*it) == folders) {
      order = *it;
      break;
    }
  }
  // The id is sure to be found: `order` is either the reported order or one with the same folders.
  order.erase(std::find(order.begin(), order.end(), moved));
  // Clamped after the erase, so with three folders `to` = 2 means the end of the two that are
  // left.
  const int at = std::clamp(to, 0, static_cast<int>(order.size()));
  order.insert(order.begin() + at, moved);
  return order;
}

// ---- the folder list -------------------------------------------------------------------------

FoldersScreen::FoldersScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"chat_folders", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.folders"));
  const Strings& strings = strings_;
  // Read here because the order list below takes the account when it is made; the watch at the end
  // keeps the member current.
  account_ = readyAccount(container_);

  auto* hint = new GroupHint(strings, u"folders_hint");
  hint->setObjectName(QStringLiteral("folders_hint"));
  appendToPage(body(), hint);

  tags_ = new SettingsRow(strings, u"folder_tags", nullptr, SettingsRow::Trailing::Switch);
  tags_->setObjectName(QStringLiteral("folder_tags"));
  tags_->setLeading(kLabelGlyph);
  // Asks for the opposite of what the switch shows. The switch itself moves when refresh reads the
  // account's flag.
  tags_->setHandler([this] { spawn(toggleTags(!tags_->isOn()), "folder tags"); });
  tagsGroup_ = new SettingsGroup(QString(), {tags_});
  appendToPage(body(), tagsGroup_);

  myFolders_ = new SectionHeader(strings.t(u"my_folders"));
  myFolders_->setObjectName(QStringLiteral("my_folders"));
  appendToPage(body(), myFolders_);

  list_ = new OrderList(account_, OrderList::Kind::Folders, [this](int from, int to) { moveFolder(from, to); });
  list_->setObjectName(QStringLiteral("folder_rows"));
  list_->setTooltips(strings.t(u"folder_share"), strings.t(u"delete"));
  list_->setOnClick([this](std::int64_t id, OrderList::Part part) { onRow(id, static_cast<int>(part)); });
  listGroup_ = new SettingsGroup(QString(), {list_});
  appendToPage(body(), listGroup_);

  // Header and rows share one container, so that refresh can hide the section as a whole.
  recommended_ = new QWidget;
  recommended_->setObjectName(QStringLiteral("recommended"));
  auto* column = new QVBoxLayout(recommended_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  recommendedHeader_ = new SectionHeader(strings.t(u"recommended_folders"));
  column->addWidget(recommendedHeader_);
  recommendedGroup_ = new SettingsGroup(QString(), {});
  column->addWidget(recommendedGroup_);
  appendToPage(body(), recommended_);
  // Room under the last row for the floating button.
  auto* room = new QWidget;
  room->setFixedHeight(88);
  appendToPage(body(), room);

  // A child of the page and not of its body, so it does not scroll with the rows; resizeEvent
  // places it.
  fab_ = new BrandFab(
      Icon::CreateNewFolder, strings.t(u"new_folder"),
      [this] { spawn(openPageIfAlive(this, openerOf(routes::folders::Edit{})), "new folder"); }, this);
  fab_->setObjectName(QStringLiteral("new_folder"));

  // Set up last, because the callback ends in refresh, which touches nearly every widget made
  // above.
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    try {
      account_ = w.watch(accountProvider);
    } catch (const std::exception&) {
      // Without an account the page stays up: refresh then shows the tags switch off and disabled.
      account_ = nullptr;
    }
    folders_ = w.watch(foldersProvider);
    // The value is not used here. Watching it ties the callback to the user's own profile, from
    // which refresh reads the premium flag.
    w.watch(meProvider);
    const AsyncValue<RecommendedFolders> recommended = w.watch(recommendedFoldersProvider);
    recommendedShown_ = recommended.hasValue() && !recommended.value().empty();
    if (recommended.hasValue()) {
      // Rows are rebuilt only when the recommendations differ. While there is no value the old
      // rows are kept, but the section is hidden.
      if (recommended.value() != shownRecommended_) {
        shownRecommended_ = recommended.value();
        showRecommended();
      }
    }
    refresh();
  });
}

QWidget* FoldersScreen::tagsGroup() const { return tagsGroup_; }

// Puts the texts of a new language into the widgets that exist. The recommended rows are rebuilt,
// since their "add" text is set when a row is made; refresh renews the subtitle of the tags row.
void FoldersScreen::rereadTexts(const Strings& strings) {
  strings_ = strings;
  if (auto* label = myFolders_->findChild<QLabel*>()) label->setText(strings_.t(u"my_folders"));
  if (auto* label = recommendedHeader_->findChild<QLabel*>()) label->setText(strings_.t(u"recommended_folders"));
  list_->setTooltips(strings_.t(u"folder_share"), strings_.t(u"delete"));
  fab_->setToolTip(plainToolTip(strings_.t(u"new_folder")));
  fab_->setAccessibleName(fab_->toolTip());
  showRecommended();
  refresh();
}

// Writes the current folders, account and premium state into the widgets. It can run at any time
// after construction and repeatedly: unchanged rows do not reset the list.
void FoldersScreen::refresh() {
  const bool any = !folders_.empty();
  const auto me = account_ ? account_->me() : nullptr;
  const bool premium = me && me->isPremium;
  tagsGroup_->setVisible(any);
  tags_->setSubtitle(strings_.t(premium ? u"folder_tags_hint" : u"folder_tags_premium"));
  tags_->setOn(account_ && account_->areTagsEnabled);
  // Without premium the switch is disabled, and the subtitle chosen above goes with that state.
  tags_->setEnabled(premium);
  myFolders_->setVisible(any);
  std::vector<OrderRow> rows;
  for (const auto& folder : folders_) {
    // moveFolder skips null folders in the same way, so a row's index means the same folder in
    // both places.
    if (!folder) continue;
    rows.push_back({folder->id, folderTitle(*folder),
                    folderIcon(folder->icon ? QString::fromStdString(folder->icon->name) : QString())});
  }
  list_->setRows(std::move(rows));
  listGroup_->setVisible(any);
  recommended_->setVisible(recommendedShown_);
}

void FoldersScreen::showRecommended() {
  for (SettingsRow* row : recommendedRows_) {
    recommendedGroup_->removeChild(row);
  }
  // Emptied together with the group, so recommendedRows() never returns a row that was taken out.
  recommendedRows_.clear();
  for (const auto& entry : shownRecommended_) {
    if (!entry || !entry->folder) continue;
    auto* row = new SettingsRow(folderTitle(*entry->folder), QString::fromStdString(entry->description),
                                SettingsRow::Trailing::None);
    row->setObjectName(QStringLiteral("recommended_folder"));
    // "add" in the primary colour at the row's end: the row is the button.
    row->setTrailingText(strings_.t(u"add"), 15);
    row->setTrailingTextStyle(SettingsRow::Tone::Primary);
    row->setLeading(folderIcon(QString()), SettingsRow::Tone::Primary);
    // The handler holds its own shared pointer, so the folder stays valid even if
    // shownRecommended_ is replaced while it is being added.
    const std::shared_ptr<const td_api::ChatFolder> folder = entry->folder;
    row->setHandler([this, folder] { spawn(addRecommended(folder), "recommended folder"); });
    recommendedGroup_->insertChild(recommendedGroup_->childCount(), row);
    recommendedRows_.push_back(row);
  }
}

std::vector<SettingsRow*> FoldersScreen::recommendedRows() const { return recommendedRows_; }

// Keeps the button 4 pixels from the bottom right corner: a 56 by 56 button on a page of 600 by
// 800 sits at 540, 740. Raised each time so that the page's content does not cover it.
void FoldersScreen::resizeEvent(QResizeEvent* event) {
  SettingsPage::resizeEvent(event);
  const QSize size = fab_->sizeHint();
  fab_->setGeometry(width() - size.width() - 4, height() - size.height() - 4, size.width(), size.height());
  fab_->raise();
}

// `part` is an OrderList::Part passed as an int. The name is looked up among the current folders
// and stays empty if the folder is gone by now.
void FoldersScreen::onRow(std::int64_t id, int part) {
  QString name;
  for (const auto& folder : folders_) {
    if (folder && folder->id == id) name = folderTitle(*folder);
  }
  switch (static_cast<OrderList::Part>(part)) {
    case OrderList::Part::Row:
      spawn(openPageIfAlive(this, openerOf(routes::folders::Edit{id})), "edit folder");
      break;
    case OrderList::Part::Share:
      spawn(openPageIfAlive(this, openerOf(routes::folders::Links{.folderId = id, .name = name})), "folder links");
      break;
    case OrderList::Part::Delete:
      if (account_) spawn(deleteChatFolder(this, account_, id, name), "delete folder");
      break;
  }
}

// Turns a drop into a full folder order. The indexes are those of the rows shown, so the reported
// ids are gathered just as refresh builds the rows.
void FoldersScreen::moveFolder(int from, int to) {
  std::vector<std::int64_t> reported;
  for (const auto& folder : folders_) {
    if (folder) reported.push_back(folder->id);
  }
  if (from < 0 || from >= static_cast<int>(reported.size()) || !account_) return;
  // Not awaited: the list shows the new order when TDLib reports it.
  spawn(sendOrder(nextFolderOrder(reported, inFlight_, from, to)), "folder order");
}

// Sends one order and keeps it in inFlight_ during the wait, so that a further drop builds on it.
QCoro::Task<void> FoldersScreen::sendOrder(std::vector<std::int64_t> ids) {
  QPointer<FoldersScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  // Entered before the request starts, so a second drop during the wait already finds it.
  inFlight_.push_back(ids);
  // TDLib takes the place of the main chat list as the second argument; 0 puts it ahead of the
  // folders.
  auto sending = guard(this, [&] { return account->send(td_api::ReorderChatFolders(ids, 0)); });
  co_await sending;
  // The page can be destroyed during the wait, and inFlight_ with it. The account outlives the
  // wait through the local shared pointer.
  if (!self) co_return;
  auto& flying = self->inFlight_;
  // Found by value, since other orders may have been added or removed meanwhile. Of two equal
  // entries it does not matter which one goes.
  const auto at = std::find(flying.begin(), flying.end(), ids);
  if (at != flying.end()) flying.erase(at);
}

QCoro::Task<void> FoldersScreen::toggleTags(bool on) {
  const std::shared_ptr<TelegramAccount> account = account_;
  // refresh disables the row without premium, so this also stops a call that did not come from a
  // tap.
  if (!account || !tags_->isEnabled()) co_return;
  // The switch follows the account's flag, which TDLib's next report of the folders sets.
  auto toggling = guard(this, [&] { return account->send(td_api::ToggleChatFolderTags(on)); });
  co_await toggling;
}

QCoro::Task<void> FoldersScreen::addRecommended(std::shared_ptr<const td_api::ChatFolder> folder) {
  QPointer<FoldersScreen> self(this);
  // Bound before the wait, so that no member is reached through `this` afterwards.
  ProviderContainer& container = container_;
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  auto creating = guard(this, [&] { return account->send(td_api::CreateChatFolder(folder)); });
  co_await creating;
  if (!isStillShown(self)) co_return;
  container.invalidate(recommendedFoldersProvider);
}

// ---- the pinned order ------------------------------------------------------------------------

PinnedOrderScreen::PinnedOrderScreen(ProviderContainer& container, const QWidget* context, QString listKey)
    : SettingsPage(u"pinned_reorder", context),
      container_(container),
      strings_(stringsOf(context)),
      key_(std::move(listKey)),
      account_(readyAccount(container)) {
  setObjectName(QStringLiteral("norvel.pinnedOrder"));
  // A key that does not parse leaves the list null, and the page then says there is nothing here.
  std::shared_ptr<const td_api::ChatList> list;
  try {
    list = chatListFromKey(key_.toStdString());
  } catch (const std::invalid_argument&) {
    list = nullptr;
  }
  if (account_ && list) {
    // Read once and not watched: the page works on the pinned chats as they were when it opened.
    // They are kept in the order of the chat list.
    for (const auto& chat : container_.read(chatListProvider(key_))) {
      if (!chat) continue;
      const auto position = account_->positionIn(*chat, *list);
      if (position && position->isPinned) ids_.push_back(chat->id);
    }
  }
  // The order list is not made in this case. reorder does not reach it either, because with no ids
  // its range check returns first.
  if (ids_.empty()) {
    auto* label = new Label(stringsOf(context).t(u"nothing_here"));
    label->setObjectName(QStringLiteral("nothing_here"));
    label->setAlignment(Qt::AlignCenter);
    setInk(label, Ink::Hint);
    empty_ = label;
    body()->insertStretch(0, 1);
    body()->insertWidget(1, label);
    return;
  }
  list_ = new OrderList(account_, OrderList::Kind::Pinned, [this](int from, int to) { reorder(from, to); });
  list_->setObjectName(QStringLiteral("pinned_rows"));
  list_->setRows(rows());
  appendToPage(body(), new SettingsGroup(QString(), {list_}));
}

std::vector<OrderRow> PinnedOrderScreen::rows() const {
  std::vector<OrderRow> rows;
  for (const std::int64_t id : ids_) {
    // No glyph, so the row shows the chat's avatar.
    rows.push_back({id, account_ ? listedChatTitle(*account_, id, strings_) : QString::number(id), std::nullopt});
  }
  return rows;
}

// Applies the move to the page's own ids, shows it at once and sends the whole order. `to` is the
// index after the move, so it needs no correction after the erase: with 10, 20, 30, 40, moving 0
// to 2 gives 20, 30, 10, 40.
void PinnedOrderScreen::reorder(int from, int to) {
  const int count = static_cast<int>(ids_.size());
  if (from < 0 || from >= count || to < 0 || to >= count || from == to) return;
  const std::int64_t id = ids_[static_cast<std::size_t>(from)];
  ids_.erase(ids_.begin() + from);
  ids_.insert(ids_.begin() + to, id);
  list_->setRows(rows());
  // The coroutine gets a copy of the ids, so a later move does not change a request under way.
  spawn(send(ids_), "pinned order");
}

QCoro::Task<void> PinnedOrderScreen::send(std::vector<std::int64_t> ids) {
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  // Not caught here: ids exist only if the constructor parsed the same key.
  const auto list = chatListFromKey(key_.toStdString());
  auto sending = guard(this, [&] { return account->send(td_api::SetPinnedChats(list, ids)); });
  co_await sending;
}

}  // namespace norvel
