#include "app/core/link_safety.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <dlfcn.h>
#include <libpsl.h>
#include <unicode/uspoof.h>

#include <cstdio>
#include <vector>

namespace norvel {

namespace {

using Re = QRegularExpression;

QStringList list(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* item : items) out.append(QString::fromLatin1(item));
  return out;
}

const QStringList& codeSchemes() {
  static const QStringList schemes = list({"javascript", "data", "vbscript", "file", "intent", "content"});
  return schemes;
}

const QStringList& officialNetworkDomains() {
  static const QStringList hosts = [] {
    QStringList h = networkShortLinkHosts();
    h << list({"telegram.org", "core.telegram.org", "web.telegram.org", "desktop.telegram.org", "macos.telegram.org",
               "translations.telegram.org", "promote.telegram.org", "ads.telegram.org", "my.telegram.org", "telegra.ph",
               "fragment.com"});
    return h;
  }();
  return hosts;
}

const QStringList& paymentDomains() {
  static const QStringList hosts =
      list({"payme.uz", "humocard.uz", "uzcard.uz", "click.uz", "paynet.uz", "apelsin.uz", "uzumbank.uz",
            "kapitalbank.uz", "ipakyulibank.uz", "hamkorbank.uz", "anorbank.uz", "tbcbank.uz", "aloqabank.uz",
            "xalqbank.uz", "agrobank.uz", "asakabank.uz", "davrbank.uz", "orientfinans.uz", "infinbank.com"});
  return hosts;
}

const QStringList& brandDomains() {
  static const QStringList hosts =
      list({"my.gov.uz",    "olx.uz",     "uzum.uz",    "instagram.com",   "facebook.com",     "whatsapp.com",
            "whatsapp.net", "tiktok.com", "google.com", "google.co.uz",    "gmail.com",        "youtube.com",
            "youtu.be",     "apple.com",  "icloud.com", "trustwallet.com", "tonkeeper.com",    "metamask.io",
            "binance.com",  "bybit.com",  "okx.com",    "kucoin.com",      "steampowered.com", "steamcommunity.com"});
  return hosts;
}

// Hosts the brands serve their own sites from (images, scripts, video, fonts) whose names
// carry the brand's name.
const QStringList& brandServiceDomains() {
  static const QStringList hosts =
      list({"googleapis.com", "googleusercontent.com", "googlevideo.com", "googlemail.com", "googletagmanager.com",
            "google-analytics.com", "googlesyndication.com", "youtube-nocookie.com", "cdninstagram.com", "facebook.net",
            "tiktokcdn.com", "tiktokcdn-us.com", "tiktokv.com", "icloud-content.com", "steamstatic.com",
            "steamusercontent.com", "steamcontent.com"});
  return hosts;
}

const QStringList& shorteners() {
  static const QStringList hosts = list({"bit.ly", "tinyurl.com", "goo.gl", "t.co", "ow.ly", "is.gd", "buff.ly",
                                         "cutt.ly", "rebrand.ly", "shorturl.at", "tiny.cc", "rb.gy", "bit.do"});
  return hosts;
}

const Re& schemePrefix() {
  static const Re re(QStringLiteral("^([a-z][a-z0-9+.-]*):"), Re::CaseInsensitiveOption);
  return re;
}
const Re& nonAscii() {
  static const Re re(QStringLiteral("[^\\x{00}-\\x{7F}]"));
  return re;
}
const Re& telegramLookalike() {
  static const Re re(QStringLiteral("te[l1i]e?[gq]r[a@4]m|t-me|tme-|fragment|tgram|telegrarn"));
  return re;
}
const Re& installerFile() {
  static const Re re(QStringLiteral("\\.(apk|apks|xapk|apkm|exe|msi|scr|bat|vbs|hta|jar)$"), Re::CaseInsensitiveOption);
  return re;
}
const Re& paymentBrand() {
  static const Re re(QStringLiteral(
      "payme(?!nt)|humo(?!r)|uzcard|click-?uz|paynet|apelsin|uzum[-.]?bank|kapital-?bank|ipak-?yuli|hamkor-?bank|"
      "anor-?bank|tbc-?bank|aloqa-?bank|xalq-?bank|agro-?bank|asaka-?bank|davr-?bank|orient-?finans|infin-?bank"));
  return re;
}
const Re& otherBrand() {
  static const Re re(QStringLiteral(
      "my-?gov|olx|uzum-?market|instagram|facebook|whatsapp|tiktok|google|gmail|youtube|apple-?id|icloud|"
      "trust-?wallet|tonkeeper|metamask|binance|bybit|okx|kucoin|steam(?!ed)"));
  return re;
}
const Re& throwawayZone() {
  static const Re re(QStringLiteral(
      "\\.(top|xyz|click|site|online|icu|buzz|monster|rest|cfd|sbs|cyou|live|shop|info|win|vip|loan|bond)$"));
  return re;
}
const Re& baitWords() {
  static const Re re(
      QStringLiteral("login|signin|verify|secure|account|update|bonus|prize|gift|free|airdrop|promo|"
                     "claim|reward|cashback|lottery|yutuq|sovga|sovrin|aksiya|bepul|tolov|karta|pul"));
  return re;
}
const Re& ipAddress() {
  static const Re re(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
  return re;
}
const Re& baitBot() {
  static const Re re(
      QStringLiteral("(gift|premium|airdrop|free|bonus|prize|reward|stars?claim|nft|fragment|wallet|verify|support)"),
      Re::CaseInsensitiveOption);
  return re;
}

bool matches(const Re& re, const QString& text) { return re.match(text).hasMatch(); }

LinkRisk risk(LinkRiskLevel level, const char* reason) { return LinkRisk{level, QString::fromLatin1(reason)}; }

bool isShortLinkHost(const QString& host) { return networkShortLinkHosts().contains(host); }

// libpsl, opened the first time a link is judged rather than with `app`: the start does not
// need it (nor the IDN libraries it pulls in). The package depends on it; should it still be
// missing, every host counts as having no public suffix, the way a list that failed to load does.
struct SuffixLibrary {
  const psl_ctx_t* rules = nullptr;
  decltype(&psl_is_public_suffix2) isSuffix = nullptr;
  decltype(&psl_registrable_domain) registrable = nullptr;
};

SuffixLibrary loadSuffixLibrary() {
  SuffixLibrary library;
  void* handle = dlopen(NORVEL_LIBPSL_SONAME, RTLD_NOW | RTLD_LOCAL);
  auto* latest = handle ? reinterpret_cast<decltype(&psl_latest)>(dlsym(handle, "psl_latest")) : nullptr;
  auto* builtin = handle ? reinterpret_cast<decltype(&psl_builtin)>(dlsym(handle, "psl_builtin")) : nullptr;
  library.isSuffix =
      handle ? reinterpret_cast<decltype(&psl_is_public_suffix2)>(dlsym(handle, "psl_is_public_suffix2")) : nullptr;
  library.registrable =
      handle ? reinterpret_cast<decltype(&psl_registrable_domain)>(dlsym(handle, "psl_registrable_domain")) : nullptr;
  if (!latest || !builtin || !library.isSuffix || !library.registrable) {
    std::fprintf(stderr, "velq: cannot load %s: links are judged without the public suffix list\n",
                 NORVEL_LIBPSL_SONAME);
    return {};
  }
  // The public suffix list as the system keeps it up to date, else the copy built into libpsl.
  const psl_ctx_t* current = latest(nullptr);
  library.rules = current ? current : builtin();
  return library;
}

const SuffixLibrary& suffixLibrary() {
  static const SuffixLibrary library = loadSuffixLibrary();
  return library;
}

bool isPublicSuffix(const QString& domain) {
  const SuffixLibrary& psl = suffixLibrary();
  // Only the registries' own (ICANN) part: under a private suffix such as a hosting service's
  // anyone may name a site after a brand.
  return psl.rules && psl.isSuffix(psl.rules, domain.toUtf8().constData(), PSL_TYPE_ICANN) != 0;
}

// A brand's own site under another country's or registry's name: the registrable domain's
// name is the name of one of the brand domains (google.de, google.com.br for google.com),
// and that name is the brand's name itself. A throw-away zone never counts.
bool isBrandNameElsewhere(const QString& bare) {
  const QString registrable = registrableDomain(bare);
  if (registrable.isEmpty() || matches(throwawayZone(), registrable)) return false;
  const QString name = registrable.section(u'.', 0, 0);
  for (const QString& domain : brandDomains()) {
    const QString own = registrableDomain(domain).section(u'.', 0, 0);
    if (own == name && matches(otherBrand(), own)) return true;
  }
  return false;
}

bool isBrandsOwn(const QString& host) {
  return inDomains(host, brandDomains()) || inDomains(host, brandServiceDomains()) ||
         isBrandNameElsewhere(bareHost(host));
}

// A top-level name the registries know (no catch-all rule): "com" and "uz" are, "txt" and "example"
// are not.
bool isKnownTopLevel(const QString& label) {
  const SuffixLibrary& psl = suffixLibrary();
  return psl.rules &&
         psl.isSuffix(psl.rules, label.toUtf8().constData(), PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE) != 0;
}

// Letters, digits, combining marks and "-" in labels separated by single dots; the last label
// letters only (or an encoded "xn--" label) and at least two long.
bool isDomainShaped(const QString& text) {
  if (text.isEmpty() || text.size() > 253) return false;
  const QStringList labels = text.split(u'.');
  if (labels.size() < 2) return false;
  for (const QString& label : labels) {
    if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-')) return false;
    for (const QChar c : label) {
      if (!c.isLetterOrNumber() && !c.isMark() && c != u'-') return false;
    }
  }
  const QString& last = labels.last();
  if (last.startsWith(u"xn--")) return true;
  if (last.size() < 2) return false;
  for (const QChar c : last) {
    if (!c.isLetter() && !c.isMark()) return false;
  }
  return true;
}

bool isAscii(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0x7F) return false;
  }
  return true;
}

