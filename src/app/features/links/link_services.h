#pragma once

#include "app/state/holder_container.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

namespace norvel {

class TelegramAccount;
using AccountPtr = std::shared_ptr<TelegramAccount>;

// Where an address that leaves the program is opened.
enum class LaunchMode { InAppBrowser, ExternalApplication };

// The services the link router hands work to that other areas build: the system's link
// opening, the login-link check of web addresses, and the screens and flows of the areas that
// own them (sticker sets, mini-apps, language packs, premium and business links). Each has a
// default that logs one line and opens nothing (the login-link check then answers false, so
// the link goes on to the browser); main and the areas that build them install theirs with
// linkServicesProvider.overrideWith, tests install recorders. UI thread only.
struct LinkServices {
  // Hands `address` to the system and answers whether the system took it. Called only through
  // launchAddress, which lets through nothing but http, https, mailto and tel. Default: the
  // desktop hand-off of system_handoff.h.
  std::function<bool(QWidget* from, const QUrl& address, LaunchMode mode)> launch;
  // The network's check of a web link: true when it took the link over (opened it itself, or
  // the user declined it there).
  std::function<QCoro::Task<bool>(QWidget* from, AccountPtr account, QString link)> openExternalLoginLink;
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account, QString code)> applyGiftCode;
  // The chat a boost link names (nothing when none or on failure), and the boost sheet of a chat.
  std::function<QCoro::Task<std::optional<std::int64_t>>(QWidget* from, AccountPtr account, QString url)> boostLinkChat;
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account, std::int64_t chatId)> showBoostSheet;
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account, QString username, QString referrer)>
      openAffiliateLink;
  // The chat and prefilled text a business chat link names; nothing when the text is empty.
  std::function<QCoro::Task<std::optional<std::pair<std::int64_t, QString>>>(QWidget* from, AccountPtr account,
                                                                             QString linkName)>
      businessChatLink;
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account, std::int64_t setId)> showStickerSetSheet;
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account,
                                  std::shared_ptr<const td_api::InternalLinkTypeWebApp> link)>
      openWebAppLink;
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account, QString languagePackId)> installLanguagePack;
  // The single-choice chat picker of a message draft link: the chosen chat, or nothing.
  std::function<QCoro::Task<std::optional<std::int64_t>>(QWidget* from)> pickChat;
  // What a join may lead to: the guard bot's mini-app of a join that needs its approval, and
  // the sheet of inactive chats to leave when the user is in too many.
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account, std::int64_t botUserId, std::int64_t queryId)>
      openGuardBotWebApp;
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account)> showInactiveChats;
  // A bot's mini-app opened from the bot's menu button or an inline button, at `url`, in the
  // chat `chatId`. Empty (no default) until the mini-app screen is installed: callers offer no
  // way to a mini-app while it is empty.
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account, std::int64_t botUserId, std::int64_t chatId,
                                  QString url)>
      openInlineWebApp;
  // A bot's mini-app opened from a reply keyboard button, at `url`; empty like openInlineWebApp.
  std::function<QCoro::Task<void>(QWidget* from, AccountPtr account, std::int64_t botUserId, QString url)>
      openKeyboardWebApp;
};
LinkServices defaultLinkServices();
extern const Provider<LinkServices> linkServicesProvider;

// The network's host of public links (the risky-link warning compares normalised domains with
// it exactly). One setting for the program: the usual short-link host unless overridden.
extern const Provider<QString> publicLinkHostProvider;

// The link services and the public-link host of the window `context` sits in (the defaults
// outside any window).
LinkServices linkServicesOf(const QWidget* context);
QString publicLinkHostOf(const QWidget* context);

// The schemes an address may have to leave the program: http, https, mailto and tel.
bool launchable(const QUrl& address);
// The last step of the opener (link_opener.h) and of the link router, once the link-safety gate
// let the address through; nothing else calls it. Launches `address` through the window's link
// services when its scheme is launchable, and returns whether the system took it. Code-running,
// local-file and every other scheme are refused here, whatever the caller decided before.
bool launchAddress(QWidget* from, const QUrl& address, LaunchMode mode);
// The program's `launch`: the desktop hand-off of system_handoff.h, in both modes (there is no
// browser view inside the program). Reached only through launchAddress.
bool launchOnDesktop(QWidget* from, const QUrl& address, LaunchMode mode);

}  // namespace norvel
