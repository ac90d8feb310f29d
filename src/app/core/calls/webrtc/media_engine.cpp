/*
 * Defines the abstract engine's destructor and compiles in its moc output.
 */
#include "app/core/calls/webrtc/media_engine.h"

namespace norvel::webrtc {

MediaEngine::~MediaEngine() = default;

}  // namespace norvel::webrtc

#include "moc_media_engine.cpp"
