/*
 * Passes picture-in-picture requests to a native QObject and takes its state changes back, all
 * through Qt's meta-object system, so neither side needs the other's type. The native object comes
 * from setChannel() or from a lazy lookup in channel(), and both routes end in attach(), which
 * wires its signal to onCall(). enter() returns the native answer without touching active_, which
 * changes when "changed" arrives.
 */
#include "app/features/chat/viewers/picture_in_picture.h"

#include "app/core/async/debug_log.h"
#include "engine/engine.h"
#include "engine/plugin_names.h"

#include <QMetaMethod>
#include <QVariantMap>

namespace norvel {

namespace {

// Kept in Qt's normalized form, without spaces, because the index lookups compare signatures as
// text.
constexpr const char* kCallSignature = "call(QString,QVariantMap)";
constexpr const char* kCalledSignature = "called(QString,QVariant)";

// A service without an isAvailable() method counts as available.
bool isAvailable(QObject* service) {
  if (service == nullptr) return false;
  bool available = true;
  if (service->metaObject()->indexOfMethod("isAvailable()") >= 0) {
    QMetaObject::invokeMethod(service, "isAvailable", Qt::DirectConnection, Q_RETURN_ARG(bool, available));
  }
  return available;
}

}  // namespace

PictureInPicture& PictureInPicture::instance() {
  static PictureInPicture* bridge = new PictureInPicture;
  return *bridge;
}

void PictureInPicture::setChannel(QObject* channel) {
  if (channel_) disconnect(channel_, nullptr, this, nullptr);
  channel_ = nullptr;
  chosen_ = channel != nullptr;
  if (channel != nullptr) attach(channel);
}

void PictureInPicture::attach(QObject* channel) {
  channel_ = channel;
  const int signal = channel->metaObject()->indexOfSignal(kCalledSignature);
  const int slot = metaObject()->indexOfSlot("onCall(QString,QVariant)");
  if (signal >= 0 && slot >= 0) {
    connect(channel, channel->metaObject()->method(signal), this, metaObject()->method(slot));
  }
}

QObject* PictureInPicture::channel() {
  if (!chosen_) {
    // Set before the lookup, so a missing service is not looked up again until setChannel(nullptr)
    // clears the flag.
    chosen_ = true;
    QObject* service = velq::engine::plugin(velq::engine::plugins::kPictureInPicture);
    if (isAvailable(service)) attach(service);
  }
  return channel_.data();
}

bool PictureInPicture::enter(int width, int height) {
  QObject* native = channel();
  if (native == nullptr || native->metaObject()->indexOfMethod(kCallSignature) < 0) return false;
  QVariant answer;
  const QVariantMap arguments{{QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
  try {
    // A direct call runs on this thread, so the answer is filled in on return and an exception
    // reaches the catch below.
    if (!QMetaObject::invokeMethod(native, "call", Qt::DirectConnection, Q_RETURN_ARG(QVariant, answer),
                                   Q_ARG(QString, QStringLiteral("enter")), Q_ARG(QVariantMap, arguments))) {
      return false;
    }
  } catch (const std::exception& e) {
    debugLog(std::string("picture in picture failed: ") + e.what());
    return false;
  }
  // The type check keeps QVariant from converting: an int 1 would otherwise pass as true.
  return answer.typeId() == QMetaType::Bool && answer.toBool();
}

void PictureInPicture::onCall(const QString& method, const QVariant& argument) {
  if (method != u"changed") return;
  active_.set(argument.typeId() == QMetaType::Bool && argument.toBool());
}

}  // namespace norvel

#include "moc_picture_in_picture.cpp"
