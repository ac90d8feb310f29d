#pragma once

#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace norvel {

// A slot's files outside the preference store, as the account defines them. Kept apart from
// the slots so that the account's own headers can fill it.
struct SlotFiles {
  // The slot's data directory.
  std::function<QCoro::Task<QString>(int slot)> directoryFor;
  // The test-server marker file in a data directory.
  std::function<QString(const QString& directory)> testDcMarker;
  // Deletes the slot's database key from the secure store.
  std::function<QCoro::Task<void>(int slot)> forgetDatabaseKey;
  // The slots whose data directories exist, in ascending order (none when unset): the
  // accounts on this device when the stored slot list was lost.
  std::function<std::vector<int>()> existingSlots;
};
// The slot ids of the "account_<id>" folders in `folder` (the accounts' data folder), ascending.
std::vector<int> slotsWithData(const QString& folder);

// Overridden in main(); reading it without the override fails.
extern const Provider<std::shared_ptr<SlotFiles>> slotFilesProvider;

}  // namespace norvel
