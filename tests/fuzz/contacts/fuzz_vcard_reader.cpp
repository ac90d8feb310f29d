// Arbitrary bytes as a .vcf file through the contacts import's reader: nothing crashes, the
// answer is the same on every call and every entry has its display name.
#include "app/features/contacts/vcard_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvel;
  const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const VCardContents read = readVCards(file);
  check(read.skipped >= 0);
  for (const AddressBookEntry& entry : read.entries) check(!entry.displayName.isEmpty());
  const VCardContents again = readVCards(file);
  check(again.entries == read.entries && again.skipped == read.skipped);
  return 0;
}
