#pragma once

#include "app/features/links/link_services.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QWidget;

// The one road by which the program opens a link the user taps (a message text, a link
// preview, a bot button, a mention, a link from another program): the warning before a risky
// link, then TDLib's verdict whether it is one of the network's internal links, carried out
// inside the program, else the network's login-link check and the system's browser or the
// application of the address's scheme. Free operations without state of their own, UI thread
// only. Every operation takes the view the link was opened from and ends at once, with no
// further request, dialog or message, when that view is no longer shown after a wait.
namespace norvel {

class TelegramAccount;

// Opens `url` (a web address, a link without a scheme, a tg: link, a tel: or mailto: address);
// `shownText` is the text the link was shown under (a text link's visible text). Only http,
// https, mailto and tel addresses ever leave the program; a tg: link the router does not
// carry out shows "link_not_found" instead of going back to the system.
QCoro::Task<void> openLink(QWidget* context, QString url, std::optional<QString> shownText = std::nullopt);

// Opens the chat of a public username, storing `draft` as its draft first when not empty.
QCoro::Task<void> openUsernameChat(QWidget* context, std::shared_ptr<TelegramAccount> account, QString username,
                                   QString draft = {});

// Carries out an internal link kind: true when the router handles the kind (whatever became
// of its requests and dialogs), false when the link is to go on as an external one.
QCoro::Task<bool> openInternal(QWidget* context, std::shared_ptr<TelegramAccount> account,
                               std::shared_ptr<const td_api::InternalLinkType> kind);

// The private chat with a user, with an optional draft.
QCoro::Task<void> openUser(QWidget* context, std::shared_ptr<TelegramAccount> account, std::int64_t userId,
                           QString draft = {});
// The join preview of an invite link, and the join.
QCoro::Task<void> joinByInvite(QWidget* context, std::shared_ptr<TelegramAccount> account, QString inviteLink);
// Adds a shared chat folder with the chats of it the user is not in yet.
QCoro::Task<void> addFolder(QWidget* context, std::shared_ptr<TelegramAccount> account, QString inviteLink);
// Stores `text` as the chat's draft (none for blank text); a TDLib failure is ignored.
QCoro::Task<void> setDraft(std::shared_ptr<TelegramAccount> account, std::int64_t chatId, QString text);

// What the warning shows in place of the address of one of the network's login links.
QString loginLinkStandIn();

// The formatted text's link and username hooks over the router (spawned; never throws).
void openLinkFrom(QWidget* from, const QString& url, const QString& shownText);
void openUsernameFrom(QWidget* from, const QString& username);

}  // namespace norvel
