/*
 * Keeps the link-safety policy in step with the preferences. build reads the stored values and
 * keeps the store for later writes, so it has to run before any setter. A setter copies the
 * current state with its change and passes it to save, which writes the keys and publishes the
 * result.
 */
#include "app/state/link_policy.h"

#include "app/state/settings_notifier.h"

#include <QRegularExpression>
#include <QUrl>

namespace norvel {

namespace {

const QString kEnabled = QStringLiteral("linkSafety.enabled");
const QString kStrict = QStringLiteral("linkSafety.strict");
const QString kHide = QStringLiteral("linkSafety.hide");
const QString kAskExternal = QStringLiteral("linkSafety.askExternal");
const QString kBlocked = QStringLiteral("linkSafety.blocked");
const QString kTrusted = QStringLiteral("linkSafety.trusted");

// A stored list as a set, in first-seen order.
QStringList asSet(QStringList list) {
  list.removeDuplicates();
  return list;
}

}  // namespace

LinkPolicy LinkPolicy::copyWith(const Changes& c) const {
  LinkPolicy p = *this;
  // Tests whether the optional holds a value, not whether that value is true, so {.enabled =
  // false} does switch the flag off.
  if (c.enabled) p.enabled = *c.enabled;
  if (c.strict) p.strict = *c.strict;
  if (c.hideMessages) p.hideMessages = *c.hideMessages;
  if (c.askExternal) p.askExternal = *c.askExternal;
  if (c.blockedDomains) p.blockedDomains = *c.blockedDomains;
  if (c.trustedDomains) p.trustedDomains = *c.trustedDomains;
  return p;
}

QString normalizeDomain(const QString& text) {
  QString t = text.trimmed().toLower();
  if (!t.contains(u"://")) t.prepend(u"https://");
  const QUrl url(t, QUrl::StrictMode);
  QString host = url.isValid() ? url.host() : QString();
  if (host.startsWith(u"www.")) host.remove(0, 4);
  static const QRegularExpression site(QStringLiteral("^([a-z0-9-]+\\.)+[a-z]{2,}$"));
  return site.match(host).hasMatch() ? host : QString();
}

LinkPolicy LinkPolicyNotifier::build(Ref& ref) {
  store_ = ref.watch(sharedPreferencesProvider);
  LinkPolicy p;
  // A missing key, or one holding another kind of value, reads as nothing and takes the default.
  p.enabled = store_->getBool(kEnabled).value_or(true);
  p.strict = store_->getBool(kStrict).value_or(false);
  p.hideMessages = store_->getBool(kHide).value_or(false);
  p.askExternal = store_->getBool(kAskExternal).value_or(false);
  p.blockedDomains = asSet(store_->getStringList(kBlocked).value_or(QStringList()));
  p.trustedDomains = asSet(store_->getStringList(kTrusted).value_or(QStringList()));
  return p;
}

void LinkPolicyNotifier::save(LinkPolicy p) {
  store_->setBool(kEnabled, p.enabled);
  store_->setBool(kStrict, p.strict);
  store_->setBool(kHide, p.hideMessages);
  store_->setBool(kAskExternal, p.askExternal);
  store_->setStringList(kBlocked, p.blockedDomains);
  store_->setStringList(kTrusted, p.trustedDomains);
  // Comes last because it moves p away, and the writes above read from it.
  setState(std::move(p));
}

void LinkPolicyNotifier::setEnabled(bool on) { save(state().copyWith({.enabled = on})); }
void LinkPolicyNotifier::setStrict(bool on) { save(state().copyWith({.strict = on})); }
void LinkPolicyNotifier::setHideMessages(bool on) { save(state().copyWith({.hideMessages = on})); }
void LinkPolicyNotifier::setAskExternal(bool on) { save(state().copyWith({.askExternal = on})); }

bool LinkPolicyNotifier::addDomain(const QString& text, bool blocked) {
  const QString domain = normalizeDomain(text);
  if (domain.isEmpty()) return false;
  QStringList blockedDomains = state().blockedDomains;
  QStringList trustedDomains = state().trustedDomains;
  // Off both lists before the append, so the site ends up in one place; adding it again moves it
  // to the end.
  blockedDomains.removeAll(domain);
  trustedDomains.removeAll(domain);
  (blocked ? blockedDomains : trustedDomains).append(domain);
  save(state().copyWith({.blockedDomains = blockedDomains, .trustedDomains = trustedDomains}));
  return true;
}

void LinkPolicyNotifier::removeDomain(const QString& domain) {
  QStringList blockedDomains = state().blockedDomains;
  QStringList trustedDomains = state().trustedDomains;
  // Only an exact match goes, so pass the form the list holds.
  blockedDomains.removeAll(domain);
  trustedDomains.removeAll(domain);
  save(state().copyWith({.blockedDomains = blockedDomains, .trustedDomains = trustedDomains}));
}

const NotifierProvider<LinkPolicyNotifier> linkPolicyProvider("linkPolicyProvider");

}  // namespace norvel
