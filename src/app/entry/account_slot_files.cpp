/*
 * Fills a SlotFiles with functions that forward to TelegramAccount.
 */
#include "app/entry/account_slot_files.h"

#include "app/state/telegram/telegram_account.h"

#include <QFileInfo>

namespace norvel {

std::shared_ptr<SlotFiles> accountSlotFiles(SecureStore* store) {
  auto files = std::make_shared<SlotFiles>();
  files->directoryFor = [](int slot) -> QCoro::Task<QString> { co_return TelegramAccount::directoryFor(slot); };
  files->testDcMarker = [](const QString& directory) { return TelegramAccount::testDcMarker(directory); };
  files->forgetDatabaseKey = [store](int slot) { return TelegramAccount::forgetDatabaseKey(slot, *store); };
  // The scan covers the parent folder of slot 1's directory, so it relies on the other slots'
  // directories lying beside that one.
  files->existingSlots = [] { return slotsWithData(QFileInfo(TelegramAccount::directoryFor(1)).path()); };
  return files;
}

}  // namespace norvel
