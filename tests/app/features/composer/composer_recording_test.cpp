// Voice and round video notes from the composer's mic button: the real recorders on the test
// tone and the patterned test cameras, the composer's time on the manual clock, the sends
// answered by the stand-in.

#include "app/core/calls/webrtc/gst/media_source_factory.h"
#include "app/core/recording/video_note_recorder.h"
#include "app/features/composer/recording_views.h"
#include "app/features/composer/voice_notes.h"
#include "app/widgets/feedback.h"
#include "composer_window.h"
#include "support/button_mouse.h"
#include "support/failing_microphone.h"
#include "support/log_capture.h"
#include "support/refusing_camera.h"
#include "tdlib_ex/extensions/voice_waveform.h"

#include <QDir>
#include <QPushButton>
#include <QStyleHints>

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace norvel::testing {
namespace {

class NoMicrophone final : public webrtc::TestSourceFactory {
 public:
  GstElement* createMicrophone() override { return nullptr; }
};

// Test cameras whose one facing the user shows the still colour bars.
class BarsInFront final : public webrtc::TestSourceFactory {
 public:
  int cameraFacing(webrtc::FacingMode mode) override { return mode == webrtc::FacingMode::User ? 1 : 0; }
};

// Test cameras whose end of stream never reaches the muxer, as with a device that stalls: the
// file never gets its index.
class StallingCameras final : public webrtc::TestSourceFactory {
 public:
  GstElement* createCamera(int index) override {
    GstElement* camera = webrtc::TestSourceFactory::createCamera(index);
    if (!camera) return nullptr;
    GstPad* pad = gst_element_get_static_pad(camera, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer) {
          return GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_EOS ? GST_PAD_PROBE_DROP
                                                                                 : GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(pad);
    return camera;
  }
};

// The composer of a group chat that records into a folder of its own.
struct Recording {
  QTemporaryDir root;
  QString folder = root.filePath(QStringLiteral("recordings"));
  ComposerWindow w;
  std::int64_t chat = 0;

  explicit Recording(
      std::shared_ptr<webrtc::MediaSourceFactory> sources = std::make_shared<webrtc::TestSourceFactory>(),
      std::optional<webrtc::CallMediaModule> module = {})
      : w({}, {recordingServicesProvider.overrideWithValue(
                  RecordingServices{.sources = [sources] { return sources; },
                                    .folder = root.filePath(QStringLiteral("recordings")),
                                    .module = std::move(module)})}) {
    chat = w.pickChat("chatTypeBasicGroup");
    w.acceptSends(chat);
  }
  void open() { w.open(chat); }

  ActionButton* button() const { return w.composer->actionButton(); }
  void mouse(QEvent::Type type, QPoint offset = {}) { mouseAtCentre(button(), type, offset); }
  // The recorder runs in real time: the event loop turns until `done` holds.
  template <typename Condition>
  bool until(Condition done) {
    return spinUntil(done, [this] { w.quiet(1); });
  }
  // Presses the button and holds it until the recording runs.
  void hold() {
    mouse(QEvent::MouseButtonPress);
    w.wait(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
    ASSERT_TRUE(until([&] { return w.composer->recording(); }));
  }
  // Lets go and waits until the recording has ended.
  void release(QPoint offset = {}) {
    mouse(QEvent::MouseButtonRelease, offset);
    ASSERT_TRUE(until([&] { return !w.composer->recording(); }));
    w.quiet();
  }
  // Opens the chat, holds the button and records for `length`; the file's path.
  QString recordFor(std::chrono::milliseconds length) {
    open();
    hold();
    const QString path = w.composer->recordPath();
    w.wait(length);
    return path;
  }
  QStringList files() const { return QDir(folder).entryList(QDir::Files); }
  std::vector<Json> voiceSends() const { return w.sent("sendMessage", chat); }
  std::vector<Json> recordingActions(const char* type = "chatActionRecordingVoiceNote") const {
    std::vector<Json> out;
    for (const Json& r : w.sent("sendChatAction", chat)) {
      if (r["action"].value("@type", "") == type) out.push_back(r);
    }
    return out;
  }

  // A tap into video mode; the tip it shows is left to run out.
  void videoMode() {
    QTest::mouseClick(button(), Qt::LeftButton);
    w.quiet();
    ASSERT_TRUE(w.composer->videoMode());
    w.wait(ComposerRecording::kTipTime);
  }
  // Opens the chat in video mode and holds the button until the camera records.
  QString recordVideoFor(std::chrono::milliseconds length) {
    open();
    videoMode();
    hold();
    EXPECT_TRUE(w.composer->videoNote());
    const QString path = w.composer->recordPath();
    w.wait(length);
    return path;
  }
  std::vector<Json> videoSends() const {
    std::vector<Json> out;
    for (const Json& r : w.sent("sendMessage", chat)) {
      if (r["input_message_content"].value("@type", "") == "inputMessageVideoNote") out.push_back(r);
    }
    return out;
  }
  // Whether a camera is still held: it goes once its file is whole (or dropped).
  bool cameraHeld() const {
    for (QObject* child : w.composer->children()) {
      if (dynamic_cast<VideoNoteRecorder*>(child)) return true;
    }
    return false;
  }
  // Lets go of a video note and waits until its camera has finished with the file.
  void releaseVideo(QPoint offset = {}) {
    release(offset);
    ASSERT_TRUE(until([&] { return !cameraHeld(); }));
    w.quiet();
  }
  // The recording overlay as drawn now.
  QImage overlayPicture() const {
    RecordingOverlay* overlay = w.composer->recordingOverlay();
    return overlay ? overlay->grab().toImage() : QImage();
  }
};

QByteArray headOf(const QString& path, int bytes) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(bytes) : QByteArray();
}

// Only from 700 ms on is a note sent, and its duration is never below a second.
TEST(ComposerVoiceNotes, AShortNoteIsDroppedAndALongerOneSent) {
  struct Case {
    int heldMs;
    std::optional<int> duration;
  };
  for (const Case& c : {Case{690, std::nullopt}, Case{700, 1}, Case{2600, 2}}) {
    SCOPED_TRACE(c.heldMs);
    Recording r;
    r.open();
    r.hold();
    const QString path = r.w.composer->recordPath();
    ASSERT_FALSE(path.isEmpty());
    r.w.wait(std::chrono::milliseconds(c.heldMs));
    r.release();
    const auto sent = r.voiceSends();
    if (!c.duration) {
      EXPECT_TRUE(sent.empty());
      EXPECT_FALSE(QFile::exists(path));
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    const Json& content = sent[0]["input_message_content"];
    EXPECT_EQ(content["@type"], "inputMessageVoiceNote");
    const Json& note = content["voice_note"];
    EXPECT_EQ(note["voice_note"]["@type"], "inputFileLocal");
    EXPECT_EQ(note["voice_note"]["path"], path.toStdString());
    EXPECT_EQ(note["duration"], *c.duration);
    EXPECT_TRUE(QFile::exists(path)) << "TDLib uploads it after the request";
    EXPECT_EQ(r.w.sentCount, 1);
  }
}

// The waveform carries the tone's level (-9 dBFS: about 25 of 31) in 100 values.
TEST(ComposerVoiceNotes, TheWaveformFollowsTheInputLevel) {
  Recording r;
  r.open();
  r.hold();
  ASSERT_TRUE(r.until([&] { return r.w.composer->amplitudes().size() >= 4; }));
  r.w.wait(std::chrono::milliseconds(1000));
  r.release();
  const auto sent = r.voiceSends();
  ASSERT_EQ(sent.size(), 1u);
  const std::string waveform = sent[0]["input_message_content"]["voice_note"]["waveform"];
  EXPECT_EQ(waveform.size(), 84u) << "63 bytes in Base64";
  const auto values = td_api::decodeWaveform(waveform);
  ASSERT_GE(values.size(), 100u);
  EXPECT_NEAR(values[99], 25, 1);
  EXPECT_NEAR(values[50], 25, 1);
}

// Up by 81 px locks: the finger may go, the button shows the send arrow and a tap sends.
TEST(ComposerVoiceNotes, SlidingUpLocksAndATapSends) {
  Recording r;
  r.open();
  r.hold();
  r.mouse(QEvent::MouseMove, QPoint(-30, -81));
  EXPECT_TRUE(r.w.composer->recordLocked());
  EXPECT_EQ(r.w.composer->dragX(), 0.0);
  r.mouse(QEvent::MouseButtonRelease, QPoint(-30, -81));
  r.w.wait(std::chrono::milliseconds(1500));
  EXPECT_TRUE(r.w.composer->recording()) << "a locked recording goes on without the finger";
  EXPECT_EQ(r.button()->kind(), ActionButton::Kind::Send);
  ASSERT_NE(r.w.composer->recordingInfo(), nullptr);
  EXPECT_FALSE(r.w.composer->recordingInfo()->cancelRect().isEmpty());
  EXPECT_TRUE(r.voiceSends().empty());

  QTest::mouseClick(r.button(), Qt::LeftButton);
  ASSERT_TRUE(r.until([&] { return !r.w.composer->recording(); }));
  r.w.quiet();
  ASSERT_EQ(r.voiceSends().size(), 1u);
  EXPECT_EQ(r.button()->kind(), ActionButton::Kind::Mic);
}

// "CANCEL" of a locked recording discards it.
TEST(ComposerVoiceNotes, CancelOfALockedRecordingDiscards) {
  Recording r;
  r.open();
  r.hold();
  r.mouse(QEvent::MouseMove, QPoint(0, -90));
  r.mouse(QEvent::MouseButtonRelease, QPoint(0, -90));
  const QString path = r.w.composer->recordPath();
  r.w.wait(std::chrono::milliseconds(2000));
  RecordingInfo* info = r.w.composer->recordingInfo();
  QTest::mouseClick(info, Qt::LeftButton, {}, info->cancelRect().center());
  ASSERT_TRUE(r.until([&] { return !r.w.composer->recording(); }));
  r.w.quiet();
  EXPECT_TRUE(r.voiceSends().empty());
  EXPECT_FALSE(QFile::exists(path));
}

// Left past -120 px discards at once, with the finger still down; up and left just short of
// both lines neither locks nor cancels, and the release sends.
TEST(ComposerVoiceNotes, SlidingLeftPastTheLineDiscardsAtOnce) {
  Recording r;
  const QString path = r.recordFor(std::chrono::milliseconds(1000));
  r.mouse(QEvent::MouseMove, QPoint(-100, -80));
  EXPECT_FALSE(r.w.composer->recordLocked());
  EXPECT_EQ(r.w.composer->dragX(), -100.0);
  r.mouse(QEvent::MouseMove, QPoint(-121, 0));
  ASSERT_TRUE(r.until([&] { return !r.w.composer->recording(); }));
  r.w.quiet();
  EXPECT_FALSE(QFile::exists(path));
  r.mouse(QEvent::MouseButtonRelease, QPoint(-121, 0));
  r.w.quiet();
  EXPECT_TRUE(r.voiceSends().empty());
  EXPECT_FALSE(r.w.composer->recording());
}

// Let go while the microphone is still opening: nothing is recorded, the file is gone and the
// chat hears nothing.
TEST(ComposerVoiceNotes, ReleasedBeforeTheRecorderIsReady) {
  Recording r;
  r.open();
  r.mouse(QEvent::MouseButtonPress);
  r.w.td.clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
  ASSERT_EQ(r.files().size(), 1) << "the file is made before the recorder opens";
  r.mouse(QEvent::MouseButtonRelease);
  ASSERT_TRUE(r.until([&] { return r.files().isEmpty(); }));
  r.w.wait(std::chrono::milliseconds(1000));
  EXPECT_FALSE(r.w.composer->recording());
  EXPECT_TRUE(r.voiceSends().empty());
  EXPECT_TRUE(r.recordingActions().empty());
  EXPECT_EQ(r.w.composer->recordingOverlay(), nullptr);
}

// The composer goes (the chat closed, the program ending) while the microphone still opens:
// the recorder's late answer touches neither, and the file goes.
TEST(ComposerVoiceNotes, ClosedBeforeTheRecorderIsReady) {
  Recording r;
  r.open();
  r.mouse(QEvent::MouseButtonPress);
  r.w.td.clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
  ASSERT_EQ(r.files().size(), 1) << "the file is made before the recorder opens";
  ASSERT_FALSE(r.w.composer->recording());
  r.w.close();
  ASSERT_TRUE(r.until([&] { return r.files().isEmpty(); }));
  EXPECT_TRUE(r.voiceSends().empty());
}

// The chat hears of the recording once, unless ghost mode is on.
TEST(ComposerVoiceNotes, TheRecordingActionRespectsGhostMode) {
  for (const bool ghost : {false, true}) {
    SCOPED_TRACE(ghost);
    Recording r;
    r.w.settingsNotifier().setGhostMode(ghost);
    r.recordFor(std::chrono::milliseconds(1000));
    r.release();
    EXPECT_EQ(r.recordingActions().size(), ghost ? 0u : 1u);
    EXPECT_EQ(r.voiceSends().size(), 1u);
  }
}

TEST(ComposerVoiceNotes, ADeclinedConfirmationDeletesTheNote) {
  Recording r;
  r.w.settingsNotifier().setConfirmVoice(true);
  const QString path = r.recordFor(std::chrono::milliseconds(1000));
  r.release();
  ASSERT_TRUE(r.w.navigator->topIsModal());
  QPushButton* cancel = nullptr;
  for (auto* button : r.w.navigator->top()->findChildren<QPushButton*>()) {
    if (button->text() == r.w.scope->strings().t(u"cancel")) cancel = button;
  }
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  r.w.quiet();
  EXPECT_TRUE(r.voiceSends().empty());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(r.w.sentCount, 0);
}

// The note is private while it waits, and leaves the disk once TDLib reports it sent; a failed
// send keeps it for a retry.
TEST(ComposerVoiceNotes, TheFileIsPrivateAndGoesOnceSent) {
  for (const bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds);
    Recording r;
    r.open();
    r.hold();
    const QString path = r.w.composer->recordPath();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(r.folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    r.w.wait(std::chrono::milliseconds(1000));
    r.release();
    const auto requests = r.w.td.standIn().requests(0, "sendMessage");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(QFile::exists(path));

    // Another message of the chat going out changes nothing.
    const std::int64_t me = r.w.home.myId();
    const Json other = si::message({.id = 90, .chatId = r.chat, .senderUserId = me, .isOutgoing = true, .text = "y"});
    r.w.td.standIn().push(requests[0].client,
                          {{"@type", "updateMessageSendSucceeded"}, {"message", other}, {"old_message_id", 2}});
    r.w.quiet();
    EXPECT_TRUE(QFile::exists(path));

    const Json done = si::message({.id = 91, .chatId = r.chat, .senderUserId = me, .isOutgoing = true, .text = "x"});
    if (succeeds) {
      r.w.td.standIn().push(requests[0].client,
                            {{"@type", "updateMessageSendSucceeded"}, {"message", done}, {"old_message_id", 1}});
    } else {
      r.w.td.standIn().push(requests[0].client,
                            {{"@type", "updateMessageSendFailed"},
                             {"message", done},
                             {"old_message_id", 1},
                             {"error", {{"@type", "error"}, {"code", 400}, {"message", "FILE_UPLOAD_FAILED"}}}});
    }
    r.w.quiet();
    EXPECT_EQ(QFile::exists(path), !succeeds);
  }
}

// A send that TDLib refuses keeps the file too; the failure shows as usual.
TEST(ComposerVoiceNotes, ARefusedSendKeepsTheFile) {
  Recording r;
  r.w.td.standIn().handle("sendMessage", [](int, const Json&) -> std::optional<Json> {
    return Json{{"@type", "error"}, {"code", 403}, {"message", "CHAT_SEND_VOICE_NOTES_FORBIDDEN"}};
  });
  const QString path = r.recordFor(std::chrono::milliseconds(1000));
  r.release();
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_FALSE(r.w.snacks->currentText().isEmpty());
}

// A microphone that cannot start says what failed and leaves the composer idle.
TEST(ComposerVoiceNotes, AMicrophoneThatDoesNotStartSaysWhyAndStaysIdle) {
  const struct {
    const char* name;
    std::shared_ptr<webrtc::MediaSourceFactory> sources;
    const char16_t* text;
  } cases[] = {
      {"no microphone", std::make_shared<NoMicrophone>(), u"mic_no_device"},
      {"a device that is gone", std::make_shared<FailingMicrophone>(GST_RESOURCE_ERROR_NOT_FOUND), u"mic_no_device"},
      {"a device another program holds", std::make_shared<FailingMicrophone>(GST_RESOURCE_ERROR_BUSY), u"mic_busy"},
      {"a device the system refuses", std::make_shared<FailingMicrophone>(GST_RESOURCE_ERROR_NOT_AUTHORIZED),
       u"mic_permission"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recording r(c.sources);
    r.open();
    r.mouse(QEvent::MouseButtonPress);
    r.w.wait(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
    ASSERT_TRUE(r.until([&] { return !r.w.snacks->currentText().isEmpty(); }));
    EXPECT_EQ(r.w.snacks->currentText(), r.w.scope->strings().t(c.text));
    r.mouse(QEvent::MouseButtonRelease);
    r.w.quiet();
    EXPECT_FALSE(r.w.composer->recording());
    EXPECT_TRUE(r.files().isEmpty());
    EXPECT_TRUE(r.recordingActions().empty());
    EXPECT_EQ(r.w.composer->recordingOverlay(), nullptr);
  }
}

// Without the call media module neither a voice nor a video note can start: each says the
// recording could not start, the reason goes to the debug log, and the composer stays idle.
TEST(ComposerVoiceNotes, WithoutTheCallMediaModuleARecordingSaysItCannotStart) {
  webrtc::CallMediaModule missing;
  missing.error = QStringLiteral("the call media module is missing");
  struct Case {
    bool video;
    const char* logged;
  };
  for (const Case& c : {Case{false, "voice note: no recorder: the call media module is missing"},
                        Case{true, "video note: no recorder: the call media module is missing"}}) {
    SCOPED_TRACE(c.video ? "video note" : "voice note");
    test::LogCapture log;
    Recording r(std::make_shared<webrtc::TestSourceFactory>(), missing);
    r.open();
    if (c.video) r.videoMode();
    r.mouse(QEvent::MouseButtonPress);
    r.w.wait(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
    ASSERT_TRUE(r.until([&] { return !r.w.snacks->currentText().isEmpty(); }));
    EXPECT_EQ(r.w.snacks->currentText(), r.w.scope->strings().t(u"mic_failed"));
    r.mouse(QEvent::MouseButtonRelease);
    r.w.quiet();
    EXPECT_FALSE(r.w.composer->recording());
    EXPECT_TRUE(r.files().isEmpty());
    EXPECT_TRUE(r.recordingActions().empty());
    EXPECT_EQ(r.w.composer->recordingOverlay(), nullptr);
    EXPECT_TRUE(log.contains(c.logged));
  }
}

// A tap flips between voice and video mode and shows how to record that kind for 3 s; a
// second tap replaces the tip and starts the 3 s again.
TEST(ComposerVoiceNotes, ATapFlipsTheModeAndShowsTheTip) {
  Recording r;
  r.open();
  EXPECT_EQ(r.button()->kind(), ActionButton::Kind::Mic);
  QTest::mouseClick(r.button(), Qt::LeftButton);
  r.w.quiet();
  EXPECT_TRUE(r.w.composer->videoMode());
  EXPECT_EQ(r.button()->kind(), ActionButton::Kind::Camera);
  ASSERT_NE(r.w.composer->micTip(), nullptr);
  EXPECT_EQ(r.w.composer->micTip()->text(), r.w.scope->strings().t(u"hold_to_record_video"));
  EXPECT_TRUE(r.w.composer->micTip()->testAttribute(Qt::WA_TransparentForMouseEvents));
  r.w.wait(std::chrono::milliseconds(2000));
  QTest::mouseClick(r.button(), Qt::LeftButton);
  r.w.quiet();
  EXPECT_FALSE(r.w.composer->videoMode());
  EXPECT_EQ(r.button()->kind(), ActionButton::Kind::Mic);
  ASSERT_NE(r.w.composer->micTip(), nullptr);
  EXPECT_EQ(r.w.composer->micTip()->text(), r.w.scope->strings().t(u"hold_to_record"));
  r.w.wait(std::chrono::milliseconds(2000));
  EXPECT_NE(r.w.composer->micTip(), nullptr);
  r.w.wait(std::chrono::milliseconds(1001));
  EXPECT_EQ(r.w.composer->micTip(), nullptr);
  EXPECT_TRUE(r.files().isEmpty());
}

// While recording, the row is the info line and the button; the overlay lets the mouse through
// and leaves with the recording.
TEST(ComposerVoiceNotes, TheRowAndOverlayWhileRecording) {
  Recording r;
  r.open();
  r.hold();
  EXPECT_TRUE(r.w.composer->input()->isHidden());
  EXPECT_TRUE(r.w.composer->recordingInfo()->isVisible());
  EXPECT_TRUE(r.w.composer->attachButton()->isHidden());
  ASSERT_NE(r.w.composer->recordingOverlay(), nullptr);
  EXPECT_TRUE(r.w.composer->recordingOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(r.w.composer->recordingOverlay()->geometry(), r.w.window->rect());
  r.w.wait(std::chrono::milliseconds(3450));
  EXPECT_EQ(RecordingInfo::timeText(std::chrono::milliseconds(3450)), QStringLiteral("0:03,4"));
  r.release();
  EXPECT_EQ(r.w.composer->recordingOverlay(), nullptr);
  EXPECT_TRUE(r.w.composer->input()->isVisible());
  EXPECT_FALSE(r.w.composer->recordingInfo()->isVisible());
}

// Leaving the chat mid-recording sends nothing and leaves no file.
TEST(ComposerVoiceNotes, LeavingMidRecordingLeavesNothing) {
  Recording r;
  const QString path = r.recordFor(std::chrono::milliseconds(1000));
  r.w.close();
  r.w.quiet();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(r.voiceSends().empty());
}

// ---- Round video notes ----

// Held on to 60 s, a note goes out by itself: its duration 60, its length 480, the MP4 the
// camera wrote; the file stays until TDLib has it.
TEST(ComposerVideoNotes, HeldToSixtySecondsItIsSentByItself) {
  Recording r;
  r.open();
  r.videoMode();
  r.hold();
  const QString path = r.w.composer->recordPath();
  ASSERT_TRUE(path.endsWith(u".mp4"));
  ASSERT_TRUE(r.until([&] { return r.w.composer->videoRecorder()->framesShown() >= 10; }));
  r.w.wait(std::chrono::milliseconds(59800));
  EXPECT_TRUE(r.w.composer->recording());
  r.w.wait(std::chrono::milliseconds(200));
  ASSERT_TRUE(r.until([&] { return !r.videoSends().empty(); }));
  r.w.quiet();
  EXPECT_FALSE(r.w.composer->recording());
  EXPECT_FALSE(r.cameraHeld());
  const auto sent = r.videoSends();
  ASSERT_EQ(sent.size(), 1u);
  const Json& content = sent[0]["input_message_content"];
  const Json& note = content["video_note"];
  EXPECT_EQ(note["video_note"]["@type"], "inputFileLocal");
  EXPECT_EQ(note["video_note"]["path"], path.toStdString());
  EXPECT_EQ(note["duration"], 60);
  EXPECT_EQ(note["length"], 480);
  EXPECT_EQ(headOf(path, 8).mid(4, 4), QByteArray("ftyp")) << "a whole MP4";
  EXPECT_EQ(r.w.sentCount, 1);
  // The finger that comes off afterwards changes nothing.
  r.mouse(QEvent::MouseButtonRelease);
  r.w.quiet();
  EXPECT_EQ(r.videoSends().size(), 1u);
}

// Under a second, cancelled while locked, or left behind: deleted and not sent.
TEST(ComposerVideoNotes, AShortOrCancelledNoteIsDeleted) {
  {
    Recording r;
    const QString path = r.recordVideoFor(std::chrono::milliseconds(900));
    r.releaseVideo();
    EXPECT_TRUE(r.videoSends().empty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(r.w.composer->videoRecorder(), nullptr) << "the camera is released";
  }
  {
    Recording r;
    const QString path = r.recordVideoFor(std::chrono::milliseconds(1000));
    r.mouse(QEvent::MouseMove, QPoint(0, -90));
    r.mouse(QEvent::MouseButtonRelease, QPoint(0, -90));
    r.w.wait(std::chrono::milliseconds(2000));
    ASSERT_TRUE(r.w.composer->recordLocked());
    RecordingInfo* info = r.w.composer->recordingInfo();
    QTest::mouseClick(info, Qt::LeftButton, {}, info->cancelRect().center());
    ASSERT_TRUE(r.until([&] { return !r.cameraHeld(); }));
    r.w.quiet();
    EXPECT_TRUE(r.videoSends().empty());
    EXPECT_FALSE(QFile::exists(path));
  }
  {
    Recording r;
    const QString path = r.recordVideoFor(std::chrono::milliseconds(3000));
    r.w.close();
    r.w.quiet();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(r.videoSends().empty());
  }
}

// A camera that never lets the end through leaves a file without its index: nothing is sent,
// the file goes, the composer is idle again.
TEST(ComposerVideoNotes, AStopThatFailsSendsNothing) {
  test::LogCapture log;
  Recording r(std::make_shared<StallingCameras>());
  const QString path = r.recordVideoFor(std::chrono::milliseconds(2000));
  r.releaseVideo();
  EXPECT_TRUE(r.videoSends().empty());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(r.w.composer->recording());
  EXPECT_TRUE(log.contains("video note stop failed: "));
}

// Let go while the camera is still opening: the camera goes, nothing is recorded or told.
TEST(ComposerVideoNotes, ReleasedBeforeTheCameraIsReady) {
  Recording r;
  r.open();
  r.videoMode();
  r.mouse(QEvent::MouseButtonPress);
  r.w.td.clock.advance(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
  ASSERT_EQ(r.files().size(), 1) << "the private file is made before the camera opens";
  r.mouse(QEvent::MouseButtonRelease);
  ASSERT_TRUE(r.until([&] { return r.files().isEmpty(); }));
  r.w.wait(std::chrono::milliseconds(1000));
  EXPECT_FALSE(r.w.composer->recording());
  EXPECT_EQ(r.w.composer->videoRecorder(), nullptr);
  EXPECT_FALSE(r.cameraHeld());
  EXPECT_TRUE(r.videoSends().empty());
  EXPECT_TRUE(r.recordingActions("chatActionRecordingVideoNote").empty());
  EXPECT_EQ(r.w.composer->recordingOverlay(), nullptr);
}

// A machine without a camera, and a camera that refuses this user, each say so; the composer
// stays idle and leaves no file.
TEST(ComposerVideoNotes, NoUsableCameraShowsItsToast) {
  struct Case {
    std::shared_ptr<webrtc::MediaSourceFactory> sources;
    const char16_t* toast;
    bool logged;
  };
  for (const Case& c : {Case{std::make_shared<webrtc::TestSourceFactory>(0), u"camera_unavailable", false},
                        Case{std::make_shared<test::RefusingCameras>(), u"camera_permission", true}}) {
    SCOPED_TRACE(QString::fromUtf16(c.toast).toStdString());
    test::LogCapture log;
    Recording r(c.sources);
    r.open();
    r.videoMode();
    r.mouse(QEvent::MouseButtonPress);
    r.w.wait(std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval()));
    ASSERT_TRUE(r.until([&] { return !r.w.snacks->currentText().isEmpty(); }));
    EXPECT_EQ(r.w.snacks->currentText(), r.w.scope->strings().t(c.toast));
    r.mouse(QEvent::MouseButtonRelease);
    r.w.quiet();
    EXPECT_FALSE(r.w.composer->recording());
    EXPECT_TRUE(r.files().isEmpty());
    EXPECT_EQ(r.w.composer->recordingOverlay(), nullptr);
    EXPECT_EQ(log.contains("video note camera failed: "), c.logged);
  }
}

// The switch in the pill changes the camera while the recording goes on, and the note is sent
// as one.
TEST(ComposerVideoNotes, SwitchingCamerasKeepsRecording) {
  Recording r;
  const QString path = r.recordVideoFor(std::chrono::milliseconds(500));
  ASSERT_NE(r.w.composer->recordingOverlay(), nullptr);
  VideoNoteControls* controls = r.w.composer->recordingOverlay()->controls();
  ASSERT_NE(controls, nullptr);
  VideoNoteRecorder* camera = r.w.composer->videoRecorder();
  EXPECT_EQ(camera->camera(), 0);
  QTest::mouseClick(controls->switchButton(), Qt::LeftButton);
  EXPECT_EQ(camera->camera(), 1);
  const int shown = camera->framesShown();
  ASSERT_TRUE(r.until([&] { return camera->framesShown() >= shown + 10; }));
  EXPECT_TRUE(r.w.composer->recording()) << "the finger is still down";
  r.w.wait(std::chrono::milliseconds(1000));
  r.releaseVideo();
  ASSERT_EQ(r.videoSends().size(), 1u);
  EXPECT_EQ(r.videoSends()[0]["input_message_content"]["video_note"]["duration"], 1);
  EXPECT_TRUE(QFile::exists(path));
}

// The light of the camera facing the user is the white screen, without asking the camera; on
// the back camera it is asked for, and the refusal of a desktop camera is only logged.
TEST(ComposerVideoNotes, TheLightOfTheFrontCameraIsTheScreen) {
  test::LogCapture log;
  Recording r;
  r.recordVideoFor(std::chrono::milliseconds(1200));
  VideoNoteControls* controls = r.w.composer->recordingOverlay()->controls();
  VideoNoteRecorder* camera = r.w.composer->videoRecorder();
  const QImage dark = r.overlayPicture();
  EXPECT_LT(qRed(dark.pixel(4, 4)), 60) << "black at 60 % over the chat";

  QTest::mouseClick(controls->flashButton(), Qt::LeftButton);
  r.w.quiet();
  EXPECT_TRUE(r.w.composer->torch());
  EXPECT_TRUE(controls->lit());
  EXPECT_EQ(camera->torchRequests(), 0);
  EXPECT_EQ(r.overlayPicture().pixel(4, 4), qRgb(255, 255, 255));

  QTest::mouseClick(controls->switchButton(), Qt::LeftButton);
  r.w.quiet();
  EXPECT_EQ(camera->torchRequests(), 1);
  EXPECT_TRUE(log.contains("torch failed: "));
  EXPECT_LT(qRed(r.overlayPicture().pixel(4, 4)), 60) << "the back camera's light is not the screen";
  EXPECT_TRUE(r.w.composer->recording());
  r.releaseVideo();
  EXPECT_FALSE(r.w.composer->torch());
  EXPECT_EQ(r.videoSends().size(), 1u);
}

// The chat hears of the video note once, unless ghost mode is on.
TEST(ComposerVideoNotes, TheRecordingActionRespectsGhostMode) {
  for (const bool ghost : {false, true}) {
    SCOPED_TRACE(ghost);
    Recording r;
    r.w.settingsNotifier().setGhostMode(ghost);
    r.recordVideoFor(std::chrono::milliseconds(1200));
    r.releaseVideo();
    EXPECT_EQ(r.recordingActions("chatActionRecordingVideoNote").size(), ghost ? 0u : 1u);
    EXPECT_TRUE(r.recordingActions().empty());
    EXPECT_EQ(r.videoSends().size(), 1u);
  }
}

// The note is private while it waits and leaves the disk once TDLib reports it sent.
TEST(ComposerVideoNotes, TheFileIsPrivateAndGoesOnceSent) {
  Recording r;
  const QString path = r.recordVideoFor(std::chrono::milliseconds(1500));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(path.startsWith(r.folder + u'/'));
  r.releaseVideo();
  const auto requests = r.w.td.standIn().requests(0, "sendMessage");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(QFile::exists(path));
  const Json done =
      si::message({.id = 91, .chatId = r.chat, .senderUserId = r.w.home.myId(), .isOutgoing = true, .text = ""});
  r.w.td.standIn().push(requests[0].client,
                        {{"@type", "updateMessageSendSucceeded"}, {"message", done}, {"old_message_id", 1}});
  r.w.quiet();
  EXPECT_FALSE(QFile::exists(path));
}

// The overlay: the round preview shrinks with a narrow window and sits a quarter of the way
// above the centre; the pill stays above the composer; only its buttons take the mouse.
TEST(ComposerVideoNotes, TheOverlayPlacesThePreviewAndThePill) {
  EXPECT_EQ(RecordingOverlay::previewRect(QSizeF(420, 760)), QRectF(15, 138.75, 390, 390));
  EXPECT_EQ(RecordingOverlay::previewRect(QSizeF(1280, 800)), QRectF(424, 138, 432, 432));
  EXPECT_DOUBLE_EQ(RecordingOverlay::ringValue(std::chrono::milliseconds(15000)), 0.25);
  EXPECT_DOUBLE_EQ(RecordingOverlay::ringValue(std::chrono::milliseconds(61000)), 1.0);

  Recording r(std::make_shared<BarsInFront>());
  r.recordVideoFor(std::chrono::milliseconds(500));
  RecordingOverlay* overlay = r.w.composer->recordingOverlay();
  VideoNoteControls* controls = overlay->controls();
  EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(controls->testAttribute(Qt::WA_TransparentForMouseEvents));
  const int composerTop = r.w.composer->mapTo(r.w.window.get(), QPoint(0, 0)).y();
  EXPECT_LE(controls->geometry().bottom(), composerTop);
  EXPECT_EQ(controls->geometry().left(), r.w.composer->mapTo(r.w.window.get(), QPoint(0, 0)).x() + 16);
  EXPECT_GT(controls->geometry().bottom(), composerTop - 40);
  // The camera's picture fills the circle: the green bar at its centre, not the backdrop.
  const QImage drawn = r.overlayPicture();
  const QPoint centre = RecordingOverlay::previewRect(QSizeF(overlay->size())).center().toPoint();
  EXPECT_GT(qGreen(drawn.pixel(centre)), 150);
  EXPECT_LT(qRed(drawn.pixel(centre)), 60);
  r.releaseVideo();
  EXPECT_EQ(r.w.composer->recordingOverlay(), nullptr);
  for (QWidget* child : r.w.window->findChildren<QWidget*>())
    EXPECT_EQ(dynamic_cast<VideoNoteControls*>(child), nullptr);
}

TEST(RecordingInfoLine, TheSlideHintMovesAndFadesWithTheDrag) {
  const std::vector<std::tuple<double, double, double>> cases{
      {0, 0, 1.0}, {-60, -30, 0.5}, {-100, -50, 1.0 / 6 + 0.0}, {-119, -59.5, 0.3}, {40, 0, 1.0}, {-400, -80, 0.3}};
  for (const auto& [drag, shift, opacity] : cases) {
    EXPECT_DOUBLE_EQ(RecordingInfo::hintShift(drag), shift) << drag;
    EXPECT_NEAR(RecordingInfo::hintOpacity(drag), std::max(0.3, opacity), 1e-9) << drag;
  }
  EXPECT_EQ(RecordingInfo::timeText(std::chrono::milliseconds(0)), QStringLiteral("0:00,0"));
  EXPECT_EQ(RecordingInfo::timeText(std::chrono::milliseconds(61999)), QStringLiteral("1:01,9"));
}

}  // namespace
}  // namespace norvel::testing
