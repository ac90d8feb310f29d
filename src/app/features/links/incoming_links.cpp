#include "app/features/links/incoming_links.h"

#include "app/core/async/debug_log.h"
#include "app/core/async/task_helpers.h"
#include "app/core/link_safety.h"
#include "app/features/links/link_router.h"
#include "app/state/app_lock_notifier.h"
#include "app/widgets/navigator.h"

#include <QTimer>
#include <QUrl>

namespace norvel {

namespace {

void raiseWindowOf(QWidget* view) {
  QWidget* window = view->window();
  if (window == nullptr || !window->isVisible()) return;
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->raise();
  window->activateWindow();
}

void openHere(QWidget* home, const QString& link) {
  raiseWindowOf(home);
  spawn(openLink(home, link), "open a link from outside");
}

}  // namespace

IncomingLinks::IncomingLinks(Open open, QObject* parent) : QObject(parent), open_(open ? std::move(open) : openHere) {}

std::optional<QString> IncomingLinks::acceptable(const QString& text) {
  if (text.toUtf8().size() > kMaxLinkBytes) return std::nullopt;
  const QString link = text.trimmed();
  if (link.isEmpty()) return std::nullopt;
  for (const QChar c : link) {
    // One link: no line breaks, no controls, no blanks inside.
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return std::nullopt;
  }
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme == u"tg") return link;
  if ((scheme == u"https" || scheme == u"http") && url.userInfo().isEmpty() &&
      networkShortLinkHosts().contains(bareHost(url.host().toLower()))) {
    return link;
  }
  return std::nullopt;
}

std::optional<QString> IncomingLinks::fromArguments(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument.startsWith(u'-')) continue;
    if (auto link = acceptable(argument)) return link;
  }
  return std::nullopt;
}

bool IncomingLinks::offer(const QString& text) {
  const std::optional<QString> link = acceptable(text);
  if (!link) {
    debugLog("links: a link from outside was refused");
    return false;
  }
  pending_.append(*link);
  while (pending_.size() > kMaxPending) pending_.removeFirst();
  // After the current event: the hand-over's answer goes out first.
  QTimer::singleShot(0, this, [this] { deliver(); });
  return true;
}

void IncomingLinks::setHome(QWidget* home) {
  home_ = home;
  QTimer::singleShot(0, this, [this] { deliver(); });
}

void IncomingLinks::setLocked(bool locked) {
  locked_ = locked;
  if (!locked) QTimer::singleShot(0, this, [this] { deliver(); });
}

void IncomingLinks::followLock(ProviderContainer& container) {
  try {
    setLocked(container.read(appLockProvider).locked);
  } catch (...) {
    // No lock holder: nothing to wait for.
  }
  lockWatch_ = container.listen(appLockProvider,
                                [this](const AppLockState&, const AppLockState& now) { setLocked(now.locked); });
}

void IncomingLinks::deliver() {
  // The home's window is on screen; the home itself may lie under a page (a chat opened over
  // it), over which the link opens.
  if (locked_ || pending_.isEmpty() || !home_ || !isStillShown(home_) || !home_->window()->isVisible()) return;
  const QStringList links = std::exchange(pending_, {});
  for (const QString& link : links) {
    if (!home_) break;
    open_(home_, link);
  }
}

}  // namespace norvel
