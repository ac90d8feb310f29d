// Arbitrary bytes as the contact change log's file: the reader either refuses the whole file
// (std::runtime_error) or keeps everything: what decodes, and what does not as it was
// written. A crash, another exception or a sanitizer report is a finding; so is a second read
// of what the first one would save that holds less, or that saves differently.
#include "app/state/history/contact_changes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using norvel::ContactChangeLog;
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  ContactChangeLog::Contents contents;
  try {
    contents = ContactChangeLog::_decode(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (contents.skipped > 0 && contents.firstProblem.empty()) std::abort();
  for (const auto& stored : contents.entries) {
    if (!stored.raw.empty()) continue;
    const auto name = norvel::nameOf(stored.change.kind);
    if (norvel::contactChangeKindNamed(name) != stored.change.kind) std::abort();
  }

  const QByteArray saved = ContactChangeLog::_encode(contents);
  ContactChangeLog::Contents again;
  try {
    again = ContactChangeLog::_decode(saved);
  } catch (const std::runtime_error&) {
    std::abort();
  }
  if (again.entries.size() != contents.entries.size()) std::abort();
  if (ContactChangeLog::_encode(again) != saved) std::abort();
  return 0;
}
