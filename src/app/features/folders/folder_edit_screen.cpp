/*
 * Edits one chat folder in memory and sends it to TDLib as a whole on save. The chat types, the
 * included chats and the three exclusion flags are the working state: load() fills them from an
 * existing folder, row handlers and the chat picker change them, and folder() turns them into a
 * request object. That object's JSON is also the key of the preview provider, so a changed setting
 * leads to another preview. These fields are plain values that nothing observes, so code that
 * changes them must refresh the affected rows and then call previewWatch_->updateNow().
 */
#include "app/features/folders/folder_edit_screen.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/folders/folder_icon.h"
#include "app/features/folders/folder_lists.h"
#include "app/state/actions/text_conversion.h"
#include "app/state/session/account_holders.h"
#include "app/state/telegram/chat_list_snapshot.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/app_bar.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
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
#include <QLineEdit>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace norvel {

namespace {

constexpr Icon kAddGlyph = Icon::Add;

// Keeps a name field within the limit by whole characters: the field's validator, told of
// every change (typing, pasting, setText) with the text it accepted last.
class NameLimit final : public QValidator {
 public:
  NameLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  State validate(QString& input, int& pos) const override {
    // Works on a copy of the cursor: fitFolderName writes it when it cuts and leaves it alone
    // otherwise, so an edit that fits keeps the position Qt passed in.
    int cursor = pos;
    input = fitFolderName(accepted_, input, limit_, &cursor);
    pos = std::clamp(cursor, 0, static_cast<int>(input.size()));
    accepted_ = input;
    // An edit is trimmed in place rather than refused, so a long paste still puts in as much as
    // fits. accepted_ is mutable because QValidator declares validate() const.
    return Acceptable;
  }

