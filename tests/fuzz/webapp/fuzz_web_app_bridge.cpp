// A mini-app page's address and one message it relays (the text up to the first NUL byte is
// the page's address; the rest, JSON, holds "token", "name" and "data") through the checks
// the screen runs on them: nothing crashes, a message passes only with the right token, from
// the expected origin and within the size, and the addresses the page may reach are https to
// a host that is not local, or data: and blob:.
#include "app/features/webapp/web_app_rules.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

const QString kToken = QStringLiteral("b3c1d2e4f5a6978812345678");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace norvel;
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* nul = size > 0 ? std::memchr(bytes, 0, size) : nullptr;
  const std::size_t addressSize = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
  const QString address = QString::fromUtf8(bytes, static_cast<qsizetype>(addressSize));
  const QByteArray rest = nul ? QByteArray(bytes + addressSize + 1, static_cast<qsizetype>(size - addressSize - 1))
                              : QByteArray();
  const QUrl page(address);

  const std::optional<QString> origin = webAppOrigin(page);
  if (origin) {
    check(origin->startsWith(u"https://"));
    // The scheme and host (and a port): never a path, a query or a fragment.
    check(origin->indexOf(u'/', 8) < 0 && !origin->contains(u'?') && !origin->contains(u'#'));
  }
  if (pageMayRequest(page)) {
    const QString scheme = page.scheme().toLower();
    check(scheme == u"https" || scheme == u"data" || scheme == u"blob");
    if (scheme == u"https") check(!page.host().isEmpty() && !isLocalHost(page.host()));
  }
  (void)isLocalHost(address);

  const QJsonObject message = QJsonDocument::fromJson(rest).object();
  const QString expected = origin.value_or(QStringLiteral("https://app.example"));
  const std::optional<BridgeMessage> passed = checkBridgeMessage(kToken, expected, message.value(u"token"), page,
                                                                 message.value(u"name"), message.value(u"data"));
  if (passed) {
    check(message.value(u"token").toString() == kToken);
    check(origin && *origin == expected);
    check(!passed->name.isEmpty());
    check(passed->name.size() + message.value(u"data").toString().size() <= kMaxBridgeMessage);
  }
  // The wrong token never passes, whatever else the message holds.
  check(!checkBridgeMessage(kToken + u'x', expected, message.value(u"token"), page, message.value(u"name"),
                            message.value(u"data")));

  const QString name = message.value(u"name").toString();
  const QString script = webAppEventScript(name, passed ? QString() : QStringLiteral("null"));
  check(script.startsWith(u"window.Telegram && window.Telegram.WebView && window.Telegram.WebView.receiveEvent(\""));
  check(script.endsWith(u");"));
  return 0;
}
