/*
 * Gives the abstract data channel its out-of-line destructor and moc code.
 */
#include "app/core/calls/webrtc/data_channel.h"

namespace norvel::webrtc {

DataChannel::~DataChannel() = default;

}  // namespace norvel::webrtc

#include "moc_data_channel.cpp"
