#pragma once

#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

// What a mini-app page may reach and say, as plain functions over addresses and texts: the
// screen and the page view in the engine module share them. Pure; any thread.
namespace norvel {

// "https://" and the host in lower case, with ":" and the port when an explicit one other than
// 443 is given; nothing for an address that does not parse, is not https or has no host.
std::optional<QString> webAppOrigin(const QString& address);
std::optional<QString> webAppOrigin(const QUrl& address);

// True for a host the page must never reach: "localhost", "local" and their subdomains, and
// every loopback, private, link-local, unique-local, shared, multicast, reserved or unspecified
// address literal (IPv4, IPv6, and IPv4 inside IPv6).
bool isLocalHost(const QString& host);

// Whether the page may fetch `address`: https to a host that is not local, or content the
// address itself holds (data: and blob:, which reach no host and no file). The page view asks
// it of every request and of every hop of a redirect, so no file:, http:, ws:, other scheme or
// local host is reached.
bool pageMayRequest(const QUrl& address);

// The largest message the page may send, name and data together, in UTF-16 code units.
inline constexpr int kMaxBridgeMessage = 64 * 1024;

// One message from the page that passed every check.
struct BridgeMessage {
  QString name;
  QJsonValue data;  // the parsed data; Null when the page sent none
};

// Checks one message relayed from the page: the relay's token (compared in constant time), the
// origin of the page's current address, the size, the name (one of the events the screen
// handles), and that data, when given, is JSON text. Nothing for a message that fails any check.
std::optional<BridgeMessage> checkBridgeMessage(const QString& expectedToken, const QString& expectedOrigin,
                                                const QJsonValue& token, const QUrl& pageAddress,
                                                const QJsonValue& name, const QJsonValue& data);

// The script that hands the event `name` with `data` (JSON text; "null" when empty) to the page.
QString webAppEventScript(const QString& name, const QString& data = {});

}  // namespace norvel
