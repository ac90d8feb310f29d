#pragma once

#include "app/core/calls/webrtc/webrtc_types.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace norvel::webrtc {

// One SCTP data channel of a PeerConnection. Made by PeerConnection::createDataChannel or
// handed over by its dataChannel signal; lives on the UI thread, and its signals are emitted
// there: stateChanged on every change of state, textMessage / binaryMessage per message.
class DataChannel : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~DataChannel() override;

  virtual QString label() const = 0;
  virtual DataChannelState state() const = 0;
  // Sends one text message; fails with WebRtcError unless the channel is open.
  virtual void sendText(const QString& text) = 0;
  virtual void close() = 0;

 Q_SIGNALS:
  void stateChanged(norvel::webrtc::DataChannelState state);
  void textMessage(const QString& text);
  void binaryMessage(const QByteArray& data);
};

}  // namespace norvel::webrtc
