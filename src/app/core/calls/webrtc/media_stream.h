#pragma once

#include "app/core/calls/webrtc/webrtc_types.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <vector>

namespace norvel::webrtc {

// One audio or video track: a capture of this machine (local) or what a peer sends (remote).
// Made by the engine (MediaEngine::getUserMedia or a PeerConnection's track event); shared by
// the streams, senders and renderers that use it. UI thread only. A disabled track sends
// silence (audio) or no frames (video); a stopped track is gone from the media for good. A
// local track stops when its last holder lets it go.
class MediaStreamTrack {
 public:
  MediaStreamTrack() = default;
  virtual ~MediaStreamTrack();
  MediaStreamTrack(const MediaStreamTrack&) = delete;
  MediaStreamTrack& operator=(const MediaStreamTrack&) = delete;

  virtual QString id() const = 0;
  virtual MediaKind kind() const = 0;
  virtual bool isRemote() const = 0;
  virtual bool enabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual bool stopped() const = 0;
  virtual void stop() = 0;
  // A local camera track moves to the next camera; fails with WebRtcError when there is no
  // other camera or the track is not a local camera.
  virtual QCoro::Task<void> switchCamera() = 0;
};

// An ordered set of tracks with an id. UI thread only.
class MediaStream {
 public:
  explicit MediaStream(QString id) : id_(std::move(id)) {}

  const QString& id() const { return id_; }
  const std::vector<std::shared_ptr<MediaStreamTrack>>& tracks() const { return tracks_; }
  std::vector<std::shared_ptr<MediaStreamTrack>> audioTracks() const;
  std::vector<std::shared_ptr<MediaStreamTrack>> videoTracks() const;
  void addTrack(const std::shared_ptr<MediaStreamTrack>& track);
  void removeTrack(const std::shared_ptr<MediaStreamTrack>& track);
  // Stops every track and empties the stream.
  void release();

 private:
  QString id_;
  std::vector<std::shared_ptr<MediaStreamTrack>> tracks_;
};

}  // namespace norvel::webrtc
