/*
 * Decides what a mini-app's page may do, through functions that share no changing state: which
 * addresses it may request, what its origin is, and which of its messages are accepted.
 * checkBridgeMessage is the gate for incoming messages and relies on webAppOrigin and dataFits;
 * pageMayRequest relies on isLocalHost, which tests address literals against the local ranges.
 * webAppEventScript serves the other direction, building the call that delivers an event to the
 * page.
 */
#include "app/features/webapp/web_app_rules.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>
#include <cstdint>

namespace norvel {

namespace {

bool inIpv4Range(std::uint32_t address, std::uint32_t network, int bits) {
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
  return (address & mask) == (network & mask);
}

bool isLocalIpv4(std::uint32_t a) {
  struct Range {
    std::uint32_t network;
    int bits;
  };
  static constexpr std::array<Range, 9> ranges = {{
      {0x00000000, 8},   // "this network", the unspecified address among them
      {0x0A000000, 8},   // private
      {0x64400000, 10},  // shared address space of carrier NAT
      {0x7F000000, 8},   // loopback
      {0xA9FE0000, 16},  // link-local
      {0xAC100000, 12},  // private
      {0xC0A80000, 16},  // private
      {0xE0000000, 4},   // multicast
      {0xF0000000, 4},   // reserved, the broadcast address among them
  }};
  for (const Range& r : ranges) {
    if (inIpv4Range(a, r.network, r.bits)) return true;
  }
  return false;
}

bool isLocalAddress(const QHostAddress& address) {
  if (address.isLoopback() || address.isLinkLocal() || address.isSiteLocal() || address.isUniqueLocalUnicast() ||
      address.isMulticast() || address.isBroadcast()) {
    return true;
  }
  bool ipv4 = false;
  const std::uint32_t v4 = address.toIPv4Address(&ipv4);
  if (ipv4) return isLocalIpv4(v4);
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    bool zero = true;
    for (int i = 0; i < 16; ++i) zero = zero && bytes[i] == 0;
    if (zero) return true;  // "::"
  }
  return false;
}

bool isString(const QJsonValue& value, int maxLength) {
  return value.isString() && value.toString().size() <= maxLength;
}

// The shape each event's data must have; the screen reads nothing else.
bool dataFits(const QString& name, const QJsonValue& data) {
  if (name == u"web_app_open_link") return data.isObject() && isString(data.toObject().value(u"url"), 4096);
  if (name == u"web_app_open_tg_link") {
    const QJsonValue path = data.toObject().value(u"path_full");
    return data.isObject() && isString(path, 4096) && path.toString().startsWith(u'/');
  }
  if (name == u"web_app_setup_main_button") {
    if (!data.isObject()) return false;
    const QJsonObject o = data.toObject();
    // A key may be absent, but one present with another type, null included, fails the whole
    // message.
    const auto optionalBool = [&](const char* key) {
      return !o.contains(QLatin1String(key)) || o.value(QLatin1String(key)).isBool();
    };
    const auto optionalText = [&](const char* key, int max) {
      return !o.contains(QLatin1String(key)) || isString(o.value(QLatin1String(key)), max);
    };
    return optionalBool("is_visible") && optionalBool("is_active") && optionalBool("is_progress_visible") &&
           optionalText("text", 256) && optionalText("color", 16) && optionalText("text_color", 16);
  }
  return true;
}

}  // namespace

std::optional<QString> webAppOrigin(const QUrl& address) {
  if (!address.isValid() || address.scheme() != u"https") return std::nullopt;
  QString host = address.host(QUrl::FullyEncoded).toLower();
  if (host.isEmpty()) return std::nullopt;
  // QUrl returns an IPv6 host without brackets; they are put back to keep its colons apart from
  // the port's.
  if (host.contains(u':')) host = u'[' + host + u']';
  QString origin = QStringLiteral("https://") + host;
  const int port = address.port();
  if (port != -1 && port != 443) origin += u':' + QString::number(port);
  return origin;
}

std::optional<QString> webAppOrigin(const QString& address) { return webAppOrigin(QUrl(address, QUrl::StrictMode)); }

