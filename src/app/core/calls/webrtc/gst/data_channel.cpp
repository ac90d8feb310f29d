/*
 * Wraps a GStreamer WebRTC data channel as a QObject on the UI thread. Signal handlers on
 * GStreamer's threads copy the news and post it through the relay; the posted work finds the
 * wrapper again through object data on the channel and emits the Qt signal. state_ is the UI
 * thread's own copy, changed after construction by setState alone, so it can lag a little behind
 * the channel.
 */
#include "app/core/calls/webrtc/gst/data_channel.h"

#include "app/core/calls/webrtc/gst/engine_internals.h"

#include <gst/webrtc/webrtc.h>

namespace norvel::webrtc::gst {

namespace {

DataChannelState stateOf(GstWebRTCDataChannel* channel) {
  GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
  g_object_get(channel, "ready-state", &state, nullptr);
  switch (state) {
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN:
      return DataChannelState::Open;
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING:
      return DataChannelState::Closing;
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED:
      return DataChannelState::Closed;
    // Connecting also stands for any state not listed above.
    default:
      return DataChannelState::Connecting;
  }
}

}  // namespace

DataChannel::DataChannel(GstWebRTCDataChannel* channel, bool hookNow, QObject* parent)
    : webrtc::DataChannel(parent),
      channel_(static_cast<GstWebRTCDataChannel*>(g_object_ref(channel))),
      relay_(std::make_shared<detail::UiRelay>(this)) {
  gchar* label = nullptr;
  g_object_get(channel_, "label", &label, nullptr);
  label_ = QString::fromUtf8(label);
  g_free(label);
  // Set before hook(), because the work its handlers post looks the wrapper up under this key.
  g_object_set_data(G_OBJECT(channel_), "norvel-data-channel", this);
  state_ = stateOf(channel_);
  if (hookNow) hook();
}

void DataChannel::hook() {
  // GLib handler ids are never 0, so a filled first slot means the channel is already followed and
  // a second call does nothing.
  if (handlers_[0]) return;

  // The channel's signals come from the SCTP threads; each hands its news to the UI thread,
  // where the relay runs it only while this wrapper (which holds the channel) lives.
  auto connect = [this](const char* signal, GCallback callback) {
    // Each handler owns a heap handle on the relay, freed by GLib with its closure, so a callback
    // never depends on the wrapper's own relay_ member.
    return g_signal_connect_data(channel_, signal, callback, detail::newRelayHandle(relay_), detail::relayHandleFree,
                                 GConnectFlags(0));
  };
  handlers_[0] =
      connect("notify::ready-state", G_CALLBACK(+[](GstWebRTCDataChannel* channel, GParamSpec*, gpointer data) {
                const DataChannelState state = stateOf(channel);
                detail::relayOf(data).post([channel, state] {
                  auto* self = static_cast<DataChannel*>(g_object_get_data(G_OBJECT(channel), "norvel-data-channel"));
                  if (self) self->setState(state);
                });
              }));
  handlers_[1] =
      connect("on-message-string", G_CALLBACK(+[](GstWebRTCDataChannel* channel, gchar* text, gpointer data) {
                // Copied here because the text belongs to the emitter and may be gone when the
                // queued work runs; null becomes an empty message.
                QString message = QString::fromUtf8(text ? text : "");
                detail::relayOf(data).post([channel, message] {
                  auto* self = static_cast<DataChannel*>(g_object_get_data(G_OBJECT(channel), "norvel-data-channel"));
                  if (self) Q_EMIT self->textMessage(message);
                });
              }));
  handlers_[2] =
      connect("on-message-data", G_CALLBACK(+[](GstWebRTCDataChannel* channel, GBytes* bytes, gpointer data) {
                gsize size = 0;
                // Null bytes leave size at 0 and give an empty message.
                const auto* raw = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
                QByteArray message(raw, static_cast<qsizetype>(size));
                detail::relayOf(data).post([channel, message] {
                  auto* self = static_cast<DataChannel*>(g_object_get_data(G_OBJECT(channel), "norvel-data-channel"));
                  if (self) Q_EMIT self->binaryMessage(message);
                });
              }));
  // The channel may have changed state before the handlers were connected.
  const DataChannelState now = stateOf(channel_);
  // Queued rather than called, so a caller who connects to stateChanged right after construction
  // still hears a change.
  relay_->post([this, now] { setState(now); });
}

DataChannel::~DataChannel() {
  // Detaching comes first so no callback can queue more work; the reference goes last, since the
  // two steps before it still need the channel.
  relay_->detach();
  for (unsigned long handler : handlers_) {
    if (handler) g_signal_handler_disconnect(channel_, handler);
  }
  g_object_set_data(G_OBJECT(channel_), "norvel-data-channel", nullptr);
  g_object_unref(channel_);
}

void DataChannel::sendText(const QString& text) {
  // The copy may still say Open when the channel has just closed; the send's own error covers that
  // gap.
  if (state_ != DataChannelState::Open) throw WebRtcError("data channel is not open");
  GError* error = nullptr;
  if (!gst_webrtc_data_channel_send_string_full(channel_, text.toUtf8().constData(), &error)) {
    const std::string reason = error ? error->message : "unknown";
    if (error) g_error_free(error);
    throw WebRtcError("data channel send failed: " + reason);
  }
}

void DataChannel::close() {
  // state_ is not set here; Closing and Closed arrive through the ready-state handler.
  if (state_ == DataChannelState::Closed || state_ == DataChannelState::Closing) return;
  gst_webrtc_data_channel_close(channel_);
}

void DataChannel::setState(DataChannelState state) {
  // Swallows repeats: if a notification and hook()'s catch-up both bring Open, stateChanged is
  // emitted once.
  if (state == state_) return;
  state_ = state;
  Q_EMIT stateChanged(state);
}

}  // namespace norvel::webrtc::gst

#include "moc_data_channel.cpp"
