#include "app/features/links/link_opener.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/features/links/risky_link_dialog.h"
#include "app/state/link_policy.h"
#include "app/state/link_risk.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"

#include <QPointer>

namespace norvel {

namespace {

bool dialScheme(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  return scheme == u"tel" || scheme == u"mailto";
}

}  // namespace

LinkRisk outsideLinkRisk(const QWidget* context, const QString& link, const QString& shownText) {
  AppScope* scope = AppScope::of(context);
  const LinkPolicy policy = scope != nullptr ? scope->container().read(linkPolicyProvider) : LinkPolicy{};
  return assessLink(link, policy, shownText);
}

QCoro::Task<bool> linkMayOpen(QWidget* context, QString link, std::optional<QString> shownText) {
  const LinkRisk risk = outsideLinkRisk(context, link, shownText.value_or(QString()));
  auto warning = confirmRiskyLink(context, link, risk);
  co_return co_await warning;
}

QCoro::Task<bool> openOutside(QWidget* context, QUrl address, OutsideOpen how) {
  QPointer<QWidget> view(context);
  if (!launchable(address)) {
    debugLog("links: an address of scheme \"" + address.scheme().left(16).toStdString() + "\" is not opened");
    co_return false;
  }
  const QString written = address.toString(QUrl::FullyEncoded);
  LinkRisk risk = outsideLinkRisk(context, written, how.shownText.value_or(QString()));
  if (how.dialChosen && dialScheme(address) && risk.level == LinkRiskLevel::caution &&
      risk.reason == u"link_risk_scheme") {
    risk = LinkRisk::safeLink();
  }
  if (risk.level != LinkRiskLevel::safe) {
    auto warning = confirmRiskyLink(context, written, risk);
    if (!co_await warning || !isStillShown(view)) co_return false;
  } else if (how.askFirst) {
    ConfirmOptions options;
    options.message = shownLinkText(written);
    auto asking = confirm(context, stringsOf(context).t(u"open_link"), std::move(options));
    if (!co_await asking || !isStillShown(view)) co_return false;
  }
  if (!isStillShown(view)) co_return false;
  co_return launchAddress(view, address, how.mode);
}

void openOutsideFrom(QWidget* context, const QUrl& address, OutsideOpen how) {
  spawn(openOutside(context, address, std::move(how)), "open an address");
}

}  // namespace norvel
