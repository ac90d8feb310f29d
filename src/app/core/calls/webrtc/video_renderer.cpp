/*
 * Holds the destructor's definition and the generated meta-object code of the renderer interface.
 */
#include "app/core/calls/webrtc/video_renderer.h"

namespace norvel::webrtc {

VideoRenderer::~VideoRenderer() = default;

}  // namespace norvel::webrtc

#include "moc_video_renderer.cpp"
