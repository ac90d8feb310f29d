// Arbitrary bytes as the ghost-read file: the reader either refuses it (std::runtime_error)
// or gives bases that are message counts and keeps every other member as it was written; a
// crash, another exception or a sanitizer report is a finding. What it reads, written the way
// the account writes it, reads back the same.
#include "app/state/telegram/telegram_account.h"
#include "tdlib_ex/td_object.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norvel::TelegramAccount;
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TelegramAccount::GhostReadFile file;
  try {
    file = TelegramAccount::decodeGhostRead(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const auto& bases = file.bases;
  td_api::Json written = td_api::Json::object();
  for (const auto& [name, value] : file.unread) written[name] = td_api::Json::parse(value);
  for (const auto& [chatId, base] : bases) {
    if (base < 0) std::abort();
    written[std::to_string(chatId)] = base;
  }
  const auto read = TelegramAccount::decodeGhostRead(QByteArray::fromStdString(written.dump()));
  const auto& again = read.bases;
  if (again.size() != bases.size()) std::abort();
  for (const auto& [chatId, base] : bases) {
    const std::int64_t* other = again.find(chatId);
    if (other == nullptr || *other != base) std::abort();
  }
  return 0;
}
