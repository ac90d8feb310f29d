// Arbitrary bytes as the message archive's file: the reader either refuses the whole file
// (std::runtime_error) or keeps everything: what decodes, and what does not as it was
// written. A crash, another exception or a sanitizer report is a finding; so is a second read
// of what the first one would save that holds less, or that saves differently.
#include "app/state/history/message_archive.h"
#include "tdlib_ex/td_api.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

using norvel::MessageArchive;

std::size_t versionCount(const MessageArchive::Tables& tables) {
  std::size_t count = 0;
  for (const auto& [key, chain] : tables.edits) count += chain.versions.size();
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norvel::ChatId;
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
    if (!kept.message || !kept.json ||
        key != MessageArchive::_key(ChatId(kept.message->chatId), MessageId(kept.message->id)))
      std::abort();
    (void)MessageArchive::textOf(kept.message->content.get());
  }
  for (const auto& [key, chain] : tables.edits) {
    if (chain.dropped < 0) std::abort();
    for (const auto& version : chain.versions) {
      if (!version.text) std::abort();
      (void)MessageArchive::textOf(version.version.content.get());
    }
  }

  // What a save of it writes reads back whole, and saves the same again.
  const QByteArray saved = MessageArchive::_encode(tables);
  MessageArchive::Tables again;
  try {
    again = MessageArchive::_decode(saved);
  } catch (const std::runtime_error&) {
    std::abort();
  }
  if (again.deleted.size() != tables.deleted.size() || again.unreadDeleted.size() != tables.unreadDeleted.size() ||
      again.edits.size() != tables.edits.size() || versionCount(again) != versionCount(tables) ||
      again.extra.size() != tables.extra.size())
    std::abort();
  if (MessageArchive::_encode(again) != saved) std::abort();
  return 0;
}