// ICU's confusable skeleton: two texts that look alike to a reader ("pаypal" with a Cyrillic
// "а" and "paypal") have the same skeleton. The checker is set up once and only read after.
QString confusableSkeleton(const QString& text) {
  static USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* made = uspoof_open(&status);
    if (U_FAILURE(status)) return static_cast<USpoofChecker*>(nullptr);
    uspoof_setChecks(made, USPOOF_CONFUSABLE, &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  if (!checker) return text;
  const auto* source = reinterpret_cast<const UChar*>(text.utf16());
  const auto length = static_cast<int32_t>(text.size());
  UErrorCode status = U_ZERO_ERROR;
  const int32_t needed = uspoof_getSkeleton(checker, 0, source, length, nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
  std::vector<UChar> out(static_cast<std::size_t>(needed) + 1);
  status = U_ZERO_ERROR;
  uspoof_getSkeleton(checker, 0, source, length, out.data(), static_cast<int32_t>(out.size()), &status);
  if (U_FAILURE(status)) return text;
  return QString(reinterpret_cast<const QChar*>(out.data()), needed);
}

// The host a message's shown text names, the way a reader takes it: compatibility forms folded
// (fullwidth letters and dots), lower case, the punctuation around it, a scheme, a user part,
// a port, the path, query and fragment and trailing dots dropped. Empty when the text does not
// name a host: a sentence, a file name, a number, a word.
QString shownHost(const QString& shownText) {
  QString text = shownText.normalized(QString::NormalizationForm_KC);
  // The ideographic full stops are read as dots in an address (IDNA maps them so).
  text.replace(QChar(0x3002), u'.').replace(QChar(0xFF61), u'.');
  text = text.toCaseFolded().normalized(QString::NormalizationForm_KC).trimmed();
  const auto isEdge = [](QChar c) { return !c.isLetterOrNumber(); };
  while (!text.isEmpty() && isEdge(text.front())) text.remove(0, 1);
  while (!text.isEmpty() && isEdge(text.back())) text.chop(1);
  static const Re space(QStringLiteral("\\s"));
  if (text.isEmpty() || matches(space, text)) return {};
  static const Re scheme(QStringLiteral("^[a-z][a-z0-9+.-]*://"));
  const auto schemeMatch = scheme.match(text);
  const bool hasScheme = schemeMatch.hasMatch();
  if (hasScheme) text.remove(0, schemeMatch.capturedLength());
  static const Re authorityEnd(QStringLiteral("[/?#\\\\]"));
  if (const qsizetype end = text.indexOf(authorityEnd); end >= 0) text.truncate(end);
  if (const qsizetype at = text.lastIndexOf(u'@'); at >= 0) text.remove(0, at + 1);
  static const Re port(QStringLiteral(":\\d*$"));
  text.remove(port);
  while (text.endsWith(u'.')) text.chop(1);
  if (matches(ipAddress(), text)) return text;
  if (!isDomainShaped(text)) return {};
  if (hasScheme) return text;
  if (isAscii(text)) return isKnownTopLevel(text.section(u'.', -1)) ? text : QString();
  // Letters of other scripts: a real internationalised name under a known top-level name, or
  // letters that all look like Latin ones (a look-alike of a Latin address).
  const QString ace = QString::fromLatin1(QUrl::toAce(text));
  if (!ace.isEmpty() && isKnownTopLevel(ace.section(u'.', -1))) return text;
  return isAscii(confusableSkeleton(text)) ? text : QString();
}

// The site a host belongs to: its registrable domain by every rule of the list, the hosting
// services' private suffixes too (two names under github.io are two owners' sites), or the
// bare host where it has none (an address, a single name).
QString siteOf(const QString& host) {
  const SuffixLibrary& psl = suffixLibrary();
  const QByteArray name = host.toLower().toUtf8();
  const char* site = psl.rules ? psl.registrable(psl.rules, name.constData()) : nullptr;
  return site ? QString::fromUtf8(site) : bareHost(host.toLower());
}

// Whether a shown host names the site the link goes to. A shown name in look-alike letters
// counts as that site when it looks the same as the link's own site.
bool namesSameSite(const QString& shown, const QString& linkHost) {
  const QString site = siteOf(linkHost);
  if (isAscii(shown)) return siteOf(shown) == site;
  const QString ace = QString::fromLatin1(QUrl::toAce(shown));
  if (!ace.isEmpty() && siteOf(ace) == site) return true;
  const qsizetype labels = site.count(u'.') + 1;
  const QString tail = shown.section(u'.', -labels);
  return confusableSkeleton(tail) == confusableSkeleton(site);
}

QString shortLinkAction(const ParsedLink& link) {
  if (link.segments.isEmpty()) return QStringLiteral("resolve");
  const QString first = link.segments.first().toLower();
  if (first == u"share") return QStringLiteral("msg_url");
  if (first == u"login" || first == u"confirmphone" || first == u"passport" || first == u"oauth") return first;
  return QStringLiteral("resolve");
}

LinkRisk assessNetworkLink(QString action, const QStringList& segments, const ParsedLink& link,
                           const QString& firstSegment) {
  action = action.toLower();
  if (action == u"login") return risk(LinkRiskLevel::blocked, "link_risk_login");
  if (action == u"msg_url" || action == u"msg" || action == u"share")
    return risk(LinkRiskLevel::danger, "link_risk_share");
  if (action == u"oauth" || action == u"passport" || action == u"confirmphone") {
    return risk(LinkRiskLevel::danger, "link_risk_auth");
  }
  QString name = link.hasQueryKey(QStringLiteral("domain")) ? link.queryValue(QStringLiteral("domain")) : firstSegment;
  name = name.toLower();
  const bool startsSomething = link.hasQueryKey(QStringLiteral("startapp")) ||
                               link.hasQueryKey(QStringLiteral("start")) ||
                               link.hasQueryKey(QStringLiteral("startattach")) || !segments.isEmpty();
  if (name.endsWith(u"bot") && startsSomething && matches(baitBot(), name)) {
    return risk(LinkRiskLevel::caution, "link_risk_bot");
  }
  return LinkRisk::safeLink();
}

std::optional<QString> leadingScheme(const QString& url) {
  const auto m = schemePrefix().match(url.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  return m.captured(1).toLower();
}

}  // namespace

const LinkRisk& LinkRisk::safeLink() {
  static const LinkRisk safe{};
  return safe;
}

const QStringList& networkShortLinkHosts() {
  static const QStringList hosts = list({"t.me", "telegram.me", "telegram.dog"});
  return hosts;
}

QString ParsedLink::queryValue(const QString& key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return {};
}

bool ParsedLink::hasQueryKey(const QString& key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return true;
  }
  return false;
}

QString registrableDomain(const QString& host) {
  const QStringList labels = host.toLower().split(u'.');
  if (labels.size() < 2 || labels.contains(QString())) return {};
  // The longest public suffix, then one label more.
  qsizetype suffixStart = -1;
  for (qsizetype i = labels.size() - 1; i >= 0; --i) {
    if (!isPublicSuffix(labels.mid(i).join(u'.'))) break;
    suffixStart = i;
  }
  if (suffixStart <= 0) return {};
  return labels.mid(suffixStart - 1).join(u'.');
}

ParsedLink parseLink(const QString& url) {
  ParsedLink link;
  QString text = url.trimmed();
  if (!text.contains(u"://")) {
    const std::optional<QString> scheme = leadingScheme(text);
    if (scheme == u"mailto" || scheme == u"tel") {
      // An address or a number, not a web address with a user part: the text after the
      // colon is the whole of it.
      QString rest = text.mid(scheme->size() + 1);
      if (const qsizetype fragment = rest.indexOf(u'#'); fragment >= 0) rest.truncate(fragment);
      const qsizetype question = rest.indexOf(u'?');
      link.scheme = *scheme;
      link.path = QUrl::fromPercentEncoding((question >= 0 ? rest.left(question) : rest).toUtf8());
      if (!link.path.isEmpty()) link.segments.append(link.path);
      if (question >= 0) {
        for (const auto& [k, v] : QUrlQuery(rest.mid(question + 1)).queryItems(QUrl::FullyDecoded)) {
          link.query.append({k, v});
        }
      }
      link.ok = true;
      return link;
    }
    if (scheme == u"tg") {
      text.insert(3, u"//");
    } else {
      text.prepend(u"https://");
    }
  }
  const qsizetype sep = text.indexOf(u"://");
  link.scheme = text.left(sep).toLower();
  // \z, not $: a "$" would also match before a final line break, and take one into the scheme.
  static const Re schemeForm(QStringLiteral("^[a-z][a-z0-9+.-]*\\z"));
  if (!matches(schemeForm, link.scheme)) return link;
  const QString rest = text.mid(sep + 3);
  static const Re authorityEnd(QStringLiteral("[/?#]"));
  qsizetype end = rest.indexOf(authorityEnd);
  if (end < 0) end = rest.size();
  QString authority = rest.left(end);
  QString tail = rest.mid(end);
  const qsizetype fragment = tail.indexOf(u'#');
  if (fragment >= 0) tail.truncate(fragment);
  const qsizetype question = tail.indexOf(u'?');
  link.path = question >= 0 ? tail.left(question) : tail;
  const QString queryText = question >= 0 ? tail.mid(question + 1) : QString();

  const qsizetype at = authority.lastIndexOf(u'@');
  if (at >= 0) {
    link.hasUserInfo = true;
    authority = authority.mid(at + 1);
  }
  QString host = authority;
  if (host.startsWith(u'[')) {
    const qsizetype close = host.indexOf(u']');
    if (close < 0) return link;
    const QString after = host.mid(close + 1);
    if (!after.isEmpty() && !matches(Re(QStringLiteral("^:\\d*\\z")), after)) return link;
    host = host.left(close + 1);
  } else if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0) {
    static const Re port(QStringLiteral("^\\d*\\z"));
    if (!matches(port, host.mid(colon + 1))) return link;
    host.truncate(colon);
  }
  static const Re spaceInHost(QStringLiteral("\\s"));
  if (matches(spaceInHost, host)) return link;
  link.host = host.toLower();
  for (const QString& segment : link.path.split(u'/', Qt::SkipEmptyParts)) {
    link.segments.append(QUrl::fromPercentEncoding(segment.toUtf8()));
  }
  if (!queryText.isEmpty()) {
    const QUrlQuery q(queryText);
    for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded)) link.query.append({k, v});
  }
  link.ok = true;
  return link;
}

