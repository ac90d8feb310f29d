#pragma once

#include "app/core/calls/webrtc/data_channel.h"
#include "app/core/calls/webrtc/webrtc_types.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace norvel::webrtc::detail {
class UiRelay;
}  // namespace norvel::webrtc::detail

namespace norvel::webrtc::gst {

// One SCTP data channel of a PeerConnection. Made by PeerConnection::createDataChannel or
// handed over by its dataChannel signal; lives on the UI thread, and its signals are emitted
// there: stateChanged on every change of state, textMessage / binaryMessage per message.
class DataChannel final : public webrtc::DataChannel {
  Q_OBJECT

 public:
  // With `hookNow` false the channel's events are followed only from hook() on (a channel
  // the peer opened is announced first, so no message can overtake its announcement).
  explicit DataChannel(GstWebRTCDataChannel* channel, bool hookNow = true, QObject* parent = nullptr);
  ~DataChannel() override;

  QString label() const override { return label_; }
  DataChannelState state() const override { return state_; }
  // Sends one text message; fails with WebRtcError unless the channel is open.
  void sendText(const QString& text) override;
  void close() override;
  // Starts following the channel's events; see the constructor.
  void hook();

 private:
  void setState(DataChannelState state);

  GstWebRTCDataChannel* channel_;
  QString label_;
  DataChannelState state_ = DataChannelState::Connecting;
  std::shared_ptr<detail::UiRelay> relay_;
  unsigned long handlers_[5] = {};
};

}  // namespace norvel::webrtc::gst