bool isLocalHost(const QString& host) {
  // Final dots are dropped first, so "localhost." is seen as "localhost" and the bracket test
  // finds its closing bracket.
  QString name = host.toLower();
  while (name.endsWith(u'.')) name.chop(1);
  if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
  // An empty host counts as local, which makes pageMayRequest refuse an https address without one.
  if (name.isEmpty()) return true;
  if (name == u"localhost" || name.endsWith(u".localhost")) return true;
  // Names the local network answers by multicast DNS.
  if (name == u"local" || name.endsWith(u".local")) return true;
  const QHostAddress literal(name);
  return !literal.isNull() && isLocalAddress(literal);
}

bool pageMayRequest(const QUrl& address) {
  if (!address.isValid()) return false;
  const QString scheme = address.scheme();
  // These two name no host, so the local test does not apply to them.
  if (scheme == u"data" || scheme == u"blob") return true;
  return scheme == u"https" && !isLocalHost(address.host());
}

std::optional<BridgeMessage> checkBridgeMessage(const QString& expectedToken, const QString& expectedOrigin,
                                                const QJsonValue& token, const QUrl& pageAddress,
                                                const QJsonValue& name, const QJsonValue& data) {
  if (!token.isString() || !name.isString() || !(data.isString() || data.isNull() || data.isUndefined())) {
    return std::nullopt;
  }
  const QString given = token.toString();
  // An empty expected token matches nothing, not even an empty given one. Equal sizes also keep
  // the indexing below in range.
  if (expectedToken.isEmpty() || given.size() != expectedToken.size()) return std::nullopt;
  char16_t differs = 0;
  // Runs over the full length and gathers the differences, so its time does not tell where the
  // first mismatch lies.
  for (qsizetype i = 0; i < given.size(); ++i) differs |= given[i].unicode() ^ expectedToken[i].unicode();
  if (differs != 0) return std::nullopt;
  const std::optional<QString> origin = webAppOrigin(pageAddress);
  if (!origin || *origin != expectedOrigin) return std::nullopt;
  const QString event = name.toString();
  const QString text = data.toString();
  // Checked before parsing, so the JSON parser sees only bounded text; the limit counts the UTF-16
  // units of name and data together.
  if (event.size() + text.size() > kMaxBridgeMessage) return std::nullopt;
  static const std::array<QLatin1String, 7> known = {QLatin1String("web_app_ready"),
                                                     QLatin1String("web_app_close"),
                                                     QLatin1String("web_app_request_theme"),
                                                     QLatin1String("web_app_request_viewport"),
                                                     QLatin1String("web_app_setup_main_button"),
                                                     QLatin1String("web_app_open_link"),
                                                     QLatin1String("web_app_open_tg_link")};
  bool listed = false;
  for (const QLatin1String& k : known) listed = listed || event == k;
  if (!listed) return std::nullopt;
  BridgeMessage message{event, QJsonValue()};
  // Without data the value stays null, which suits web_app_ready but fails in dataFits for the
  // events that need an object.
  if (!text.isEmpty()) {
    QJsonParseError error{};
    // Wrapped, so a bare number or string parses too.
    const QJsonDocument parsed =
        QJsonDocument::fromJson((QStringLiteral("[") + text + QStringLiteral("]")).toUtf8(), &error);
    // The wrapping also lets lists through the parser: "1,2" becomes [1,2] with two elements, and
    // blank text an empty array, so exactly one element is required.
    if (error.error != QJsonParseError::NoError || parsed.array().size() != 1) return std::nullopt;
    message.data = parsed.array().at(0);
  }
  if (!dataFits(event, message.data)) return std::nullopt;
  return message;
}

QString webAppEventScript(const QString& name, const QString& data) {
  // QJsonDocument takes an array or object at the top, so the name is escaped inside a one-element
  // array and the outer brackets are then cut off.
  QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact));
  quoted = quoted.mid(1, quoted.size() - 2);
  // data enters the script as it stands, so it must already be JSON text; only the name is quoted
  // here. The chained tests make the script do nothing on a page without Telegram.WebView.
  return QStringLiteral("window.Telegram && window.Telegram.WebView && window.Telegram.WebView.receiveEvent(") +
         quoted + QStringLiteral(", ") + (data.isEmpty() ? QStringLiteral("null") : data) + QStringLiteral(");");
}

}  // namespace norvel
