/*
 * Keeps a stream's tracks in the order they were added, each at most once, and picks them out by
 * kind. The streams share their tracks, so stopping one here affects its other holders too.
 */
#include "app/core/calls/webrtc/media_stream.h"

#include <algorithm>

namespace norvel::webrtc {

MediaStreamTrack::~MediaStreamTrack() = default;

std::vector<std::shared_ptr<MediaStreamTrack>> MediaStream::audioTracks() const {
  std::vector<std::shared_ptr<MediaStreamTrack>> result;
  for (const auto& track : tracks_) {
    if (track->kind() == MediaKind::Audio) result.push_back(track);
  }
  return result;
}

std::vector<std::shared_ptr<MediaStreamTrack>> MediaStream::videoTracks() const {
  std::vector<std::shared_ptr<MediaStreamTrack>> result;
  for (const auto& track : tracks_) {
    if (track->kind() == MediaKind::Video) result.push_back(track);
  }
  return result;
}

void MediaStream::addTrack(const std::shared_ptr<MediaStreamTrack>& track) {
  // Null and already held tracks are ignored, so adding twice is harmless.
  if (!track || std::find(tracks_.begin(), tracks_.end(), track) != tracks_.end()) return;
  tracks_.push_back(track);
}

void MediaStream::removeTrack(const std::shared_ptr<MediaStreamTrack>& track) {
  tracks_.erase(std::remove(tracks_.begin(), tracks_.end(), track), tracks_.end());
}

void MediaStream::release() {
  // stop() must not add or remove tracks of this stream, which would invalidate the loop.
  for (const auto& track : tracks_) track->stop();
  tracks_.clear();
}

}  // namespace norvel::webrtc
