#pragma once

#include "app/core/link_safety.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

namespace norvel {

// The link as the warning shows it: every bidirectional control character written out as
// "\uXXXX", so that no shown link can be reversed or reordered by the characters it holds.
QString shownLinkText(const QString& link);

// The site the warning may offer to block: the normalised domain of an http or https link,
// else the empty text.
QString warningDomain(const QString& link);
// Whether the warning offers "block this site": a domain, not exactly the public-link host,
// and not already on the user's block list (the reason says so).
bool offersBlockSite(const QString& domain, const LinkRisk& risk, const QString& publicLinkHost);

// The warning before a risky link: the shield, the title of the level, the reason, the link in
// a box of at most four lines, the advice (unless blocked) and the buttons "block this site"
// (when offered), "open anyway" (unless blocked) and "don't open" / "close". Closes with true
// only for "open anyway"; "block this site" closes with false after the site was blocked.
class RiskyLinkCard final : public QWidget {
 public:
  RiskyLinkCard(const QWidget* context, const QString& link, const LinkRisk& risk, const QString& publicLinkHost);
  QSize sizeHint() const override;
};

// True when the link may be opened: at once for a safe verdict, else only when the user chose
// "open anyway" in the warning. Choosing "block this site" adds the site to the user's block
// list and shows "link_site_blocked". The answer is false for any other way out.
QCoro::Task<bool> confirmRiskyLink(QWidget* context, QString link, LinkRisk risk);

}  // namespace norvel
