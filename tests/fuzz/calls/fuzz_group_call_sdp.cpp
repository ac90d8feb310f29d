// Feeds arbitrary texts to the join-answer reader and the local-offer readers; their
// exceptions are the expected failures, anything else (a crash, a sanitizer report) is a find.
#include "app/core/calls/group_call_sdp.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const auto transport = norvel::GroupJoinTransport::parse(text);
    norvel::buildRemoteAnswer({"0", "1"}, "0", {{"1", 5}}, transport, 1);
  } catch (const std::exception&) {
  }
  try {
    norvel::parseLocalOffer(norvel::normalizeOfferExtmaps(text));
  } catch (const std::exception&) {
  }
  try {
    norvel::buildJoinPayload(norvel::parseLocalOffer(text));
  } catch (const std::exception&) {
  }
  return 0;
}
