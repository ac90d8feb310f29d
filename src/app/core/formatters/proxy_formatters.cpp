/*
 * Builds the texts that describe a proxy: its kind, its server and the question that asks to
 * confirm it. The server and the SOCKS5 user name pass through visibleText, which spells out
 * characters that would not show and limits the length.
 */
#include "app/core/formatters/proxy_formatters.h"

#include "app/l10n/strings.h"
#include "tdlib_ex/td_api.h"

namespace norvel {

namespace {

// The longest host name DNS allows.
constexpr int kLongestHost = 253;

// Judges by Unicode category. Blanks count as not drawn, so a space in a server name is spelled
// out too.
bool drawsItself(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return false;
    default:
      return true;
  }
}

QString visibleText(std::string_view utf8) {
  const QString decoded = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QString out;
  int shown = 0;
  // Going by code points keeps a surrogate pair whole, so an emoji is judged and counted as one
  // character.
  for (const char32_t c : decoded.toUcs4()) {
    // Checked before adding: 253 characters pass unchanged, and a 254th becomes an ellipsis. An
    // escape counts as one, so the result can be longer.
    if (shown == kLongestHost) {
      out += QChar(0x2026);
      break;
    }
    if (drawsItself(c)) {
      out += QString::fromUcs4(&c, 1);
    } else {
      // At least four hex digits: a space gives "[U+0020]", a zero width space "[U+200B]".
      out += QStringLiteral("[U+%1]").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    }
    ++shown;
  }
  return out;
}

}  // namespace

QString proxyKindText(const td_api::ProxyType* type) {
  if (td_api::is<td_api::ProxyTypeMtproto>(type)) return QStringLiteral("MTProto");
  if (td_api::is<td_api::ProxyTypeSocks5>(type)) return QStringLiteral("SOCKS5");
  if (td_api::is<td_api::ProxyTypeHttp>(type)) return QStringLiteral("HTTP");
  return {};
}

QString proxyServerText(std::string_view server) { return visibleText(server); }

QString proxyConfirmText(const Strings& strings, const td_api::Proxy& proxy) {
  QString text = strings.t(u"proxy_link_confirm", {{QStringLiteral("type"), proxyKindText(proxy.type.get())},
                                                   {QStringLiteral("server"), proxyServerText(proxy.server)},
                                                   {QStringLiteral("port"), QString::number(proxy.port)}});
  // The user line appears for SOCKS5 with a non-empty name; other kinds end with the question.
  if (const auto* socks = td_api::as<td_api::ProxyTypeSocks5>(proxy.type.get()); socks && !socks->username.empty()) {
    text += u'\n' + strings.t(u"proxy_link_user", {{QStringLiteral("user"), visibleText(socks->username)}});
  }
  return text;
}

}  // namespace norvel
