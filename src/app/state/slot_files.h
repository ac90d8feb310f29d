#pragma once

#include "app/state/holder_container.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>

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
};
// Overridden in main(); reading it without the override fails.
extern const Provider<std::shared_ptr<SlotFiles>> slotFilesProvider;

}  // namespace norvel
