// Arbitrary bytes as the message archive's file: the reader either refuses the whole file
// (std::runtime_error) or keeps what decodes and counts what it left out; a crash, another
// exception or a sanitizer report is a finding. Every kept message sits under its own key.
#include "app/state/history/message_archive.h"
#include "tdlib_ex/td_api.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norvel::ChatId;
  using norvel::MessageArchive;
  using norvel::MessageId;
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  MessageArchive::Tables tables;
  try {
    tables = MessageArchive::_decode(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (tables.skipped > 0 && tables.firstProblem.empty()) std::abort();
  for (const auto& [key, kept] : tables.deleted) {
    if (!kept.message || key != MessageArchive::_key(ChatId(kept.message->chatId), MessageId(kept.message->id)))
      std::abort();
    (void)MessageArchive::textOf(kept.message->content.get());
  }
  for (const auto& [key, versions] : tables.edits) {
    for (const auto& version : versions) {
      if (!version.version.content) std::abort();
      (void)MessageArchive::textOf(version.version.content.get());
    }
  }
  return 0;
}
