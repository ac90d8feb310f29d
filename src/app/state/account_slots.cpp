/*
 * Keeps the list of account slots, the active slot and the labels, in memory or in the preference
 * store. A change copies the state, edits the copy and passes it to replace(), which publishes it
 * and then calls the persist() hook; labels are stored one by one through their own hooks. The
 * stored notifier fills in these hooks and also creates and deletes the slots' data directories.
 * Removal publishes the shorter list before it waits for the slot's lock, so the data goes last.
 */
#include "app/state/account_slots.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/state_error.h"
#include "app/core/private_files.h"
#include "app/state/settings_notifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace norvel {

namespace {

// Names in the preference store: a changed name leaves the values already stored under the old one
// unread.
const QString kSlots = QStringLiteral("tg.slots");
const QString kActive = QStringLiteral("tg.active");

QString labelKey(int slot) { return QStringLiteral("tg.label.") + QString::number(slot); }

bool contains(const std::vector<int>& slots, int slot) {
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

}  // namespace

const Provider<std::shared_ptr<SlotFiles>> slotFilesProvider("slotFilesProvider",
                                                             [](Ref&) -> std::shared_ptr<SlotFiles> {
                                                               throw StateError(
                                                                   "slotFilesProvider is overridden in main()");
                                                             });

const Provider<std::shared_ptr<SlotLocks>> slotLocksProvider("slotLocksProvider",
                                                             [](Ref&) { return std::make_shared<SlotLocks>(); });

// Accepts a folder only when its number is written as QString::number writes it: "account_3" gives
// 3, while "account_03", "account_0" and "account_x" are passed over. The final sort is by number,
// so 2 comes before 10, which sorting by name would reverse.
std::vector<int> slotsWithData(const QString& folder) {
  std::vector<int> slots;
  const QString prefix = QStringLiteral("account_");
  for (const QString& name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
    if (!name.startsWith(prefix)) continue;
    bool ok = false;
    const int slot = name.mid(prefix.size()).toInt(&ok);
    if (ok && slot > 0 && QString::number(slot) == name.mid(prefix.size())) slots.push_back(slot);
  }
  std::sort(slots.begin(), slots.end());
  return slots;
}

// ---- in memory ----------------------------------------------------------------------------

AccountSlots AccountSlotsNotifier::build(Ref&) { return AccountSlots(); }

// Gaps are not filled: slots 1 and 3 give 4. The id of a removed largest slot does come back, so 1
// and 3 without 3 give 2.
int AccountSlotsNotifier::nextSlotId() const {
  int largest = 0;
  for (int slot : state().slots) largest = std::max(largest, slot);
  return largest + 1;
}

// Label changes pass false, since storeLabel() or eraseLabel() writes them and the list and the
// active slot stay as stored.
void AccountSlotsNotifier::replace(AccountSlots next, bool slotsOrActiveChanged) {
  setState(next);
  if (slotsOrActiveChanged) persist(next);
}

void AccountSlotsNotifier::addActiveSlot(int slot) {
  AccountSlots next = state();
  next.slots.push_back(slot);
  next.active = slot;
  replace(std::move(next), true);
}

// The limit is checked here and not in addActiveSlot(), so restartOnTestDc() also works with all
// slots taken: it adds the new one and then removes the previous one.
bool AccountSlotsNotifier::addAccount() {
  if (static_cast<int>(state().slots.size()) >= kMaxSlots) return false;
  addActiveSlot(nextSlotId());
  return true;
}

void AccountSlotsNotifier::switchTo(int slot) {
  if (state().active == slot || !contains(state().slots, slot)) return;
  AccountSlots next = state();
  next.active = slot;
  replace(std::move(next), true);
}

bool AccountSlotsNotifier::switchToNext() {
  const std::vector<int>& slots = state().slots;
  if (slots.size() < 2) return false;
  const auto at = std::find(slots.begin(), slots.end(), state().active);
  // An active slot missing from the list counts as position -1, so the step leads to the first
  // slot. With slots 1, 3, 4 and 4 active, the position is 2 and (2 + 1) % 3 = 0 selects slot 1.
  const long position = at == slots.end() ? -1 : static_cast<long>(at - slots.begin());
  const int next = slots[static_cast<std::size_t>((position + 1) % static_cast<long>(slots.size()))];
  switchTo(next);
  return true;
}

void AccountSlotsNotifier::setLabel(int slot, const QString& label) {
  const auto it = state().labels.find(slot);
  if (it != state().labels.end() && it->second == label) return;
  storeLabel(slot, label);
  AccountSlots next = state();
  next.labels[slot] = label;
  replace(std::move(next), false);
}

QCoro::Task<void> AccountSlotsNotifier::removeSlot(int slot) {
  AccountSlots next = state();
  std::erase(next.slots, slot);
  // The list is never left empty. Removing the only slot 1 gives slot 2, a different id, so the
  // new account does not use the directory that is about to be deleted.
  if (next.slots.empty()) next.slots.push_back(slot + 1);
  if (next.active == slot) next.active = next.slots.front();
  next.labels.erase(slot);
  // Published before the deletion is awaited, so whoever follows the active slot can leave this
  // one while deleteSlotData() waits for its lock.
  replace(std::move(next), true);
  eraseLabel(slot);
  auto deleting = deleteSlotData(slot);
  co_await deleting;
}

// Prepares the directory before the slot enters the list: if that throws, the list is unchanged
// and the previous account stays. With slots 1 and 2 and 2 active, slot 3 is prepared, added and
// made active, then 2 is removed, which leaves 1 and 3. `phone` is taken by value because
// prepareTestDc() holds a reference to it across its own waits.
QCoro::Task<void> AccountSlotsNotifier::restartOnTestDc(QString phone) {
  const int previous = state().active;
  const int slot = nextSlotId();
  auto preparing = prepareTestDc(slot, phone);
  co_await preparing;
  addActiveSlot(slot);
  auto removing = removeSlot(previous);
  co_await removing;
}

// ---- stored -------------------------------------------------------------------------------

AccountSlots StoredAccountSlotsNotifier::build(Ref& ref) {
  store_ = ref.watch(sharedPreferencesProvider);
  files_ = ref.read(slotFilesProvider);
  locks_ = ref.read(slotLocksProvider);
  AccountSlots out;
  out.slots.clear();
  std::optional<QStringList> stored = store_->getStringList(kSlots);
  if (!stored) {
    // No list (a new profile, or settings that were lost): the accounts whose data is on this
    // device, so that none drops out of the list; slot 1 when there are none.
    stored = QStringList{};
    if (files_ && files_->existingSlots) {
      for (int slot : files_->existingSlots()) stored->append(QString::number(slot));
    }
    if (stored->isEmpty()) stored->append(QStringLiteral("1"));
  }
  for (const QString& entry : *stored) {
    bool ok = false;
    const int slot = entry.toInt(&ok);
    // Fails instead of skipping the entry: persist() writes the whole list, so a skipped account
    // would be gone from the store at the next change.
    if (!ok) throw StateError("the stored account slots are not numbers");
    out.slots.push_back(slot);
  }
  if (out.slots.empty()) throw StateError("the stored account slot list is empty");
  const std::optional<std::int64_t> active = store_->getInt(kActive);
  // Falls back to the first slot when no active slot is stored or the stored one is not in the
  // list: slots 1 and 3 with 2 stored give 1.
  out.active = active && contains(out.slots, static_cast<int>(*active)) ? static_cast<int>(*active) : out.slots.front();
  for (int slot : out.slots) {
    const QString label = store_->getString(labelKey(slot)).value_or(QString());
    if (!label.isEmpty()) out.labels[slot] = label;
  }
  return out;
}

void StoredAccountSlotsNotifier::persist(const AccountSlots& slots) {
  QStringList texts;
  for (int slot : slots.slots) texts.append(QString::number(slot));
  store_->setStringList(kSlots, texts);
  store_->setInt(kActive, slots.active);
}

void StoredAccountSlotsNotifier::storeLabel(int slot, const QString& label) {
  store_->setString(labelKey(slot), label);
}

void StoredAccountSlotsNotifier::eraseLabel(int slot) { store_->remove(labelKey(slot)); }

QCoro::Task<void> StoredAccountSlotsNotifier::deleteSlotData(int slot) {
  // A copy of the pointer in the coroutine keeps the file functions alive across the waits.
  auto files = files_;
  // Held while the data goes: the slot's account, when it runs, first finishes closing, and
  // no new client opens the directory meanwhile.
  auto acquiring = locks_->acquire(slot);
  auto lease = co_await acquiring;
  // The key goes before the files, so whatever a failed removal leaves behind has no stored key
  // any more.
  auto forgetting = files->forgetDatabaseKey(slot);
  co_await forgetting;
  auto locating = files->directoryFor(slot);
  const QString directory = co_await locating;
  if (!QFileInfo::exists(directory)) co_return;
  // A failure is only logged, as the slot has already left the list and the caller has nothing to
  // undo.
  if (!QDir(directory).removeRecursively()) {
    debugLog("failed to delete account data: the data directory of slot " + std::to_string(slot) +
             " could not be removed completely");
  }
}

// Either failure reaches the caller as StateError. The folder comes first because the marker file
// is written inside it.
QCoro::Task<void> StoredAccountSlotsNotifier::prepareTestDc(int slot, const QString& phone) {
  auto files = files_;
  auto locating = files->directoryFor(slot);
  const QString directory = co_await locating;
  if (!makePrivateFolder(directory)) throw StateError("cannot create the data directory of a new slot");
  try {
    writeFileAtomically(files->testDcMarker(directory), phone.toUtf8());
  } catch (const FileWriteError&) {
    throw StateError("cannot write the test-server marker of a new slot");
  }
}

}  // namespace norvel
