#pragma once

#include "app/state/holder_container.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace norvel {

// Links handed to the running program from outside: the tg: handler of the desktop, a second
// start of the program with a link, a link on the first start's command line. A link from
// outside is untrusted text: one link of at most kMaxLinkBytes, of the network's scheme or a
// web address of one of its link hosts; nothing else is kept. Kept links wait until a home
// screen is there (an account is signed in) and the app lock is open, then each goes through
// the link router with the home screen as its view, and the window is raised.
//
// Made by main before the root view, a child of it from then on; UI thread only.
class IncomingLinks final : public QObject {
 public:
  static constexpr qsizetype kMaxLinkBytes = 4096;
  // How a link is opened once it may be (default: raise the window and openLink).
  using Open = std::function<void(QWidget* home, const QString& link)>;

  explicit IncomingLinks(Open open = {}, QObject* parent = nullptr);

  // The link of `text` when it is one link this program takes from outside, else nothing.
  static std::optional<QString> acceptable(const QString& text);
  // The first argument of a command line that is a link (options and other words skipped).
  static std::optional<QString> fromArguments(const QStringList& arguments);

  // Keeps the link when acceptable (false, keeping nothing, otherwise) and opens it as soon as
  // it may be. At most kMaxPending links wait; older ones give way.
  bool offer(const QString& text);
  // The home screen links open on (null while nobody is signed in).
  void setHome(QWidget* home);
  // Follows the app lock of `container` (links wait while it is locked) until `container` or
  // this object goes.
  void followLock(ProviderContainer& container);
  void setLocked(bool locked);

  QStringList pending() const { return pending_; }

  static constexpr int kMaxPending = 8;

 private:
  void deliver();

  Open open_;
  QPointer<QWidget> home_;
  bool locked_ = false;
  QStringList pending_;
  ProviderContainer::Subscription lockWatch_;
};

}  // namespace norvel
