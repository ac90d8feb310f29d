#include "app/entry/account_slot_files.h"

#include "app/state/telegram/telegram_account.h"

namespace norvel {

std::shared_ptr<SlotFiles> accountSlotFiles(SecureStore* store) {
  auto files = std::make_shared<SlotFiles>();
  files->directoryFor = [](int slot) -> QCoro::Task<QString> { co_return TelegramAccount::directoryFor(slot); };
  files->testDcMarker = [](const QString& directory) { return TelegramAccount::testDcMarker(directory); };
  files->forgetDatabaseKey = [store](int slot) { return TelegramAccount::forgetDatabaseKey(slot, *store); };
  return files;
}

}  // namespace norvel
