#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;
struct LinkServices;

// The network's check of a web link that may be a site's login through the account: asks
// getExternalLinkInfo, then opens the address it gives (after a confirmation unless the answer
// skips it), or asks whether the site may log in (and a bot may write to the user) and opens
// the address getExternalLink gives. True when the link was dealt with here (opened, declined,
// refused, or the context went), false when the caller should open the link itself: the
// answer is the link unchanged, or the check itself failed (silently). An address of any other
// scheme than http or https is refused with a notice and never opened.
QCoro::Task<bool> openExternalLoginLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString link);

// Whether an address the network answered may be opened: http or https with a host, and not a
// link the safety rules block.
bool openableLoginAddress(const QUrl& address);

// Installs the login-link check into the router's services.
void addLoginLinkServices(LinkServices& services);

}  // namespace norvel
