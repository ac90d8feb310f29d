#pragma once

#include "app/state/holder_container.h"
#include "app/state/preferences.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace norvel {

// The link-safety settings: four flags and the user's blocked and trusted sites (sets in
// insertion order; a site is never in both).
struct LinkPolicy {
  bool enabled = true;
  bool strict = false;
  bool hideMessages = false;
  bool askExternal = false;
  QStringList blockedDomains;
  QStringList trustedDomains;

  struct Changes {
    std::optional<bool> enabled{};
    std::optional<bool> strict{};
    std::optional<bool> hideMessages{};
    std::optional<bool> askExternal{};
    std::optional<QStringList> blockedDomains{};
    std::optional<QStringList> trustedDomains{};
  };
  LinkPolicy copyWith(const Changes& changes) const;

  friend bool operator==(const LinkPolicy&, const LinkPolicy&) = default;
};

// The bare site address of a text ("https://www.Example.com/x" -> "example.com"), or the
// empty text when it names no site.
QString normalizeDomain(const QString& text);

// The notifier of linkPolicyProvider. Every change writes all six keys without waiting for the
// file and replaces the policy at once. UI thread only.
class LinkPolicyNotifier : public Notifier<LinkPolicy> {
 public:
  void setEnabled(bool on);
  void setStrict(bool on);
  void setHideMessages(bool on);
  void setAskExternal(bool on);
  // Adds the site to the blocked (blocked true) or trusted list and takes it off the other;
  // false, changing nothing, when the text is not a site address.
  bool addDomain(const QString& text, bool blocked);
  // Takes the domain, as given, off both lists.
  void removeDomain(const QString& domain);

 protected:
  LinkPolicy build(Ref& ref) override;

 private:
  void save(LinkPolicy policy);
  std::shared_ptr<Preferences> store_;
};
extern const NotifierProvider<LinkPolicyNotifier> linkPolicyProvider;

}  // namespace norvel
