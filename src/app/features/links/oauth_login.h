#pragma once

#include "app/features/links/link_views.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCheckBox;

namespace norvel {

class TelegramAccount;

// What the user grants a site's sign-in request; the request sheet changes it in place while
// it is open, and the accept request reads it after.
struct OauthGrants {
  bool writeAccess = false;
  bool phoneAccess = false;
};

// The request sheet: the site, the application's verified name (or the unverified warning in
// the error colour), where the request came from, the warning, the check rows of what the
// request asks, "allow" and "decline". Closes with true for "allow", false for "decline".
class OauthRequestSheet final : public SheetBody {
 public:
  // `botName` names the bot that asks to write (shown only when the request asks for it and
  // names a bot).
  OauthRequestSheet(const QWidget* context, const td_api::OauthLinkInfo& info, const QString& botName,
                    std::shared_ptr<OauthGrants> grants);

 private:
  std::shared_ptr<OauthGrants> grants_;
};

// The match-code sheet: the codes as outlined buttons flowing in centred rows. The code the
// user tapped, or nothing when the sheet was dismissed.
QCoro::Task<std::optional<QString>> pickMatchCode(QWidget* context, QStringList codes);

// A site's sign-in request of the link `url`: asks TDLib what the site wants, lets the user
// pick the match code and answer the request, then accepts or declines it. An accepted request
// opens the address TDLib answers (web addresses only) or confirms with "oauth_done". Ends at
// once, sending nothing more, when `context` is no longer shown after a wait.
QCoro::Task<void> handleOauthLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString url);

}  // namespace norvel