QString bareHost(const QString& host) { return host.startsWith(u"www.") ? host.mid(4) : host; }

bool inDomains(const QString& host, const QStringList& domains) {
  const QString bare = bareHost(host);
  for (const QString& domain : domains) {
    if (bare == domain || bare.endsWith(u'.' + domain)) return true;
  }
  return false;
}

LinkRisk baseLinkRisk(const QString& url, const QString& shownText) {
  if (const auto scheme = leadingScheme(url); scheme && codeSchemes().contains(*scheme)) {
    return risk(LinkRiskLevel::danger, "link_risk_code_scheme");
  }
  const ParsedLink link = parseLink(url);
  if (!link.ok) return LinkRisk::safeLink();
  if (link.scheme == u"tg") return assessNetworkLink(link.host, link.segments, link, QString());
  if (isShortLinkHost(link.host)) {
    return assessNetworkLink(shortLinkAction(link), link.segments.mid(1), link,
                             link.segments.isEmpty() ? QString() : link.segments.first());
  }
  if (codeSchemes().contains(link.scheme)) return risk(LinkRiskLevel::danger, "link_risk_code_scheme");
  if (link.scheme != u"http" && link.scheme != u"https") return risk(LinkRiskLevel::caution, "link_risk_scheme");
  if (link.hasUserInfo) return risk(LinkRiskLevel::danger, "link_risk_userinfo");
  const QString& host = link.host;
  if (host.contains(u"xn--") || host.contains(u'%') || matches(nonAscii(), host)) {
    return risk(LinkRiskLevel::danger, "link_risk_punycode");
  }
  if (!officialNetworkDomains().contains(host) && matches(telegramLookalike(), host)) {
    return risk(LinkRiskLevel::danger, "link_risk_fake_telegram");
  }
  if (const QString shown = shownHost(shownText); !shown.isEmpty() && !namesSameSite(shown, host)) {
    return risk(LinkRiskLevel::danger, "link_risk_mismatch");
  }
  bool installer = matches(installerFile(), link.path);
  for (const auto& [key, value] : link.query) installer = installer || matches(installerFile(), value);
  if (installer) return risk(LinkRiskLevel::danger, "link_risk_installer");
  const QString bare = bareHost(host);
  if (matches(paymentBrand(), bare) && !inDomains(host, paymentDomains())) {
    return risk(LinkRiskLevel::danger, "link_risk_fake_bank");
  }
  if (matches(otherBrand(), bare) && !isBrandsOwn(host)) {
    return risk(LinkRiskLevel::danger, "link_risk_fake_brand");
  }
  if (matches(throwawayZone(), bare)) {
    QString letters;
    for (QChar c : bare) {
      if (c >= u'a' && c <= u'z') letters.append(c);
    }
    if (matches(baitWords(), letters)) return risk(LinkRiskLevel::danger, "link_risk_bait");
  }
  if (matches(ipAddress(), host)) return risk(LinkRiskLevel::caution, "link_risk_ip");
  if (shorteners().contains(bare)) return risk(LinkRiskLevel::caution, "link_risk_shortener");
  if (matches(throwawayZone(), bare)) return risk(LinkRiskLevel::caution, "link_risk_zone");
  return LinkRisk::safeLink();
}

std::optional<LinkRisk> linkSchemeFloor(const QString& url) {
  const QString text = url.trimmed();
  std::optional<QString> scheme;
  if (const qsizetype sep = text.indexOf(u"://"); sep >= 0) {
    scheme = text.left(sep).toLower();
  } else if (const auto prefix = leadingScheme(text)) {
    // "host:port" is a web address written without its scheme, not a scheme of its own.
    static const Re hostAndPort(QStringLiteral("^[^:/?#]+:\\d+([/?#].*)?$"));
    if (!prefix->contains(u'.') && !matches(hostAndPort, text)) scheme = *prefix;
  }
  if (!scheme) return std::nullopt;
  if (codeSchemes().contains(*scheme)) return risk(LinkRiskLevel::danger, "link_risk_code_scheme");
  static const QStringList allowed = list({"http", "https", "mailto", "tel", "tg"});
  if (allowed.contains(*scheme)) return std::nullopt;
  return risk(LinkRiskLevel::caution, "link_risk_scheme");
}

}  // namespace norvel
