// The call media module as the program finds it: beside the code (this test program lives in
// bin/, the module in bin/data/ as beside `app`), loaded on the first ask; and what a module
// that is missing or broken gives instead.
#include "app/core/calls/webrtc/call_media_module.h"

#include "app/core/calls/webrtc/media_engine.h"
#include "app/core/calls/webrtc/media_source_factory.h"
#include "app/core/calls/webrtc/media_stream.h"
#include "app/core/calls/webrtc/peer_connection.h"
#include "app/core/calls/webrtc/video_renderer.h"
#include "app/core/recording/video_note_recorder.h"
#include "app/core/recording/voice_recorder.h"
#include "support/await_task.h"

#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>

namespace norvel::webrtc {
namespace {

TEST(CallMediaModule, AModuleThatCannotBeUsedIsReportedWithItsReason) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString notALibrary = dir.filePath(QStringLiteral("call_media_engine.so"));
  {
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a shared library");
  }
  // A library that loads but has no entry of the module.
  const QString qtCore = QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
  ASSERT_TRUE(QFile::exists(qtCore)) << qtCore.toStdString();
  struct Case {
    QStringList paths;
    QString error;
  };
  const Case cases[] = {
      {{dir.filePath(QStringLiteral("gone.so"))}, QStringLiteral("the call media module is missing")},
      {{dir.filePath(QStringLiteral("gone.so")), notALibrary}, QStringLiteral("the call media module does not load")},
      {{qtCore}, QStringLiteral("the call media module is not usable")},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.paths.join(u' ').toStdString());
    const CallMediaModule module = loadCallMediaModule(one.paths);
    EXPECT_FALSE(module.loaded());
    EXPECT_EQ(module.createDeviceSources, nullptr);
    EXPECT_EQ(module.createVoiceRecorder, nullptr);
    EXPECT_EQ(module.createVideoNoteRecorder, nullptr);
    EXPECT_EQ(module.deviceSources(), nullptr);
    EXPECT_EQ(module.error, one.error);
  }
}

// A live tone for the microphone and a sink that discards the sound: no devices needed.
class ToneSources final : public MediaSourceFactory {
 public:
  GstElement* createMicrophone() override {
    GstElement* tone = gst_element_factory_make("audiotestsrc", nullptr);
    if (tone) g_object_set(tone, "is-live", TRUE, nullptr);
    return tone;
  }
  int cameraCount() override { return 0; }
  GstElement* createCamera(int) override { return nullptr; }
  int cameraFacing(FacingMode) override { return 0; }
  GstElement* createAudioOutput() override { return gst_element_factory_make("fakesink", nullptr); }
};

TEST(CallMediaModule, TheModuleBesideTheProgramMakesTheEngineAndTheRecorders) {
  const CallMediaModule& module = callMediaModule();
  ASSERT_TRUE(module.loaded()) << module.error.toStdString();
  EXPECT_TRUE(module.error.isEmpty());
  // The same table at every ask: the module is loaded once.
  EXPECT_EQ(&callMediaModule(), &module);

  std::unique_ptr<MediaEngine> engine(module.createEngine(std::make_unique<ToneSources>()));
  ASSERT_NE(engine, nullptr);
  MediaConstraints constraints;
  constraints.audio = AudioConstraints{};
  const std::shared_ptr<MediaStream> stream = test::awaitTask(engine->getUserMedia(constraints));
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(stream->audioTracks().size(), 1u);
  EXPECT_FALSE(stream->audioTracks().front()->isRemote());
  std::unique_ptr<PeerConnection> peer = engine->createPeerConnection({});
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->connectionState(), PeerConnectionState::New);
  EXPECT_NE(engine->createRenderer(), nullptr);
  // Without a camera the capture of a picture fails as the engine's error, across the module.
  MediaConstraints camera;
  camera.video = VideoConstraints{};
  EXPECT_THROW(test::awaitTask(engine->getUserMedia(camera)), WebRtcError);
  peer->close();
  stream->release();
  EXPECT_TRUE(stream->tracks().empty());

  std::unique_ptr<MediaSourceFactory> devices = module.deviceSources();
  EXPECT_NE(devices, nullptr);
  auto sources = std::make_shared<ToneSources>();
  std::unique_ptr<VoiceRecorder> voice(module.createVoiceRecorder(sources, nullptr));
  ASSERT_NE(voice, nullptr);
  EXPECT_FALSE(voice->running());
  std::unique_ptr<VideoNoteRecorder> note(module.createVideoNoteRecorder(sources, nullptr));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->firstCamera(), std::nullopt);
}

}  // namespace
}  // namespace norvel::webrtc
