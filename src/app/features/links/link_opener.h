#pragma once

#include "app/core/link_safety.h"
#include "app/features/links/link_services.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

// The one road by which an address leaves the program for the desktop (a browser, a dialler,
// a mail program). Every caller that hands an address out goes through openOutside, or through
// the link router, which applies the same gate to a tapped link before it finds out whether the
// link is one of the network's own. The gate: only http, https, mailto and tel addresses go;
// the link-safety verdict under the user's link policy is worked out, and any verdict but safe
// shows the risky-link warning, which only "open anyway" gets past (a blocked link never does).
// Free operations, UI thread only; each takes the view it was asked from and ends, opening
// nothing, when that view is no longer shown after a wait.
namespace norvel {

// What the caller knows about the address besides its text.
struct OutsideOpen {
  // The text the link was shown under (a text link's visible text), judged with the address.
  std::optional<QString> shownText;
  LaunchMode mode = LaunchMode::ExternalApplication;
  // Asks "open this link?" with the address even when the verdict is safe (a bot's button that
  // asks first).
  bool askFirst = false;
  // The user chose to call or write to this number or address (a call button, a tapped phone
  // number): the verdict's only note on a tel or mailto address, that it opens in another
  // program, is then already answered.
  bool dialChosen = false;
};

// The verdict on `link` under the user's link policy of the window `context` sits in (the
// default policy outside any window).
LinkRisk outsideLinkRisk(const QWidget* context, const QString& link, const QString& shownText = {});

// True when `link` may be opened: at once for a safe verdict, else only after the user chose
// "open anyway" in the warning.
QCoro::Task<bool> linkMayOpen(QWidget* context, QString link, std::optional<QString> shownText = std::nullopt);

// Hands `address` to the desktop once the gate let it through; false when the scheme is not
// one that may leave, the user declined or the view went away, else whether the system took it.
QCoro::Task<bool> openOutside(QWidget* context, QUrl address, OutsideOpen how = {});

// openOutside, spawned (never throws); for button handlers.
void openOutsideFrom(QWidget* context, const QUrl& address, OutsideOpen how = {});

}  // namespace norvel