 private:
  int limit_;
  mutable QString accepted_;
};

// Takes both arguments by value so that they live in the coroutine frame across the awaits. A key
// that is not valid JSON throws at the parse, before any request is sent.
QCoro::Task<FolderPreview> readPreview(std::shared_ptr<TelegramAccount> account, QString key) {
  const auto folder = td_api::ChatFolder::fromJson(td_api::Json::parse(key.toStdString()));
  // Both asked before either is awaited.
  auto counting = account->send(td_api::GetChatFolderChatCount(folder));
  auto naming = account->send(td_api::GetChatFolderDefaultIconName(folder));
  // Each await has its own try block, so the second request is still awaited when the first one
  // fails. The first failure is kept and thrown again once both have ended.
  std::exception_ptr failure;
  std::shared_ptr<const td_api::Count> count;
  std::shared_ptr<const td_api::ChatFolderIcon> icon;
  try {
    count = co_await counting;
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    icon = co_await naming;
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  // A null answer without an exception counts as zero chats or an empty icon name, which
  // folderIcon() maps to the plain folder glyph.
  co_return FolderPreview{count ? static_cast<std::int32_t>(count->count) : 0,
                          icon ? QString::fromStdString(icon->name) : QString()};
}

bool holds(const std::vector<QString>& keys, QStringView key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Takes the insertion to be the gap between the common head and tail, then puts its characters
// back one by one while the total fits. With a limit of 12, pasting "Holidays" after "Family"
// makes 14 units: head is 6, tail 0 and kept 6, so six more units stay and the result is
// "FamilyHolida" with the cursor at 12. Text outside the insertion is not cut, so the result fits
// provided that `before` did.
QString fitFolderName(const QString& before, const QString& after, int limit, int* cursor) {
  if (after.size() <= limit) return after;
  // What the edit inserted: `after` less the part it shares with `before` at both ends.
  qsizetype head = 0;
  const qsizetype common = std::min(before.size(), after.size());
  while (head < common && before[head] == after[head]) ++head;
  // The tail may not reach into the head, or repeated letters would count twice: from "aa" to
  // "aaa" the head is 2 and the tail 0, which leaves one inserted unit.
  qsizetype tail = 0;
  while (tail < common - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  // The shared ends must not split a character either.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, after);
  // Two different emoji can share their first surrogate, which would leave head between the
  // halves. Stepping back to the boundary makes the whole emoji part of the insertion; the end is
  // widened forwards for the same reason.
  graphemes.setPosition(head);
  if (!graphemes.isAtBoundary()) head = graphemes.toPreviousBoundary();
  qsizetype insertedEnd = after.size() - tail;
  graphemes.setPosition(insertedEnd);
  if (!graphemes.isAtBoundary()) insertedEnd = graphemes.toNextBoundary();
  const qsizetype kept = after.size() - (insertedEnd - head);
  qsizetype end = head;
  // Looking for insertedEnd moved the finder, so it must return to head before walking the
  // insertion.
  graphemes.setPosition(head);
  while (true) {
    const qsizetype next = graphemes.toNextBoundary();
    // toNextBoundary() gives -1 when no boundary is left. The limit is tested before `end` moves,
    // so a character that does not fit whole is dropped together with those after it.
    if (next < 0 || next > insertedEnd || kept + (next - head) > limit) break;
    end = next;
  }
  if (cursor != nullptr) *cursor = static_cast<int>(end);
  return after.left(end) + after.mid(insertedEnd);
}

const Family<QString, AsyncProvider<FolderPreview>> folderPreviewProvider(
    "folderPreviewProvider",
    [](const QString& key) {
      // The inner lambda is no coroutine itself: it hands a copy of the key to readPreview, so
      // nothing reads the capture after a suspension.
      return [key](Ref ref) -> QCoro::Task<FolderPreview> { return readPreview(ref.watch(accountProvider), key); };
    },
    {.autoDispose = true});

const std::vector<QString>& folderChatTypes() {
  // These strings are also the row object names, the entries of types_ and the keys that load()
  // and folder() spell out, so a renamed or added type has to change in all of those places.
  static const std::vector<QString> keys = {QStringLiteral("contacts"), QStringLiteral("non_contacts"),
                                            QStringLiteral("groups"), QStringLiteral("channels"),
                                            QStringLiteral("bots")};
  return keys;
}

FolderEditScreen::FolderEditScreen(ProviderContainer& container, const QWidget* context,
                                   std::optional<std::int64_t> folderId)
    : SettingsPage(folderId ? u"edit_folder" : u"new_folder", context),
      container_(container),
      strings_(stringsOf(context)),
      folderId_(folderId),
      account_(readyAccount(container)) {
  setObjectName(QStringLiteral("norvel.folderEdit"));
  save_ = new QToolButton(appBar());
  save_->setObjectName(QStringLiteral("save"));
  save_->setAutoRaise(true);
  save_->setIconSize(QSize(24, 24));
  save_->setCursor(Qt::PointingHandCursor);
  save_->setToolTip(plainToolTip(strings_.t(u"save")));
  save_->setAccessibleName(strings_.t(u"save"));
  connect(save_, &QToolButton::clicked, this, [this] { spawn(save(), "save folder"); });
  appBar()->addAction(save_);
  followTheme(this, [this](const Theme&) { save_->setIcon(icon(Icon::Check, onAppBarOf(this), 24)); });
  // The order matters: build() creates the rows and the preview group, and showValues() uses both
  // these and previewWatch_, so it has to come last.
  build(context);
  previewWatch_ = new ViewWatch(this, container_, [this](ViewWatch& w) { showPreview(w); });
  if (folderId_) {
    // Set before showValues() so that the page opens with the spinner, a disabled save button and
    // no preview request for the still empty state.
    loading_ = true;
    showValues();
    spawn(load(*folderId_), "load folder");
  } else {
    showValues();
  }
}

void FolderEditScreen::build(const QWidget* context) {
  const Strings& strings = strings_;
  auto* spinner = new LoadStateView(this);
  spinner->showLoading();
  spinner_ = spinner;
  appendToPage(body(), spinner_);

  // Made without a parent; appendToPage() at the end of build() puts it into the page body beside
  // the spinner, and showValues() shows one of the two.
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("editor"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* fields = new QWidget;
  auto* box = new QVBoxLayout(fields);
  box->setContentsMargins(16, 12, 16, 12);
  box->setSpacing(4);
  // The page is not in its window yet: sizes come from the window it opens in.
  const Theme& theme = themeOf(context);
  auto* caption = new Label(strings.t(u"folder_name"), fields);
  caption->setFont(theme.font(theme.typography.labelMedium));
  setInk(caption, Ink::Accent);
  box->addWidget(caption);
  name_ = new QLineEdit(fields);
  name_->setObjectName(QStringLiteral("folder_name"));
  name_->setAccessibleName(strings.t(u"folder_name"));
  name_->setMinimumHeight(theme.controlHeight);
  name_->setFont(theme.font(theme.typography.bodyLarge));
  name_->setValidator(new NameLimit(kFolderNameLimit, name_));
  setLook(name_, Look::CardField);
  box->addWidget(name_);
  counter_ = new Label(fields);
  counter_->setObjectName(QStringLiteral("counter"));
  counter_->setFont(theme.font(theme.typography.labelMedium));
  setInk(counter_, Ink::Hint);
  box->addWidget(counter_, 0, Qt::AlignRight);
  // size() counts UTF-16 units, the same measure as the limit, so "Work" shows 4/12 and a single
  // surrogate pair shows 2/12. It is called once by hand because textChanged does not fire for the
  // initial empty text.
  const auto count = [this] {
    counter_->setText(QStringLiteral("%1/%2").arg(name_->text().size()).arg(kFolderNameLimit));
  };
  connect(name_, &QLineEdit::textChanged, this, count);
  count();
  column->addWidget(new SettingsGroup(QString(), {fields}));

  preview_ = new SettingsRow(QString(), QString(), SettingsRow::Trailing::None);
  preview_->setObjectName(QStringLiteral("preview"));
  preview_->setCursor(Qt::ArrowCursor);
  previewGroup_ = new SettingsGroup(QString(), {preview_});
  column->addWidget(previewGroup_);

  column->addWidget(new SectionHeader(strings.t(u"included_chats")));
  std::vector<QWidget*> included;
  for (const QString& key : folderChatTypes()) {
    auto* row = new SettingsRow(strings.t(QString(QStringLiteral("folder_type_") + key)), QString(),
                                SettingsRow::Trailing::Check);
    row->setObjectName(key);
    // The key is captured by value because the handler runs long after this loop has ended.
    row->setHandler([this, key] { toggleType(key); });
    typeRows_.emplace_back(key, row);
    included.push_back(row);
  }
  addChats_ = new SettingsRow(strings, u"add_chats", nullptr, SettingsRow::Trailing::None);
  addChats_->setObjectName(QStringLiteral("add_chats"));
  addChats_->setLeading(kAddGlyph, SettingsRow::Tone::Primary);
  addChats_->setHandler([this] { spawn(addChats(), "add folder chats"); });
  included.push_back(addChats_);
  chatList_ = new OrderList(account_, OrderList::Kind::Removable, nullptr);
  chatList_->setObjectName(QStringLiteral("included_chat_rows"));
  chatList_->setTooltips(QString(), strings.t(u"delete"));
  chatList_->setOnClick([this](std::int64_t id, OrderList::Part part) {
    if (part == OrderList::Part::Delete) removeChat(id);
  });
  included.push_back(chatList_);
  column->addWidget(new SettingsGroup(QString(), std::move(included)));

  column->addWidget(new SectionHeader(strings.t(u"excluded_chats")));
  std::vector<QWidget*> excluded;
  // Pairs each row key with the flag it switches, so that one handler body serves all three. The
  // handler copies the member pointer, since this array is gone when build() returns.
  const std::pair<QString, bool FolderEditScreen::*> switches[] = {
      {QStringLiteral("exclude_muted"), &FolderEditScreen::excludeMuted_},
      {QStringLiteral("exclude_read"), &FolderEditScreen::excludeRead_},
      {QStringLiteral("exclude_archived"), &FolderEditScreen::excludeArchived_}};
  for (const auto& [key, member] : switches) {
    auto* row = new SettingsRow(strings, key, nullptr, SettingsRow::Trailing::Switch);
    row->setObjectName(key);
    row->setHandler([this, row, member] {
      this->*member = !(this->*member);
      // The row is set from the flag after the flip, which keeps the field as the one source of
      // the state shown.
      row->setOn(this->*member);
      previewWatch_->updateNow();
    });
    exclusions_.emplace_back(key, row);
    excluded.push_back(row);
  }
  column->addWidget(new SettingsGroup(QString(), std::move(excluded)));
  appendToPage(body(), content_);
}

// A linear search over the few rows build() registered; gives null for an unknown key.
SettingsRow* FolderEditScreen::typeRow(const QString& key) const {
  for (const auto& [name, row] : typeRows_) {
    if (name == key) return row;
  }
  return nullptr;
}

// Gives null for an unknown key. showValues() uses the result unchecked, so its three key strings
// must match those in build().
SettingsRow* FolderEditScreen::exclusion(const QString& key) const {
  for (const auto& [name, row] : exclusions_) {
    if (name == key) return row;
  }
  return nullptr;
}

QCoro::Task<void> FolderEditScreen::load(std::int64_t folderId) {
  // The page can be closed while the request runs. `self` turns null with it, and no member is
  // touched after the await until isStillShown(self) has passed; the local copy of the account
  // keeps that object alive meanwhile.
  QPointer<FolderEditScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  std::shared_ptr<const td_api::ChatFolder> folder;
  std::exception_ptr failure;
  try {
    // Thrown so that a missing account takes the same path as a failed request, ending the loading
    // state with an error shown.
    if (!account) throw std::runtime_error("no account");
    auto asking = account->send(td_api::GetChatFolder(folderId));
    folder = co_await asking;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isStillShown(self)) co_return;
  loading_ = false;
  if (failure || !folder) {
    if (failure) showError(this, failure);
    showValues();
    co_return;
  }
  loaded_ = folder;
  // The folder's name and the text within it can each be null; either case leaves the field empty.
  name_->setText(folder->name && folder->name->text ? QString::fromStdString(folder->name->text->text) : QString());
  const std::pair<const char16_t*, bool> flags[] = {{u"contacts", folder->includeContacts},
                                                    {u"non_contacts", folder->includeNonContacts},
                                                    {u"groups", folder->includeGroups},
                                                    {u"channels", folder->includeChannels},
                                                    {u"bots", folder->includeBots}};
  for (const auto& [key, on] : flags) {
    if (on) types_.push_back(QString::fromUtf16(key));
  }
  for (const std::int64_t id : folder->includedChatIds) {
    // Drops repeated ids and keeps the first position, so 5, 7, 5 becomes 5, 7. removeChat()
    // erases a single match and relies on there being no second one.
    if (std::find(chats_.begin(), chats_.end(), id) == chats_.end()) chats_.push_back(id);
  }
  excludeMuted_ = folder->excludeMuted;
  excludeRead_ = folder->excludeRead;
  excludeArchived_ = folder->excludeArchived;
  showValues();
}

// Pushes the whole state into the widgets, both at the start and after load(). It needs the rows
// from build() and an existing previewWatch_.
void FolderEditScreen::showValues() {
  spinner_->setVisible(loading_);
  content_->setVisible(!loading_);
  save_->setEnabled(!loading_);
  for (const auto& [key, row] : typeRows_) row->setOn(holds(types_, key));
  exclusion(QStringLiteral("exclude_muted"))->setOn(excludeMuted_);
  exclusion(QStringLiteral("exclude_read"))->setOn(excludeRead_);
  exclusion(QStringLiteral("exclude_archived"))->setOn(excludeArchived_);
  showChats();
  previewWatch_->updateNow();
}

void FolderEditScreen::showChats() {
  // The subtitle counts all included ids, whereas the list below has rows for cached chats alone:
  // with three ids and one not cached it names three chats above two rows.
  addChats_->setSubtitle(chats_.empty() ? QString()
                                        : strings_.count(u"chats", static_cast<std::int64_t>(chats_.size())));
  std::vector<OrderRow> rows;
  if (account_) {
    for (const std::int64_t id : chats_) {
      // Chats not cached have no row, and stay included.
      if (account_->chats.value(id)) rows.push_back({id, listedChatTitle(*account_, id, strings_), std::nullopt});
    }
  }
  chatList_->setRows(std::move(rows));
  chatList_->setVisible(chatList_->orderModel()->rowCount() > 0);
}

void FolderEditScreen::showPreview(ViewWatch& w) {
  // Returns before watching a provider, so no preview is asked for while loading or for a folder
  // that includes nothing.
  if (loading_ || (types_.empty() && chats_.empty())) {
    previewGroup_->setVisible(false);
    return;
  }
  const AsyncValue<FolderPreview> preview = w.watch(folderPreviewProvider(previewKey()));
  // Covers a preview that is still on its way as well as one that failed: the group stays hidden
  // until there is a value.
  if (!preview.hasValue()) {
    previewGroup_->setVisible(false);
    return;
  }
  // An icon the loaded folder already carries wins over the default name the network suggests.
  const QString iconName =
      loaded_ && loaded_->icon ? QString::fromStdString(loaded_->icon->name) : preview.value().iconName;
  preview_->setLeading(folderIcon(iconName), SettingsRow::Tone::Primary);
  preview_->setTitle(
      strings_.t(u"folder_chat_count", {{QStringLiteral("n"), QString::number(preview.value().chatCount)}}));
  previewGroup_->setVisible(true);
}

void FolderEditScreen::toggleType(const QString& key) {
  const auto at = std::find(types_.begin(), types_.end(), key);
  if (at != types_.end()) {
    types_.erase(at);
  } else {
    // The order of types_ follows the taps and has no effect, because folder() tests membership
    // alone.
    types_.push_back(key);
  }
  if (SettingsRow* row = typeRow(key)) row->setOn(holds(types_, key));
  previewWatch_->updateNow();
}

void FolderEditScreen::removeChat(std::int64_t id) {
  const auto at = std::find(chats_.begin(), chats_.end(), id);
  if (at == chats_.end()) return;
  chats_.erase(at);
  showChats();
  previewWatch_->updateNow();
}

std::shared_ptr<const td_api::ChatFolder> FolderEditScreen::folder(const QString& name) const {
  const td_api::ChatFolder* from = loaded_.get();
  auto folderName = std::make_shared<const td_api::ChatFolderName>(plainText(name.toStdString()), false);
  // The arguments are positional and many neighbours are plain bools, so a swap would still
  // compile. Bots come before groups and channels here, unlike in folderChatTypes(). Without a
  // loaded folder, the values the editor does not show are a null icon, -1 for the colour, not
  // shareable and empty lists.
  return std::make_shared<const td_api::ChatFolder>(
      std::move(folderName), from ? from->icon : nullptr, from ? from->colorId : -1, from && from->isShareable,
      from ? from->pinnedChatIds : std::vector<std::int64_t>{}, chats_,
      from ? from->excludedChatIds : std::vector<std::int64_t>{}, excludeMuted_, excludeRead_, excludeArchived_,
      holds(types_, u"contacts"), holds(types_, u"non_contacts"), holds(types_, u"bots"), holds(types_, u"groups"),
      holds(types_, u"channels"));
}

QString FolderEditScreen::previewKey() const {
  // The fixed name keeps the typed one out of the key, so typing does not start new preview
  // requests.
  return QString::fromStdString(folder(QStringLiteral("-"))->toJson().dump());
}

QCoro::Task<void> FolderEditScreen::addChats() {
  QPointer<FolderEditScreen> self(this);
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  // Loads the first chats of the main list into the cache; the answer itself is not needed.
  auto loading =
      guard(this, [&] { return account->send(td_api::GetChats(std::make_shared<const td_api::ChatListMain>(), 200)); });
  // The result is not looked at, so the picker opens with whatever the cache holds even when this
  // request fails.
  co_await loading;
  if (!isStillShown(self)) co_return;
  std::vector<std::int64_t> ids;
  for (const auto& chat : account->chatList(td_api::ChatListMain())) {
    if (chat) ids.push_back(chat->id);
  }
  auto* list = new ChatCheckList(account, std::move(ids), chats_, strings_);
  auto* sheet = new ChatCheckSheet(QStringLiteral("folder_chat_picker"), list, strings_.t(u"done"), 0.75, true);
  auto showing = showBottomSheet<std::vector<std::int64_t>>(this, sheet);
  const std::optional<std::vector<std::int64_t>> chosen = co_await showing;
  // A sheet closed without an answer leaves the selection as it was.
  if (!chosen || !isStillShown(self)) co_return;
  // The answer replaces the list instead of adding to it, so confirming an empty selection clears
  // the included chats.
  chats_ = *chosen;
  showChats();
  previewWatch_->updateNow();
}

QCoro::Task<void> FolderEditScreen::save() {
  QPointer<FolderEditScreen> self(this);
  // The button is disabled while loading, but save() is public and can be called directly; the
  // fields do not hold the folder's values yet.
  if (loading_) co_return;
  const QString name = name_->text().trimmed();
  // Exclusions do not count as content: a folder needs a name that is not blank and at least one
  // chat type or chat.
  if (name.isEmpty() || (types_.empty() && chats_.empty())) {
    showToast(this, strings_.t(u"folder_invalid"));
    co_return;
  }
  const std::shared_ptr<TelegramAccount> account = account_;
  if (!account) co_return;
  // Built before the await, so later edits do not alter what is being sent. `this->` is needed
  // because the local variable hides the method of the same name.
  const auto folder = this->folder(name);
  const std::optional<std::int64_t> id = folderId_;
  auto saving = guard(this, [&]() -> QCoro::Task<std::shared_ptr<const td_api::ChatFolderInfo>> {
    if (id) return account->send(td_api::EditChatFolder(*id, folder));
    return account->send(td_api::CreateChatFolder(folder));
  });
  const auto saved = co_await saving;
  // After a failure the page stays open with the edits in place, so the user can try again.
  if (!saved || !isStillShown(self)) co_return;
  Navigator::close(self);
}

}  // namespace norvel
