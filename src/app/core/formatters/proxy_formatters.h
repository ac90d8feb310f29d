#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QString>

#include <string_view>

namespace norvel {

class Strings;

// The texts that show a proxy before the person lets all traffic go through it. A proxy link
// comes from anyone, and its decoded server may hold line breaks, direction overrides or
// invisible characters meant to pass for another server or for a notice: these texts show what
// is there, as plain text, on one line. Pure functions; any thread.

// The kind of proxy as people know it: "MTProto", "SOCKS5" or "HTTP"; empty for none.
QString proxyKindText(const td_api::ProxyType* type);

// `server` (UTF-8) with every character that draws nothing or moves the text (controls, line
// breaks, blanks, format and direction characters, private and unassigned code points) written
// as its code, "[U+202E]", so that nothing is hidden; longer than a host name can be (253
// characters), it ends in "…".
QString proxyServerText(std::string_view server);

// The body of the confirmation: the kind, the server as proxyServerText writes it and the port
// (the text of "proxy_link_confirm"), and for a SOCKS5 proxy with a user name that name, written
// the same way ("proxy_link_user"). Never the secret or the password.
QString proxyConfirmText(const Strings& strings, const td_api::Proxy& proxy);

}  // namespace norvel
