#pragma once

#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <memory>

class QWidget;

namespace norvel {

class TelegramAccount;
struct LinkServices;
using AccountPtr = std::shared_ptr<TelegramAccount>;

// The ways into a bot's mini-app. Each sends its requests through `guard`, stops quietly when
// `context` is no longer shown after a wait, opens the mini-app screen as a full-window page of
// the root navigator, and completes when that page closes. Every opening carries the colours of
// the theme in force at `context`. UI thread only.

// The screen for `url` without a launch: nothing is closed when it goes.
QCoro::Task<void> pushWebApp(QWidget* context, QString url, std::int64_t botUserId);
// An inline keyboard button's mini-app, or the bot menu's, in `chatId` (a launch, closed at the end).
QCoro::Task<void> openInlineWebApp(QWidget* context, AccountPtr account, std::int64_t botUserId, std::int64_t chatId,
                                   QString url);
// A reply keyboard button's mini-app.
QCoro::Task<void> openKeyboardWebApp(QWidget* context, AccountPtr account, std::int64_t botUserId, QString url);
// A mini-app link: the bot by its username (a private chat only; anything else ends quietly),
// the mini-app by its short name, a confirmation unless the mini-app skips it and asks no write
// access, and write access only when asked for and confirmed.
QCoro::Task<void> openWebAppLink(QWidget* context, AccountPtr account,
                                 std::shared_ptr<const td_api::InternalLinkTypeWebApp> link);
// The mini-app of a guard bot that must approve a join.
QCoro::Task<void> openGuardBotWebApp(QWidget* context, AccountPtr account, std::int64_t botUserId,
                                     std::int64_t queryId);

// Installs the flows above as the link services' mini-app entries.
void addWebAppLinkServices(LinkServices& services);

}  // namespace norvel
