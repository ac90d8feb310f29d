#pragma once

#include "app/core/async/observable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <string_view>

namespace norvel {

// The program's one bridge to the native window's picture-in-picture mode, over the method
// channel "picture_in_picture" (a host service of that name, engine/plugin_names.h).
//
// The channel's native side is a QObject with the invokable `QVariant call(QString method,
// QVariantMap arguments)` and the signal `called(QString method, QVariant argument)`. `enter`
// calls "enter" with {"width", "height"} and gives the bool it answers; a service that is
// missing, registered as unavailable, failing or answering anything but a bool gives false.
// An incoming "changed" sets `active` to whether its argument is the bool true; other methods
// are ignored.
//
// Made on first use, process-wide; UI thread only.
class PictureInPicture final : public QObject {
  Q_OBJECT

 public:
  static PictureInPicture& instance();

  // True while the window is in picture-in-picture mode.
  Observable<bool>& active() { return active_; }
  bool isActive() const { return active_.value(); }

  bool enter(int width, int height);

  // Uses `channel` as the native side instead of the host's service (null: the host's again).
  void setChannel(QObject* channel);

 public Q_SLOTS:
  // A call from the native side.
  void onCall(const QString& method, const QVariant& argument);

 private:
  PictureInPicture() = default;
  QObject* channel();
  void attach(QObject* channel);

  Observable<bool> active_{false};
  QPointer<QObject> channel_;
  bool chosen_ = false;  // a channel was set, or the host's was looked up
};

}  // namespace norvel
