/*
 * Settles whether a web link is a site login before anything opens it. openExternalLoginLink asks
 * the network about the link and either opens the answered address, after a confirmation where
 * needed, or shows a consent card and fetches the address only once the user allows it. Both ways
 * end in openAnswered, which checks the address with openableLoginAddress. The context may vanish
 * during a wait, so self is tested again before the next widget is shown on it.
 */
#include "app/features/services/external_login_link.h"

#include "app/core/async/task_helpers.h"
#include "app/core/link_safety.h"
#include "app/core/tdlib/td_client.h"
#include "app/features/links/link_opener.h"
#include "app/features/links/link_services.h"
#include "app/features/services/dialog_buttons.h"
#include "app/state/telegram/telegram_account.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/navigator.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

namespace {

// Opens what the network answered through the link opener, or says why it will not.
QCoro::Task<void> openAnswered(QWidget* context, QString url) {
  // Strict parsing makes a malformed address invalid instead of repaired, and the check below then
  // refuses it.
  const QUrl address(url, QUrl::StrictMode);
  if (!openableLoginAddress(address)) {
    showToast(context, stringsOf(context).t(u"login_link_refused"));
    co_return;
  }
  auto opening = openOutside(context, address);
  co_await opening;
}

}  // namespace

bool openableLoginAddress(const QUrl& address) {
  // An address without a host, as with mailto, stops here; one with a host but another scheme
  // fails on the next check.
  if (!address.isValid() || address.host().isEmpty()) return false;
  const QString scheme = address.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return false;
  // Only the blocked level refuses; an address with any other level passes.
  return baseLinkRisk(address.toString(QUrl::FullyEncoded)).level != LinkRiskLevel::blocked;
}

QCoro::Task<bool> openExternalLoginLink(QWidget* context, std::shared_ptr<TelegramAccount> account, QString link) {
  QPointer<QWidget> self(context);
  if (!account) co_return false;
  std::shared_ptr<const td_api::LoginUrlInfo> info;
  try {
    auto asking = account->send(td_api::GetExternalLinkInfo(link.toStdString()));
    info = co_await asking;
  } catch (const TdException&) {
    // False hands the link back to the caller, so a failed check does not stop it from opening.
    co_return false;
  }
  if (!isStillShown(self)) co_return true;
  const Strings strings = stringsOf(self);
  if (const auto* open = td_api::as<td_api::LoginUrlInfoOpen>(info.get())) {
    const QString url = QString::fromStdString(open->url);
    // The same text back means there is no login address to swap in, so the caller opens the link
    // its usual way.
    if (url == link) co_return false;
    if (!open->skipConfirmation) {
      auto asking = confirm(self, strings.t(u"open_link"), ConfirmOptions{.message = url});
      const bool confirmed = co_await asking;
      if (!confirmed || !isStillShown(self)) co_return true;
    }
    auto opening = openAnswered(self, url);
    co_await opening;
    co_return true;
  }
  const auto* request = td_api::as<td_api::LoginUrlInfoRequestConfirmation>(info.get());
  // Any other kind of answer counts as dealt with, and nothing opens.
  if (request == nullptr) co_return true;

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  QCheckBox* writeAccess = nullptr;
  if (request->requestWriteAccess) {
    writeAccess = new QCheckBox(
        strings.t(u"oauth_write_access",
                  {{QStringLiteral("bot"), QString::fromStdString(account->userName(UserId(request->botUserId)))}}),
        content);
    writeAccess->setObjectName(QStringLiteral("write_access"));
    writeAccess->setFont(themeOf(self).font(themeOf(self).typography.bodyMedium));
    column->addWidget(writeAccess);
  } else {
    // Without the checkbox the content has nothing to show and takes no room in the card.
    content->setFixedHeight(0);
  }
  auto* card = new DialogCard(
      self, strings.t(u"oauth_title", {{QStringLiteral("site"), QString::fromStdString(request->domain)}}),
      strings.t(u"oauth_warning"), content);
  card->setObjectName(QStringLiteral("login_confirmation"));
  card->addButton(strings.t(u"cancel"), [card] { Navigator::close(card, false); })
      ->setObjectName(QStringLiteral("cancel"));
  QPushButton* allow = addFilledButton(card, strings.t(u"oauth_allow"), [card] { Navigator::close(card, true); });
  allow->setObjectName(QStringLiteral("allow"));
  allow->setDefault(true);
  // Read when a button closes the card, before the card goes.
  auto allowWrite = std::make_shared<bool>(false);
  if (writeAccess != nullptr) {
    // The flag is shared, so the handler and this coroutine can hold it whichever ends first; if
    // the box is never touched it stays false.
    QObject::connect(writeAccess, &QCheckBox::toggled, card, [allowWrite](bool on) { *allowWrite = on; });
  }
  auto showing = showDialog<bool>(self, card);
  const std::optional<bool> answer = co_await showing;
  // A dialog that ends without a value counts as a refusal, like the cancel button.
  if (!answer.value_or(false) || !isStillShown(self)) co_return true;
  const bool write = *allowWrite;
  auto fetching = guard(self.data(), [&] { return account->send(td_api::GetExternalLink(link.toStdString(), write)); });
  const auto url = co_await fetching;
  if (!url || *url == nullptr || !isStillShown(self)) co_return true;
  auto opening = openAnswered(self, QString::fromStdString((*url)->url));
  co_await opening;
  co_return true;
}

void addLoginLinkServices(LinkServices& services) { services.openExternalLoginLink = openExternalLoginLink; }

}  // namespace norvel
