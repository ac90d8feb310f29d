/*
 * Supplies the functions that link handling calls for work done in other areas, and the final
 * check before an address goes to the system. launchAddress tests the scheme, settles the launch
 * mode, reads the services of the window the call came from and passes the address to their launch
 * function. Outside an AppScope the two lookups return the same defaults the providers build, so
 * callers need no separate path.
 */
#include "app/features/links/link_services.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/link_safety.h"
#include "app/core/tdlib/td_client.h"
#include "app/widgets/app_scope.h"
#include "app/widgets/feedback.h"
#include "app/widgets/system_handoff.h"

namespace norvel {

namespace {

void notHere(const char* what) { debugLog(std::string("links: no ") + what + " in this build; nothing opened"); }

}  // namespace

LinkServices defaultLinkServices() {
  LinkServices s;
  // There is no browser view inside the program: both modes go to the system's hand-off.
  s.launch = [](QWidget* from, const QUrl& address, LaunchMode mode) { return launchOnDesktop(from, address, mode); };
  s.openExternalLoginLink = [](QWidget*, AccountPtr, QString) -> QCoro::Task<bool> { co_return false; };
  // The co_return is what makes this lambda a coroutine, so the caller gets a task it can await
  // although nothing is waited for here.
  s.applyGiftCode = [](QWidget*, AccountPtr, QString) -> QCoro::Task<void> {
    notHere("gift code sheet");
    co_return;
  };
  s.boostLinkChat = [](QWidget*, AccountPtr, QString) -> QCoro::Task<std::optional<std::int64_t>> {
    notHere("boost links");
    co_return std::nullopt;
  };
  s.showBoostSheet = [](QWidget*, AccountPtr, std::int64_t) -> QCoro::Task<void> {
    notHere("boost sheet");
    co_return;
  };
  s.openAffiliateLink = [](QWidget*, AccountPtr, QString, QString) -> QCoro::Task<void> {
    notHere("affiliate links");
    co_return;
  };
  s.businessChatLink = [](QWidget*, AccountPtr,
                          QString) -> QCoro::Task<std::optional<std::pair<std::int64_t, QString>>> {
    notHere("business chat links");
    co_return std::nullopt;
  };
  s.showStickerSetSheet = [](QWidget*, AccountPtr, std::int64_t) -> QCoro::Task<void> {
    notHere("sticker set sheet");
    co_return;
  };
  s.openWebAppLink = [](QWidget*, AccountPtr,
                        std::shared_ptr<const td_api::InternalLinkTypeWebApp>) -> QCoro::Task<void> {
    notHere("mini-app screen");
    co_return;
  };
  s.installLanguagePack = [](QWidget*, AccountPtr, QString) -> QCoro::Task<void> {
    notHere("language pack sheet");
    co_return;
  };
  s.pickChat = [](QWidget*) -> QCoro::Task<std::optional<std::int64_t>> {
    notHere("chat picker");
    co_return std::nullopt;
  };
  s.openGuardBotWebApp = [](QWidget*, AccountPtr, std::int64_t, std::int64_t) -> QCoro::Task<void> {
    notHere("guard bot mini-app");
    co_return;
  };
  // Without the sheet the user still learns why the join failed.
  s.showInactiveChats = [](QWidget* from, AccountPtr) -> QCoro::Task<void> {
    notHere("inactive chats sheet");
    // The exception is built but not thrown: showError gets it as a failed joinChat, and the task
    // itself still ends normally.
    showError(from, std::make_exception_ptr(TdException(400, "CHANNELS_TOO_MUCH", "joinChat")));
    co_return;
  };
  // openInlineWebApp and openKeyboardWebApp are still empty here. Calling an empty std::function
  // throws, so test them first.
  return s;
}

const Provider<LinkServices> linkServicesProvider("linkServicesProvider", [](Ref&) { return defaultLinkServices(); });

const Provider<QString> publicLinkHostProvider("publicLinkHostProvider",
                                               [](Ref&) { return networkShortLinkHosts().constFirst(); });

// Returns a copy, so a coroutine may keep it across waits without depending on the window.
LinkServices linkServicesOf(const QWidget* context) {
  if (AppScope* scope = AppScope::of(context)) return scope->container().read(linkServicesProvider);
  return defaultLinkServices();
}

QString publicLinkHostOf(const QWidget* context) {
  if (AppScope* scope = AppScope::of(context)) return scope->container().read(publicLinkHostProvider);
  return networkShortLinkHosts().constFirst();
}

bool launchOnDesktop(QWidget* from, const QUrl& address, LaunchMode) { return openAddress(from, address); }

bool launchable(const QUrl& address) {
  if (!address.isValid()) return false;
  const QString scheme = address.scheme().toLower();
  // A web address needs a host, so "https:" alone is refused, while "tel:123" has no host and
  // passes below.
  if (scheme == u"http" || scheme == u"https") return !address.host().isEmpty();
  return scheme == u"mailto" || scheme == u"tel";
}

bool launchAddress(QWidget* from, const QUrl& address, LaunchMode mode) {
  if (!launchable(address)) {
    // Logs at most 16 characters of the scheme; the host, path and query stay out of the log.
    debugLog("links: an address of scheme \"" + address.scheme().left(16).toStdString() + "\" is not opened");
    return false;
  }
  // Only web addresses may go to a browser view; the rest always to their application.
  const bool web = address.scheme().compare(u"http", Qt::CaseInsensitive) == 0 ||
                   address.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
  // An https address keeps InAppBrowser when asked for, while a tel address asked for with
  // InAppBrowser goes out as ExternalApplication.
  const LaunchMode used = web ? mode : LaunchMode::ExternalApplication;
  const LinkServices services = linkServicesOf(from);
  // Overridden services may leave launch empty; this answers false instead of letting the call
  // throw.
  if (!services.launch) return false;
  return services.launch(from, address, used);
}

}  // namespace norvel
