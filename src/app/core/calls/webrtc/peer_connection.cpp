/*
 * Defines the destructors of the abstract connection classes and includes the moc output.
 */
#include "app/core/calls/webrtc/peer_connection.h"

namespace norvel::webrtc {

RtpSender::~RtpSender() = default;
RtpTransceiver::~RtpTransceiver() = default;
PeerConnection::~PeerConnection() = default;

}  // namespace norvel::webrtc

#include "moc_peer_connection.cpp"
