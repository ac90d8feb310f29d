// Arbitrary texts as a link and the address a message shows for it (split at the first NUL
// byte) through the link parser and the link safety rules: nothing crashes, the verdicts are
// the same on every call, and a parsed link is taken apart as documented.
#include "app/core/link_safety.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool isSchemeText(const QString& scheme) {
  if (scheme.isEmpty() || scheme[0] < u'a' || scheme[0] > u'z') return false;
  for (const QChar c : scheme) {
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvel;
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = size > 0 ? std::memchr(bytes, 0, size) : nullptr;
  const std::size_t urlSize = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
  const QString url = QString::fromUtf8(bytes, static_cast<qsizetype>(urlSize));
  const QString shown =
      nul ? QString::fromUtf8(bytes + urlSize + 1, static_cast<qsizetype>(size - urlSize - 1)) : QString();

  const ParsedLink link = parseLink(url);
  if (link.ok) {
    check(isSchemeText(link.scheme));
    check(link.host == link.host.toLower());
    for (const QString& segment : link.segments) check(!segment.isEmpty());
    (void)link.queryValue(QStringLiteral("start"));
    const QString bare = bareHost(link.host);
    if (!bare.isEmpty()) check(inDomains(link.host, {bare}));
  }

  const LinkRisk risk = baseLinkRisk(url, shown);
  check(risk == baseLinkRisk(url, shown));
  check(risk.level == LinkRiskLevel::safe || !risk.reason.isEmpty());
  const auto floor = linkSchemeFloor(url);
  if (floor) check(floor->level >= LinkRiskLevel::caution && !floor->reason.isEmpty());
  return 0;
}
