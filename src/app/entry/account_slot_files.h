#pragma once

#include "app/state/slot_files.h"

namespace norvel {

class SecureStore;

// The slots' files as TelegramAccount keeps them; `store` (not owned) holds the database keys
// and must outlive the result.
std::shared_ptr<SlotFiles> accountSlotFiles(SecureStore* store);

}  // namespace norvel
