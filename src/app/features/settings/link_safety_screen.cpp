/*
 * Shows the link policy as four switches and two lists of sites, and writes the user's changes
 * back to it. Data goes round in one direction: a handler calls the policy's notifier, the watch
 * on linkPolicyProvider passes the new policy to show(), and show() updates the switches and hands
 * each list of domains to showSites(). Site rows are therefore added and removed there, not in the
 * handlers. showSites() reuses the rows that stay, which relies on both the rows and the domains
 * being in sorted order.
 */
#include "app/features/settings/link_safety_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/state/link_policy.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/text_follow.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

LinkSafetyScreen::LinkSafetyScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"link_safety", context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.linkSafety"));
  QWidget* column = body()->parentWidget();
  int at = 0;
  // Counting from 0 places the widgets in call order, ahead of whatever the body layout already
  // holds.
  auto add = [&](QWidget* w) { body()->insertWidget(at++, w); };
  using Setter = void (LinkPolicyNotifier::*)(bool);
  struct Entry {
    const char16_t* title;
    const char16_t* hint;
    bool (*read)(const LinkPolicy&);
    Setter set;
  };
  // The order matters: show() treats the first entry as the main switch. The readers are lambdas
  // without captures, so they convert to plain function pointers and can outlive this local array.
  const Entry entries[] = {
      {u"link_protect", u"link_protect_hint", [](const LinkPolicy& p) { return p.enabled; },
       &LinkPolicyNotifier::setEnabled},
      {u"link_strict", u"link_strict_hint", [](const LinkPolicy& p) { return p.strict; },
       &LinkPolicyNotifier::setStrict},
      {u"link_hide", u"link_hide_hint", [](const LinkPolicy& p) { return p.hideMessages; },
       &LinkPolicyNotifier::setHideMessages},
      {u"link_ask_external", u"link_ask_external_hint", [](const LinkPolicy& p) { return p.askExternal; },
       &LinkPolicyNotifier::setAskExternal},
  };
  std::vector<QWidget*> rows;
  for (const Entry& e : entries) {
    auto* row = new SettingsRow(strings_, e.title, e.hint, SettingsRow::Trailing::Switch);
    // `read` and `set` are copied into the handler because `e` refers to the local array, which is
    // gone by the time of a click.
    row->setHandler([this, read = e.read, set = e.set] {
      // The policy as stored now, not as the row last showed it.
      LinkPolicyNotifier& notifier = container_.notifier(linkPolicyProvider);
      (notifier.*set)(!read(container_.read(linkPolicyProvider)));
    });
    switches_.push_back({row, e.read});
    rows.push_back(row);
  }
  add(new SettingsGroup(QString(), rows, column));
  add(new GroupHint(strings_, u"link_always_blocked_hint", column));
  blocked_ = makeSites(u"link_blocked_sites", true, u"link_add_blocked", column);
  add(blocked_.group);
  trusted_ = makeSites(u"link_trusted_sites", false, u"link_add_trusted", column);
  add(trusted_.group);
  add(new GroupHint(strings_, u"link_trusted_hint", column));
  new ViewWatch(this, container_, [this](ViewWatch& w) { show(w.watch(linkPolicyProvider)); });
}

// The add row's handler captures only `blocked`, not `sites`, because the struct is returned and
// then assigned to a member. The group starts with the empty text and the add row; showSites()
// inserts site rows ahead of both.
LinkSafetyScreen::Sites LinkSafetyScreen::makeSites(const char16_t* title, bool blocked, const char16_t* addTitle,
                                                    QWidget* column) {
  Sites sites;
  sites.blocked = blocked;
  sites.empty = cardText(strings_.t(u"link_domains_empty"), this);
  followText(sites.empty, u"link_domains_empty");
  auto* addRow = new SettingsRow(strings_, addTitle, nullptr, SettingsRow::Trailing::Chevron);
  addRow->setHandler([this, blocked] { spawn(addDomain(blocked), "link safety add domain"); });
  sites.group = new SettingsGroup(strings_, title, {sites.empty, addRow}, column);
  return sites;
}

void LinkSafetyScreen::show(const LinkPolicy& policy) {
  // Must iterate by reference, since the main switch is recognised by its address. With the policy
  // off, the other three still show their stored values but can't be used.
  for (const Switch& s : switches_) {
    s.row->setOn(s.read(policy));
    // The first switch turns the others on and off.
    s.row->setEnabled(&s == &switches_.front() || policy.enabled);
  }
  showSites(blocked_, policy.blockedDomains);
  showSites(trusted_, policy.trustedDomains);
}

void LinkSafetyScreen::showSites(Sites& sites, QStringList domains) {
  // `domains` is the function's own copy, so sorting leaves the policy alone. binary_search below
  // needs this order.
  std::sort(domains.begin(), domains.end());
  std::vector<std::pair<QString, SettingsRow*>> kept;
  for (auto& [domain, row] : sites.rows) {
    if (std::binary_search(domains.begin(), domains.end(), domain)) {
      kept.emplace_back(domain, row);
    } else {
      // Removal comes before any insertion, so the group then begins with exactly the kept rows
      // and rows.size() is a correct child index further down.
      sites.group->removeChild(row);
    }
  }
  // Both lists are sorted: the kept rows stay in order and each new one goes in at its place.
  std::vector<std::pair<QString, SettingsRow*>> rows;
  std::size_t next = 0;
  for (const QString& domain : domains) {
    // With kept rows a.com and c.com and domains a.com, b.com, c.com: a.com reuses the first,
    // b.com goes in at index 1, and c.com reuses the second, now at index 2.
    if (next < kept.size() && kept[next].first == domain) {
      rows.push_back(kept[next++]);
      continue;
    }
    auto* row = new SettingsRow(domain, QString(), SettingsRow::Trailing::None);
    if (sites.blocked) {
      row->setLeading(Icon::Warning, SettingsRow::Tone::Error);
    } else {
      row->setLeading(Icon::Shield, SettingsRow::Tone::Positive);
    }
    row->setCursor(Qt::ArrowCursor);
    row->addRemoveButton(strings_.t(u"delete"),
                         [this, domain] { container_.notifier(linkPolicyProvider).removeDomain(domain); });
    sites.group->insertChild(static_cast<int>(rows.size()), row);
    rows.emplace_back(domain, row);
  }
  sites.rows = std::move(rows);
  sites.empty->setVisible(domains.isEmpty());
}

QCoro::Task<void> LinkSafetyScreen::addDomain(bool blocked) {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  // Both texts are fetched before the wait, as strings_ belongs to the page and may be gone after
  // it.
  const QString title = strings_.t(blocked ? u"link_add_blocked" : u"link_add_trusted");
  const QString invalid = strings_.t(u"link_domain_invalid");
  auto asking = promptText(this, strings_.t(u"link_domain_hint"), title, PromptOptions{.keyboard = KeyboardKind::Url});
  const std::optional<QString> text = co_await asking;
  if (!text || text->trimmed().isEmpty() || !isStillShown(self)) co_return;
  // Trimming above only tests for a blank answer; the notifier gets the text as typed, and its
  // refusal is shown as a toast.
  if (!container.notifier(linkPolicyProvider).addDomain(*text, blocked)) showToast(self, invalid);
}

}  // namespace norvel
