// Arbitrary bytes as the contact change log's file: the reader either refuses the whole file
// (std::runtime_error) or keeps what decodes and counts what it left out; a crash, another
// exception or a sanitizer report is a finding.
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
  for (const auto& change : contents.entries) {
    const auto name = norvel::nameOf(change.kind);
    if (norvel::contactChangeKindNamed(name) != change.kind) std::abort();
  }
  return 0;
}
