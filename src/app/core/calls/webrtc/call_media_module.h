#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QObject;

namespace norvel {
class VideoNoteRecorder;
class VoiceRecorder;
}  // namespace norvel

namespace norvel::webrtc {

class MediaEngine;
class MediaSourceFactory;

// What the call media module (call_media_engine.so, on GStreamer) makes: the calls' media
// engine, the machine's devices, the recorders of voice and video notes and the reading of a
// video file's length. The program starts without it; the first call (incoming or outgoing),
// recording or video length loads it, and only the classes
// of media_engine.h, peer_connection.h, media_stream.h, video_renderer.h, data_channel.h and
// the recorders' headers cross between the two sides. Without the module every pointer is
// null and `error` says why.
struct CallMediaModule {
  // An engine over `sources`; the machine's devices when null. Throws WebRtcError when the
  // media framework cannot start.
  MediaEngine* (*createEngine)(std::unique_ptr<MediaSourceFactory> sources) = nullptr;
  // The machine's devices: the default microphone and audio output, the listed cameras.
  MediaSourceFactory* (*createDeviceSources)() = nullptr;
  VoiceRecorder* (*createVoiceRecorder)(std::shared_ptr<MediaSourceFactory> sources, QObject* parent) = nullptr;
  VideoNoteRecorder* (*createVideoNoteRecorder)(std::shared_ptr<MediaSourceFactory> sources, QObject* parent) = nullptr;
  // The length of a local video file in milliseconds, -1 when it cannot be told. Blocks: run it
  // off the UI thread.
  std::int64_t (*videoLengthMs)(const QString& path) = nullptr;
  QString error;

  bool loaded() const { return createEngine != nullptr; }
  // The machine's devices, or nullptr without the module.
  std::unique_ptr<MediaSourceFactory> deviceSources() const;
};

// The C entry of the module: its table, alive as long as the process.
using CallMediaEntry = const CallMediaModule* (*)();
inline constexpr const char* kCallMediaEntrySymbol = "norvel_call_media";

// The first of `paths` that exists, loaded; its error ("the call media module is missing",
// "... does not load", "... is not usable") when there is none or it fails.
CallMediaModule loadCallMediaModule(const QStringList& paths);

// The process's module: the one a program linked in and named with useLinkedCallMedia, else
// call_media_engine.so in the folder of the module this code lives in or in its "data"
// folder, loaded by the first call of this (UI thread).
const CallMediaModule& callMediaModule();
// For programs that link the engine in (tests, the fixture program): `linked` is the
// process's module from now on.
void useLinkedCallMedia(const CallMediaModule& linked);

}  // namespace norvel::webrtc
