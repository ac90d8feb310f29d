#include "app/features/settings/link_safety_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/state/link_policy.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/view_watch.h"

#include <QLabel>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace norvel {

using protection_ui::Row;

LinkSafetyScreen::LinkSafetyScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(stringsOf(context).t(u"link_safety"), context), container_(container), strings_(stringsOf(context)) {
  setObjectName(QStringLiteral("norvel.linkSafety"));
  watch_ = new ViewWatch(this, container_, [this](ViewWatch& w) { rebuild(w.watch(linkPolicyProvider)); });
}

void LinkSafetyScreen::rebuild(const LinkPolicy& policy) {
  if (AppScope::of(this) == nullptr) return;  // not in a window yet: built when shown
  clearBody();
  int at = 0;
  QWidget* column = body()->parentWidget();
  auto add = [&](QWidget* w) { body()->insertWidget(at++, w); };
  auto toggle = [&](const char16_t* title, const char16_t* hint, bool on, bool active, auto set) {
    auto* row = new Row(strings_.t(title), strings_.t(hint), Row::Trailing::Switch);
    row->setOn(on);
    row->setEnabled(active);
    row->setHandler([this, on, set] { set(container_.notifier(linkPolicyProvider), !on); });
    return static_cast<QWidget*>(row);
  };
  add(new SettingsGroup(QString(),
                        {toggle(u"link_protect", u"link_protect_hint", policy.enabled, true,
                                [](LinkPolicyNotifier& n, bool v) { n.setEnabled(v); }),
                         toggle(u"link_strict", u"link_strict_hint", policy.strict, policy.enabled,
                                [](LinkPolicyNotifier& n, bool v) { n.setStrict(v); }),
                         toggle(u"link_hide", u"link_hide_hint", policy.hideMessages, policy.enabled,
                                [](LinkPolicyNotifier& n, bool v) { n.setHideMessages(v); }),
                         toggle(u"link_ask_external", u"link_ask_external_hint", policy.askExternal, policy.enabled,
                                [](LinkPolicyNotifier& n, bool v) { n.setAskExternal(v); })},
                        column));
  add(new GroupHint(strings_.t(u"link_always_blocked_hint"), column));

  auto sites = [&](const char16_t* title, QStringList domains, bool blocked, const char16_t* addTitle) {
    std::sort(domains.begin(), domains.end());
    std::vector<QWidget*> rows;
    for (const QString& domain : domains) {
      auto* row = new Row(domain, QString(), Row::Trailing::None);
      row->setLeading(blocked ? Row::Leading::Warning : Row::Leading::Shield, blocked);
      row->setCursor(Qt::ArrowCursor);
      row->addRemoveButton(strings_.t(u"delete"),
                           [this, domain] { container_.notifier(linkPolicyProvider).removeDomain(domain); });
      rows.push_back(row);
    }
    if (domains.isEmpty()) rows.push_back(protection_ui::cardText(strings_.t(u"link_domains_empty"), this));
    auto* addRow = new Row(strings_.t(addTitle), QString(), Row::Trailing::Chevron);
    addRow->setHandler([this, blocked] { spawn(addDomain(blocked), "link safety add domain"); });
    rows.push_back(addRow);
    add(new SettingsGroup(strings_.t(title), rows, column));
  };
  sites(u"link_blocked_sites", policy.blockedDomains, true, u"link_add_blocked");
  sites(u"link_trusted_sites", policy.trustedDomains, false, u"link_add_trusted");
  add(new GroupHint(strings_.t(u"link_trusted_hint"), column));
}

QCoro::Task<void> LinkSafetyScreen::addDomain(bool blocked) {
  QPointer<QWidget> self(this);
  ProviderContainer& container = container_;
  const QString title = strings_.t(blocked ? u"link_add_blocked" : u"link_add_trusted");
  const QString invalid = strings_.t(u"link_domain_invalid");
  auto asking = promptText(this, strings_.t(u"link_domain_hint"), title, PromptOptions{.keyboard = KeyboardKind::Url});
  const std::optional<QString> text = co_await asking;
  if (!text || text->trimmed().isEmpty() || !isStillShown(self)) co_return;
  if (!container.notifier(linkPolicyProvider).addDomain(*text, blocked)) showToast(self, invalid);
}

void LinkSafetyScreen::showEvent(QShowEvent* event) {
  SettingsPage::showEvent(event);
  // Built in the window's theme once the page is in it.
  watch_->updateNow();
}

}  // namespace norvel
